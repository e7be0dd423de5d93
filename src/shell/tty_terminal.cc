#include "shell/tty_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "shell/keys.h"

namespace billhour {
namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

// What the signal handlers need, set up before any handler is installed.
struct TtyState {
  volatile sig_atomic_t active = 0;     // the terminal is taken over
  volatile sig_atomic_t suspended = 0;  // given back for a stop
  volatile sig_atomic_t winch = 0;      // SIGWINCH since last look
  volatile sig_atomic_t cont = 0;       // SIGCONT since last look
  termios saved{};                      // the modes found at start
  termios raw{};
  int wake[2] = {-1, -1};  // self-pipe: handlers wake a waiting poll()
  bool atexit_registered = false;
};
TtyState g_tty;

// Signals that end the program after the terminal is given back.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                               SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kMaxSignal = 65;
struct sigaction g_previous[kMaxSignal];
bool g_installed[kMaxSignal];

// Async-signal-safe.
void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pfd{fd, POLLOUT, 0};
        poll(&pfd, 1, 100);
        continue;
      }
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Async-signal-safe: leave the terminal as it was found.
void GiveBack() {
  std::string_view leave = AnsiOutput::LeaveSequence();
  WriteAll(kOut, leave.data(), leave.size());
  tcsetattr(kIn, TCSAFLUSH, &g_tty.saved);
}

void TakeOver() {
  tcsetattr(kIn, TCSAFLUSH, &g_tty.raw);
  std::string_view enter = AnsiOutput::EnterSequence();
  WriteAll(kOut, enter.data(), enter.size());
}

void Wake() {
  if (g_tty.wake[1] >= 0) {
    char c = 0;
    ssize_t ignored = write(g_tty.wake[1], &c, 1);
    (void)ignored;
  }
}

void OnEndSignal(int sig) {
  int saved_errno = errno;
  if (g_tty.active) {
    g_tty.active = 0;
    GiveBack();
  }
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with the default action when the handler returns
  errno = saved_errno;
}

void OnStop(int sig) {
  int saved_errno = errno;
  if (g_tty.active && !g_tty.suspended) {
    g_tty.suspended = 1;
    GiveBack();
  }
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);  // stops here until SIGCONT
  struct sigaction sa{};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
  if (g_tty.active && g_tty.suspended) {
    g_tty.suspended = 0;
    TakeOver();
  }
  g_tty.cont = 1;
  Wake();
  errno = saved_errno;
}

void OnCont(int) {
  int saved_errno = errno;
  // Stopped by SIGSTOP: the shell may have reset the modes meanwhile.
  if (g_tty.active && !g_tty.suspended) tcsetattr(kIn, TCSANOW, &g_tty.raw);
  g_tty.cont = 1;
  Wake();
  errno = saved_errno;
}

void OnWinch(int) {
  int saved_errno = errno;
  g_tty.winch = 1;
  Wake();
  errno = saved_errno;
}

void AtExit() {
  if (g_tty.active) {
    g_tty.active = 0;
    GiveBack();
  }
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction old{};
  sigaction(sig, nullptr, &old);
  // A signal the program was started with ignored stays ignored (nohup,
  // a shell without job control).
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, &g_previous[sig]);
  g_installed[sig] = true;
}

void UninstallAll() {
  for (int sig = 0; sig < kMaxSignal; ++sig) {
    if (g_installed[sig]) {
      sigaction(sig, &g_previous[sig], nullptr);
      g_installed[sig] = false;
    }
  }
}

