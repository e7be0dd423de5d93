// Records for tests, written in one call.
#ifndef BILLHOUR_TESTING_SAMPLE_RECORDS_H_
#define BILLHOUR_TESTING_SAMPLE_RECORDS_H_

#include <cstdint>

#include "data/records.h"

namespace billhour {

// Values go straight into FromScaled with no conversion, so rate_cents must already be in the
// rate's scaled units; zip and address fields default to 0 and empty.
inline ClientRecord Client(const char* id, const char* name, int64_t rate_cents,
                           int32_t zip = 0, const char* address = "",
                           const char* city = "", const char* state = "") {
  ClientRecord c;
  c.id.Assign(id);
  c.name.Assign(name);
  c.address.Assign(address);
  c.city.Assign(city);
  c.state.Assign(state);
  c.zip = zip;
  c.rate = ClientRate::FromScaled(rate_cents);
  return c;
}

// hours_tenths and amount_cents are likewise passed unconverted as scaled values.
inline LogRecord Entry(int32_t date, const char* id, int64_t hours_tenths,
                       int64_t amount_cents, const char* activity) {
  LogRecord r;
  r.date = date;
  r.id.Assign(id);
  r.hours = Hours::FromScaled(hours_tenths);
  r.amount = Amount::FromScaled(amount_cents);
  r.activity.Assign(activity);
  return r;
}

}  // namespace billhour

#endif  // BILLHOUR_TESTING_SAMPLE_RECORDS_H_
