// The activity entry form: layout, the client id check, the amount.
#include "forms/ud_log.h"

#include <string>

#include "forms/form_test_support.h"
#include "gtest/gtest.h"
#include "shell/picture.h"

namespace billhour {
namespace {

// The form's colours, repeated here; 0x17 is the attribute FillBackground writes.
constexpr uint8_t kBackground = 0x17;
constexpr uint8_t kPanel = Attr(colour::kBlack, colour::kCyan);
constexpr uint8_t kLit = Attr(colour::kWhite, colour::kCyan);
constexpr uint8_t kShadow = Attr(colour::kCyan, colour::kBlack);
constexpr uint8_t kEditing = Attr(colour::kCyan, colour::kBlack);

// A screen row: the background outside columns 4-77, `window` inside.
std::string Row(const std::string& window) {
  // A window row is 74 cells (columns 4-77), so with three background cells each side the row
  // fills 80 columns.
  EXPECT_EQ(window.size(), 74u);
  return "..." + window + "...";
}
// The part between the inner frame's edges (columns 8-72) of rows 10-16,
// with `text` placed at absolute column `col` of it.
std::string Inner(std::initializer_list<std::pair<int, std::string>> parts) {
  // 65 cells span columns 8-72, so text for column c goes in at offset c-8; e.g. a label at column
  // 9 lands at offset 1.
  std::string s(65, ' ');
  for (const auto& [col, text] : parts) s.replace(col - 8, text.size(), text);
  // The 4 cells in front and 5 after cover columns 4-7 and 73-77, the frame edges and margins
  // around the inner area.
  return " | |" + s + "| |  ";
}

// Rows are compared by the ASCII glyph of each byte, so rows built with '|' match the frame bytes;
// the exact frame bytes are checked separately.
std::string Ascii(const std::string& row) {
  std::string s;
  for (char c : row) s.push_back(AsciiGlyph(static_cast<uint8_t>(c)));
  return s;
}

class UdLogTest : public FormTestBase {
 protected:
  // The client lookup, as far as the form sees it: it remembers how it was
  // called and picks record `pick` (0: leaves without a pick).
  void FakeLookup(uint32_t pick) {
    // Registered under the name the form calls, so CheckClientId reaches this recorder instead of
    // a real lookup.
    ctx().Register("LU_ID", [this, pick](Context& c) {
      ++lookups;
      lookup_request = c.mem.request;
      lookup_id = c.client->buffer().id.str();
      // Pointer is recorded to show whether CLIENT still had a current record when the lookup
      // opened.
      lookup_pointer = c.client->Pointer();
      if (pick != 0) {
        ASSERT_TRUE(c.client->Get(pick));
        // Request 0 is what the form reads as a pick (request::kDone).
        c.mem.request = 0;
      } else {
        // The request is left as the form set it, so the form sees no pick.
        c.client->ClearRecord();
      }
    });
  }

