// The record operations as the procedures rely on them, on in-memory files.
#include "data/storage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/file_system.h"
#include "testing/mem_fs.h"

namespace billhour {
namespace {

// Builds an activity record with fixed hours (15 scaled) and amount (1538 scaled), so each test
// only varies the date, id and activity that decide key order and identity.
LogRecord Log(int32_t date, const char* id, const char* activity = "") {
  LogRecord r;
  r.date = date;
  r.id = id;
  r.activity = activity;
  r.hours = Hours::FromScaled(15);
  r.amount = Amount::FromScaled(1538);
  return r;
}

// Builds a client record with a fixed rate of 1025 scaled; the id is the client's unique key, and
// the name is what tests read back to tell records apart.
ClientRecord Client(const char* id, const char* name = "") {
  ClientRecord c;
  c.id = id;
  c.name = name;
  c.rate = ClientRate::FromScaled(1025);
  return c;
}

// Both files live in directory "d" of one in-memory file system and report into one shared
// ErrorState, so an error from either file lands in errors_. fs_ and errors_ are declared before
// log_ and cli_, so they are built first and the files' constructors receive finished objects;
// reordering the fields would break that.
class StorageTest : public ::testing::Test {
 protected:
  StorageTest() : log_(fs_, errors_, "d"), cli_(fs_, errors_, "d") {
    // A failed create is recorded but does not stop the constructor; the test then fails on its
    // first use of the file.
    EXPECT_TRUE(log_.Create());
    EXPECT_TRUE(cli_.Create());
  }

  // Returns Pointer() because after a successful Add the pointer names the record just added,
  // which the tests use as its record number.
  uint32_t AddLog(const LogRecord& r) {
    log_.buffer() = r;
    EXPECT_TRUE(log_.Add()) << errors_.text;
    return log_.Pointer();
  }
  uint32_t AddClient(const ClientRecord& c) {
    cli_.buffer() = c;
    EXPECT_TRUE(cli_.Add()) << errors_.text;
    return cli_.Pointer();
  }

  // Record numbers read by an EOF-guarded NEXT loop, as the browses read.
  template <class F>
  std::vector<uint32_t> ReadAll(F& f) {
    std::vector<uint32_t> out;
    // Eof looks ahead and is true once no record is left, so every Next in this loop is expected
    // to succeed; a failing Next here means Eof and Next disagree.
    while (!f.Eof()) {
      EXPECT_TRUE(f.Next());
      out.push_back(f.Pointer());
    }
    return out;
  }
  template <class F>
  std::vector<uint32_t> ReadAllBack(F& f) {
    std::vector<uint32_t> out;
    // Mirror of ReadAll: Bof is true once nothing precedes the current position, so every Previous
    // is expected to succeed.
    while (!f.Bof()) {
      EXPECT_TRUE(f.Previous());
      out.push_back(f.Pointer());
    }
    return out;
  }

  // Checks both the numeric code and its text, since callers show the text and test the code.
  void ExpectError(int code, const char* text) {
    EXPECT_EQ(errors_.code, code);
    EXPECT_EQ(errors_.text, text);
  }

