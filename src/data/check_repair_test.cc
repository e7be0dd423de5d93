// check and repair on damaged folders: what check lists, what repair keeps,
// and that the damaged originals are never lost.
#include "data/check_repair.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/storage.h"
#include "testing/mem_fs.h"
#include "testing/captured.h"

namespace billhour {
namespace {

// These mirror the header page and slot sizes, so slot i (record i+1) starts at kPage + i * kSlot;
// record 50, for example, starts at 4096 + 49*128 = 10368.
constexpr size_t kPage = 4096;
constexpr size_t kSlot = 128;

// Each test starts from folder "d" in memory, written by the storage classes themselves, so damage
// is made by editing the bytes of LOG.DAT directly.
class CheckRepairTest : public ::testing::Test {
 protected:
  // 100 entries (dates 1..100, imported as one batch, 5 deleted) and 3
  // clients, closed cleanly.
  void SetUp() override {
    ErrorState errors;
    LogFile log(fs_, errors, "d");
    ClientFile client(fs_, errors, "d");
    ASSERT_TRUE(log.Create());
    ASSERT_TRUE(client.Create());
    std::vector<LogRecord> rs(100);
    for (int i = 0; i < 100; ++i) {
      rs[i].date = i + 1;
      rs[i].id = "A";
    }
    ASSERT_TRUE(log.AddBatch(rs));
    // Delete takes no record number, so each Get selects the record it removes; deleted records
    // keep their numbers, which is why check counts 100 numbers in use, 95 entries plus 5 deleted.
    for (uint32_t r : {2u, 4u, 6u, 8u, 10u}) {
      ASSERT_TRUE(log.Get(r));
      ASSERT_TRUE(log.Delete());
    }
    for (const char* id : {"A", "B", "C"}) {
      // The buffer is reset before each Add so no field of the previous client carries into the
      // next.
      client.buffer() = ClientRecord();
      client.buffer().id = id;
      ASSERT_TRUE(client.Add());
    }
    // Both files are closed here because open files make repair refuse (see
    // RepairRefusesWhileTheFilesAreOpen).
    log.Close();
    client.Close();
  }
  Outcome Check() {
    return RunCaptured(
        [&](FILE*, FILE* out, FILE* err) { return RunCheck(fs_, "d", out, err); });
  }
  Outcome Repair() {
    return RunCaptured([&](FILE*, FILE* out, FILE* err) {
      return RunRepair(fs_, "d", 1765572000, out, err);
    });
  }
  // The whole of LOG.DAT is read, changed by the case, and written back; the key file is left as
  // it was.
  void Damage(const std::function<void(std::string&)>& how) {
    std::string d = fs_.Contents("d/LOG.DAT");
    how(d);
    fs_.SetContents("d/LOG.DAT", d);
  }
  std::vector<std::string> Kept() {
    std::vector<std::string> out;
    for (const std::string& n : fs_.Names())
      if (n.find(".damaged-") != std::string::npos) out.push_back(n);
    return out;
  }
  // Every entry of the file: record number -> date.
  std::vector<std::pair<uint32_t, int32_t>> Entries() {
    ErrorState errors;
    LogFile log(fs_, errors, "d");
    std::vector<std::pair<uint32_t, int32_t>> out;
    EXPECT_TRUE(log.Open()) << errors.text;
    // Walking in record order until Eof yields only live entries with their numbers, so the clean
    // folder gives 95 pairs.
    log.SetRecordOrder();
    while (!log.Eof() && log.Next()) out.push_back({log.Pointer(), log.buffer().date});
    return out;
  }

  MemFileSystem fs_;
};

TEST_F(CheckRepairTest, CleanFolder) {
  Outcome o = Check();
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "LOG.DAT: 100 record numbers in use: 95 entries, 5 deleted\n"
            "LOG.DAT: no damage\n"
            "LOG.KEY: matches its data file\n"
            "CLIENT.DAT: 3 record numbers in use: 3 clients, 0 deleted\n"
            "CLIENT.DAT: no damage\n"
            "CLIENT.KEY: matches its data file\n"
            "billhour check: no damage found\n");
  const auto before = fs_.Names();
  o = Repair();
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "LOG.DAT: no damage; nothing to repair\n"
            "CLIENT.DAT: no damage; nothing to repair\n");
  // Repair on a clean folder must create no file, kept copy included.
  EXPECT_EQ(fs_.Names(), before);
}