  // Starting values no lookup would produce, so a lookup that never ran is seen.
  int lookups = 0;
  int lookup_request = -1;
  std::string lookup_id;
  uint32_t lookup_pointer = 99;
};

TEST_F(UdLogTest, NewEntryLayout) {
  FillBackground();
  PrepareAdd(ctx(), *world.log);
  // No keys are queued, so the run stops at its first key wait, in the date field; that frame is
  // the one checked.
  EXPECT_FALSE(Run("UD_LOG"));
  ASSERT_EQ(term.wait_count(), 1);  // waiting in the date field

  // The outer frame's top fills columns 5-75: one corner, 69 edge cells, another corner, with the
  // margin cells around it.
  const std::string outer_top = " \xDA" + std::string(69, '\xC4') + "\xBF  ";
  const std::string outer_bottom =
      " \xC0" + std::string(69, '\xC4') + "\xD9  ";
  // The inner frame rows keep the outer frame's side edges at columns 5 and 75 and put their own
  // corners at columns 7 and 73.
  const std::string inner_top =
      " \xB3 \xDA" + std::string(65, '\xC4') + "\xBF \xB3  ";
  const std::string inner_bottom =
      " \xB3 \xC0" + std::string(65, '\xC4') + "\xD9 \xB3  ";
  // Rows 7 and 20 show the background is untouched above and below the window; row 19 is the
  // shadow row, spaces in shadow and panel colours.
  const std::string expected[] = {
      std::string(80, '.'),                                     // 7
      Row(outer_top),                                           // 8
      Row(inner_top),                                           // 9
      Row(Inner({{26, "     Record will be Added     "}})),    // 10
      Row(Inner({{9, "DATE    :"}, {18, "  /  /  "}})),         // 11
      Row(Inner({{9, "ID      :"}})),                           // 12
      Row(Inner({{9, "HOURS   :"}, {18, " 0.0"}})),             // 13
      Row(Inner({{9, "RATE    :"}, {18, " $0.00"}})),           // 14
      Row(Inner({{9, "AMOUNT  :"}, {18, "   $0.00"}})),         // 15
      Row(Inner({{9, "ACTIVITY:"}})),                           // 16
      Row(inner_bottom),                                        // 17
      Row(outer_bottom),                                        // 18
      Row(std::string(74, ' ')),                                // 19
      std::string(80, '.'),                                     // 20
  };
  // The ASCII comparison covers every row.
  for (int r = 7; r <= 20; ++r)
    EXPECT_EQ(Ascii(WaitRow(r)), Ascii(expected[r - 7])) << "row " << r;
  // The frames in code page 437 bytes.
  EXPECT_EQ(WaitRow(8), expected[1]);
  EXPECT_EQ(WaitRow(9), expected[2]);
  EXPECT_EQ(WaitRow(17), expected[10]);
  EXPECT_EQ(WaitRow(18), expected[11]);

  // Colour checks at the window edges, the frames, the shadows and each field, telling lit, panel
  // and shadow cells apart.
  struct Colour {
    int row, col;
    uint8_t attr;
    const char* what;
  } colours[] = {
      {8, 3, kBackground, "left of the window"},
      {8, 4, kPanel, "window margin"},
      {8, 5, kLit, "outer top-left corner"},
      {8, 40, kLit, "outer top edge"},
      {8, 75, kLit, "outer top-right corner"},
      {12, 5, kLit, "outer left edge"},
      {18, 5, kLit, "outer bottom-left corner"},
      {12, 75, kPanel, "outer right edge"},
      {18, 40, kPanel, "outer bottom edge"},
      {18, 75, kPanel, "outer bottom-right corner"},
      {9, 7, kPanel, "inner top-left corner"},
      {9, 73, kPanel, "inner top-right corner"},
      {12, 7, kPanel, "inner left edge"},
      {17, 7, kPanel, "inner bottom-left corner"},
      {12, 73, kLit, "inner right edge"},
      {17, 40, kLit, "inner bottom edge"},
      {17, 73, kLit, "inner bottom-right corner"},
      {8, 76, kPanel, "window margin right"},
      {8, 77, kPanel, "above the shadow"},
      {9, 77, kShadow, "shadow right, top"},
      {18, 77, kShadow, "shadow right, bottom"},
      {19, 4, kPanel, "left of the shadow"},
      {19, 5, kPanel, "left of the shadow"},
      {19, 6, kShadow, "shadow below, left"},
      {19, 77, kShadow, "shadow below, right"},
      {19, 78, kBackground, "right of the shadow"},
      {11, 9, kPanel, "label"},
      {16, 17, kPanel, "label end"},
      {10, 26, kLit, "message line"},
      {10, 55, kLit, "message line end"},
      {11, 18, kEditing, "date being edited"},
      {11, 25, kEditing, "date being edited, end"},
      {12, 18, kPanel, "id"},
      {13, 18, kPanel, "hours"},
      {14, 18, kPanel, "rate"},
      {15, 25, kPanel, "amount"},
      {16, 72, kPanel, "activity end"},
  };
  // Each miss names the cell so a failure points to the element.
  for (const Colour& c : colours)
    EXPECT_EQ(WaitAttr(c.row, c.col), c.attr)
        << c.what << " at " << c.row << "," << c.col;
}

TEST_F(UdLogTest, AmountIsHoursTimesTheClientsRate) {
  struct Case {
    double hours;
    const char* id;
    double rate;  // < 0: no such client
    const char* rate_text;
    const char* amount_text;
    // The amount the file should hold after the save, in hundredths.
    int64_t amount;  // hundredths
  } cases[] = {
      {1.5, "A", 10.25, "$10.25", "  $15.38", 1538},
      {0.5, "B", 10.25, "$10.25", "   $5.13", 513},
      {99.9, "C", 99.99, "$99.99", "$9989.00", 998900},
      {2.0, "D", 0.05, " $0.05", "   $0.10", 10},
      {3.0, "E", 150.00, "******", "   $0.00", 0},  // rate from elsewhere
      {3.0, "", -1, " $0.00", "   $0.00", 0},      // no client named
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("client ") + c.id);
    // A negative rate adds no client, so the entry names one not on file.
    if (c.rate >= 0) world.AddClient(c.id, "Client", c.rate);
    // The entry starts with an amount of 77.77, so a passing case proves the save replaced it.
    const uint32_t n = world.AddEntry(69404, c.id, c.hours, 77.77, "Work");
    PrepareChange(ctx(), *world.log, n);
    term.ClearWaits();
    // Four Enters take the form through date, id, hours and activity to the save.
    term.Push({key::kEnter, key::kEnter, key::kEnter, key::kEnter});
    ASSERT_TRUE(Run("UD_LOG"));
    // Request 0 after the run: the entry was saved.
    EXPECT_EQ(ctx().mem.request, 0);
    EXPECT_EQ(WaitText(14, 18, 6), c.rate_text);
    EXPECT_EQ(WaitText(15, 18, 8), c.amount_text);
    // Clearing the buffer first makes the check read the file, not what the form left in memory.
    ClearRecord(log());
    ASSERT_TRUE(world.log->Get(n));
    EXPECT_EQ(log().amount.scaled(), c.amount);
  }
}

TEST_F(UdLogTest, AClientNoLongerOnFileShowsNoRate) {
  // The entry names a client that was never added.
  const uint32_t n = world.AddEntry(69404, "GONE", 2.0, 30.00, "Old");
  FakeLookup(0);
  PrepareChange(ctx(), *world.log, n);
  // With no keys the run stops at the date field; rate and amount are already shown, so the
  // calculate hook ran before the first key wait.
  EXPECT_FALSE(Run("UD_LOG"));
  EXPECT_EQ(WaitText(12, 18, 4), "GONE");
  EXPECT_EQ(WaitText(14, 18, 6), " $0.00");
  EXPECT_EQ(WaitText(15, 18, 8), "   $0.00");
  // Blanking the id saves the entry with the amount 0, without a lookup.
  term.ClearWaits();
  PrepareChange(ctx(), *world.log, n);
  // Enter leaves the date and Ctrl+Home in the id field blanks it, then the Enters save.
  term.Push({key::kEnter, key::kCtrlHome, key::kEnter, key::kEnter,
             key::kEnter});
  ASSERT_TRUE(Run("UD_LOG"));
  // A blank id skips the client read and the lookup alike.
  EXPECT_EQ(lookups, 0);
  ClearRecord(log());
  ASSERT_TRUE(world.log->Get(n));
  EXPECT_TRUE(log().id.IsBlank());
  EXPECT_EQ(log().amount.scaled(), 0);
}

TEST_F(UdLogTest, AnIdOnFileIsTakenInAnyCase) {
  world.AddClient("AB", "Able", 20);
  FakeLookup(0);
  PrepareAdd(ctx(), *world.log);
  term.Push(key::kEnter);
  // Typed lower case, the id is stored upper case and found on file, so no lookup runs.
  term.Type("ab");
  term.Push(key::kEnter);
  term.Type("2.0");
  term.Push({key::kEnter, key::kEnter});
  ASSERT_TRUE(Run("UD_LOG"));
  EXPECT_EQ(lookups, 0);
  ClearRecord(log());
  // The add leaves the new record's number as LOG's pointer, so the entry just saved is read back.
  ASSERT_TRUE(world.log->Get(world.log->Pointer()));
  EXPECT_EQ(log().id.str(), "AB  ");
  // 2.0 hours x 20 = 40.00, 4000 hundredths.
  EXPECT_EQ(log().amount.scaled(), 4000);
  // A blank date field is stored as day 0.
  EXPECT_EQ(log().date, 0);  // the date was left blank
}

TEST_F(UdLogTest, UnknownIdOffersTheLookupAndTakesThePick) {
  world.AddClient("AA", "First", 10);
  const uint32_t cd = world.AddClient("CD", "Picked", 12);
  FakeLookup(cd);
  PrepareAdd(ctx(), *world.log);
  term.Push(key::kEnter);
  term.Type("bz");
  // "BZ" is not on file, so leaving the id field calls the lookup.
  term.Push(key::kEnter);  // not on file: the lookup
  term.Type("1.0");        // the cursor went on to the hours
  term.Push({key::kEnter, key::kEnter});
  ASSERT_TRUE(Run("UD_LOG"));
  EXPECT_EQ(lookups, 1);
  // 4 is the select mode CheckClientId sets before the call.
  EXPECT_EQ(lookup_request, 4);
  EXPECT_EQ(lookup_id, "BZ  ");  // the lookup opens at the typed id
  // Pointer 0: the failed key read left CLIENT with no current record.
  EXPECT_EQ(lookup_pointer, 0u);
  EXPECT_EQ(ctx().mem.request, 0);
  ClearRecord(log());
  ASSERT_TRUE(world.log->Get(world.log->Pointer()));
  EXPECT_EQ(log().id.str(), "CD  ");
  // Hours are kept in tenths: 1.0 is 10; 1.0 x 12 = 12.00, 1200 hundredths.
  EXPECT_EQ(log().hours.scaled(), 10);
  EXPECT_EQ(log().amount.scaled(), 1200);
}

TEST_F(UdLogTest, LeavingTheLookupWithoutAPickStaysOnTheId) {
  world.AddClient("AA", "First", 10);
  FakeLookup(0);
  PrepareAdd(ctx(), *world.log);
  term.Push(key::kEnter);
  term.Type("bz");
  term.Push(key::kEnter);  // the lookup, no pick
  EXPECT_FALSE(Run("UD_LOG"));
  EXPECT_EQ(lookups, 1);
  // The add request set by PrepareAdd is back after the lookup.
  EXPECT_EQ(ctx().mem.request, 1);  // put back
  EXPECT_EQ(WaitText(12, 18, 4), "BZ  ");
  // The id field is still being edited and the hours field is not, so the cursor stayed on the id.
  EXPECT_EQ(WaitAttr(12, 18), kEditing);
  EXPECT_EQ(WaitAttr(13, 18), kPanel);

  // Typing a known id over it goes on.
  term.ClearWaits();
  PrepareAdd(ctx(), *world.log);
  term.Push(key::kEnter);
  term.Type("bz");
  term.Push(key::kEnter);
  term.Type("aa");
  term.Push(key::kEnter);
  EXPECT_FALSE(Run("UD_LOG"));
  // The second run calls the lookup again for "bz"; "aa" typed over it is on file and needs none.
  EXPECT_EQ(lookups, 2);
  EXPECT_EQ(WaitAttr(13, 18), kEditing);  // on the hours
  // The rate shown is client AA's 10.00, so the calculation followed the new id.
  EXPECT_EQ(WaitText(14, 18, 6), "$10.00");
}

TEST_F(UdLogTest, DeletingNeverPassesTheIdField) {
  const uint32_t n = world.AddEntry(69404, "GONE", 2.0, 30.00, "Old");
  FakeLookup(0);
  // Request 3 opens the form with Del, the delete request.
  PrepareChange(ctx(), *world.log, n, 3);
  // One Enter answers the delete confirmation; the id check never runs, even though the client is
  // not on file.
  term.Push(key::kEnter);
  ASSERT_TRUE(Run("UD_LOG"));
  EXPECT_EQ(lookups, 0);
  EXPECT_EQ(ctx().mem.request, 0);
  // The entry is gone from the file.
  EXPECT_FALSE(world.log->Get(n));
}

TEST_F(UdLogTest, TwoDigitYearsAreNineteenHundreds) {
  struct Case {
    // Digits typed month, day, year with a two-digit year.
    const char* typed;
    int32_t day;
  } cases[] = {
      {"010526", DayFromCivil(1926, 1, 5)},
      {"121026", 46002},
      {"022996", 71285},
      {"023091", 0},
      {"022900", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    PrepareAdd(ctx(), *world.log);
    term.Type(c.typed);
    // After the date, the Enters go through id, hours and activity to the save.
    term.Push({key::kEnter, key::kEnter, key::kEnter, key::kEnter});
    ASSERT_TRUE(Run("UD_LOG"));
    ClearRecord(log());
    ASSERT_TRUE(world.log->Get(world.log->Pointer()));
    EXPECT_EQ(log().date, c.day);
  }
}

}  // namespace
}  // namespace billhour