  MemFileSystem fs_;
  ErrorState errors_;
  LogFile log_;
  ClientFile cli_;
};

using Recnos = std::vector<uint32_t>;

TEST_F(StorageTest, EmptyFileIsAtBothEndsAfterAnySet) {
  // Four ways of positioning (record order, key order, SetKeyAt on the buffer's value, SetKeyAt
  // with a pointer) must each leave an empty file at both ends. A failed NEXT or PREVIOUS gives
  // 33, leaves the buffer untouched and keeps the pointer at 0.
  for (int how = 0; how < 4; ++how) {
    SCOPED_TRACE(how);
    if (how == 0) log_.SetRecordOrder();
    if (how == 1) log_.SetKeyOrder();
    if (how == 2) log_.SetKeyAt();
    if (how == 3) log_.SetKeyAt(7);
    EXPECT_TRUE(log_.Eof());
    EXPECT_TRUE(log_.Bof());
    LogRecord before = Log(5, "KEEP");
    log_.buffer() = before;
    EXPECT_FALSE(log_.Next());
    ExpectError(33, "RECORD NOT AVAILABLE");
    EXPECT_FALSE(log_.Previous());
    ExpectError(33, "RECORD NOT AVAILABLE");
    EXPECT_EQ(log_.buffer().id.view(), "KEEP");
    EXPECT_EQ(log_.Pointer(), 0u);
  }
  EXPECT_STREQ(LogFile::FileName(), "LOG.DAT");
  EXPECT_STREQ(ClientFile::FileName(), "CLIENT.DAT");
}

TEST_F(StorageTest, KeyOrderIsDateThenUpperIdThenRecordNumber) {
  // Key order is signed date, then id compared in upper case, then record number. Record 5 (date
  // 0, blank id) has no key entry, yet record 7 (date 0, id AA) does. Records 1 and 6 both compare
  // as "BB" on date 100, so record number puts 1 first. Expected forward order: h(-5), g(0),
  // c(99), then on date 100 d(blank), b(AA), a(bb), f(Bb).
  const uint32_t a = AddLog(Log(100, "bb"));   // 1
  const uint32_t b = AddLog(Log(100, "AA"));   // 2
  const uint32_t c = AddLog(Log(99, "ZZ"));    // 3
  const uint32_t d = AddLog(Log(100, ""));     // 4: blank id first in its day
  const uint32_t e = AddLog(Log(0, ""));       // 5: no key entry
  const uint32_t f = AddLog(Log(100, "Bb"));   // 6: equal to 1, after it
  const uint32_t g = AddLog(Log(0, "AA"));     // 7: date 0 with an id is keyed
  const uint32_t h = AddLog(Log(-5, "A"));     // 8: dates compare signed
  log_.SetKeyOrder();
  EXPECT_EQ(ReadAll(log_), (Recnos{h, g, c, d, b, a, f}));
  log_.SetKeyOrder();
  EXPECT_EQ(ReadAllBack(log_), (Recnos{f, a, b, d, c, g, h}));
  log_.SetRecordOrder();
  // Record order includes the unkeyed record e, so RecordCount is 8 while the key holds 7 entries.
  EXPECT_EQ(ReadAll(log_), (Recnos{a, b, c, d, e, f, g, h}));
  log_.SetRecordOrder();
  EXPECT_EQ(ReadAllBack(log_), (Recnos{h, g, f, e, d, c, b, a}));
  EXPECT_EQ(log_.RecordCount(), 8u);
}

TEST_F(StorageTest, SetKeyAtPositionsOnValue) {
  const uint32_t r1 = AddLog(Log(10, "A"));
  const uint32_t r2 = AddLog(Log(20, "B"));
  const uint32_t r3 = AddLog(Log(20, "b"));
  const uint32_t r4 = AddLog(Log(30, "C"));
  // next or previous set to 0 means that call must fail with 33; eof is the expected Eof right
  // after positioning.
  struct Case {
    int32_t date;
    const char* id;
    uint32_t next, previous;  // 0: fails with 33
    bool eof;
  } kCases[] = {
      {20, "B", r2, r2, false},   // equal to several: both read the first
      {20, "b", r2, r2, false},   // any case
      {15, "", r2, r1, false},    // between: next above, previous below
      {20, "A", r2, r1, false},
      {10, "A", r1, r1, false},
      {30, "C", r4, r4, false},
      {31, "", 0, r4, true},      // above the last: EOF at once
      {5, "", r1, 0, false},
  };
  // Where entries equal the buffer's value, both NEXT and PREVIOUS read the first equal entry.
  // Where none is equal, NEXT reads the next higher entry and PREVIOUS the next lower one, e.g. 15
  // gives r2 forward and r1 backward.
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.date) + c.id);
    log_.buffer() = Log(c.date, c.id);
    log_.SetKeyAt();
    EXPECT_EQ(log_.Eof(), c.eof);
    EXPECT_EQ(log_.Next(), c.next != 0);
    if (c.next) EXPECT_EQ(log_.Pointer(), c.next);
    // NEXT replaced the buffer with the record it read, so the search value is put back before
    // positioning again.
    log_.buffer() = Log(c.date, c.id);
    log_.SetKeyAt();
    EXPECT_EQ(log_.Previous(), c.previous != 0);
    if (c.previous) EXPECT_EQ(log_.Pointer(), c.previous);
  }
  // Equal values read on in record-number order.
  log_.buffer() = Log(20, "B");
  // From the first entry of value (20, B), reading on walks r2 then r3 (the same key in lower
  // case, after it by record number), then r4.
  log_.SetKeyAt();
  EXPECT_EQ(ReadAll(log_), (Recnos{r2, r3, r4}));
}

