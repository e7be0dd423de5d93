// The four list screens: layouts, filters and the steps each adds to the
// table engine.
#include "browse/browses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/browse_test_support.h"
#include "shell/keys.h"
#include "shell/picture.h"

namespace billhour {
namespace {

int32_t Day(int y, int m, int d) { return DayFromCivil(y, m, d); }

// An expected screen, built cell by cell.
class Screen {
 public:
  // Every cell starts as a blank in the background colour, so a test only writes what differs from
  // the plain screen.
  explicit Screen(uint8_t attr) {
    for (auto& row : g_) row.fill(Cell{' ', attr});
  }
  // Rows and columns are 1-based, as on the screen. Each character is cast to uint8_t so that box
  // and arrow bytes keep their code. The method returns *this so that writes chain.
  Screen& Put(int row, int col, std::string_view text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i)
      g_[row - 1][col - 1 + i] = Cell{static_cast<uint8_t>(text[i]), attr};
    return *this;
  }
  // Changes only the colour of n cells and leaves their characters. This is used to colour the
  // whole table area before the rows are written over it.
  Screen& Paint(int row, int col, int n, uint8_t attr) {
    for (int i = 0; i < n; ++i) g_[row - 1][col - 1 + i].attr = attr;
    return *this;
  }
  const Grid& grid() const { return g_; }

