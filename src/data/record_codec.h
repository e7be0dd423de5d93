// How each record is written in its slot and what its key value is.
//
// Payload (little-endian, fields in declaration order, no padding):
//   LOG:  date i32 | id 4 | hours i64 | rate i64 | amount i64 | activity 55
//   CLI:  id 4 | name 32 | address 32 | city 16 | state 2 | zip i32 |
//         phone f64 | rate i64
// Decimals are their scaled integers, texts their blank-padded bytes, so a
// record reads back exactly as it was written.
//
// Key value: a 64-bit number whose unsigned order is the key's order.
//   LOG:CLIENT_KEY  (date + 2^31) << 32 | upper-cased id bytes, big-endian
//   CLI:ID_KEY      upper-cased id bytes, big-endian, << 32
// A record whose key fields are all empty (blank texts, zero numbers) has
// no key value and no key entry.
//
// Summary: what the engine keeps of every LOG record beside the key, so
// that the month total needs no read of the data file: the month number of
// its date (MonthOf) and its amount's scaled integer.
#ifndef BILLHOUR_DATA_RECORD_CODEC_H_
#define BILLHOUR_DATA_RECORD_CODEC_H_

#include <cstdint>
#include <cstring>

#include "data/records.h"

namespace billhour {

inline uint32_t UpperBigEndian4(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t c = static_cast<uint8_t>(p[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    v = (v << 8) | c;
  }
  return v;
}

inline bool IsBlank4(const char* p) {
  return p[0] == ' ' && p[1] == ' ' && p[2] == ' ' && p[3] == ' ';
}

template <class R>
struct RecordCodec;

template <>
struct RecordCodec<LogRecord> {
  static constexpr uint32_t kKind = 1;
  static constexpr bool kUnique = false;
  static constexpr size_t kPayloadSize = 4 + 4 + 8 + 8 + 8 + 55;
  static constexpr const char* kDataName = "LOG.DAT";
  static constexpr const char* kKeyName = "LOG.KEY";
  static constexpr bool kSummary = true;

  static void Encode(const LogRecord& r, uint8_t* p) {
    int64_t h = r.hours.scaled(), ra = r.rate.scaled(), a = r.amount.scaled();
    std::memcpy(p, &r.date, 4);
    std::memcpy(p + 4, r.id.data(), 4);
    std::memcpy(p + 8, &h, 8);
    std::memcpy(p + 16, &ra, 8);
    std::memcpy(p + 24, &a, 8);
    std::memcpy(p + 32, r.activity.data(), 55);
  }
  static void Decode(const uint8_t* p, LogRecord* r) {
    int64_t h, ra, a;
    std::memcpy(&r->date, p, 4);
    std::memcpy(r->id.data(), p + 4, 4);
    std::memcpy(&h, p + 8, 8);
    std::memcpy(&ra, p + 16, 8);
    std::memcpy(&a, p + 24, 8);
    std::memcpy(r->activity.data(), p + 32, 55);
    r->hours = Hours::FromScaled(h);
    r->rate = LogRate::FromScaled(ra);
    r->amount = Amount::FromScaled(a);
  }
  // Sets the key value; false when the key fields are all empty (the
  // value then still serves for positioning).
  static bool KeyOf(const LogRecord& r, uint64_t* key) {
    return KeyOfFields(r.date, r.id.data(), key);
  }
  static bool KeyOfPayload(const uint8_t* p, uint64_t* key) {
    int32_t date;
    std::memcpy(&date, p, 4);
    return KeyOfFields(date, reinterpret_cast<const char*>(p + 4), key);
  }
  static bool KeyOfFields(int32_t date, const char* id, uint64_t* key) {
    *key = (static_cast<uint64_t>(static_cast<uint32_t>(date) ^ 0x80000000u)
            << 32) |
           UpperBigEndian4(id);
    return !(date == 0 && IsBlank4(id));
  }
  static void SummaryOfPayload(const uint8_t* p, int* month, int64_t* amount) {
    int32_t date;
    std::memcpy(&date, p, 4);
    std::memcpy(amount, p + 24, 8);
    *month = MonthOf(date);
  }
  static void SummaryOf(const LogRecord& r, int* month, int64_t* amount) {
    *month = MonthOf(r.date);
    *amount = r.amount.scaled();
  }
};

template <>
struct RecordCodec<ClientRecord> {
  static constexpr uint32_t kKind = 2;
  static constexpr bool kUnique = true;
  static constexpr size_t kPayloadSize = 4 + 32 + 32 + 16 + 2 + 4 + 8 + 8;
  static constexpr const char* kDataName = "CLIENT.DAT";
  static constexpr const char* kKeyName = "CLIENT.KEY";
  static constexpr bool kSummary = false;

  static void Encode(const ClientRecord& r, uint8_t* p) {
    int64_t rate = r.rate.scaled();
    std::memcpy(p, r.id.data(), 4);
    std::memcpy(p + 4, r.name.data(), 32);
    std::memcpy(p + 36, r.address.data(), 32);
    std::memcpy(p + 68, r.city.data(), 16);
    std::memcpy(p + 84, r.state.data(), 2);
    std::memcpy(p + 86, &r.zip, 4);
    std::memcpy(p + 90, &r.phone, 8);
    std::memcpy(p + 98, &rate, 8);
  }
  static void Decode(const uint8_t* p, ClientRecord* r) {
    int64_t rate;
    std::memcpy(r->id.data(), p, 4);
    std::memcpy(r->name.data(), p + 4, 32);
    std::memcpy(r->address.data(), p + 36, 32);
    std::memcpy(r->city.data(), p + 68, 16);
    std::memcpy(r->state.data(), p + 84, 2);
    std::memcpy(&r->zip, p + 86, 4);
    std::memcpy(&r->phone, p + 90, 8);
    std::memcpy(&rate, p + 98, 8);
    r->rate = ClientRate::FromScaled(rate);
  }
  static bool KeyOf(const ClientRecord& r, uint64_t* key) {
    return KeyOfPayload(reinterpret_cast<const uint8_t*>(r.id.data()), key);
  }
  static bool KeyOfPayload(const uint8_t* p, uint64_t* key) {
    const char* id = reinterpret_cast<const char*>(p);
    *key = static_cast<uint64_t>(UpperBigEndian4(id)) << 32;
    return !IsBlank4(id);
  }
  static void SummaryOfPayload(const uint8_t*, int* month, int64_t* amount) {
    *month = 0;
    *amount = 0;
  }
  static void SummaryOf(const ClientRecord&, int* month, int64_t* amount) {
    *month = 0;
    *amount = 0;
  }
};

}  // namespace billhour

#endif  // BILLHOUR_DATA_RECORD_CODEC_H_