// The lowest clear values fall before every key entry and the highest after every one, even after
// date 109211 with id ZZZZ and an id of 0xFE bytes, which stays below an id of 0xFF bytes.
TEST_F(StorageTest, LowestAndHighestBuffersStandOutsideTheKey) {
  AddLog(Log(4, ""));
  AddLog(Log(109211, "ZZZZ"));
  AddLog(Log(50, "\xFE\xFE"));
  ClearRecord(log_.buffer(), -1);
  log_.SetKeyAt();
  EXPECT_TRUE(log_.Bof());
  EXPECT_EQ(ReadAll(log_).size(), 3u);
  ClearRecord(log_.buffer(), 1);
  log_.SetKeyAt();
  EXPECT_TRUE(log_.Eof());
  EXPECT_EQ(ReadAllBack(log_).size(), 3u);
  // The same holds for the client key, which is the id alone: positioned past the end, PREVIOUS
  // still reads the one client.
  AddClient(Client("A"));
  ClearRecord(cli_.buffer(), 1);
  cli_.SetKeyAt();
  EXPECT_TRUE(cli_.Eof());
  EXPECT_TRUE(cli_.Previous());
}

// ClearRecord(-1) fills each field with its lowest value: date -2147483647, four zero id bytes,
// hours -99999, amount -999999999, 55 zero activity bytes. ClearRecord(1) fills each with its
// highest, and a plain clear gives zeros and blanks.
TEST_F(StorageTest, ClearRecordValues) {
  LogRecord r = Log(7, "ab", "x");
  ClearRecord(r, -1);
  EXPECT_EQ(r.date, -2147483647);
  EXPECT_EQ(r.id.view(), std::string(4, '\0'));
  EXPECT_EQ(r.hours.scaled(), -99999);
  EXPECT_EQ(r.amount.scaled(), -999999999);
  EXPECT_EQ(r.activity.view(), std::string(55, '\0'));
  ClearRecord(r, 1);
  EXPECT_EQ(r.date, 2147483647);
  EXPECT_EQ(r.id.view(), std::string(4, '\xFF'));
  EXPECT_EQ(r.rate.scaled(), 99999);
  EXPECT_EQ(r.amount.scaled(), 999999999);
  ClearRecord(r);
  EXPECT_EQ(r.date, 0);
  EXPECT_TRUE(r.id.IsBlank());
  EXPECT_TRUE(r.activity.IsBlank());
  EXPECT_EQ(r.amount.scaled(), 0);
  ClientRecord c = Client("X");
  ClearRecord(c, -1);
  EXPECT_EQ(c.zip, -2147483647);
  EXPECT_EQ(c.rate.scaled(), -9999999);
  ClearRecord(c, 1);
  EXPECT_EQ(c.state.view(), "\xFF\xFF");
  EXPECT_EQ(c.rate.scaled(), 9999999);
  // The member form clears the file's own buffer.
  cli_.buffer() = Client("Q");
  cli_.ClearRecord();
  EXPECT_TRUE(cli_.buffer().id.IsBlank());
}