 private:
  Grid g_;
};

// Text is compared a whole row at a time so that a failure shows both lines side by side.
// Attributes are then checked cell by cell, stopping at the first wrong column of each row, so a
// wrong span gives one failure per row instead of one per cell.
void ExpectSameScreen(const Grid& actual, const Grid& expected) {
  for (int r = 1; r <= kRows; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(GridText(actual, r, 1, kCols), GridText(expected, r, 1, kCols));
    for (int c = 1; c <= kCols; ++c) {
      if (GridAttr(actual, r, c) != GridAttr(expected, r, c)) {
        ADD_FAILURE() << "column " << c << ": attr "
                      << int{GridAttr(actual, r, c)} << ", expected "
                      << int{GridAttr(expected, r, c)};
        break;
      }
    }
  }
}

// Builds a record in memory without storing it, so that a test can both add it and compare the row
// text the browse should paint for it.
LogRecord Entry(int32_t date, std::string_view id, double hours,
                double amount, std::string_view activity) {
  LogRecord r;
  r.date = date;
  r.id.Assign(id);
  r.hours = Hours::FromDouble(hours);
  r.amount = Amount::FromDouble(amount);
  r.activity.Assign(activity);
  return r;
}

// Stores the record through the world's own entry maker, converting the fixed-point hours and
// amount back to doubles.
uint32_t Add(BrowseWorld& b, const LogRecord& r) {
  return b.world.AddEntry(r.date, r.id.view(), r.hours.ToDouble(),
                          r.amount.ToDouble(), r.activity.view());
}

// --- MO_LOG -------------------------------------------------------------------

TEST(MonthBrowse, HomeScreenLayout) {
  BrowseWorld b;  // today 10 Dec 2026
  const LogRecord e1 =
      Entry(Day(2026, 12, 3), "AB", 1.5, 15.38, "Design review");
  const LogRecord e2 = Entry(
      Day(2026, 12, 9), "XY", 12, 1234.5,
      "A long description of the work that runs past forty-five columns");
  // The entries are added out of date order. The expected screen still lists e1 first, so the page
  // order is not the order of adding.
  Add(b, e2);
  Add(b, e1);
  // The script is empty, so the browse is still waiting on the table when Run returns false, and
  // Last() is that screen.
  EXPECT_FALSE(b.Run("MO_LOG"));

  // These are the Attr bytes of the browse's constants, background in the high nibble: 0x17 is
  // light grey on blue, 0x1B light cyan on blue, 0x1A light green on blue, 0x21 blue on green,
  // 0x1E yellow on blue, 0x07 light grey on black and 0x0F white on black.
  const uint8_t base = 0x17, title = 0x1B, rows = 0x1A, bar = 0x21,
                yellow = 0x1E, help = 0x07, key = 0x0F;
  Screen s(base);
  s.Put(3, 4, "Activity log for this month to", title)
      .Put(3, 35, "12/10/26", title)
      .Put(3, 57, "B i l l H o u r  v2.0", 0x1F)
      .Put(4, 3, std::string(76, '\xC4'), base);
  // All 17 table lines over columns 3 to 78 take the row colour, so the empty lines below the two
  // entries keep it too.
  for (int r = 5; r <= 21; ++r) s.Paint(r, 3, 76, rows);
  // At opening the bar is on the first line, so e1's row is painted in the bar colour.
  s.Put(5, 3, ActivityRowText(e1), bar).Put(6, 3, ActivityRowText(e2), rows);
  // The total is 15.38 + 1234.50 = 1249.88. It shows a thousands comma, while the row's amount
  // picture shows $1234.50 without one.
  s.Put(22, 3, std::string(76, '\xC4'), base)
      .Put(23, 4, "Month to date TOTAL", yellow)
      .Put(23, 69, "$1,249.88", yellow)
      .Paint(25, 1, 80, help)
      .Put(25, 3, "F2", key).Put(25, 6, "About", help)
      .Put(25, 12, "F3", key).Put(25, 15, "Menu", help)
      .Put(25, 20, "F4", key).Put(25, 23, "Print", help)
      .Put(25, 29, "\x18\x19", key).Put(25, 32, "to highlight", help)
      .Put(25, 45, "\x11\xD9", key).Put(25, 48, "to edit", help)
      .Put(25, 56, "INS", key).Put(25, 60, "to add", help)
      .Put(25, 67, "DEL", key).Put(25, 71, "to delete", help);
  ExpectSameScreen(b.Last(), s.grid());
  // While the bar waits for a key, no cursor is shown.
  EXPECT_FALSE(b.term.cursor().visible);

  // The row layout itself.
  EXPECT_EQ(ActivityRowText(e1),
            " 12/03/26 AB    1.5 Design review" + std::string(34, ' ') +
                "  $15.38 ");
  // The row text begins at screen column 3, so the activity at column 23 starts at index 20. It is
  // cut to 45 characters, ending at "past".
  EXPECT_EQ(ActivityRowText(e2).substr(20, 45),
            "A long description of the work that runs past");
  // Index 65 is column 68. The amount is placed from column 70 (index 67), and the row ends with
  // one blank at column 78.
  EXPECT_EQ(ActivityRowText(e2).substr(65), "  $1234.50 ");
}

// Only December entries pass, of any year, so 1990 is listed. The entry with date 0 and the
// November and January entries are left out. Total: 10 + 20 + 320 = 350. OLD comes first, so the
// page is in date order.
TEST(MonthBrowse, MonthFilterTakesTheMonthOfAnyYear) {
  BrowseWorld b;
  Add(b, Entry(Day(2026, 12, 5), "A", 1, 10, "THIS"));
  Add(b, Entry(Day(1990, 12, 20), "A", 1, 20, "OLD"));
  Add(b, Entry(Day(2026, 11, 30), "A", 1, 40, "NOV"));
  Add(b, Entry(Day(2027, 1, 1), "A", 1, 80, "JAN"));
  Add(b, Entry(0, "A", 1, 160, "NODATE"));
  Add(b, Entry(Day(2026, 12, 31), "A", 1, 320, "LAST"));
  EXPECT_FALSE(b.Run("MO_LOG"));
  EXPECT_EQ(Page(b.Last(), 4),
            "OLD  THIS LAST .... .... .... .... .... .... .... .... .... "
            ".... .... .... .... ....");
  EXPECT_EQ(TotalText(b.Last()), "  $350.00");
}

// The stub menu moves the clock to 1 Jan 2027. Frame(0) is the screen before F3 and shows the
// December date. After F3 returns, the refresh hook rewrites the title from the clock, which now
// shows " 1/01/27" with a blank-padded month.
TEST(MonthBrowse, TitleDateAndFilterFollowTheClock) {
  BrowseWorld b;
  Add(b, Entry(Day(2026, 12, 1), "A", 1, 1, "D1"));
  Add(b, Entry(Day(2026, 12, 2), "A", 1, 2, "D2"));
  Add(b, Entry(Day(2027, 1, 5), "A", 1, 4, "J1"));
  b.ctx.Register("MENU", [&](Context&) { b.world.clock.Set(Day(2027, 1, 1)); });
  b.term.Push(key::kF3);
  EXPECT_FALSE(b.Run("MO_LOG"));
  EXPECT_EQ(GridText(b.Frame(0), 3, 35, 8), "12/10/26");
  EXPECT_EQ(GridText(b.Last(), 3, 35, 8), " 1/01/27");
  // The rebuilt page reads records against January; the total keeps the
  // December sum until the next total pass.
  EXPECT_EQ(Page(b.Last(), 2).substr(0, 5), "J1 ..");
  EXPECT_EQ(TotalText(b.Last()), "    $3.00");
}

// Only the October entry is in the file, so the month is empty at opening. The browse then calls
// UD_LOG once with request 1 and a blank buffer. It stays open only if the form leaves an entry of
// this month.
TEST(MonthBrowse, EmptyMonthOpensTheFormAndLeavesWhenStillEmpty) {
  struct Case {
    const char* name;
    bool adds;
    int32_t date;
    bool stays;
  } cases[] = {
      {"nothing added", false, 0, false},
      {"an entry of another month", true, Day(2026, 11, 2), false},
      {"an entry of this month", true, Day(2026, 12, 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrowseWorld b;
    Add(b, Entry(Day(2026, 10, 1), "A", 1, 1, "OCT"));
    if (c.adds)
      b.ud_log.actions.push_back(AddEntryAction(c.date, "A", 5, "NEW"));
    EXPECT_EQ(b.Run("MO_LOG"), !c.stays);
    ASSERT_EQ(b.ud_log.calls.size(), 1u);
    EXPECT_EQ(b.ud_log.calls[0].request, 1);
    EXPECT_EQ(b.ud_log.calls[0].buffer.activity.Trimmed(), "");
    if (c.stays) {
      EXPECT_EQ(GridText(b.Last(), 5, 23, 3), "NEW");
      EXPECT_EQ(BarLine(b.Last()), 1);
      EXPECT_EQ(TotalText(b.Last()), "    $5.00");
    }
    EXPECT_EQ(b.screen.Depth(), 0);  // closed either way
  }
}

TEST(MonthBrowse, LeavingAndRecounting) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool returns;
  } cases[] = {
      {"Esc on the bar", {key::kDown, key::kEsc}, true},
      {"Ctrl-Esc", {key::kDown, key::kCtrlEsc}, true},
      {"Shift-Tab on line 2 only moves", {key::kDown, key::kShiftTab}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrowseWorld b;
    for (int i = 1; i <= 3; ++i)
      Add(b, Entry(Day(2026, 12, i), "A", 1, i, "E"));
    for (int k : c.keys) b.term.Push(k);
    EXPECT_EQ(b.Run("MO_LOG"), c.returns);
    EXPECT_EQ(b.screen.Depth(), 0);
  }
}

TEST(MonthBrowse, ShiftTabOrLeftOnLine1RecountsTheTotal) {
  for (int back : {key::kShiftTab, key::kLeft}) {
    BrowseWorld b;
    for (int i = 1; i <= 3; ++i)
      Add(b, Entry(Day(2026, 12, i + 1), "A", 1, i, "E"));
    b.ctx.Register("MENU", [&](Context&) {
      b.world.AddEntry(Day(2026, 12, 1), "A", 1, 100, "MENU");
    });
    b.term.Push({key::kF3, key::kDown, key::kUp, back});
    EXPECT_FALSE(b.Run("MO_LOG"));
    EXPECT_EQ(TotalText(b.Frame(1)), "    $6.00");  // not recounted
    EXPECT_EQ(TotalText(b.Last()), "  $106.00");
    EXPECT_EQ(GridText(b.Last(), 5, 23, 4), "MENU");
    EXPECT_EQ(BarLine(b.Last()), 1);
  }
}

// --- LU_ID --------------------------------------------------------------------

class LookupTest : public ::testing::Test {
 protected:
  // This matches the lookup's bar colour, Attr(kLightGrey, kBlue).
  static constexpr uint8_t kBar = 0x17;  // light grey on blue

  // Makes ids C01..Cn and names "Client NN", with rate i. It is static so that tests that build
  // their own world can use it too.
  static void AddClientsTo(BrowseWorld& w, int n) {
    for (int i = 1; i <= n; ++i) {
      char id[8], name[16];
      std::snprintf(id, sizeof id, "C%02d", i);
      std::snprintf(name, sizeof name, "Client %02d", i);
      w.world.AddClient(id, name, i);
    }
  }
  void AddClients(int n) { AddClientsTo(b, n); }
  // The names (columns 25..33) of the 10 lines, blank ones as "...".
  std::string Names(const Grid& g) {
    std::string s;
    // The list's ten lines are rows 9 to 18. Each row starts with a blank at column 24, so the
    // nine characters from column 25 are exactly "Client NN".
    for (int r = 9; r <= 18; ++r) {
      std::string t = GridText(g, r, 25, 9);
      if (t.find_first_not_of(' ') == std::string::npos) t = "...";
      if (!s.empty()) s += ',';
      s += t;
    }
    return s;
  }
  // The expected Names() string for clients first..last, padded with "..." to ten lines.
  std::string NamesFrom(int first, int last) {
    std::string s;
    for (int i = first; i <= last; ++i) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "Client %02d", i);
      if (!s.empty()) s += ',';
      s += buf;
    }
    for (int i = last - first + 1; i < 10; ++i) s += ",...";
    return s;
  }
  // The lookup's table starts at row 9, is 10 lines deep and starts at column 24. Those cells are
  // tested for the bar colour.
  int Bar(const Grid& g) { return BarLine(g, 9, 10, 24, kBar); }
  // Select mode the way the forms call it: a failed get by the typed id.
  void SelectAt(std::string_view typed) {
    b.world.client->buffer().id.Assign(typed);
    b.world.client->GetByKey();
    b.ctx.mem.request = 4;
  }

