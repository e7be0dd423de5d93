// Reading beside a writer (OpenForReading): the pictures a running program
// can leave between the steps of a change, each read whole and as before
// or after the change, with nothing written; and damage that no change in
// flight explains, listed by record number.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "data/storage.h"
#include "testing/mem_fs.h"

namespace billhour {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kSlot = 128;

std::string Slot(const std::string& d, uint32_t recno) {
  return d.substr(kPage + (recno - 1) * kSlot, kSlot);
}
void SetSlot(std::string& d, uint32_t recno, const std::string& s, size_t from = 0) {
  std::memcpy(&d[kPage + (recno - 1) * kSlot + from], s.data() + from, kSlot - from);
}

TEST(ReadingBesideAWriterTest, ChangesInFlightReadWholeBeforeOrAfter) {
  // Ten entries (date = record number), open in a writer that then changes
  // record 4 (date 40) and adds record 11 (date 110): the files as they are
  // after each change, and with its in-place write not (or half) done.
  MemFileSystem fs;
  ErrorState errors;
  LogFile writer(fs, errors, "d");
  ASSERT_TRUE(writer.Create());
  for (int i = 1; i <= 10; ++i) {
    writer.buffer() = LogRecord();
    writer.buffer().date = i;
    ASSERT_TRUE(writer.Add());
  }
  const std::string before_put = fs.CrashImage(MemFileSystem::CrashMode::kKeepAll)->Contents("d/LOG.DAT");
  ASSERT_TRUE(writer.Get(4));
  writer.buffer().date = 40;
  ASSERT_TRUE(writer.Put());
  const std::string after_put = fs.CrashImage(MemFileSystem::CrashMode::kKeepAll)->Contents("d/LOG.DAT");
  writer.buffer() = LogRecord();
  writer.buffer().date = 110;
  ASSERT_TRUE(writer.Add());
  const std::string after_add = fs.CrashImage(MemFileSystem::CrashMode::kKeepAll)->Contents("d/LOG.DAT");

  struct Case {
    const char* what;
    std::function<std::string()> files;
    int32_t date4;      // record 4 as read
    uint32_t records;   // records read
  } kCases[] = {
      {"after the change", [&] { return after_put; }, 40, 10},
      {"change's redo entry written, slot not yet",
       [&] {
         std::string d = after_put;
         SetSlot(d, 4, Slot(before_put, 4));
         return d;
       },
       4, 10},
      {"change's slot half written",
       [&] {
         std::string d = after_put;
         SetSlot(d, 4, Slot(before_put, 4), 64);
         return d;
       },
       40, 10},
      {"add's redo entry written, slot still empty",
       [&] {
         std::string d = after_add;
         SetSlot(d, 11, std::string(kSlot, '\0'));
         return d;
       },
       40, 11},
      {"add's slot half written",
       [&] {
         std::string d = after_add;
         SetSlot(d, 11, std::string(kSlot, '\0'), 40);
         return d;
       },
       40, 11},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    MemFileSystem view;
    const std::string files = c.files();
    view.SetContents("d/LOG.DAT", files);
    LogFile reader(view, errors, "d");
    ASSERT_TRUE(reader.OpenForReading()) << errors.text;
    EXPECT_TRUE(reader.Survey().damaged.empty()) << reader.Survey().damaged[0].why;
    EXPECT_EQ(reader.Survey().extent, c.records);
    uint32_t n = 0;
    reader.SetRecordOrder();
    while (!reader.Eof() && reader.Next()) {
      ++n;
      const int32_t want = reader.Pointer() == 4 ? c.date4
                           : reader.Pointer() == 11 ? 110
                                                    : static_cast<int32_t>(reader.Pointer());
      EXPECT_EQ(reader.buffer().date, want) << "record " << reader.Pointer();
    }
    EXPECT_EQ(n, c.records);
    // Reading writes nothing, and changes are refused.
    reader.buffer().date = 5;
    EXPECT_FALSE(reader.Add());
    EXPECT_EQ(errors.text, "READ ONLY");
    reader.Close();
    EXPECT_TRUE(view.Contents("d/LOG.DAT") == files);
    EXPECT_EQ(view.Names().size(), 1u);
  }

  // A slot no change explains: listed, the rest read.
  MemFileSystem view;
  std::string d = after_add;
  d[kPage + 6 * kSlot + 50] ^= 1;  // record 7
  view.SetContents("d/LOG.DAT", d);
  LogFile reader(view, errors, "d");
  ASSERT_TRUE(reader.OpenForReading());
  ASSERT_EQ(reader.Survey().damaged.size(), 1u);
  EXPECT_EQ(reader.Survey().damaged[0].recno, 7u);
  EXPECT_EQ(reader.Survey().damaged[0].why, "CHECKSUM");
  EXPECT_EQ(reader.RecordCount(), 10u);
  EXPECT_FALSE(reader.Get(7));
  EXPECT_TRUE(reader.Get(8));
}

}  // namespace
}  // namespace billhour

