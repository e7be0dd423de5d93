// A printer for tests: captures the bytes it is given and can fault.
//
// `bytes()` is everything written successfully, across runs. `events()`
// logs the calls in order: "begin", "write <n>", "end", with " FAULT <err>"
// appended for a call that failed. A fault is either standing (every
// BeginRun/Write/EndRun fails until ClearFault) or scripted for the n-th
// Write (counted from 1 over the printer's life, failed calls included).
// `on_fault` runs after a faulting call is logged, before it returns, so a
// test can "switch the printer on" at a chosen moment; `on_write` runs
// after every successful write (to press a key in the middle of a run).
#ifndef BILLHOUR_TESTING_FAKE_PRINTER_H_
#define BILLHOUR_TESTING_FAKE_PRINTER_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "print/printer.h"

namespace billhour {

class FakePrinter : public Printer {
 public:
  int BeginRun() override;
  int Write(std::string_view bytes) override;
  int EndRun() override;

  const std::string& bytes() const { return bytes_; }
  const std::vector<std::string>& events() const { return events_; }
  int runs_begun() const { return runs_begun_; }
  int runs_ended() const { return runs_ended_; }
  int writes() const { return writes_; }
  bool in_run() const { return in_run_; }

  // Every call fails with `err` until ClearFault().
  void SetStandingFault(int err) { standing_fault_ = err; }
  void ClearFault() { standing_fault_ = 0; }
  // The n-th Write (1-based) fails once with `err`.
  void FailWrite(int n, int err) { scripted_[n] = err; }
  // EndRun fails with `err` `times` times.
  void FailEndRun(int err, int times = 1) {
    end_fault_ = err;
    end_fault_times_ = times;
  }

  std::function<void(int err)> on_fault;
  // Runs after each successful Write, with the bytes just taken.
  std::function<void(std::string_view bytes)> on_write;

 private:
  int Fault(std::string event, int err);

  std::string bytes_;
  std::vector<std::string> events_;
  int runs_begun_ = 0;
  int runs_ended_ = 0;
  int writes_ = 0;
  bool in_run_ = false;
  int standing_fault_ = 0;
  std::map<int, int> scripted_;
  int end_fault_ = 0;
  int end_fault_times_ = 0;
};

}  // namespace billhour

#endif  // BILLHOUR_TESTING_FAKE_PRINTER_H_
