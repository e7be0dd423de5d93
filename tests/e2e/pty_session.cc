/*
 * Runs one program on the slave side of a pseudo-terminal and mirrors everything it writes into
 * both a libvterm screen and a raw byte log. Start sets up the terminal and its callbacks, builds
 * the environment and argv, forks with forkpty and makes the master fd non-blocking. Every waiting
 * call (WaitFor, WaitForText, Settle, WaitExit, Resize, and Keys when the pty is full) goes
 * through Pump. Pump reads the master and passes each chunk to Feed, which appends it to output_,
 * drives libvterm and, if asked, answers window-size requests. The cell queries read libvterm's
 * screen, and ModesRestored checks both libvterm's state and the raw log.
 */
#include "tests/e2e/pty_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "shell/cp437.h"

namespace billhour::e2e {
namespace {

// Indexed by PC colour number 0-15, each entry packed as 0xRRGGBB, the layout Color::Rgb(uint32_t)
// unpacks.
constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// Maps the low three bits of a PC colour number to an ANSI palette index; AnsiColor adds the
// bright bit back on top.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Monotonic milliseconds, so deadlines are not moved by wall-clock changes.
int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}


// Default foreground and default background both become Color{} (kDefault), so the caller cannot
// tell which default it was; indexed colours keep libvterm's index and everything else becomes
// RGB.
Color FromVterm(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return Color{};
  if (VTERM_COLOR_IS_INDEXED(&c)) return Color::Index(c.indexed.idx);
  return Color::Rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// Position of the last occurrence of any of `needles` in `hay`, or npos.
size_t LastOf(const std::string& hay, std::initializer_list<std::string_view> needles) {
  // npos is the largest size_t, so it is tested explicitly rather than compared with p.
  size_t best = std::string::npos;
  for (std::string_view n : needles) {
    size_t p = hay.rfind(n);
    if (p != std::string::npos && (best == std::string::npos || p > best)) best = p;
  }
  return best;
}

// Each search restarts one byte past the last match, so overlapping occurrences are counted too.
size_t Count(const std::string& hay, std::string_view needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// Renders bytes for failure messages: ESC as \e, other control bytes in caret form (0x0D becomes
// ^M, since 13 + 64 = 77 is 'M'), and all other bytes unchanged.
std::string Printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20) {
      out.push_back('^');
      out.push_back(static_cast<char>(c + 64));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

// Only the fields of the active kind are compared, so two kIndex colours with different r/g/b are
// still equal.
bool Color::operator==(const Color& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case kDefault:
      return true;
    case kIndex:
      return index == o.index;
    case kRgb:
      return r == o.r && g == o.g && b == o.b;
  }
  return false;
}

// Used by gtest to print expected and actual colours; RGB is printed as upper-case #RRGGBB.
std::ostream& operator<<(std::ostream& os, const Color& c) {
  switch (c.kind) {
    case Color::kDefault:
      return os << "default";
    case Color::kIndex:
      return os << "index " << c.index;
    case Color::kRgb: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
      return os << buf;
    }
  }
  return os;
}

Color VgaColor(int pc) { return Color::Rgb(kVga[pc & 15]); }
// pc & 7 selects the table entry and pc & 8 adds the bright half back: PC 9 gives kAnsiOf[1] + 8 =
// 4 + 8 = 12. Masking keeps any int inside the table.
Color AnsiColor(int pc) { return Color::Index(kAnsiOf[pc & 7] + (pc & 8)); }

PtySession::PtySession() {}

// A child still running is killed and reaped so it does not outlive the test; the master fd and
// libvterm are released after that.
PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

// Tracks only the two properties that alt_screen(), cursor_visible() and ModesRestored report;
// returning 1 tells libvterm the property was handled.
int PtySession::OnSetTermProp(int prop, void* val, void* user) {
  auto* self = static_cast<PtySession*>(user);
  auto* v = static_cast<VTermValue*>(val);
  if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = v->boolean;
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = v->boolean;
  return 1;
}

void PtySession::OnOutput(const char* s, size_t len, void* user) {
  // libvterm's answers to queries go back to the program.
  auto* self = static_cast<PtySession*>(user);
  // master_ is -1 until forkpty sets it, and output produced before then is dropped; the result of
  // write is not checked.
  if (self->master_ >= 0) {
    ssize_t ignored = write(self->master_, s, len);
    (void)ignored;
  }
}

::testing::AssertionResult PtySession::Start(const Options& o) {
  // The terminal is created at the pty's size, so libvterm and the kernel agree on rows and
  // columns from the first byte.
  rows_ = o.rows;
  cols_ = o.cols;
  honour_resize_request_ = o.honour_resize_request;
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtySession::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // One static callback table is shared by all sessions; each session arrives as the user pointer.
  // The captureless lambda converts to the plain function pointer libvterm expects and forwards
  // the enum as an int.
  static VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks cb{};
    cb.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      return OnSetTermProp(prop, val, user);
    };
    return cb;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  // Everything the child needs is built before fork.
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                  std::string("HOME=") + (getenv("HOME") ? getenv("HOME") : "/tmp"),
                                  "TERM=xterm-256color", "LANG=C.UTF-8"};
  // Each override first removes any entry with the same name and is added only if it contains '='.
  // So "TERM=dumb" replaces the base TERM, a bare "HOME" removes HOME, and a later entry for a
  // name wins over an earlier one.
  for (const std::string& e : o.env) {
    std::string name = e.substr(0, e.find('='));
    std::erase_if(env, [&](const std::string& x) { return x.substr(0, x.find('=')) == name; });
    if (e.find('=') != std::string::npos) env.push_back(e);
  }
  // envp and argv hold pointers into env and args, so both vectors must stay alive and unchanged
  // until execve.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {o.program};
  args.insert(args.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The pty starts at the requested size, so the program's first size query already sees it; the
  // driver test expects "stty size" to print 25 80.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) return ::testing::AssertionFailure() << "forkpty: " << std::strerror(errno);
  if (pid_ == 0) {
    // In the child, exit 126 means the working directory could not be entered and 127 means execve
    // failed, for example on a missing program.
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    sigset_t none;
    sigemptyset(&none);
    // A signal mask blocked in the test process would otherwise be inherited across execve.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // Non-blocking, so the read after poll and the writes in Keys never stall; Keys deals with the
  // EAGAIN this can produce.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return ::testing::AssertionSuccess();
}

// The bytes are logged before libvterm sees them, so HonourResizeRequests can scan output_
// including this chunk.
void PtySession::Feed(const char* data, size_t n) {
  output_.append(data, n);
  vterm_input_write(vt_, data, n);
  if (honour_resize_request_) HonourResizeRequests();
}

// Scans output_ from request_scan_ for CSI 8 ; rows ; cols t. A request counts only when both
// numbers are present and positive and a 't' follows. For example, "\x1b[8;25;80t" gives rows 25
// and cols 80, and calls SetSize(80, 25). After each candidate, scanning resumes one byte past its
// start, so a malformed one is skipped rather than retried.
void PtySession::HonourResizeRequests() {
  static constexpr std::string_view kStart = "\x1b[8;";
  for (;;) {
    size_t at = output_.find(kStart, request_scan_);
    if (at == std::string::npos) {
      // A request may be cut at the end: scan its start again next time.
      request_scan_ = output_.size() < kStart.size() ? 0 : output_.size() - kStart.size();
      return;
    }
    size_t i = at + kStart.size();
    // Reads digits starting at i. It fails if no digit was read or if the digits run to the end of
    // output_, because more digits might still arrive.
    auto number = [&](int* v) {
      size_t from = i;
      *v = 0;
      while (i < output_.size() && output_[i] >= '0' && output_[i] <= '9') {
        *v = *v * 10 + (output_[i++] - '0');
      }
      return i > from && i < output_.size();
    };
    int rows = 0, cols = 0;
    // Short-circuit evaluation leaves i at the first byte that broke the form; output_[i++] is
    // reached only when number left i inside the string.
    bool whole = number(&rows) && output_[i++] == ';' && number(&cols);
    if (i >= output_.size()) {  // not all here yet
      // Resume at the start of the request, so the whole sequence is parsed again once more output
      // has arrived.
      request_scan_ = at;
      return;
    }
    // A candidate such as "\x1b[8;a" is dropped here, and rows or cols of 0 never resize.
    if (whole && output_[i] == 't' && rows > 0 && cols > 0) SetSize(cols, rows);
    request_scan_ = at + 1;
  }
}

// Keeps reading until the deadline, not merely until the first quiet moment: after each successful
// read it loops immediately. Pump(0) polls with a zero timeout and drains whatever is ready before
// returning.
void PtySession::Pump(int ms) {
  if (master_ < 0) return;
  int64_t end = NowMs() + ms;
  for (;;) {
    int64_t left = end - NowMs();
    // After end of file the time left is slept away, so callers still wait as long as they asked.
    if (eof_) {
      if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
      return;
    }
    pollfd pfd{master_, POLLIN, 0};
    int r = poll(&pfd, 1, left > 0 ? static_cast<int>(left) : 0);
    if (r > 0) {
      char buf[8192];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        Feed(buf, static_cast<size_t>(n));
        continue;  // more may be waiting
      }
      // eof_ is never cleared, so every later Pump only sleeps.
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) eof_ = true;  // EIO: slave closed
    }
    if (left <= 0) return;
  }
}

