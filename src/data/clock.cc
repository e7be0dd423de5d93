#include "data/clock.h"

#include <ctime>

#include "data/values.h"

namespace billhour {

int32_t SystemClock::Today() {
  timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
  if (ns < valid_until_ns_ && today_ != 0) return today_;
  time_t t = time(nullptr);
  tm local;
  localtime_r(&t, &local);
  today_ = DayFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // Valid until the coarse clock passes the next whole second.
  valid_until_ns_ = (now.tv_sec + 1) * 1000000000LL;
  return today_;
}

}  // namespace billhour
