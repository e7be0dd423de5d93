// The bytes of a data file, fixed: a header copy, a slot and a redo entry
// as they are on disk. A change to encode and decode together (two fields
// swapped, a size changed) fails here, since files already written keep
// their bytes.
#include "data/data_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/record_codec.h"

namespace billhour::disk {
namespace {

// Reads pairs of hex digits; an odd trailing digit is ignored.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Header: format 2, kind 1 (entries), sequence 0x0102030405060708,
// generation 9, identity 0x1122334455667788, clean, no batch, extent 1000.
const std::string kHeaderImage =
    "4248524543444154020000000100000080000000001000000807060504030201"
    "09000000000000008877665544332211010000000000000000000000e8030000"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000c636b34";

// Slot of record 7, live, write sequence 3: 01/01/90, "AB", 1.5 hours at
// 10.25, 15.38, "Fixed image".
const std::string kSlotImage =
    "63e093ec010000000700000003000000ab0d0100414220200f00000000000000"
    "01040000000000000206000000000000466978656420696d6167652020202020"
    "2020202020202020202020202020202020202020202020202020202020202020"
    "2020202020202000000000000000000000000000000000000000000000000000";

// Redo entry: sequence 5, slot index 6, kind 1, that slot, extent 1000.
const std::string kRedoImage =
    "212d36215245444f0500000000000000060000000100000063e093ec01000000"
    "0700000003000000ab0d0100414220200f000000000000000104000000000000"
    "0206000000000000466978656420696d61676520202020202020202020202020"
    "2020202020202020202020202020202020202020202020202020202020202000"
    "000000000000000000000000000000000000000000000000e803000000000000";

// Fields are given as scaled integers, so the encoded image depends on no decimal rounding.
LogRecord FixedRecord() {
  LogRecord r;
  r.date = 69035;
  r.id = "AB";
  r.hours = Hours::FromScaled(15);
  r.rate = LogRate::FromScaled(1025);
  r.amount = Amount::FromScaled(1538);
  r.activity = "Fixed image";
  return r;
}

// Encoding these fields must give kHeaderImage byte for byte, and decoding it must give them back,
// with the unset batch fields as zero.
TEST(DataFormatTest, HeaderCopyImage) {
  Header h;
  h.version = 2;
  h.kind = 1;
  h.hseq = 0x0102030405060708ull;
  h.generation = 9;
  h.file_id = 0x1122334455667788ull;
  h.clean = 1;
  h.extent = 1000;
  std::vector<uint8_t> b(kHeaderCopySize);
  h.Encode(b.data());
  EXPECT_EQ(b, FromHex(kHeaderImage));

  Header d;
  ASSERT_TRUE(d.Decode(FromHex(kHeaderImage).data()));
  EXPECT_EQ(d.version, 2u);
  EXPECT_EQ(d.kind, 1u);
  EXPECT_EQ(d.slot_size, 128u);
  EXPECT_EQ(d.header_page, 4096u);
  EXPECT_EQ(d.hseq, 0x0102030405060708ull);
  EXPECT_EQ(d.generation, 9u);
  EXPECT_EQ(d.file_id, 0x1122334455667788ull);
  EXPECT_EQ(d.clean, 1u);
  EXPECT_EQ(d.batch_start, 0u);
  EXPECT_EQ(d.batch_count, 0u);
  EXPECT_EQ(d.extent, 1000u);
}

// Each case XORs mask x into byte at; an x of 0 leaves the copy as written. In format 2 the extent
// at 60 and the checksum bytes from 124 on are both covered, so flipping either invalidates the
// copy.
TEST(DataFormatTest, HeaderCopiesThatAreNotValid) {
  struct Case {
    const char* what;
    size_t at;
    uint8_t x;
    bool first_format;  // made a format 1 copy (64 bytes, checksum at 60)
    bool valid;
  } kCases[] = {
      {"as written", 0, 0, false, true},
      {"a bit of the extent", 60, 1, false, false},
      {"a bit of the magic", 0, 2, false, false},
      {"a bit of the checksum", 125, 4, false, false},
      {"format 1", 0, 0, true, true},
      {"format 1, a bit of the sequence", 24, 1, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = FromHex(kHeaderImage);
    // A format-1 copy is re-encoded from the decoded header: 64 bytes with the checksum at 60,
    // where format 2 keeps the extent, so a valid one decodes with extent 0.
    if (c.first_format) {
      Header h;
      ASSERT_TRUE(h.Decode(b.data()));
      h.version = 1;
      std::fill(b.begin(), b.end(), 0);
      h.Encode(b.data());
      EXPECT_EQ(h.Size(), 64u);
      EXPECT_EQ(Load<uint32_t>(b.data() + 60), Crc32c(b.data(), 60));
    }
    b[c.at] ^= c.x;
    Header d;
    EXPECT_EQ(d.Decode(b.data()), c.valid);
    if (c.valid && c.first_format) EXPECT_EQ(d.extent, 0u);
  }
}

// The slot is built as the engine builds it: the payload goes after the 16-byte slot header, then
// SealSlot writes the state, record number and sequence and checksums bytes 4 to 127.
TEST(DataFormatTest, SlotImage) {
  std::vector<uint8_t> s(kSlotSize, 0);
  RecordCodec<LogRecord>::Encode(FixedRecord(), s.data() + kSlotHeader);
  SealSlot(s.data(), kLive, 7, 3);
  EXPECT_EQ(s, FromHex(kSlotImage));

  const std::vector<uint8_t> image = FromHex(kSlotImage);
  EXPECT_EQ(SlotProblem(image.data(), 7), nullptr);
  LogRecord r;
  RecordCodec<LogRecord>::Decode(image.data() + kSlotHeader, &r);
  EXPECT_EQ(r.date, 69035);
  EXPECT_EQ(std::string(r.id.view()), "AB  ");
  EXPECT_EQ(r.hours.scaled(), 15);
  EXPECT_EQ(r.rate.scaled(), 1025);
  EXPECT_EQ(r.amount.scaled(), 1538);
  EXPECT_EQ(std::string(r.activity.view()).substr(0, 11), "Fixed image");
}

// SlotProblem checks in order: checksum, then the state byte, then the three zero bytes, then the
// record number. Resealing makes the checksum fit again so a later check is reached; an all-zero
// slot stops at the first.
TEST(DataFormatTest, SlotProblems) {
  struct Case {
    const char* what;
    uint32_t recno;  // read as this record number
    size_t at;
    uint8_t set;
    bool reseal;  // checksum made to fit again
    const char* problem;
  } kCases[] = {
      {"a payload bit", 7, 40, 0x41, false, "CHECKSUM"},
      {"all zero", 7, 0, 0, false, "CHECKSUM"},
      {"state 3", 7, 4, 3, true, "STATE"},
      {"state 0", 7, 4, 0, true, "STATE"},
      {"a byte after the state", 7, 6, 1, true, "STATE"},
      {"read as record 8", 8, 0, 0, false, "RECORD NUMBER"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> s = FromHex(kSlotImage);
    if (std::string(c.what) == "all zero") std::fill(s.begin(), s.end(), 0);
    // An at of 0 changes no byte: the all-zero case is zeroed above, and the record-8 case keeps
    // the intact image, failing only the number check.
    if (c.at != 0) s[c.at] = c.set;
    if (c.reseal) Store(s.data(), SlotCrc(s.data()));
    const char* p = SlotProblem(s.data(), c.recno);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, c.problem);
  }
  // 300 bytes covers two full 128-byte comparisons and a 44-byte tail.
  EXPECT_TRUE(AllZero(std::vector<uint8_t>(300, 0).data(), 300));
}

TEST(DataFormatTest, RedoEntryImage) {
  const std::vector<uint8_t> slot = FromHex(kSlotImage);
  std::vector<uint8_t> e(kRedoSize);
  // Sequence 5, slot index 6 (record 7, matching the slot image), kind 1, extent 1000.
  RedoEntry::Encode(e.data(), 5, 6, 1, 1000, slot.data());
  EXPECT_EQ(e, FromHex(kRedoImage));

  RedoEntry d;
  ASSERT_TRUE(d.Decode(e.data(), 2));
  EXPECT_EQ(d.seq, 5u);
  EXPECT_EQ(d.slot, 6u);
  EXPECT_EQ(d.kind, 1u);
  EXPECT_EQ(d.extent, 1000u);
  EXPECT_EQ(std::vector<uint8_t>(d.image, d.image + kSlotSize), slot);
  // A torn entry (its last sector part missing) is no entry.
  e[150] ^= 0xFF;
  EXPECT_FALSE(d.Decode(e.data(), 2));
}

}  // namespace
}  // namespace billhour::disk