  BrowseWorld b;
};

// The whole screen is first filled with 'x' in 0x4E. Every cell the window does not draw keeps
// that mark, including the shadow's outer corners at rows 5 and 21, and the grid taken here is
// compared after leaving.
TEST_F(LookupTest, WindowLayoutOverTheCallersScreen) {
  AddClients(3);
  for (int r = 1; r <= kRows; ++r)
    b.screen.WriteText(r, 1, std::string(kCols, 'x'), 0x4E);
  const Grid before = b.screen.grid();
  b.term.Push(key::kEsc);
  // Esc on the bar leaves at once, so the only frame is the opened window.
  EXPECT_TRUE(b.Run("LU_ID"));
  const Grid& g = b.Frame(0);

  struct CellCase {
    int row, col;
    uint8_t ch, attr;
  } cells[] = {
      {5, 18, ' ', 0x71},     {5, 19, 0xDA, 0x7F},   {5, 40, 0xC4, 0x7F},
      {5, 62, 0xBF, 0x7F},    {12, 19, 0xB3, 0x7F},  {20, 19, 0xC0, 0x7F},
      {20, 40, 0xC4, 0x71},   {20, 62, 0xD9, 0x71},  {12, 62, 0xB3, 0x71},
      {6, 21, 0xDA, 0x71},    {6, 60, 0xBF, 0x71},   {12, 21, 0xB3, 0x71},
      {19, 21, 0xC0, 0x71},   {19, 40, 0xC4, 0x7F},  {19, 60, 0xD9, 0x7F},
      {12, 60, 0xB3, 0x7F},   {6, 63, ' ', 0x03},    {20, 63, ' ', 0x03},
      {21, 20, ' ', 0x03},    {21, 63, ' ', 0x03},   {21, 18, 'x', 0x4E},
      {21, 19, 'x', 0x4E},    {5, 63, 'x', 0x4E},    {5, 64, 'x', 0x4E},
      {22, 30, 'x', 0x4E},    {8, 24, 0xC4, 0x71},   {8, 57, 0xC4, 0x71},
      {8, 23, ' ', 0x71},     {9, 24, ' ', kBar},    {9, 57, ' ', kBar},
      {10, 24, ' ', 0x71},
  };
  for (const CellCase& c : cells) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    EXPECT_EQ(GridText(g, c.row, c.col, 1)[0], static_cast<char>(c.ch));
    EXPECT_EQ(GridAttr(g, c.row, c.col), c.attr);
  }
  EXPECT_EQ(GridText(g, 7, 35, 13), "Client Lookup");
  // The bar row spans the 34 table columns: a leading blank, the name, then blanks.
  EXPECT_EQ(GridText(g, 9, 24, 34), " Client 01" + std::string(24, ' '));
  EXPECT_EQ(Names(g), NamesFrom(1, 3));
  // Esc on the bar leaves without a choice; the caller's screen is back.
  EXPECT_EQ(b.screen.grid(), before);
}

