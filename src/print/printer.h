// The printer port: a byte sink that a report run writes to.
//
// A report run is bracketed by BeginRun/EndRun (a spooler command gets one
// job per run). Write returns 0 or the errno of the fault; the report
// engine then asks the user (device-error window) and may write again.
#ifndef BILLHOUR_PRINT_PRINTER_H_
#define BILLHOUR_PRINT_PRINTER_H_

#include <string>
#include <string_view>

namespace billhour {

class Printer {
 public:
  virtual ~Printer() = default;
  virtual int BeginRun() = 0;
  virtual int Write(std::string_view bytes) = 0;
  // Ends the run; for a spooler, runs the job: non-zero means it failed.
  virtual int EndRun() = 0;
  // The device name the device-error window shows ("PRN").
  virtual std::string DeviceName() const { return "PRN"; }
};

}  // namespace billhour

#endif  // BILLHOUR_PRINT_PRINTER_H_