int64_t NowNs(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

bool TtyTerminal::IsTerminal() { return isatty(kIn) == 1 && isatty(kOut) == 1; }

bool TtyTerminal::CanDrawScreens(const char* term) {
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

TtyTerminal::TtyTerminal() : TtyTerminal(ColorModeFor(std::getenv("COLORTERM"))) {}

TtyTerminal::TtyTerminal(ColorMode mode) : writer_(mode) {
  if (tcgetattr(kIn, &g_tty.saved) != 0) return;  // not a terminal: inert
  termios raw = g_tty.saved;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_tty.raw = raw;

  if (pipe2(g_tty.wake, O_NONBLOCK | O_CLOEXEC) != 0) g_tty.wake[0] = g_tty.wake[1] = -1;
  g_tty.winch = 0;
  g_tty.cont = 0;
  g_tty.suspended = 0;
  g_tty.active = 1;
  active_ = true;
  if (!g_tty.atexit_registered) {
    g_tty.atexit_registered = true;
    std::atexit(AtExit);
  }
  for (int sig : kEndSignals) Install(sig, OnEndSignal);
  Install(SIGTSTP, OnStop);
  Install(SIGCONT, OnCont);
  Install(SIGWINCH, OnWinch);
  TakeOver();
  Measure();
  if (TooSmall()) AskForFullSize();
}

void TtyTerminal::AskForFullSize() {
  Write(AnsiOutput::ResizeRequest(std::max(rows_, kRows), std::max(cols_, kCols)));
  int64_t end = NowNs(CLOCK_MONOTONIC) + kResizeWaitMs * 1'000'000LL;
  while (TooSmall() && g_tty.wake[0] >= 0) {
    int64_t left_ms = (end - NowNs(CLOCK_MONOTONIC)) / 1'000'000;
    if (left_ms <= 0) break;
    // Only the wake pipe: keys typed meanwhile stay in the input.
    pollfd pfd{g_tty.wake[0], POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left_ms)) <= 0) continue;
    char buf[64];
    while (read(g_tty.wake[0], buf, sizeof buf) > 0) {
    }
    Measure();
  }
}

TtyTerminal::~TtyTerminal() { Restore(); }