TEST_F(LookupTest, SelectModeOpensAtTheTypedIdOrTheNextHigher) {
  struct Case {
    const char* typed;
    int first, last, bar;
  } cases[] = {
      {"c03", 3, 12, 1},   // found in any case: the page starts there
      {"C07A", 6, 15, 3},  // next higher C08; fewer than 10 follow
      {"A", 1, 10, 1},     // below every id
      {"ZZZ", 6, 15, 1},   // above every id: the last page, bar on row 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    BrowseWorld fresh;
    AddClientsTo(fresh, 15);
    fresh.world.client->buffer().id.Assign(c.typed);
    fresh.world.client->GetByKey();
    fresh.ctx.mem.request = 4;
    EXPECT_FALSE(fresh.Run("LU_ID"));
    EXPECT_EQ(Names(fresh.Last()), NamesFrom(c.first, c.last));
    EXPECT_EQ(Bar(fresh.Last()), c.bar);
  }
}

TEST_F(LookupTest, EnterPicksInSelectMode) {
  AddClients(15);
  // The list opens with the bar on C08. Down moves it to C09, and Enter picks C09 without calling
  // the form. The request becomes 0 and the buffer holds the whole record, rate included.
  SelectAt("C07A");
  b.term.Push({key::kDown, key::kEnter});
  EXPECT_TRUE(b.Run("LU_ID"));
  EXPECT_EQ(b.ctx.mem.request, 0);
  const ClientRecord& c = b.world.client->buffer();
  EXPECT_EQ(c.id.Trimmed(), "C09");
  EXPECT_EQ(c.name.Trimmed(), "Client 09");
  EXPECT_EQ(c.rate, ClientRate::FromDouble(9));
  EXPECT_TRUE(b.add_client.calls.empty());
}

// Request 4 left unchanged tells the caller that nothing was picked.
TEST_F(LookupTest, LeavingWithoutAChoiceKeepsTheRequestCode) {
  for (int leave : {key::kEsc, key::kCtrlEsc}) {
    BrowseWorld w;
    AddClientsTo(w, 3);
    w.ctx.mem.request = 4;
    w.term.Push({key::kDown, leave});
    EXPECT_TRUE(w.Run("LU_ID"));
    EXPECT_EQ(w.ctx.mem.request, 4);
  }
}

TEST_F(LookupTest, ShiftTabOnLine1GoesStraightBackToTheBar) {
  AddClients(12);
  b.term.Push({key::kPgDn, key::kShiftTab, key::kLeft});
  EXPECT_FALSE(b.Run("LU_ID"));
  // The start field sends control back to the bar: nothing is refilled.
  EXPECT_EQ(Names(b.Last()), NamesFrom(3, 12));
  EXPECT_EQ(Bar(b.Last()), 1);
  EXPECT_EQ(b.term.waits().size(), 4u);
}