TEST_F(StorageTest, SetKeyAtPointerComesBackToTheRememberedEntry) {
  const uint32_t r1 = AddLog(Log(20, "A"));
  const uint32_t r2 = AddLog(Log(20, "A"));
  const uint32_t r3 = AddLog(Log(20, "A"));
  const uint32_t r4 = AddLog(Log(21, "A"));
  // With several equal entries, SetKeyAt(p) picks the one with record number p, and both NEXT and
  // PREVIOUS come back to it.
  for (uint32_t p : {r1, r2, r3}) {
    log_.buffer() = Log(20, "A");
    log_.SetKeyAt(p);
    EXPECT_TRUE(log_.Next());
    EXPECT_EQ(log_.Pointer(), p);
    log_.buffer() = Log(20, "A");
    log_.SetKeyAt(p);
    EXPECT_TRUE(log_.Previous());
    EXPECT_EQ(log_.Pointer(), p);
  }
  // The remembered entry is gone: NEXT reads the one after the pair,
  // PREVIOUS the one before it.
  ASSERT_TRUE(log_.Get(r2));
  // With r2 deleted, positioning at r2 falls between r1 and r3, as a pointer between two record
  // numbers would.
  ASSERT_TRUE(log_.Delete());
  log_.buffer() = Log(20, "A");
  log_.SetKeyAt(r2);
  EXPECT_TRUE(log_.Next());
  EXPECT_EQ(log_.Pointer(), r3);
  log_.buffer() = Log(20, "A");
  log_.SetKeyAt(r2);
  EXPECT_TRUE(log_.Previous());
  EXPECT_EQ(log_.Pointer(), r1);
  // Pointer 0 stands before every entry of the value, the highest number
  // after them.
  log_.buffer() = Log(20, "A");
  // Pointer 0 sits before r1. The largest pointer sits after r3, so NEXT reaches r4, the next
  // date.
  log_.SetKeyAt(0);
  EXPECT_TRUE(log_.Next());
  EXPECT_EQ(log_.Pointer(), r1);
  log_.buffer() = Log(20, "A");
  log_.SetKeyAt(0xFFFFFFFFu);
  EXPECT_TRUE(log_.Next());
  EXPECT_EQ(log_.Pointer(), r4);
}

TEST_F(StorageTest, EofAndBofLookAhead) {
  const uint32_t r1 = AddLog(Log(1, "A"));
  const uint32_t r2 = AddLog(Log(2, "A"));
  // Before any read neither end is reached. After reading r1, Bof is true because nothing precedes
  // it, and after reading r2, Eof is true.
  log_.SetKeyOrder();
  EXPECT_FALSE(log_.Eof());
  EXPECT_FALSE(log_.Bof());
  EXPECT_TRUE(log_.Next());
  EXPECT_FALSE(log_.Eof());
  EXPECT_TRUE(log_.Bof());  // the record just read is the first
  EXPECT_TRUE(log_.Next());
  EXPECT_EQ(log_.Pointer(), r2);
  EXPECT_TRUE(log_.Eof());
  EXPECT_FALSE(log_.Next());
  EXPECT_EQ(log_.Pointer(), r2);  // a failed NEXT keeps the current record
  EXPECT_TRUE(log_.Previous());
  EXPECT_EQ(log_.Pointer(), r1);
  EXPECT_TRUE(log_.Bof());
}

TEST_F(StorageTest, SkipMovesWithoutReading) {
  const uint32_t r1 = AddLog(Log(1, "A"));
  const uint32_t r2 = AddLog(Log(2, "A"));
  const uint32_t r3 = AddLog(Log(3, "A"));
  // Runs once in record order and once in key order. Here both orders give r1, r2, r3, since the
  // dates rise with the record numbers.
  for (bool key : {false, true}) {
    SCOPED_TRACE(key);
    key ? log_.SetKeyOrder() : log_.SetRecordOrder();
    ASSERT_TRUE(log_.Next());
    // Skip moves the position by a count without reading. The buffer is overwritten next so that
    // date 1 after NEXT proves the record was read again, not kept.
    log_.Skip(-1);  // the next NEXT reads the same record again
    log_.buffer() = Log(9, "Z");
    EXPECT_EQ(log_.Pointer(), r1);
    EXPECT_TRUE(log_.Next());
    EXPECT_EQ(log_.Pointer(), r1);
    EXPECT_EQ(log_.buffer().date, 1);
    // From r1, Skip(1) passes over r2 unread, so NEXT reads r3.
    log_.Skip(1);
    EXPECT_TRUE(log_.Next());
    EXPECT_EQ(log_.Pointer(), r3);
    // Skipping beyond either end stops at that end: the end flag turns true and the opposite move
    // reads the record at that end.
    log_.Skip(-10);  // past the start: NEXT reads the first
    EXPECT_TRUE(log_.Bof());
    EXPECT_TRUE(log_.Next());
    EXPECT_EQ(log_.Pointer(), r1);
    log_.Skip(10);  // past the end: PREVIOUS reads the last
    EXPECT_TRUE(log_.Eof());
    EXPECT_TRUE(log_.Previous());
    EXPECT_EQ(log_.Pointer(), r3);
    log_.Skip(-1);
    EXPECT_TRUE(log_.Previous());
    EXPECT_EQ(log_.Pointer(), r1);
    (void)r2;
  }
}

