// The two records, their keys, and the program's work variables.
//
// LOG (activity entry, LOG.DAT), key LOG:CLIENT_KEY = (date, upper(id)),
// duplicates allowed. CLI (client, CLIENT.DAT), key CLI:ID_KEY = upper(id),
// unique. A record whose key components are all empty (blank texts, zero
// numbers) has no key entry.
#ifndef BILLHOUR_DATA_RECORDS_H_
#define BILLHOUR_DATA_RECORDS_H_

#include <cstdint>

#include "data/values.h"

namespace billhour {

struct LogRecord {
  int32_t date = 0;    // LOG:DATE, day number
  Text<4> id;          // LOG:ID
  Hours hours;         // LOG:HOURS
  LogRate rate;        // LOG:RATE (stored, never used)
  Amount amount;       // LOG:AMOUNT
  Text<55> activity;   // LOG:ACTIVITY
};

struct ClientRecord {
  Text<4> id;          // CLI:ID
  Text<32> name;       // CLI:NAME
  Text<32> address;    // CLI:ADDRESS
  Text<16> city;       // CLI:CITY
  Text<2> state;       // CLI:STATE
  int32_t zip = 0;     // CLI:ZIP
  double phone = 0;    // CLI:PHONE (stored, never used)
  ClientRate rate;     // CLI:RATE
};

// MEM:REQUEST codes. A browse asks a form to add, change or delete the
// record in its buffer; a lookup called to select returns the pick. Back
// from the form or lookup, kDone means it wrote the file (or picked).
namespace request {
constexpr int16_t kDone = 0;
constexpr int16_t kAdd = 1;
constexpr int16_t kChange = 2;
constexpr int16_t kDelete = 3;
constexpr int16_t kSelect = 4;
}  // namespace request

// MEM:* work variables; one instance for the run, strings blank, numbers 0.
struct WorkVars {
  int16_t request = request::kDone;  // MEM:REQUEST (request::)
  Text<30> message;      // MEM:MESSAGE
  int32_t from_date = 0; // MEM:FROM_DATE
  int32_t to_date = 0;   // MEM:TO_DATE
  Text<4> client_id;     // MEM:CLIENT_ID
};

}  // namespace billhour

#endif  // BILLHOUR_DATA_RECORDS_H_