TEST_F(LookupTest, CtrlEnterChangesInSelectModeAndEnterChangesOtherwise) {
  AddClients(3);
  b.add_client.actions.push_back(ChangeAction<ClientRecord>(
      [](ClientRecord& r) { r.name.Assign("Renamed"); }));
  SelectAt("");  // opens at the lowest id
  b.term.Push({key::kDown, key::kCtrlEnter});
  EXPECT_FALSE(b.Run("LU_ID"));  // still open after the change
  ASSERT_EQ(b.add_client.calls.size(), 1u);
  EXPECT_EQ(b.add_client.calls[0].request, 2);
  EXPECT_EQ(b.add_client.calls[0].buffer.id.Trimmed(), "C02");
  EXPECT_EQ(GridText(b.Last(), 10, 25, 7), "Renamed");
  EXPECT_EQ(Bar(b.Last()), 2);

  // Without select mode, Enter opens the form to change (2), Ins to add (1) and Del to delete (3).
  // The fake form has no actions here, so each call leaves the file as it was.
  BrowseWorld keep;  // called from the menu: request 0
  AddClientsTo(keep, 3);
  keep.term.Push({key::kEnter, key::kIns, key::kDel});
  EXPECT_FALSE(keep.Run("LU_ID"));
  ASSERT_EQ(keep.add_client.calls.size(), 3u);
  EXPECT_EQ(keep.add_client.calls[0].request, 2);
  EXPECT_EQ(keep.add_client.calls[1].request, 1);
  EXPECT_EQ(keep.add_client.calls[2].request, 3);
}

// The client file is empty, so the add form (request 1) opens before any key is read.
TEST_F(LookupTest, EmptyClientFileOpensTheAddForm) {
  // Nothing added: the lookup returns without a choice.
  SelectAt("AB");
  EXPECT_TRUE(b.Run("LU_ID"));
  ASSERT_EQ(b.add_client.calls.size(), 1u);
  EXPECT_EQ(b.add_client.calls[0].request, 1);
  EXPECT_EQ(b.ctx.mem.request, 4);

  // A client added: it is listed and Enter picks it.
  BrowseWorld w;
  // The fake form adds a client and marks the request done, as a form would. The list then shows
  // the new client, and Enter picks it.
  w.add_client.actions.push_back([](Context& c, ClientFile& f) {
    f.buffer().id.Assign("NEW");
    f.buffer().name.Assign("New client");
    if (f.Add()) c.mem.request = 0;
  });
  w.world.client->buffer().id.Assign("AB");
  w.world.client->GetByKey();
  w.ctx.mem.request = 4;
  w.term.Push(key::kEnter);
  EXPECT_TRUE(w.Run("LU_ID"));
  EXPECT_EQ(GridText(w.Frame(0), 9, 25, 10), "New client");
  EXPECT_EQ(w.ctx.mem.request, 0);
  EXPECT_EQ(w.world.client->buffer().id.Trimmed(), "NEW");
}

TEST_F(LookupTest, BlankNamesArePassedOver) {
  b.world.AddClient("A", "Alpha", 1);
  b.world.AddClient("B", "", 1);
  b.world.AddClient("C", "Gamma", 1);
  b.term.Push({key::kDown, key::kUp, key::kDown, key::kDown});
  EXPECT_FALSE(b.Run("LU_ID"));
  EXPECT_EQ(Bar(b.Frame(0)), 1);
  EXPECT_EQ(Bar(b.Frame(1)), 3);
  EXPECT_EQ(Bar(b.Frame(2)), 1);
  EXPECT_EQ(Bar(b.Frame(3)), 3);
  EXPECT_EQ(Bar(b.Frame(4)), 1);  // over the blank lines and back
}

TEST_F(LookupTest, FewerThanTenClientsPageKeysShowTheSamePage) {
  AddClients(4);
  b.term.Push({key::kDown, key::kPgDn, key::kPgUp, key::kCtrlPgDn,
               key::kCtrlPgUp});
  EXPECT_FALSE(b.Run("LU_ID"));
  // The bar lines are 1 at opening, 2 after Down, and 2 after each of PgDn and PgUp. It is 4 after
  // Ctrl-PgDn (the last client) and 1 after Ctrl-PgUp.
  const int bars[] = {1, 2, 2, 2, 4, 1};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Names(b.Frame(i)), NamesFrom(1, 4));
    EXPECT_EQ(Bar(b.Frame(i)), bars[i]);
  }
}

// --- SHOW_DATES ---------------------------------------------------------------

class RangeTest : public ::testing::Test {
 protected:
  // Entries in December 1991 (dates typed in the range fields are 19yy).
  static int32_t D(int day) { return Day(1991, 12, day); }
  // Each entry's amount equals its day number, so a total is the sum of the listed days.
  void AddDays(std::initializer_list<int> days, std::string_view id = "AB") {
    for (int d : days) {
      char label[8];
      std::snprintf(label, sizeof label, "D%02d", d);
      b.world.AddEntry(D(d), id, 1, d, label);
    }
  }
  // The first six labels: six of three characters and five blanks make 23.
  std::string Shown(const Grid& g) { return Page(g).substr(0, 23); }

  BrowseWorld b;
};

