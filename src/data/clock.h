// Today's date as a day number (full year from the system clock).
#ifndef BILLHOUR_DATA_CLOCK_H_
#define BILLHOUR_DATA_CLOCK_H_

#include <cstdint>

namespace billhour {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int32_t Today() = 0;
};

// Reads the date through the C library (localtime), so date-faking tools
// work on the real binary. Keeps the date and reads it again only when a
// cheap coarse clock passes the second it was read in, and reads the coarse
// clock only when the processor's cycle counter says a fraction of its tick
// may have passed, so the month filter can ask for every record and still
// see midnight pass without a clock call per record.
class SystemClock : public Clock {
 public:
  int32_t Today() override;

 private:
  long long valid_until_ns_ = 0;
  uint64_t cycles_at_look_ = 0;  // cycle counter when the coarse clock was read
  int32_t today_ = 0;
};

}  // namespace billhour

#endif  // BILLHOUR_DATA_CLOCK_H_