// GetByKey matches the id without regard to case, so "ab" finds client "AB" and loads its name.
TEST_F(StorageTest, GetByKeyAndPointer) {
  const uint32_t a = AddClient(Client("AB", "first"));
  AddClient(Client("CD", "second"));
  cli_.buffer() = Client("ab");
  EXPECT_TRUE(cli_.GetByKey());
  EXPECT_EQ(cli_.Pointer(), a);
  EXPECT_EQ(cli_.buffer().name.Trimmed(), "first");
  // Not found: 35, buffer unchanged, no current record.
  cli_.buffer() = Client("ZZ", "typed");
  // A failed search gives 35, keeps what was typed in the buffer and leaves no current record.
  EXPECT_FALSE(cli_.GetByKey());
  ExpectError(35, "RECORD NOT FOUND");
  EXPECT_EQ(cli_.buffer().name.Trimmed(), "typed");
  EXPECT_EQ(cli_.Pointer(), 0u);
  // A blank id is never found.
  AddClient(Client("", "nameless"));
  cli_.buffer() = Client("");
  EXPECT_FALSE(cli_.GetByKey());
  // GET(file, 0): nothing read, no current record, no error.
  ASSERT_TRUE(cli_.Get(a));
  cli_.buffer() = Client("QQ", "kept");
  // GET with number 0 succeeds without reading, keeps the buffer and clears the current record, so
  // PUT and DELETE then fail with 33.
  EXPECT_TRUE(cli_.Get(0));
  EXPECT_EQ(errors_.code, 0);
  EXPECT_EQ(cli_.Pointer(), 0u);
  EXPECT_EQ(cli_.buffer().name.Trimmed(), "kept");
  EXPECT_FALSE(cli_.Put());
  ExpectError(33, "RECORD NOT AVAILABLE");
  EXPECT_FALSE(cli_.Delete());
  ExpectError(33, "RECORD NOT AVAILABLE");
  // A record number that does not exist.
  ASSERT_TRUE(cli_.Get(a));
  // A missing record number gives 35 and clears the current record, but the buffer keeps the
  // record read before.
  EXPECT_FALSE(cli_.Get(99));
  ExpectError(35, "RECORD NOT FOUND");
  EXPECT_EQ(cli_.Pointer(), 0u);
  EXPECT_EQ(cli_.buffer().name.Trimmed(), "first");
}

TEST_F(StorageTest, UniqueIdsWithoutRegardToCase) {
  const uint32_t a = AddClient(Client("ab1"));
  cli_.buffer() = Client("AB1", "other");
  // Duplicate leaves the current record out of its check, so a client never clashes with itself.
  // After GET 0 there is no current record and the same id, in other case, is a clash.
  EXPECT_FALSE(cli_.Duplicate());  // the current record is the client itself
  EXPECT_EQ(cli_.Pointer(), a);
  ASSERT_TRUE(cli_.Get(0));        // as the browses do before an add
  EXPECT_TRUE(cli_.Duplicate());
  EXPECT_FALSE(cli_.Add());
  ExpectError(40, "CREATES DUPLICATE KEY");
  EXPECT_EQ(cli_.RecordCount(), 1u);
  // Blank ids: any number, never duplicates, never listed.
  for (int i = 0; i < 3; ++i) {
    cli_.buffer() = Client("", "blank");
    EXPECT_FALSE(cli_.Duplicate());
    EXPECT_TRUE(cli_.Add());
  }
  cli_.SetKeyOrder();
  EXPECT_EQ(ReadAll(cli_).size(), 1u);
  cli_.SetRecordOrder();
  EXPECT_EQ(ReadAll(cli_).size(), 4u);
  // Activity entries never have duplicates.
  AddLog(Log(5, "A"));
  log_.buffer() = Log(5, "a");
  EXPECT_FALSE(log_.Duplicate());
}

