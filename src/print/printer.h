// The printer port: a byte sink that a report run writes to.
//
// A report run is bracketed by BeginRun/EndRun (a spooler command gets one
// job per run). Write returns 0 or the errno of the fault; the report
// engine then asks the user (device-error window) and may write again.
//
// No call blocks for good: a device, FIFO or spooler that takes nothing
// for a while (patience_ms) is a fault (off-line). While a call waits, it
// runs the wait hook every few tens of milliseconds, through which the
// caller lets the user break in (the hook may throw to end the program;
// the printer is left able to begin a new run).
#ifndef BILLHOUR_PRINT_PRINTER_H_
#define BILLHOUR_PRINT_PRINTER_H_

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace billhour {

class Printer {
 public:
  // How long a write may make no progress before it is a fault.
  static constexpr int kPatienceMs = 3000;

  virtual ~Printer() = default;
  virtual int BeginRun() = 0;
  virtual int Write(std::string_view bytes) = 0;
  // Ends the run; for a spooler, runs the job: non-zero means it failed.
  virtual int EndRun() = 0;
  // The device name the device-error window shows ("PRN").
  virtual std::string DeviceName() const { return "PRN"; }

  // Whether the report engine may gather a run's blocks and hand them over
  // in batches (WriteBatch), which costs one system call for many blocks,
  // instead of one Write per block.
  virtual bool TakesBatches() const { return false; }
  // Writes `bytes` (whole blocks, in order) as far as it can. Returns 0
  // when all went out, else the errno of the fault, with *written the
  // bytes that went out before it; the caller goes on from there (Retry)
  // or past the block it was in (Ignore, Fail).
  virtual int WriteBatch(std::string_view bytes, size_t* written) {
    const int err = Write(bytes);
    *written = err == 0 ? bytes.size() : 0;
    return err;
  }

  void set_wait_hook(std::function<void()> hook) {
    wait_hook_ = std::move(hook);
  }
  void set_patience_ms(int ms) { patience_ms_ = ms; }
  int patience_ms() const { return patience_ms_; }
  // What the next run prints ("month", "dates", "client-AC"), for a
  // printer that names its output after it.
  void set_job_name(std::string name) { job_name_ = std::move(name); }
  const std::string& job_name() const { return job_name_; }

 protected:
  void Waiting() const {
    if (wait_hook_) wait_hook_();
  }
  const std::function<void()>& wait_hook() const { return wait_hook_; }

 private:
  std::function<void()> wait_hook_;
  int patience_ms_ = kPatienceMs;
  std::string job_name_ = "report";
};

}  // namespace billhour

#endif  // BILLHOUR_PRINT_PRINTER_H_
