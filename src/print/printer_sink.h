// The real printers behind the printer port.
//
// BILLHOUR_PRINTER names the printer:
//   unset or empty  the file BILLHOUR.PRN in the current directory;
//   a path          that file or device; each run opens it for appending
//                   and every Write goes straight to it, bytes unchanged;
//   |command        one run of the command through /bin/sh per report run,
//                   fed the run's bytes on its standard input;
//   a path ending in .txt (any case)
//                   that file, with the reports appended as UTF-8 text
//                   (TextPrinter, shell/text_printer.h);
//   a path ending in .pdf (any case)
//                   that file, rewritten by each report run as a PDF
//                   (PdfPrinter, shell/pdf_printer.h).
//
// Fault codes (errno values) that Write/BeginRun/EndRun return:
//   ENOSPC  only when a character device reports it (the way the parallel
//           port driver says "out of paper"); a full disk under a plain file
//           comes back as EIO, so the error window never blames the paper
//           for it;
//   EIO     a spooler that could not be started or exited non-zero;
//   other   the errno of the failed open or write.
#ifndef BILLHOUR_PRINT_PRINTER_SINK_H_
#define BILLHOUR_PRINT_PRINTER_SINK_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "print/printer.h"

namespace billhour {

// A file or device, opened for appending at BeginRun and closed at EndRun.
// A Write while it is not open (the open failed and the user went on)
// tries the open again, so each later block meets the fault again. A write
// that got part of the bytes out before failing remembers how far it got:
// writing the same bytes again (Retry) sends only the rest.
//
// The file is opened without waiting (a FIFO with no reader is off-line at
// once: ENXIO) and written without blocking: a device or FIFO that takes
// nothing for patience_ms() is off-line (ETIMEDOUT), and a FIFO whose
// reader went away gives EPIPE, never SIGPIPE. A path that is one of
// `own_files` (the same file by device and inode, through any name) is
// refused with EPERM and never written.
class FilePrinter : public Printer {
 public:
  explicit FilePrinter(std::string path,
                       std::vector<std::string> own_files = {});
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  int BeginRun() override;
  int Write(std::string_view bytes) override;
  int EndRun() override;
  bool TakesBatches() const override { return true; }
  int WriteBatch(std::string_view bytes, size_t* written) override;

  const std::string& path() const { return path_; }

 private:
  // Writes bytes[*done..] on; *done grows with what went out.
  int WriteFrom(std::string_view bytes, size_t* done);
  int OpenIfClosed();
  bool IsOwnFile(int fd) const;
  // Waits until the file takes bytes again; ETIMEDOUT after patience_ms()
  // without, 0 when it does.
  int WaitWritable();
  int MapError(int err) const;

  std::string path_;
  std::vector<std::string> own_files_;
  int fd_ = -1;
  bool is_char_device_ = false;
  bool is_pipe_ = false;
  std::string partial_bytes_;  // the block a failed write got partly out
  size_t partial_done_ = 0;
};

// A spooler command run through /bin/sh once per report run. The run's
// bytes are kept and piped to the command at EndRun, so the spooler gets
// the run as one job; a spooler that exits non-zero (or cannot start) is a
// fault (EIO), and calling EndRun again (Retry) runs the command again with
// the whole run. The command's standard output and error go to /dev/null so
// that nothing it says lands on the screen. SIGPIPE is ignored while the
// bytes are written; a command that stops reading early is judged by its
// exit status alone.
class SpoolerPrinter : public Printer {
 public:
  explicit SpoolerPrinter(std::string command);

  int BeginRun() override;
  int Write(std::string_view bytes) override;
  int EndRun() override;

  const std::string& command() const { return command_; }

 private:
  std::string command_;
  std::string run_;
};

// Runs `command` through /bin/sh, in a process group of its own, with
// `input` on its standard input and standard output and error on /dev/null.
// Returns 0 when it exits 0, EIO when it exits otherwise, dies, or makes no
// progress (takes no input, or does not end) for `patience_ms` (then it is
// killed), or the errno of a failed start. `wait_hook`, when set, runs every
// few tens of milliseconds while it waits; should it throw, the command is
// killed first.
int RunSpooler(const std::string& command, std::string_view input,
               int patience_ms = Printer::kPatienceMs,
               const std::function<void()>& wait_hook = {});

}  // namespace billhour

#endif  // BILLHOUR_PRINT_PRINTER_SINK_H_