// The two Enters complete the from-date and the to-date, and completing the to-date fills the page
// and recounts. Days 5, 7 and 10 pass, both ends included: 5 + 7 + 10 = 22. Back on the table, the
// to-date field is shown in the title colour, not the editing colour.
TEST_F(RangeTest, DateRangeIncludesBothEnds) {
  AddDays({4, 5, 7, 10, 11});
  b.ctx.mem.from_date = D(5);
  b.ctx.mem.to_date = D(10);
  b.term.Push({key::kEnter, key::kEnter});
  EXPECT_FALSE(b.Run("SHOW_DATES"));
  const Grid& g = b.Last();
  EXPECT_EQ(Shown(g), "D05 D07 D10 ... ... ...");
  EXPECT_EQ(BarLine(g), 1);
  EXPECT_EQ(TotalText(g), "   $22.00");
  EXPECT_EQ(GridText(g, 3, 1, 60),
            "   Activity log for all clients from 12/05/91 to 12/10/91"
            "   ");
  EXPECT_EQ(GridText(g, 23, 4, 35), "All clients within date range TOTAL");
  EXPECT_EQ(GridText(g, 25, 1, 30), "   F4 Print  ESCape to quit   ");
  EXPECT_EQ(GridAttr(g, 25, 4), 0x0F);
  EXPECT_EQ(GridAttr(g, 25, 7), 0x07);
  EXPECT_EQ(GridAttr(g, 25, 14), 0x0F);
  EXPECT_EQ(GridAttr(g, 25, 17), 0x07);
  EXPECT_EQ(GridAttr(g, 3, 38), 0x1B);
  EXPECT_TRUE(b.ud_log.calls.empty());
}

// Each case leaves the table empty after the to-date. The add form then opens once with request 1,
// and control goes back to the to-date entry. 0x31 is the editing colour, blue on cyan.
TEST_F(RangeTest, RangesThatMatchNothingOpenTheAddForm) {
  struct Case {
    const char* name;
    int32_t from, to;
  } cases[] = {
      {"from after to", D(10), D(5)},
      {"both blank", 0, 0},
      {"no entry inside", D(12), D(20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrowseWorld w;
    w.world.AddEntry(D(7), "AB", 1, 1, "X");
    w.ctx.mem.from_date = c.from;
    w.ctx.mem.to_date = c.to;
    w.term.Push({key::kEnter, key::kEnter});
    EXPECT_FALSE(w.Run("SHOW_DATES"));
    ASSERT_EQ(w.ud_log.calls.size(), 1u);
    EXPECT_EQ(w.ud_log.calls[0].request, 1);
    // Back in the to-date entry, which waits in its editing colour.
    EXPECT_EQ(GridAttr(w.Last(), 3, 50), 0x31);
    // Labels(1, 0) has no labels, so it is 17 blank lines.
    EXPECT_EQ(Page(w.Last()), Labels(1, 0));
  }
}

// Frame(2) is the screen after both Enters. The three Escs then leave the table and the entries.
TEST_F(RangeTest, RangeIsKeptBetweenCalls) {
  AddDays({5, 7});
  b.ctx.mem.from_date = D(1);
  b.ctx.mem.to_date = D(31);
  b.term.Push({key::kEnter, key::kEnter, key::kEsc, key::kEsc, key::kEsc});
  EXPECT_TRUE(b.Run("SHOW_DATES"));
  EXPECT_EQ(Shown(b.Frame(2)), "D05 D07 ... ... ... ...");

  // The menu's choice (Enter) comes between the calls.
  b.term.Push(key::kEnter);
  // Ask takes the pushed Enter in place of the menu's choice. ClearWaits makes the second call's
  // frames start again at 0.
  b.screen.Ask();
  b.term.ClearWaits();
  b.term.Push({key::kEnter, key::kEnter});
  EXPECT_FALSE(b.Run("SHOW_DATES"));
  // On opening: the previous range, an empty table and a zero total.
  EXPECT_EQ(GridText(b.Frame(0), 3, 38, 8), "12/01/91");
  EXPECT_EQ(GridText(b.Frame(0), 3, 50, 8), "12/31/91");
  EXPECT_EQ(Page(b.Frame(0)), Labels(1, 0));
  EXPECT_EQ(TotalText(b.Frame(0)), "    $0.00");
  EXPECT_EQ(Page(b.Frame(1)), Labels(1, 0));
  // Completing the to-date again recounts and fills.
  EXPECT_EQ(Shown(b.Last()), "D05 D07 ... ... ... ...");
  EXPECT_EQ(TotalText(b.Last()), "   $12.00");
}

TEST_F(RangeTest, TypedDatesAndBackToTheEntries) {
  AddDays({5, 7, 9});
  // The first to-date gives the range 6..8, so only D07 is shown. Frame(14) is the screen before
  // Shift-Tab, the 15th key.
  b.term.Type("120691");  // from 12/06/91 (insert-mode date entry)
  b.term.Push(key::kEnter);
  b.term.Type("120891");
  b.term.Push({key::kEnter, key::kShiftTab});  // back to the to-date
  b.term.Type("120991");
  b.term.Push(key::kEnter);
  EXPECT_FALSE(b.Run("SHOW_DATES"));
  // Retyping the to-date as the 9th widens the range: 7 + 9 = 16.
  EXPECT_EQ(b.ctx.mem.from_date, D(6));
  EXPECT_EQ(b.ctx.mem.to_date, D(9));
  EXPECT_EQ(Shown(b.Frame(14)), "D07 ... ... ... ... ...");
  EXPECT_EQ(Shown(b.Last()), "D07 D09 ... ... ... ...");
  EXPECT_EQ(TotalText(b.Last()), "   $16.00");
}

// One Ctrl-Enter completes both dates and fills the page. That gives only two waits: the one
// before the key and the final one.
TEST_F(RangeTest, CtrlEnterTakesBothDatesAsTheyStand) {
  AddDays({5, 7});
  b.ctx.mem.from_date = D(1);
  b.ctx.mem.to_date = D(6);
  b.term.Push(key::kCtrlEnter);
  EXPECT_FALSE(b.Run("SHOW_DATES"));
  EXPECT_EQ(b.term.waits().size(), 2u);
  EXPECT_EQ(Shown(b.Last()), "D05 ... ... ... ... ...");
  EXPECT_EQ(BarLine(b.Last()), 1);
}

TEST_F(RangeTest, F4InADateEntryPrintsTheStoredRange) {
  AddDays({5, 7});
  b.ctx.mem.from_date = D(1);
  b.ctx.mem.to_date = D(31);
  std::vector<std::pair<int32_t, int32_t>> printed;
  b.ctx.Register("PRN_DATES", [&](Context& c) {
    printed.push_back({c.mem.from_date, c.mem.to_date});
  });
  // Four digits are not a whole date, so the from field keeps D(1). F4 prints from the stored MEM
  // dates, and no total pass has run, so the total is still zero.
  b.term.Type("1215");  // an unfinished edit is not taken
  b.term.Push(key::kF4);
  EXPECT_FALSE(b.Run("SHOW_DATES"));
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].first, D(1));
  EXPECT_EQ(printed[0].second, D(31));
  EXPECT_EQ(TotalText(b.Last()), "    $0.00");
}