TEST_F(StorageTest, ChangingAClient) {
  const uint32_t a = AddClient(Client("AA", "one"));
  const uint32_t b = AddClient(Client("BB", "two"));
  // Unchanged id: the client itself is no duplicate.
  ASSERT_TRUE(cli_.Get(a));
  cli_.buffer().name = "renamed";
  EXPECT_FALSE(cli_.Duplicate());
  EXPECT_TRUE(cli_.Put());
  // Changing the case of its own id is allowed.
  cli_.buffer().id = "aa";
  EXPECT_FALSE(cli_.Duplicate());
  EXPECT_TRUE(cli_.Put());
  // To another client's id: 40, nothing changes.
  cli_.buffer().id = "bb";
  // Taking another client's id is refused with 40, and the stored record keeps its earlier id and
  // name.
  EXPECT_TRUE(cli_.Duplicate());
  EXPECT_FALSE(cli_.Put());
  ExpectError(40, "CREATES DUPLICATE KEY");
  ASSERT_TRUE(cli_.Get(a));
  EXPECT_EQ(cli_.buffer().id.view(), "aa  ");
  EXPECT_EQ(cli_.buffer().name.Trimmed(), "renamed");
  // PUT moves the key entry.
  cli_.buffer().id = "ZZ";
  EXPECT_TRUE(cli_.Put());
  cli_.SetKeyOrder();
  EXPECT_EQ(ReadAll(cli_), (Recnos{b, a}));
  cli_.buffer() = Client("aa");
  EXPECT_FALSE(cli_.GetByKey());
  // To a blank id: unlisted.
  ASSERT_TRUE(cli_.Get(a));
  // Changing to a blank id drops the record from the key but keeps it in the file.
  cli_.buffer().id = "";
  EXPECT_TRUE(cli_.Put());
  cli_.SetKeyOrder();
  EXPECT_EQ(ReadAll(cli_), (Recnos{b}));
}

TEST_F(StorageTest, DeleteLeavesNoCurrentRecord) {
  const uint32_t a = AddLog(Log(1, "A"));
  const uint32_t b = AddLog(Log(2, "B"));
  // Shows the pointer left by ADD, which AddLog relies on.
  EXPECT_EQ(log_.Pointer(), b);  // after ADD, the record just added
  ASSERT_TRUE(log_.Get(a));
  EXPECT_TRUE(log_.Delete());
  // DELETE leaves no current record, so a second DELETE or a PUT fails with 33, and GET of the
  // deleted number fails.
  EXPECT_EQ(log_.Pointer(), 0u);
  EXPECT_FALSE(log_.Delete());
  ExpectError(33, "RECORD NOT AVAILABLE");
  EXPECT_FALSE(log_.Put());
  EXPECT_FALSE(log_.Get(a));
  // Numbers are not reused.
  const uint32_t c = AddLog(Log(3, "C"));
  // The new record gets number 3, not the freed 1, and RecordCount counts only the two live
  // records.
  EXPECT_EQ(c, 3u);
  log_.SetRecordOrder();
  EXPECT_EQ(ReadAll(log_), (Recnos{b, c}));
  EXPECT_EQ(log_.RecordCount(), 2u);
}

TEST_F(StorageTest, ErrorStateClearsOnTheNextOperation) {
  // The two files share errors_, and every operation clears it first, even SetKeyOrder and Eof, so
  // a code is only meaningful right after the call that set it.
  EXPECT_FALSE(log_.Next());
  EXPECT_EQ(errors_.code, 33);
  log_.SetKeyOrder();
  EXPECT_EQ(errors_.code, 0);
  EXPECT_EQ(errors_.text, "");
  cli_.buffer() = Client("NO");
  EXPECT_FALSE(cli_.GetByKey());
  EXPECT_EQ(errors_.code, 35);
  EXPECT_TRUE(log_.Eof());
  EXPECT_EQ(errors_.code, 0);
}

