#include "print/printer_sink.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>


extern char** environ;

namespace billhour {

FilePrinter::FilePrinter(std::string path) : path_(std::move(path)) {}

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) close(fd_);
}

int FilePrinter::MapError(int err) const {
  if ((err == ENOSPC && !is_char_device_) || err == EDQUOT) return EIO;
  return err;
}

int FilePrinter::OpenIfClosed() {
  if (fd_ >= 0) return 0;
  int fd;
  do {
    fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC |
                                 O_NOCTTY,
              0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  is_char_device_ = fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
  fd_ = fd;
  return 0;
}

int FilePrinter::BeginRun() {
  partial_bytes_.clear();
  partial_done_ = 0;
  return OpenIfClosed();
}

int FilePrinter::Write(std::string_view bytes) {
  size_t done = 0;
  if (partial_done_ > 0 && bytes == partial_bytes_) done = partial_done_;
  partial_bytes_.clear();
  partial_done_ = 0;
  if (int err = OpenIfClosed()) return err;
  while (done < bytes.size()) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      if (done > 0) {
        partial_bytes_.assign(bytes);
        partial_done_ = done;
      }
      return MapError(err);
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

int FilePrinter::EndRun() {
  partial_bytes_.clear();
  partial_done_ = 0;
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
  int err = RunSpooler(command_, run_);
  if (err == 0) run_.clear();
  return err;
}

namespace {

// Ignores SIGPIPE for its lifetime, so that a spooler that stops reading
// gives EPIPE instead of ending the program.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() {
    struct sigaction ign = {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, &old_);
  }
  ~IgnoreSigpipe() { sigaction(SIGPIPE, &old_, nullptr); }

 private:
  struct sigaction old_;
};

}  // namespace

int RunSpooler(const std::string& command, std::string_view input) {
  int pipefd[2];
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
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid;
  int spawn_err = posix_spawn(&pid, "/bin/sh", &actions, &attr,
                              const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(pipefd[0]);
  if (spawn_err != 0) {
    close(pipefd[1]);
    return spawn_err;
  }

  {
    IgnoreSigpipe ignore;
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(pipefd[1], input.data() + done, input.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EPIPE: the command stopped reading.
      done += static_cast<size_t>(n);
    }
    close(pipefd[1]);
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return EIO;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : EIO;
}

}  // namespace billhour
