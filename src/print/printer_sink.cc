/*
 * Sends report bytes either to a file, device, FIFO or socket (FilePrinter) or to a shell command
 * (SpoolerPrinter, through RunSpooler). FilePrinter opens its path only when first needed, in
 * non-blocking append mode, and keeps the descriptor until EndRun closes it. A write that gets
 * EAGAIN waits in short poll steps that call the wait hook, until patience_ms passes.
 * SpoolerPrinter holds a whole run in memory. At EndRun it spawns /bin/sh -c in a process group of
 * its own, feeds it the run, and waits for it to exit, under the same patience limit.
 */
#include "print/printer_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

extern char** environ;

namespace billhour {

namespace {

// The longest single poll or nap, so the wait hook runs at least this often while waiting.
constexpr int kWaitStepMs = 50;

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // A monotonic clock, so changing the wall clock neither shortens nor stretches a deadline.
  return ts.tv_sec * 1000 + ts.tv_nsec / 1'000'000;
}

// Ignores SIGPIPE for its lifetime, so that a reader that goes away gives
// EPIPE instead of ending the program.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() {
    struct sigaction ign = {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    // The previous disposition is saved in old_ and restored by the destructor.
    sigaction(SIGPIPE, &ign, &old_);
  }
  ~IgnoreSigpipe() { sigaction(SIGPIPE, &old_, nullptr); }
  IgnoreSigpipe(const IgnoreSigpipe&) = delete;
  IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

 private:
  struct sigaction old_;
};

}  // namespace

FilePrinter::FilePrinter(std::string path, std::vector<std::string> own_files)
    : path_(std::move(path)), own_files_(std::move(own_files)) {}

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) close(fd_);
}

int FilePrinter::MapError(int err) const {
  // A full disk or quota becomes EIO. ENOSPC from a character device is passed through unchanged.
  if ((err == ENOSPC && !is_char_device_) || err == EDQUOT) return EIO;
  return err;
}

bool FilePrinter::IsOwnFile(int fd) const {
  struct stat mine;
  // Matching is by device and inode, so an own file reached through another name or a link is
  // still refused. An own file that stat cannot find is skipped.
  if (own_files_.empty() || fstat(fd, &mine) != 0) return false;
  for (const std::string& own : own_files_) {
    struct stat st;
    if (stat(own.c_str(), &st) == 0 && st.st_dev == mine.st_dev &&
        st.st_ino == mine.st_ino)
      return true;
  }
  return false;
}

int FilePrinter::OpenIfClosed() {
  if (fd_ >= 0) return 0;
  int fd;
  do {
    // O_NONBLOCK keeps the open and the writes from blocking on a FIFO or a slow device. O_NOCTTY
    // keeps a terminal device from becoming the controlling terminal.
    fd = open(path_.c_str(),
              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
              0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  if (IsOwnFile(fd)) {
    close(fd);
    return EPERM;
  }
  struct stat st;
  const bool ok = fstat(fd, &st) == 0;
  is_char_device_ = ok && S_ISCHR(st.st_mode);
  // For pipes and sockets, WriteFrom ignores SIGPIPE while it writes.
  is_pipe_ = ok && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
  fd_ = fd;
  return 0;
}

int FilePrinter::WaitWritable() {
  // The deadline is set again on each call, so a device that takes a few bytes now and then never
  // times out; only a full patience_ms with no room does.
  const int64_t deadline = NowMs() + patience_ms();
  for (;;) {
    pollfd pfd = {fd_, POLLOUT, 0};
    const int64_t left = deadline - NowMs();
    if (left <= 0) return ETIMEDOUT;
    int r = poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left, kWaitStepMs)));
    if (r > 0) return 0;  // writable, or an error the write will report
    if (r < 0 && errno != EINTR) return errno;
    Waiting();
  }
}

int FilePrinter::BeginRun() {
  partial_bytes_.clear();
  partial_done_ = 0;
  return OpenIfClosed();
}

int FilePrinter::WriteFrom(std::string_view bytes, size_t* done) {
  if (int err = OpenIfClosed()) return err;
  std::optional<IgnoreSigpipe> no_sigpipe;
  if (is_pipe_) no_sigpipe.emplace();
  while (*done < bytes.size()) {
    ssize_t n = write(fd_, bytes.data() + *done, bytes.size() - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (int err = WaitWritable()) return MapError(err);
      continue;
    }
    if (n <= 0) return MapError(n < 0 ? errno : EIO);
    *done += static_cast<size_t>(n);
  }
  return 0;
}

int FilePrinter::Write(std::string_view bytes) {
  size_t done = 0;
  // A Retry of the same bytes resumes where the failed write stopped. For example, a 100-byte
  // block that failed after 60 bytes goes on from byte 60. Any other bytes start again at 0.
  if (partial_done_ > 0 && bytes == partial_bytes_) done = partial_done_;
  partial_bytes_.clear();
  partial_done_ = 0;
  const int err = WriteFrom(bytes, &done);
  if (err != 0 && done > 0) {
    partial_bytes_.assign(bytes);
    partial_done_ = done;
  }
  return err;
}