TEST_F(CheckRepairTest, DamageIsListedAndRepairKeepsEveryReadableRecord) {
  // The damage is placed by slot offset. Cutting to kPage + 99 slots drops record 100. Zeroing
  // from kPage + 20*kSlot empties records 21 to 23. Byte 40 of record 50's slot lies past its
  // 16-byte header, in the payload, so the checksum fails. Record 4 was deleted in SetUp, so
  // zeroing it is damage that loses no entry.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    bool remove_key;
    std::vector<std::string> listed;  // lines check prints about records
    std::vector<uint32_t> lost;
  } kCases[] = {
      {"cut by one slot", [](std::string& d) { d.resize(kPage + 99 * kSlot); }, false,
       {"LOG.DAT: record 100 DAMAGED (MISSING (FILE CUT SHORT))"}, {100}},
      {"zeroed slots 21-23, key removed",
       [](std::string& d) { std::memset(&d[kPage + 20 * kSlot], 0, 3 * kSlot); }, true,
       {"LOG.DAT: record 21 DAMAGED (EMPTY)", "LOG.DAT: record 22 DAMAGED (EMPTY)",
        "LOG.DAT: record 23 DAMAGED (EMPTY)"},
       {21, 22, 23}},
      {"one bit flipped in record 50",
       [](std::string& d) { d[kPage + 49 * kSlot + 40] ^= 4; }, false,
       {"LOG.DAT: record 50 DAMAGED (CHECKSUM)"}, {50}},
      {"a deleted record zeroed",
       [](std::string& d) { std::memset(&d[kPage + 3 * kSlot], 0, kSlot); }, false,
       {"LOG.DAT: record 4 DAMAGED (EMPTY)"}, {}},
  };
  // The clean entries, data and key are taken once, and each case restores them, so no case builds
  // on an earlier case's damage or repair.
  const auto clean_entries = Entries();
  const std::string clean = fs_.Contents("d/LOG.DAT");
  const std::string clean_key = fs_.Contents("d/LOG.KEY");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Originals kept by the previous case are removed, so kept[0] is this case's copy.
    for (const std::string& n : Kept()) fs_.Remove(n);
    fs_.SetContents("d/LOG.DAT", clean);
    fs_.SetContents("d/LOG.KEY", clean_key);
    Damage(c.damage);
    if (c.remove_key) fs_.Remove("d/LOG.KEY");
    const std::string damaged = fs_.Contents("d/LOG.DAT");

    Outcome o = Check();
    EXPECT_EQ(o.code, 3);
    for (const std::string& line : c.listed)
      EXPECT_NE(o.out.find(line + "\n"), std::string::npos) << line << "\n" << o.out;
    EXPECT_NE(o.err.find("damage found"), std::string::npos);
    // check must write nothing: the damaged bytes are still exactly there.
    EXPECT_TRUE(fs_.Contents("d/LOG.DAT") == damaged) << "check wrote";

    o = Repair();
    ASSERT_EQ(o.code, 0) << o.err;
    // The original, byte for byte, under a dated name.
    std::vector<std::string> kept = Kept();
    ASSERT_FALSE(kept.empty()) << o.out;
    // rfind at position 0 is a prefix test: the kept copy sits in the same folder, named after
    // LOG.DAT.
    EXPECT_EQ(kept[0].rfind("d/LOG.DAT.damaged-", 0), 0u) << kept[0];
    EXPECT_TRUE(fs_.Contents(kept[0]) == damaged);
    // substr(2) drops "d/", since repair's message names the kept file without its folder.
    EXPECT_NE(o.out.find("LOG.DAT: the damaged file is kept as " + kept[0].substr(2)),
              std::string::npos) << o.out;
    // Every readable record at its number; the lost ones named.
    auto want = clean_entries;
    // The expected list is the clean one minus the lost numbers, and comparing (number, date)
    // pairs also checks that every survivor kept its number.
    std::erase_if(want, [&](const auto& e) {
      for (uint32_t l : c.lost)
        if (e.first == l) return true;
      return false;
    });
    EXPECT_EQ(Entries(), want);
    if (!c.lost.empty()) EXPECT_NE(o.out.find("LOG.DAT: LOST "), std::string::npos) << o.out;
    // Now clean, and a new entry takes the next number, not a lost one.
    EXPECT_EQ(Check().code, 0);
    ErrorState errors;
    LogFile log(fs_, errors, "d");
    ASSERT_TRUE(log.Open()) << errors.text;
    log.buffer().date = 500;
    ASSERT_TRUE(log.Add());
    // Expecting 101 shows that the 100 numbers stay in use after repair: in the cut case the lost
    // record 100 still holds its number, so a new entry cannot reuse it.
    EXPECT_EQ(log.Pointer(), 101u);
  }
}

// Only CLIENT.DAT is held open, yet repair refuses even though the damage is in LOG.DAT.
TEST_F(CheckRepairTest, RepairRefusesWhileTheFilesAreOpen) {
  Damage([](std::string& d) { d[kPage + 49 * kSlot + 40] ^= 4; });
  const auto names = fs_.Names();
  const std::string damaged = fs_.Contents("d/LOG.DAT");
  ErrorState errors;
  ClientFile client(fs_, errors, "d");
  ASSERT_TRUE(client.Open());
  Outcome o = Repair();
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err,
            "billhour repair: CLIENT.DAT is in use: BillHour (or another billhour "
            "command) is working in this folder; nothing written\n");
  EXPECT_EQ(fs_.Names(), names);
  EXPECT_TRUE(fs_.Contents("d/LOG.DAT") == damaged);
  // check reads beside it.
  EXPECT_EQ(Check().code, 3);
}

// With no BillHour files, both commands exit 1, and repair creates nothing in the folder.
TEST_F(CheckRepairTest, EmptyFolder) {
  MemFileSystem empty;
  const Outcome checked = RunCaptured(
      [&](FILE*, FILE* out, FILE* err) { return RunCheck(empty, "e", out, err); });
  EXPECT_EQ(checked.code, 1);
  EXPECT_EQ(checked.err, "billhour check: no BillHour files in e\n");
  EXPECT_EQ(RunCaptured([&](FILE*, FILE* out, FILE* err) {
              return RunRepair(empty, "e", 0, out, err);
            }).code,
            1);
  EXPECT_TRUE(empty.Names().empty());
}

}  // namespace
}  // namespace billhour