// --- SHOW_CLIENT --------------------------------------------------------------

class ClientRangeTest : public RangeTest {
 protected:
  // Within 1..10, client AB has days 5 and 7. Day 20 is outside the range, CD has day 6 and day 8
  // is stored under lower-case "ab".
  void SetUp() override {
    b.world.AddClient("AB", "Acme Builders", 10);
    b.world.AddClient("CD", "Cedar Decks", 20);
    AddDays({5, 7}, "AB");
    AddDays({6}, "CD");
    AddDays({8}, "ab");
    AddDays({20}, "AB");
    b.ctx.mem.from_date = D(1);
    b.ctx.mem.to_date = D(10);
  }
};

// The id field turns typed text to upper case, so "ab" finds AB. The row check compares ids as
// stored, so D08 is not listed: 5 + 7 = 12.
TEST_F(ClientRangeTest, TypedIdInAnyCase) {
  b.term.Push({key::kEnter, key::kEnter});
  b.term.Type("ab");
  b.term.Push(key::kEnter);
  EXPECT_FALSE(b.Run("SHOW_CLIENT"));
  const Grid& g = b.Last();
  EXPECT_EQ(b.ctx.mem.client_id.Trimmed(), "AB");
  // The id is looked up in any case, but entries match the id as stored,
  // as in the client report: the entry stored as "ab" (possible only in a
  // file from elsewhere) is not listed.
  EXPECT_EQ(Shown(g), "D05 D07 ... ... ... ...");
  EXPECT_EQ(TotalText(g), "   $12.00");
  EXPECT_EQ(GridText(g, 3, 1, 80),
            "   Activity from 12/01/91 to 12/10/91 for AB   Acme Builders" +
                std::string(20, ' '));
  EXPECT_EQ(GridText(g, 25, 1, 30), "   F4 Print  ESCape to quit   ");
}

TEST_F(ClientRangeTest, BlankIdLeavesPageAndTotal) {
  // The third Enter completes the blank id. The empty page opened the add form after the to-date,
  // and control is back in the id entry in its editing colour.
  b.term.Push({key::kEnter, key::kEnter, key::kEnter});
  EXPECT_FALSE(b.Run("SHOW_CLIENT"));
  EXPECT_TRUE(b.ctx.mem.client_id.IsBlank());
  // First pass with an empty page: the add form at once, then back to the
  // client id entry.
  ASSERT_EQ(b.ud_log.calls.size(), 1u);
  EXPECT_EQ(b.ud_log.calls[0].request, 1);
  EXPECT_EQ(GridAttr(b.Last(), 3, 43), 0x31);
  EXPECT_EQ(TotalText(b.Last()), "    $0.00");

  // With a page shown, blanking the id keeps page and total.
  BrowseWorld w;
  w.world.AddClient("AB", "Acme", 10);
  w.world.AddEntry(D(5), "AB", 1, 5, "D05");
  w.ctx.mem.from_date = D(1);
  w.ctx.mem.to_date = D(10);
  w.term.Push({key::kEnter, key::kEnter});
  // Typing AB fills the page with D05. After Esc, the keys blank the id and complete it again.
  // ClientIdCompleted then clears only MEM:CLIENT_ID and does no recount.
  w.term.Type("AB");
  w.term.Push({key::kEnter, key::kEsc});
  w.term.Push({key::kCtrlHome, key::kEnter});
  EXPECT_FALSE(w.Run("SHOW_CLIENT"));
  EXPECT_TRUE(w.ctx.mem.client_id.IsBlank());
  EXPECT_EQ(GridText(w.Last(), 5, 23, 3), "D05");
  EXPECT_EQ(TotalText(w.Last()), "    $5.00");
  EXPECT_EQ(BarLine(w.Last()), 1);
}