namespace billhour {
namespace {

// OpenToRead: with no program holding the file, the key file is used under
// a shared lock that keeps writers out until it closes; nothing is written.
// With a program holding it, the whole file is read beside it.
TEST(OpenToReadTest, SharedWhenFreeBesideWhenHeld) {
  MemFileSystem fs;
  ErrorState errors;
  {
    LogFile log(fs, errors, "d");
    ASSERT_TRUE(log.Create());
    for (int i = 1; i <= 10; ++i) {
      log.buffer() = LogRecord();
      log.buffer().date = 100 - i;
      ASSERT_TRUE(log.Add());
    }
  }  // closed cleanly: the key file is current
  const std::string data = fs.Contents("d/LOG.DAT");
  const std::string key = fs.Contents("d/LOG.KEY");

  LogFile reader(fs, errors, "d");
  ASSERT_TRUE(reader.OpenToRead()) << errors.text;
  reader.SetKeyOrder();
  int32_t last = 0;
  int read = 0;
  while (!reader.Eof() && reader.Next()) {
    EXPECT_GT(reader.buffer().date, last);
    last = reader.buffer().date;
    ++read;
  }
  EXPECT_EQ(read, 10);
  EXPECT_FALSE(reader.Add());
  EXPECT_EQ(errors.code, err::kReadOnly);
  {
    // A program starting meanwhile finds the file in use (on a real disk it
    // waits a moment for the reader first).
    ErrorState writer_errors;
    LogFile writer(fs, writer_errors, "d");
    EXPECT_FALSE(writer.Open());
    EXPECT_EQ(writer_errors.code, err::kFileInUse);
  }
  reader.Close();
  EXPECT_TRUE(fs.Contents("d/LOG.DAT") == data);
  EXPECT_TRUE(fs.Contents("d/LOG.KEY") == key);

  // A stale key (the program ended by a crash would leave one) is built in
  // memory and never written.
  fs.Remove("d/LOG.KEY");
  ASSERT_TRUE(reader.OpenToRead()) << errors.text;
  EXPECT_EQ(reader.RecordCount(), 10u);
  reader.Close();
  EXPECT_TRUE(fs.Contents("d/LOG.DAT") == data);
  for (const std::string& name : fs.Names()) EXPECT_NE(name, "d/LOG.KEY");

  // Held by a program that is changing it: read beside it, whole.
  LogFile program(fs, errors, "d");
  ASSERT_TRUE(program.Build());
  program.buffer() = LogRecord();
  program.buffer().date = 5;
  ASSERT_TRUE(program.Add());
  ErrorState reader_errors;
  LogFile beside(fs, reader_errors, "d");
  ASSERT_TRUE(beside.OpenToRead()) << reader_errors.text;
  EXPECT_EQ(beside.RecordCount(), 11u);
  EXPECT_EQ(beside.Survey().live, 11u);
}

}  // namespace
}  // namespace billhour