// Loops over partial writes. When the pty buffer is full, pumping lets the program drain it; any
// other write error abandons the remaining bytes.
void PtySession::Keys(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t w = write(master_, bytes.data(), bytes.size());
    if (w < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        Pump(5);  // let the program read
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(w));
  }
}

void PtySession::Esc() {
  Keys("\x1b");
  Pump(120);
}

// pred is checked before any pumping, so a condition that already holds costs no wait. Reading
// happens in 10 ms slices, so a false result can come up to about 10 ms after the deadline.
bool PtySession::WaitFor(const std::function<bool()>& pred, int timeout_ms) {
  int64_t end = NowMs() + timeout_ms;
  for (;;) {
    if (pred()) return true;
    if (NowMs() >= end) return false;
    Pump(10);
  }
}

bool PtySession::WaitForText(int row, int col, std::string_view text, int timeout_ms) {
  // Length in cells = number of code points.
  int cells = 0;
  // Every byte that is not a UTF-8 continuation byte (10xxxxxx) starts a code point: "é" is 0xC3
  // 0xA9, which counts as one cell.
  for (unsigned char c : text) cells += (c & 0xC0) != 0x80;
  // TextAt re-encodes cells as UTF-8 with blanks as spaces, so the comparison is byte for byte;
  // trailing spaces in text must be on the screen too.
  return WaitFor([&] { return TextAt(row, col, cells) == text; }, timeout_ms);
}

