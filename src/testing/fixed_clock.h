// A clock for tests: today is the day it was given, until Set.
#ifndef BILLHOUR_TESTING_FIXED_CLOCK_H_
#define BILLHOUR_TESTING_FIXED_CLOCK_H_

#include <cstdint>

#include "data/clock.h"

namespace billhour {

class FixedClock : public Clock {
 public:
  explicit FixedClock(int32_t day) : day_(day) {}
  int32_t Today() override { return day_; }
  void Set(int32_t day) { day_ = day; }

 private:
  int32_t day_;
};

}  // namespace billhour

#endif  // BILLHOUR_TESTING_FIXED_CLOCK_H_