TEST_F(StorageTest, RecordsReadBackExactly) {
  // Uses edge values (hours at 99999, a negative rate, amount at 999999999, a high byte in the
  // activity, a fractional phone) that must come back bit for bit after a close and reopen.
  LogRecord r = Log(69035, "Ab1", "Wrote the \xB3 report");
  r.hours = Hours::FromScaled(99999);
  r.rate = LogRate::FromScaled(-12345);
  r.amount = Amount::FromScaled(999999999);
  const uint32_t n = AddLog(r);
  ClientRecord c = Client("X", "Name");
  c.address = "1 Road";
  c.city = "Town";
  c.state = "TX";
  c.zip = 12345;
  c.phone = 5551234.5;
  const uint32_t m = AddClient(c);
  // Close and then Open on the same objects, so the values come from the files rather than memory.
  log_.Close();
  cli_.Close();
  ASSERT_TRUE(log_.Open());
  ASSERT_TRUE(cli_.Open());
  ASSERT_TRUE(log_.Get(n));
  EXPECT_EQ(log_.buffer().date, r.date);
  EXPECT_EQ(log_.buffer().id, r.id);
  EXPECT_EQ(log_.buffer().hours, r.hours);
  EXPECT_EQ(log_.buffer().rate, r.rate);
  EXPECT_EQ(log_.buffer().amount, r.amount);
  EXPECT_EQ(log_.buffer().activity, r.activity);
  ASSERT_TRUE(cli_.Get(m));
  const ClientRecord& g = cli_.buffer();
  EXPECT_EQ(g.id, c.id);
  EXPECT_EQ(g.name, c.name);
  EXPECT_EQ(g.address, c.address);
  EXPECT_EQ(g.city, c.city);
  EXPECT_EQ(g.state, c.state);
  EXPECT_EQ(g.zip, c.zip);
  EXPECT_EQ(g.phone, c.phone);
  EXPECT_EQ(g.rate, c.rate);
}

TEST_F(StorageTest, AddBatch) {
  AddClient(Client("A"));
  std::vector<ClientRecord> batch = {Client("B"), Client(""), Client("c")};
  // After a batch the pointer names its last record, number 4; a blank id inside a batch is
  // accepted.
  EXPECT_TRUE(cli_.AddBatch(batch));
  EXPECT_EQ(cli_.Pointer(), 4u);
  EXPECT_EQ(cli_.RecordCount(), 4u);
  // A duplicate inside the batch or against the file: nothing added.
  std::vector<ClientRecord> bad1 = {Client("D"), Client("d")};
  // A batch is all or nothing: a clash inside it (D and d) or with the file (C against stored c)
  // adds none of it, and the count stays 4.
  EXPECT_FALSE(cli_.AddBatch(bad1));
  ExpectError(40, "CREATES DUPLICATE KEY");
  std::vector<ClientRecord> bad2 = {Client("E"), Client("C")};
  EXPECT_FALSE(cli_.AddBatch(bad2));
  EXPECT_EQ(cli_.RecordCount(), 4u);
  cli_.SetKeyOrder();
  EXPECT_EQ(ReadAll(cli_), (Recnos{1, 2, 4}));
  // The key without the blank record 3 survives a close and reopen.
  cli_.Close();
  ASSERT_TRUE(cli_.Open());
  cli_.SetKeyOrder();
  EXPECT_EQ(ReadAll(cli_), (Recnos{1, 2, 4}));
}

// --- Opening ----------------------------------------------------------------

TEST(StorageOpenTest, Codes) {
  MemFileSystem fs;
  ErrorState errors;
  {
    LogFile log(fs, errors, "d");
    // Opening a directory with no files gives code 2, FILE NOT FOUND.
    EXPECT_FALSE(log.Open());
    EXPECT_EQ(errors.code, 2);
    EXPECT_EQ(errors.text, "FILE NOT FOUND");
    ASSERT_TRUE(log.Create());
    log.buffer() = Log(5, "A");
    ASSERT_TRUE(log.Add());
    // CREATE never overwrites an existing file.
    LogFile other(fs, errors, "d");
    EXPECT_FALSE(other.Create());
    EXPECT_EQ(errors.code, err::kFileExists);
    // A second opener is refused while the first holds the file.
    const std::string before = fs.Contents("d/LOG.DAT");
    EXPECT_FALSE(other.Open());
    EXPECT_EQ(errors.code, err::kFileInUse);
    EXPECT_EQ(errors.text, "FILE IN USE");
    EXPECT_EQ(fs.Contents("d/LOG.DAT"), before);
  }
  // log was closed at the end of the scope, so a new opener gets the file.
  LogFile log(fs, errors, "d");
  EXPECT_TRUE(log.Open());
  log.Close();
  // Key missing: 46; BUILD makes the file usable; a clean close writes
  // the key again.
  ASSERT_EQ(fs.Remove("d/LOG.KEY"), 0);
  EXPECT_FALSE(log.Open());
  EXPECT_EQ(errors.code, 46);
  EXPECT_EQ(errors.text, "KEY FILE MUST BE REBUILT");
  EXPECT_TRUE(log.Build());
  log.SetKeyOrder();
  EXPECT_TRUE(log.Next());
  EXPECT_EQ(log.buffer().id.view(), "A   ");
  log.Close();
  EXPECT_TRUE(log.Open());
  log.Close();
  // A damaged key: 46 too.
  std::string key = fs.Contents("d/LOG.KEY");
  // One flipped bit in the key is enough for 46.
  key[key.size() / 2] ^= 1;
  fs.SetContents("d/LOG.KEY", key);
  EXPECT_FALSE(log.Open());
  EXPECT_EQ(errors.code, 46);
  // A key file of another data file (the CLIENT key under the LOG name).
  ClientFile cli(fs, errors, "d");
  ASSERT_TRUE(cli.Create());
  cli.Close();
  // The client key under the log name is a key of another data file and is refused with 46, not
  // used.
  fs.SetContents("d/LOG.KEY", fs.Contents("d/CLIENT.KEY"));
  EXPECT_FALSE(log.Open());
  EXPECT_EQ(errors.code, 46);
}

