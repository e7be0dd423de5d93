#include "data/clock.h"

#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define BILLHOUR_CYCLE_COUNTER 1
#endif

#include "data/values.h"

namespace billhour {

int32_t SystemClock::Today() {
#ifdef BILLHOUR_CYCLE_COUNTER
  // The coarse clock moves once a tick (1 to 10 ms): asking it again a few
  // hundred thousand cycles later tells nothing new. The processor's cycle
  // counter, read without a call into the system or the C library (so never
  // intercepted), says when that much time may have passed; a counter that
  // went back (another processor) wraps past the limit and asks again. A
  // filter asking for every record of a pass so asks the clock about once
  // in a few thousand records.
  constexpr uint64_t kCyclesBetweenLooks = uint64_t{1} << 18;
  const uint64_t cycles = __rdtsc();
  if (today_ != 0 && cycles - cycles_at_look_ < kCyclesBetweenLooks) return today_;
  cycles_at_look_ = cycles;
#endif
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
