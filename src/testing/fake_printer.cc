/*
 * Each printer call is checked against the fault settings in order: a standing fault first, then,
 * for Write, a fault scripted for its number, then, for EndRun, a counted end fault. A faulting
 * call goes through Fault, which logs it, runs on_fault and returns the error without touching
 * captured bytes or run state.
 */
#include "testing/fake_printer.h"

#include <utility>

namespace billhour {

int FakePrinter::Fault(std::string event, int err) {
  events_.push_back(std::move(event) + " FAULT " + std::to_string(err));
  if (on_fault) on_fault(err);
  return err;
}

int FakePrinter::BeginRun() {
  if (standing_fault_ != 0) return Fault("begin", standing_fault_);
  events_.push_back("begin");
  ++runs_begun_;
  in_run_ = true;
  return 0;
}

int FakePrinter::Write(std::string_view bytes) {
  ++writes_;
  std::string event = "write " + std::to_string(bytes.size());
  if (standing_fault_ != 0) return Fault(event, standing_fault_);
  auto it = scripted_.find(writes_);
  if (it != scripted_.end()) {
    int err = it->second;
    scripted_.erase(it);
    return Fault(event, err);
  }
  events_.push_back(event);
  bytes_.append(bytes);
  if (on_write) on_write(bytes);
  return 0;
}

// A faulted EndRun returns before in_run_ is cleared, so the run stays open and the test can retry
// EndRun.
int FakePrinter::EndRun() {
  if (standing_fault_ != 0) return Fault("end", standing_fault_);
  if (end_fault_times_ > 0) {
    --end_fault_times_;
    return Fault("end", end_fault_);
  }
  events_.push_back("end");
  ++runs_ended_;
  in_run_ = false;
  return 0;
}

}  // namespace billhour