TEST_F(ClientRangeTest, UnknownIdWithoutAPick) {
  std::vector<std::pair<int16_t, std::string>> lookups;
  // This LU_ID records the request and id it was called with, then clears the buffer. The browse
  // must put the typed id back on its own.
  b.ctx.Register("LU_ID", [&](Context& c) {
    lookups.push_back({c.mem.request, c.client->buffer().id.Trimmed()});
    ClearRecord(c.client->buffer());  // what the list last cleared
  });
  b.term.Push({key::kEnter, key::kEnter});
  b.term.Type("zz");
  b.term.Push(key::kEnter);
  EXPECT_FALSE(b.Run("SHOW_CLIENT"));
  ASSERT_EQ(lookups.size(), 1u);
  // The lookup is called in select mode (4) with the upper-cased id. Afterwards the request is
  // back to the engine's saved value, 0.
  EXPECT_EQ(lookups[0].first, 4);
  EXPECT_EQ(lookups[0].second, "ZZ");
  EXPECT_EQ(b.ctx.mem.request, 0);
  // Back in the id entry with the typed id; nothing recounted.
  EXPECT_EQ(GridText(b.Last(), 3, 43, 4), "ZZ  ");
  EXPECT_EQ(GridAttr(b.Last(), 3, 43), 0x31);
  EXPECT_EQ(Page(b.Last()), Labels(1, 0));
  EXPECT_TRUE(b.ctx.mem.client_id.IsBlank());
  EXPECT_TRUE(b.ud_log.calls.empty());
}

TEST_F(ClientRangeTest, UnknownIdPickedFromTheLookup) {
  // This LU_ID stands in for a pick of CD. It sets the buffer to CD and the request to 0, so the
  // id field is redrawn and the range recounted for CD: total 6.
  b.ctx.Register("LU_ID", [&](Context& c) {
    c.client->buffer().id.Assign("CD");
    ASSERT_TRUE(c.client->GetByKey());
    c.mem.request = 0;
  });
  b.term.Push({key::kEnter, key::kEnter});
  b.term.Type("C");
  b.term.Push(key::kEnter);
  EXPECT_FALSE(b.Run("SHOW_CLIENT"));
  EXPECT_EQ(b.ctx.mem.client_id.Trimmed(), "CD");
  EXPECT_EQ(GridText(b.Last(), 3, 43, 4), "CD  ");
  EXPECT_EQ(GridText(b.Last(), 3, 48, 11), "Cedar Decks");
  EXPECT_EQ(Shown(b.Last()), "D06 ... ... ... ... ...");
  EXPECT_EQ(TotalText(b.Last()), "    $6.00");
}

TEST_F(ClientRangeTest, UnknownIdPickedFromTheRealLookup) {
  b.term.Push({key::kEnter, key::kEnter});
  b.term.Type("B");
  // "B" is not found, so the real lookup opens at the next higher id. AB sorts below B, so that is
  // CD, and the second Enter picks it.
  b.term.Push({key::kEnter, key::kEnter});  // the list opens at CD
  EXPECT_FALSE(b.Run("SHOW_CLIENT"));
  EXPECT_EQ(b.ctx.mem.client_id.Trimmed(), "CD");
  EXPECT_EQ(Shown(b.Last()), "D06 ... ... ... ... ...");
  EXPECT_EQ(b.screen.Depth(), 0);
}

TEST_F(ClientRangeTest, NameFieldAfterF1ShowsWhatTheLookupLeft) {
  // F1 calls LU_ID as a function key, not in select mode, so the request is 0. The refresh hook
  // shows the buffer's name as the lookup left it, while the selected id and the page stay on AB.
  b.ctx.Register("LU_ID", [&](Context& c) {
    EXPECT_EQ(c.mem.request, 0);
    c.client->buffer().name.Assign("Somebody else");
  });
  b.term.Push({key::kEnter, key::kEnter});
  b.term.Type("AB");
  b.term.Push({key::kEnter, key::kF1});
  EXPECT_FALSE(b.Run("SHOW_CLIENT"));
  EXPECT_EQ(GridText(b.Last(), 3, 48, 13), "Somebody else");
  EXPECT_EQ(Shown(b.Last()), "D05 D07 ... ... ... ...");
  EXPECT_EQ(b.ctx.mem.client_id.Trimmed(), "AB");
}

}  // namespace
}  // namespace billhour