void TtyTerminal::Restore() {
  if (!active_) return;
  active_ = false;
  // Block the handled signals so none finds the state half given back.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  if (g_tty.active && !g_tty.suspended) GiveBack();
  g_tty.active = 0;
  UninstallAll();
  for (int& fd : g_tty.wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void TtyTerminal::Measure() {
  winsize ws{};
  if (ioctl(kOut, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols_ = ws.ws_col;
    rows_ = ws.ws_row;
  } else {
    cols_ = kCols;
    rows_ = kRows;
  }
}

void TtyTerminal::Write(std::string_view bytes) {
  if (active_) WriteAll(kOut, bytes.data(), bytes.size());
}

void TtyTerminal::Repaint() {
  out_.clear();
  if (TooSmall()) {
    writer_.Notice(cols_, rows_, &out_);
    showing_notice_ = true;
  } else {
    showing_notice_ = false;
    writer_.Invalidate();
    if (has_frame_) writer_.Frame(grid_, cursor_, &out_);
  }
  Write(out_);
}

void TtyTerminal::Present(const Grid& grid, const CursorState& cursor) {
  grid_ = grid;
  cursor_ = cursor;
  has_frame_ = true;
  out_.clear();
  if (TooSmall()) {
    if (!showing_notice_) {
      writer_.Notice(cols_, rows_, &out_);
      showing_notice_ = true;
    }
  } else {
    writer_.Frame(grid_, cursor_, &out_);
  }
  Write(out_);
}

void TtyTerminal::HandleSignals() {
  if (g_tty.wake[0] >= 0) {
    char buf[64];
    while (read(g_tty.wake[0], buf, sizeof buf) > 0) {
    }
  }
  bool winch = g_tty.winch;
  bool cont = g_tty.cont;
  if (!winch && !cont) return;
  g_tty.winch = 0;
  g_tty.cont = 0;
  int old_cols = cols_, old_rows = rows_;
  Measure();
  Repaint();
  // After a stop the size may have changed without a SIGWINCH reaching us.
  if (winch || cols_ != old_cols || rows_ != old_rows) resize_pending_ = true;
}

bool TtyTerminal::ReadInput(int timeout_ms) {
  pollfd fds[2] = {{kIn, POLLIN, 0}, {g_tty.wake[0], POLLIN, 0}};
  int r = poll(fds, g_tty.wake[0] >= 0 ? 2 : 1, timeout_ms);
  if (r <= 0) return false;  // timeout, or a signal (handled by the caller)
  if (fds[0].revents == 0) return false;
  char buf[512];
  ssize_t n = read(kIn, buf, sizeof buf);
  if (n > 0) {
    last_input_ns_ = NowNs(CLOCK_MONOTONIC);
    decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)));
    while (decoder_.TakeSuspend()) Suspend();
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  // End of input or an error: the terminal is gone. End as on SIGHUP.
  Restore();
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

void TtyTerminal::ExpireEscape() {
  if (decoder_.pending() &&
      NowNs(CLOCK_MONOTONIC) - last_input_ns_ >= KeyDecoder::kEscDelayMs * 1'000'000LL) {
    decoder_.Timeout();
    while (decoder_.TakeSuspend()) Suspend();
  }
}

void TtyTerminal::Suspend() {
  // Only where job control exists; a program started with SIGTSTP ignored
  // has no shell to resume it.
  if (g_installed[SIGTSTP]) raise(SIGTSTP);
}

void TtyTerminal::DropKeysWhileSmall() {
  if (!TooSmall()) return;
  while (!decoder_.empty()) {
    if (decoder_.Pop() == key::kCtrlBreak) break_held_ = true;
  }
}

int TtyTerminal::ReadKey() {
  if (!active_) return key::kEsc;
  for (;;) {
    HandleSignals();
    if (resize_pending_) {
      resize_pending_ = false;
      return key::kResize;
    }
    DropKeysWhileSmall();
    if (break_held_ && !TooSmall()) {
      break_held_ = false;
      return key::kCtrlBreak;
    }
    if (!decoder_.empty()) return decoder_.Pop();
    int timeout = -1;
    if (decoder_.pending()) {
      int64_t waited = (NowNs(CLOCK_MONOTONIC) - last_input_ns_) / 1'000'000;
      timeout = waited >= KeyDecoder::kEscDelayMs
                    ? 0
                    : static_cast<int>(KeyDecoder::kEscDelayMs - waited);
    }
    if (!ReadInput(timeout)) ExpireEscape();
  }
}

int TtyTerminal::PeekKey() {
  if (!active_) return 0;
  if (decoder_.empty() && !resize_pending_ && !break_held_) {
    const int64_t now = NowNs(CLOCK_MONOTONIC_COARSE);
    if (now - last_peek_ns_ < kPeekCheckNs) return 0;
    last_peek_ns_ = now;
  }
  HandleSignals();
  if (resize_pending_) return key::kResize;
  while (decoder_.empty() && ReadInput(0)) {
  }
  ExpireEscape();
  DropKeysWhileSmall();
  if (break_held_ && !TooSmall()) return key::kCtrlBreak;
  return decoder_.Peek();
}

bool TtyTerminal::TakeBreak() {
  if (break_held_) {
    break_held_ = false;
    return true;
  }
  if (!decoder_.empty() && decoder_.TakeBreak()) return true;
  if (!active_) return false;
  // Even the clock is read only every few calls: a scan calls this once a
  // record, at a few nanoseconds a record.
  if (++break_calls_ % kBreakClockEvery != 0) return false;
  int64_t now = NowNs(CLOCK_MONOTONIC_COARSE);
  if (now - last_check_ns_ < kBreakCheckNs) return false;
  last_check_ns_ = now;
  HandleSignals();
  while (ReadInput(0)) {
  }
  ExpireEscape();
  return decoder_.TakeBreak();
}

void TtyTerminal::Beep(int, int) { Write(AnsiOutput::Bell()); }

}  // namespace billhour
