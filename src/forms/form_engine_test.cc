// The update form engine: the request protocol, the delete confirmation,
// accept-all, and what a failed write leaves behind.
#include "forms/form_engine.h"

#include <cerrno>
#include <memory>

#include "forms/add_client.h"
#include "forms/form_test_support.h"
#include "forms/ud_log.h"
#include "gtest/gtest.h"
#include "shell/program_stop.h"
#include "testing/mem_fs.h"

namespace billhour {
namespace {

TEST(CentreTextTest, CentresWithTheOddBlankOnTheLeft) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Record will be Added", "     Record will be Added     "},
      {"Press Enter to Delete", "     Press Enter to Delete    "},
      {"   Record will be Changed  ", "    Record will be Changed    "},
      {"CREATES DUPLICATE ENTRY", "    CREATES DUPLICATE ENTRY   "},
      {"", "                              "},
      {"ab", "              ab              "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CentreText(c.in, kMessageWidth), c.out) << c.in;
}

TEST(StopMessageTest, IsCutToThirtyTwoCharacters) {
  EXPECT_EQ(StopMessage("ACCESS DENIED", "Deleting from LOG"),
            "Error: ACCESS DENIED Deleting fr");
  EXPECT_EQ(StopMessage("DISK FULL", "Adding to LOG"),
            "Error: DISK FULL Adding to LOG  ");
  EXPECT_EQ(StopMessage("WRITE FAULT", "Changing CLIENT").size(), 32u);
}

// --- The request protocol, through the activity form --------------------

class ProtocolTest : public FormTestBase {
 protected:
  uint32_t AddSample() {
    return world.AddEntry(69404, "", 2.0, 0, "Sample entry");
  }
};

TEST_F(ProtocolTest, AddWritesTheRecordAndClosesTheWindow) {
  FillBackground();
  const Grid before = screen.grid();
  PrepareAdd(ctx(), *world.log);
  term.Type("010526");
  term.Push(key::kEnter);
  term.Push(key::kEnter);  // blank id
  term.Type("1.5");
  term.Push(key::kEnter);
  term.Type("Meeting");
  term.Push(key::kEnter);  // the last field adds
  ASSERT_TRUE(Run("UD_LOG"));
  EXPECT_EQ(ctx().mem.request, 0);
  const uint32_t n = world.log->Pointer();
  ASSERT_NE(n, 0u);
  EXPECT_EQ(world.log->RecordCount(), 1u);
  ClearRecord(log());
  ASSERT_TRUE(world.log->Get(n));
  EXPECT_EQ(log().date, DayFromCivil(1926, 1, 5));
  EXPECT_EQ(log().hours.scaled(), 15);
  EXPECT_EQ(log().activity.Trimmed(), "Meeting");
  EXPECT_EQ(screen.grid(), before);
  EXPECT_EQ(term.beep_count(), 0);
}

TEST_F(ProtocolTest, ChangeRewritesTheRecord) {
  const uint32_t n = AddSample();
  PrepareChange(ctx(), *world.log, n);
  term.Push({key::kEnter, key::kEnter, key::kEnter});
  term.Push(key::kCtrlHome);  // clear the activity field
  term.Type("Changed");
  term.Push(key::kEnter);
  ASSERT_TRUE(Run("UD_LOG"));
  EXPECT_EQ(ctx().mem.request, 0);
  ClearRecord(log());
  ASSERT_TRUE(world.log->Get(n));
  EXPECT_EQ(log().activity.Trimmed(), "Changed");
  EXPECT_EQ(world.log->RecordCount(), 1u);
}

TEST_F(ProtocolTest, LeavingWithoutWritingKeepsTheRequest) {
  struct Case {
    const char* what;
    std::vector<int> keys;
  } cases[] = {
      {"Esc on the first entry field", {key::kEsc}},
      {"Ctrl-Esc on the first entry field", {key::kCtrlEsc}},
      {"Ctrl-Esc on the activity",
       {key::kEnter, key::kEnter, key::kEnter, 'x', key::kCtrlEsc}},
      {"Esc back to the date, then Esc",
       {key::kEnter, key::kEsc, key::kEsc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrepareAdd(ctx(), *world.log);
    for (int k : c.keys) term.Push(k);
    ASSERT_TRUE(Run("UD_LOG"));
    EXPECT_EQ(ctx().mem.request, 1);
    EXPECT_EQ(world.log->RecordCount(), 0u);
    EXPECT_EQ(term.KeysLeft(), 0u);
  }
}

TEST_F(ProtocolTest, DeleteGoesStraightToTheConfirmation) {
  const uint32_t n = AddSample();
  PrepareChange(ctx(), *world.log, n, 3);
  EXPECT_FALSE(Run("UD_LOG"));
  // The confirmation waits with its message; no field is being edited.
  EXPECT_EQ(WaitText(10, 26, 30), "     Press Enter to Delete    ");
  EXPECT_EQ(WaitText(16, 9, 20), "ACTIVITY:Sample entr");
  EXPECT_EQ(world.log->RecordCount(), 1u);
}

TEST_F(ProtocolTest, DeleteConfirmationKeys) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool deleted;
    int request_after;
    int beeps;
    int waits;  // keys asked for on the confirmation
  } cases[] = {
      {"Enter deletes", {key::kEnter}, true, 0, 0, 1},
      {"Esc leaves", {key::kEsc}, false, 3, 0, 1},
      {"Ctrl-Esc leaves", {key::kCtrlEsc}, false, 3, 0, 1},
      {"Up waits again", {key::kUp, key::kEnter}, true, 0, 0, 2},
      {"Up, then Esc leaves", {key::kUp, key::kEsc}, false, 3, 0, 2},
      {"Ctrl-Enter beeps", {key::kCtrlEnter, key::kEnter}, true, 0, 1, 2},
      {"a letter beeps", {'y', key::kEsc}, false, 3, 1, 2},
      {"Down beeps", {key::kDown, key::kEnter}, true, 0, 1, 2},
      {"F2 beeps", {key::kF2, key::kF2, key::kCtrlEsc}, false, 3, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t n = AddSample();
    PrepareChange(ctx(), *world.log, n, 3);
    term.ClearBeeps();
    term.ClearWaits();
    for (int k : c.keys) term.Push(k);
    ASSERT_TRUE(Run("UD_LOG"));
    EXPECT_EQ(world.log->Get(n), !c.deleted);
    EXPECT_EQ(ctx().mem.request, c.request_after);
    EXPECT_EQ(term.beep_count(), c.beeps);
    EXPECT_EQ(term.wait_count(), c.waits);
    if (!c.deleted) {
      ASSERT_TRUE(world.log->Delete());
    }
  }
}

TEST_F(ProtocolTest, CtrlEnterMidAddStoresTheScreenAndAdds) {
  world.AddClient("AB", "Able", 10);
  PrepareAdd(ctx(), *world.log);
  term.Type("010526");
  term.Push(key::kEnter);
  term.Type("ab");
  term.Push(key::kEnter);
  term.Type("2.5");  // still being typed when Ctrl-Enter comes
  term.Push(key::kCtrlEnter);
  ASSERT_TRUE(Run("UD_LOG"));
  EXPECT_EQ(ctx().mem.request, 0);
  ClearRecord(log());
  ASSERT_TRUE(world.log->Get(world.log->Pointer()));
  EXPECT_EQ(log().date, DayFromCivil(1926, 1, 5));
  EXPECT_EQ(log().id.str(), "AB  ");
  EXPECT_EQ(log().hours.scaled(), 25);
  EXPECT_EQ(log().amount.scaled(), 2500);
  EXPECT_EQ(term.beep_count(), 0);
}

TEST_F(ProtocolTest, CtrlEnterChecksEveryLaterField) {
  // Ctrl-Enter on the date: the id field is completed in accept-all mode,
  // its check offers the lookup, and without a pick the form stops there.
  const uint32_t n = world.AddEntry(69404, "GONE", 1.0, 9.99, "Old client");
  int lookups = 0;
  ctx().Register("LU_ID", [&](Context&) { ++lookups; });
  PrepareChange(ctx(), *world.log, n);
  term.Push(key::kCtrlEnter);
  EXPECT_FALSE(Run("UD_LOG"));
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(ctx().mem.request, 2);
  // Waiting in the id field, highlighted, with the unknown id in it.
  EXPECT_EQ(WaitText(12, 18, 4), "GONE");
  EXPECT_EQ(WaitAttr(12, 18), Attr(colour::kCyan, colour::kBlack));
  ClearRecord(log());
  ASSERT_TRUE(world.log->Get(n));
  EXPECT_EQ(log().amount.scaled(), 999);  // nothing written
}

TEST_F(ProtocolTest, MessageLineShowsThePreviousMessageUntilTheStart) {
  // The request's message replaces what the last form left at once.
  ctx().mem.message.Assign("CREATES DUPLICATE ENTRY");
  const uint32_t n = AddSample();
  PrepareChange(ctx(), *world.log, n);
  EXPECT_FALSE(Run("UD_LOG"));
  EXPECT_EQ(WaitText(10, 26, 30), "    Record will be Changed    ");
  EXPECT_EQ(ctx().mem.message.str(), "    Record will be Changed    ");
}

// --- A duplicate key on writing ------------------------------------------

// A form without a field check, so that a duplicate id reaches the write.
class DuplicateOnWriteTest : public FormTestBase {
 protected:
  DuplicateOnWriteTest() {
    ScreenDef& d = form.screen;
    d.row = 5;
    d.col = 10;
    d.rows = 6;
    d.cols = 50;
    d.base_attr = Attr(colour::kBlack, colour::kGreen);
    form.message_line = d.Add(DisplayField{1, 2, kMessageWidth, {}, {}});
    d.Add(InvisibleField{1, 40});                  // 1
    EntryField id;
    id.row = 3;
    id.col = 2;
    id.width = 4;
    id.binding = BindText(&cli().id);
    id.upper_case = true;
    d.Add(id);                                     // 2
    EntryField name;
    name.row = 4;
    name.col = 2;
    name.width = 32;
    name.binding = BindText(&cli().name);
    d.Add(name);                                   // 3
    d.Add(InvisibleField{5, 2});                   // 4
    d.Add(PauseField{5, 2, "", {}});               // 5
    form.last_field = 4;
    form.delete_confirmation = 5;
    form.stop_suffixes = {"Adding", "Changing", "Deleting"};
    form.file = FormFileOf(*world.client);
  }
  FormDef form;
};

TEST_F(DuplicateOnWriteTest, ShowsTheErrorAndGoesBackToTheFirstField) {
  world.AddClient("AB", "Able", 10);
  PrepareAdd(ctx(), *world.client);
  term.Type("ab");
  term.Push(key::kEnter);
  term.Type("Other");
  term.Push(key::kEnter);  // the add fails with 40: wait 9 is on the id
  term.Push(key::kCtrlHome);
  term.Type("CD");
  term.Push(key::kEnter);  // wait 13 is on the name
  term.Push(key::kEnter);  // adds
  int16_t request_at_failure = -1;
  term.on_wait = [&](int n) {
    if (n == 9) request_at_failure = ctx().mem.request;
  };
  RunForm(ctx(), form);
  ASSERT_EQ(term.wait_count(), 14);
  const Grid& failed = term.Wait(9);
  EXPECT_EQ(GridText(failed, 5, 11, 30),
            "     CREATES DUPLICATE KEY    ");
  EXPECT_EQ(GridText(failed, 7, 11, 4), "AB  ");
  EXPECT_EQ(GridAttr(failed, 7, 11), 0x70);  // editing
  EXPECT_EQ(GridText(failed, 8, 11, 5), "Other");
  EXPECT_EQ(request_at_failure, 1);
  // Completing the id brought back the request's message.
  EXPECT_EQ(GridText(term.Wait(13), 5, 11, 30),
            "     Record will be Added     ");
  EXPECT_EQ(ctx().mem.request, 0);
  EXPECT_EQ(world.client->RecordCount(), 2u);
  ClearRecord(cli());
  cli().id.Assign("cd");
  ASSERT_TRUE(world.client->GetByKey());
  EXPECT_EQ(cli().name.Trimmed(), "Other");
}

// --- Other write failures --------------------------------------------------

// Files on an in-memory file layer that can refuse writes.
class WriteFailureTest : public FormTestBase {
 protected:
  WriteFailureTest()
      : mem_log(mem, world.errors, "."), mem_client(mem, world.errors, ".") {
    EXPECT_TRUE(mem_log.Create());
    EXPECT_TRUE(mem_client.Create());
    ctx().log = &mem_log;
    ctx().client = &mem_client;
  }

  // The next write fails (once: a write that also failed to undo itself
  // would be damage, which the storage does not return as an error).
  void RefuseWrites(int err) {
    mem.InjectFault({MemFileSystem::Fault::kFail, mem.calls() + 1, err, false});
  }

  MemFileSystem mem;
  LogFile mem_log;
  ClientFile mem_client;
};

uint32_t AddLogEntry(LogFile& file, const char* activity) {
  file.ClearRecord();
  file.buffer().date = 69404;
  file.buffer().activity.Assign(activity);
  EXPECT_TRUE(file.Add());
  return file.Pointer();
}

TEST_F(WriteFailureTest, FailedDeleteWaitsOnTheConfirmationAgain) {
  const uint32_t n = AddLogEntry(mem_log, "Keep me");
  PrepareChange(ctx(), mem_log, n, 3);
  RefuseWrites(EACCES);
  int16_t request_after_box = -1;
  term.on_wait = [&](int w) {
    if (w == 2) {  // the confirmation again, after the box
      request_after_box = ctx().mem.request;
      mem.ClearFault();
    }
  };
  // Confirm (fails), Enter in the Program Stop box, confirm again.
  term.Push({key::kEnter, key::kEnter, key::kEnter});
  ASSERT_TRUE(Run("UD_LOG"));
  ASSERT_EQ(term.wait_count(), 3);

  // The box shows the stop message as the form builds it.
  const Grid& box = term.Wait(1);
  EXPECT_EQ(GridText(box, 13, 18, 46),
            "      'Error: ACCESS DENIED Deleting fr'      ");
  // After it: nothing deleted, the error on the message line, the
  // confirmation waiting, the caller's request unchanged.
  const Grid& again = term.Wait(2);
  EXPECT_EQ(GridText(again, 10, 26, 30),
            "         ACCESS DENIED        ");
  EXPECT_EQ(GridText(again, 13, 18, 46).find("Error"),
            std::string::npos);
  EXPECT_EQ(request_after_box, 3);
  // The second Enter deleted the entry.
  EXPECT_EQ(ctx().mem.request, 0);
  EXPECT_FALSE(mem_log.Get(n));
}

TEST_F(WriteFailureTest, LeavingAfterAFailedWriteReportsNothingWritten) {
  const uint32_t n = AddLogEntry(mem_log, "Keep me");
  for (int leave : {key::kEsc, key::kCtrlEsc}) {
    PrepareChange(ctx(), mem_log, n, 3);
    RefuseWrites(EACCES);
    term.Push({key::kEnter, key::kEnter, leave});
    ASSERT_TRUE(Run("UD_LOG"));
    mem.ClearFault();
    EXPECT_EQ(ctx().mem.request, 3);
    EXPECT_TRUE(mem_log.Get(n));
  }
}

TEST_F(WriteFailureTest, EscInTheStopBoxEndsTheProgram) {
  const uint32_t n = AddLogEntry(mem_log, "Keep me");
  PrepareChange(ctx(), mem_log, n, 3);
  RefuseWrites(EACCES);
  term.Push({key::kEnter, key::kEsc});
  EXPECT_THROW(Run("UD_LOG"), ProgramQuit);
}

TEST_F(WriteFailureTest, FailedAddKeepsTheTypedValuesForAnotherTry) {
  mem_log.ClearRecord();
  ctx().mem.request = 1;
  mem_log.Get(0);
  term.Type("010526");
  term.Push(key::kEnter);
  term.Push(key::kEnter);
  term.Type("1.5");
  term.Push(key::kEnter);
  term.Type("Typed once");
  // Waits 0-21 are the typing; the Enter at wait 22 reaches the last field.
  term.Push(key::kEnter);
  term.Push(key::kEnter);  // wait 23: the Program Stop box
  // Wait 24: back on the date; Enter through the form adds.
  term.Push({key::kEnter, key::kEnter, key::kEnter, key::kEnter});
  int16_t request_after_box = -1;
  term.on_wait = [&](int w) {
    if (w == 0) RefuseWrites(ENOSPC);
    if (w == 24) {
      request_after_box = ctx().mem.request;
      mem.ClearFault();
    }
  };
  ASSERT_TRUE(Run("UD_LOG"));
  ASSERT_EQ(term.wait_count(), 28);
  // The 32-character stop message keeps its trailing blanks.
  EXPECT_EQ(GridText(term.Wait(23), 13, 18, 46),
            "      'Error: DISK FULL Adding to LOG  '      ");
  const Grid& again = term.Wait(24);
  EXPECT_EQ(GridText(again, 10, 26, 30),
            "           DISK FULL          ");
  EXPECT_EQ(GridText(again, 11, 18, 8), " 1/05/26");
  EXPECT_EQ(GridAttr(again, 11, 18),
            Attr(colour::kCyan, colour::kBlack));  // the date being edited
  EXPECT_EQ(GridText(again, 13, 18, 4), " 1.5");
  EXPECT_EQ(GridText(again, 16, 18, 10), "Typed once");
  EXPECT_EQ(request_after_box, 1);

  EXPECT_EQ(ctx().mem.request, 0);
  EXPECT_EQ(mem_log.RecordCount(), 1u);
  ClearRecord(mem_log.buffer());
  ASSERT_TRUE(mem_log.Get(mem_log.Pointer()));
  EXPECT_EQ(mem_log.buffer().activity.Trimmed(), "Typed once");
  EXPECT_EQ(mem_log.buffer().date, DayFromCivil(1926, 1, 5));
}

}  // namespace
}  // namespace billhour