TEST(StorageOpenTest, DamagedHeaderIsReportedAndLeftAlone) {
  MemFileSystem fs;
  ErrorState errors;
  {
    LogFile log(fs, errors, "d");
    ASSERT_TRUE(log.Create());
  }
  std::string data = fs.Contents("d/LOG.DAT");
  // Both Open and Build refuse a damaged header with kDamaged and leave the bytes as they were.
  data[20] ^= 0x40;  // inside the only valid header copy
  fs.SetContents("d/LOG.DAT", data);
  LogFile log(fs, errors, "d");
  EXPECT_FALSE(log.Open());
  EXPECT_EQ(errors.code, err::kDamaged);
  EXPECT_EQ(errors.text, "FILE DAMAGED");
  EXPECT_FALSE(log.Build());
  EXPECT_EQ(errors.code, err::kDamaged);
  EXPECT_EQ(fs.Contents("d/LOG.DAT"), data);
  // A client file is not an activity file.
  ClientFile cli(fs, errors, "d");
  ASSERT_TRUE(cli.Create());
  cli.Close();
  // Client data under the log name is refused with kDamaged too.
  fs.SetContents("d/LOG.DAT", fs.Contents("d/CLIENT.DAT"));
  EXPECT_FALSE(log.Open());
  EXPECT_EQ(errors.code, err::kDamaged);
}

TEST(StorageOpenTest, ReadOnlyFilesOpenForReading) {
  MemFileSystem fs;
  ErrorState errors;
  {
    LogFile log(fs, errors, "d");
    ASSERT_TRUE(log.Create());
    log.buffer() = Log(5, "A");
    ASSERT_TRUE(log.Add());
  }
  // A read-only file system gives kReadOnly; write denied on LOG.DAT alone gives kAccessDenied.
  // Either way the file still opens and reads, and only changes are refused.
  struct Case {
    bool read_only_fs;
    int code;
    const char* text;
  } kCases[] = {{true, err::kReadOnly, "READ ONLY"},
                {false, err::kAccessDenied, "ACCESS DENIED"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Both settings are written each round, since fs keeps them from the round before.
    fs.SetReadOnly(c.read_only_fs);
    fs.SetDenyWrite("d/LOG.DAT", !c.read_only_fs);
    const std::string before = fs.Contents("d/LOG.DAT");
    LogFile log(fs, errors, "d");
    ASSERT_TRUE(log.Open()) << errors.text;
    log.SetKeyOrder();
    EXPECT_TRUE(log.Next());
    log.buffer() = Log(6, "B");
    EXPECT_FALSE(log.Add());
    EXPECT_EQ(errors.code, c.code);
    EXPECT_EQ(errors.text, c.text);
    EXPECT_FALSE(log.Delete());
    EXPECT_EQ(errors.code, c.code);
    log.Close();
    // The refused ADD and DELETE and the close left the data file byte for byte as it was.
    EXPECT_EQ(fs.Contents("d/LOG.DAT"), before);
  }
}

}  // namespace
}  // namespace billhour