// Quiet is measured by growth of output_, not by screen changes. If output never pauses for
// quiet_ms, it returns at timeout_ms without saying so.
void PtySession::Settle(int quiet_ms, int timeout_ms) {
  int64_t end = NowMs() + timeout_ms;
  size_t seen = output_.size();
  int64_t quiet_since = NowMs();
  while (NowMs() < end) {
    Pump(10);
    if (output_.size() != seen) {
      seen = output_.size();
      quiet_since = NowMs();
    } else if (NowMs() - quiet_since >= quiet_ms) {
      return;
    }
  }
}

// Out-of-range positions, or cells libvterm will not return, give U'\0'; an empty cell gives a
// space. Only the first code point of a cell is returned.
char32_t PtySession::CharAt(int row, int col) const {
  VTermScreenCell cell;
  VTermPos pos{row - 1, col - 1};
  if (row < 1 || col < 1 || row > rows_ || col > cols_ ||
      !vterm_screen_get_cell(screen_, pos, &cell)) {
    return U'\0';
  }
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

std::string PtySession::TextAt(int row, int col, int len) const {
  std::string s;
  // Walks len columns, one code point per column; columns past the right edge come from CharAt's
  // out-of-range case.
  for (int c = col; c < col + len; ++c) AppendUtf8(static_cast<char32_t>(CharAt(row, c)), &s);
  return s;
}

std::string PtySession::RowText(int row) const { return TextAt(row, 1, cols_); }

std::string PtySession::ScreenText() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) {
    char label[16];
    // Each row gets a right-aligned number and '|' fences, so trailing spaces stay visible in
    // failure messages.
    std::snprintf(label, sizeof label, "%2d|", r);
    s += label + RowText(r) + "|\n";
  }
  return s;
}