// Here the caller tracks progress through *written, so the saved Retry state is dropped.
int FilePrinter::WriteBatch(std::string_view bytes, size_t* written) {
  partial_bytes_.clear();
  partial_done_ = 0;
  *written = 0;
  return WriteFrom(bytes, written);
}

int FilePrinter::EndRun() {
  partial_bytes_.clear();
  partial_done_ = 0;
  // Ending a run that never opened anything succeeds.
  if (fd_ < 0) return 0;
  int fd = fd_;
  fd_ = -1;
  // After close the descriptor is gone whatever it says; EINTR is not a
  // fault of the data.
  if (close(fd) != 0 && errno != EINTR) return MapError(errno);
  return 0;
}

SpoolerPrinter::SpoolerPrinter(std::string command)
    : command_(std::move(command)) {}

int SpoolerPrinter::BeginRun() {
  run_.clear();
  return 0;
}

int SpoolerPrinter::Write(std::string_view bytes) {
  run_.append(bytes);
  return 0;
}

int SpoolerPrinter::EndRun() {
  int err = RunSpooler(command_, run_, patience_ms(), wait_hook());
  // On failure the run is kept, so another EndRun runs the whole job again.
  if (err == 0) run_.clear();
  return err;
}


namespace {

// A started spooler: its pid and the write end of its input. Kills the
// process group should the wait end by an exception.
class RunningSpooler {
 public:
  RunningSpooler(pid_t pid, int input) : pid_(pid), input_(input) {}
  ~RunningSpooler() {
    CloseInput();
    // pid_ stays positive only until Poll or Kill reaps the child. So the destructor kills only a
    // spooler that is still running, for example after an early return or an exception from the
    // wait hook.
    if (pid_ > 0) Kill();
  }
  RunningSpooler(const RunningSpooler&) = delete;
  RunningSpooler& operator=(const RunningSpooler&) = delete;

  int input() const { return input_; }
  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  // The exit status once it has ended, -1 while it runs.
  int Poll() {
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return -1;
    pid_ = -1;
    if (r < 0) return EIO;
    // A non-zero exit or death by a signal both become EIO.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : EIO;
  }
  // Stops the whole group (the shell and what it started) and reaps it.
  void Kill() {
    // A negative pid signals the whole group, which exists because the spawn gave the shell a
    // group of its own.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_;
  int input_;
};

}  // namespace

int RunSpooler(const std::string& command, std::string_view input,
               int patience_ms, const std::function<void()>& wait_hook) {
  int pipefd[2];
  // Both ends close on exec. The child keeps only the stdin copy that dup2 makes, so closing the
  // write end here gives it end of file.
  if (pipe2(pipefd, O_CLOEXEC) != 0) return errno;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGTSTP);
  // The child starts with no blocked signals and with default SIGPIPE, SIGINT, SIGQUIT and
  // SIGTSTP, whatever this program has set for itself.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A group of its own, so that a spooler that hangs can be stopped whole.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF |
                                      POSIX_SPAWN_SETPGROUP);

  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid;
  int spawn_err = posix_spawn(&pid, "/bin/sh", &actions, &attr,
                              const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // Without this copy of the read end, a command that stopped reading would leave writes waiting
  // on a full pipe instead of failing with EPIPE.
  close(pipefd[0]);
  if (spawn_err != 0) {
    close(pipefd[1]);
    return spawn_err;
  }
  RunningSpooler spooler(pid, pipefd[1]);
  // Non-blocking, so a full pipe returns EAGAIN and the loop can watch the deadline and run the
  // hook.
  fcntl(spooler.input(), F_SETFL, O_NONBLOCK);

  int64_t deadline = NowMs() + patience_ms;
  {
    IgnoreSigpipe ignore;
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(spooler.input(), input.data() + done,
                        input.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        const int64_t left = deadline - NowMs();
        // Returning here destroys spooler, which kills and reaps the group.
        if (left <= 0) return EIO;  // takes nothing: stopped
        pollfd pfd = {spooler.input(), POLLOUT, 0};
        poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left, kWaitStepMs)));
        if (wait_hook) wait_hook();
        continue;
      }
      // Any other write failure only stops the feeding; the exit status then decides the result.
      if (n <= 0) break;  // EPIPE: the command stopped reading.
      done += static_cast<size_t>(n);
      // Each write that makes progress pushes the deadline on, and the last deadline also bounds
      // the wait for the exit below.
      deadline = NowMs() + patience_ms;
    }
    spooler.CloseInput();
  }

  // Waiting for the end: short naps at first, so that a quick spooler is
  // not kept waiting for a whole step.
  int nap_ms = 1;
  for (;;) {
    int status = spooler.Poll();
    if (status >= 0) return status;
    if (NowMs() >= deadline) return EIO;  // does not end: stopped
    poll(nullptr, 0, nap_ms);
    // The naps run 1, 2, 4, ... 32 ms, then 50 ms each.
    nap_ms = std::min(nap_ms * 2, kWaitStepMs);
    if (wait_hook) wait_hook();
  }
}

}  // namespace billhour