// Positions are 1-based like CharAt's; the cell is zero-initialised before libvterm fills it.
Color PtySession::FgAt(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return FromVterm(cell.fg);
}

Color PtySession::BgAt(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return FromVterm(cell.bg);
}

bool PtySession::BlinkAt(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell.attrs.blink;
}

// libvterm's cursor position is 0-based; adding 1 matches the class's 1-based coordinates.
int PtySession::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtySession::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

// Output already waiting is drained first, so bytes written for the old size are rendered at the
// old size.
void PtySession::Resize(int cols, int rows) {
  Pump(0);
  SetSize(cols, rows);
}

// libvterm takes rows before cols, while this class takes cols first. cols_ and rows_ are updated
// as well, so CharAt's range check and RowText's width follow the new size.
void PtySession::SetSize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
}

// Only a program not yet reaped is signalled.
void PtySession::Signal(int sig) {
  if (running()) kill(pid_, sig);
}

// Polls with WNOHANG between 10 ms pumps, so the program's output keeps being read while the test
// waits. Once the child is reaped, exited_ stays set and later calls return the saved code after a
// short pump. Death by signal 15 gives 128 + 15 = 143.
int PtySession::WaitExit(int timeout_ms) {
  if (pid_ <= 0) return -1;
  int64_t end = NowMs() + timeout_ms;
  while (!exited_) {
    int status;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (NowMs() >= end) return -1;
    Pump(10);
  }
  Pump(20);  // the last bytes the program wrote
  return exit_code_;
}

::testing::AssertionResult PtySession::ModesRestored() const {
  const std::string& out = output_;
  auto fail = [&](const char* what) {
    return ::testing::AssertionFailure()
           << what << "; output tail: "
           << Printable(std::string_view(out).substr(out.size() > 200 ? out.size() - 200 : 0));
  };
  // libvterm's final state is checked first, then the raw log. Each log check compares the last
  // set with the last reset, so a mode set and reset several times passes when its final reset
  // comes after its final set.
  if (alt_screen_) return fail("still on the alternate screen");
  if (!cursor_visible_) return fail("cursor still hidden");
  size_t alt_on = out.rfind("\x1b[?1049h");
  size_t alt_off = out.rfind("\x1b[?1049l");
  if (alt_on != std::string::npos && (alt_off == std::string::npos || alt_off < alt_on)) {
    return fail("alternate screen not left after it was entered");
  }
  // The kitty flags form a stack, so the push and pop counts must match as well as their order.
  if (Count(out, "\x1b[>1u") != Count(out, "\x1b[<u")) {
    return fail("kitty keyboard flags pushed and popped unequally");
  }
  size_t push = out.rfind("\x1b[>1u");
  size_t pop = out.rfind("\x1b[<u");
  // pop needs no npos test: with equal counts, any push implies at least one pop.
  if (push != std::string::npos && pop < push) return fail("kitty flags not popped last");
  size_t mok_on = out.rfind("\x1b[>4;2m");
  // Either reset form of modifyOtherKeys counts, whichever was written last.
  size_t mok_off = LastOf(out, {"\x1b[>4m", "\x1b[>4;0m"});
  if (mok_on != std::string::npos && (mok_off == std::string::npos || mok_off < mok_on)) {
    return fail("modifyOtherKeys not reset after it was set");
  }
  size_t hide = out.rfind("\x1b[?25l");
  size_t show = out.rfind("\x1b[?25h");
  if (hide != std::string::npos && (show == std::string::npos || show < hide)) {
    return fail("cursor not shown after it was hidden");
  }
  return ::testing::AssertionSuccess();
}

}  // namespace billhour::e2e
