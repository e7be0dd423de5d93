// The client form: layout, the duplicate test on the id, field options.
#include "forms/add_client.h"

#include <string>

#include "forms/form_test_support.h"
#include "gtest/gtest.h"

namespace billhour {
namespace {

constexpr uint8_t kBackground = 0x17;
// The window's base attribute; kLit marks the frame edges that the colour table expects to be
// drawn lit (outer top and left, inner right and bottom), while kPanel covers the rest of the
// frame and the labels.
constexpr uint8_t kPanel = Attr(colour::kBlack, colour::kGreen);
constexpr uint8_t kLit = Attr(colour::kWhite, colour::kGreen);
constexpr uint8_t kShadow = Attr(colour::kCyan, colour::kBlack);
constexpr uint8_t kEditing = Attr(colour::kGreen, colour::kBlack);

// A screen row: the background outside columns 15-66, `window` inside.
std::string Row(const std::string& window) {
  // Row strings cover columns 1-80: 14 dots for columns 1-14, the 52 window characters for columns
  // 15-66, then 14 dots for columns 67-80.
  EXPECT_EQ(window.size(), 52u);
  return std::string(14, '.') + window + std::string(14, '.');
}
// Rows 9-16: the part between the inner frame's edges (columns 19-62) with
// texts placed at absolute columns.
std::string Inner(std::initializer_list<std::pair<int, std::string>> parts) {
  // Inner builds 4 frame characters (columns 15-18), 44 blanks for columns 19-62 and 4 frame
  // characters (columns 63-66), 52 in all. A text's absolute column minus 19 is its index, so a
  // label at column 21 lands at index 2.
  std::string s(44, ' ');
  for (const auto& [col, text] : parts) s.replace(col - 19, text.size(), text);
  return " \xB3 \xB3" + s + "\xB3 \xB3 ";
}

class AddClientTest : public FormTestBase {};

TEST_F(AddClientTest, NewClientLayout) {
  FillBackground();
  PrepareAdd(ctx(), *world.client);
  // Run is false here, as in every test that ends with the form waiting for a key rather than
  // returning.
  EXPECT_FALSE(Run("ADD_CLIENT"));
  ASSERT_EQ(term.wait_count(), 1);  // waiting in the id field

  const std::string expected[] = {
      std::string(80, '.'),                                            // 6
      Row(" \xDA" + std::string(48, '\xC4') + "\xBF "),                // 7
      Row(" \xB3 \xDA" + std::string(44, '\xC4') + "\xBF \xB3 "),      // 8
      Row(Inner({{26, "     Record will be Added     "}})),           // 9
      Row(Inner({{21, "ID     :"}})),                                  // 10
      Row(Inner({{21, "NAME   :"}})),                                  // 11
      Row(Inner({{21, "ADDRESS:"}})),                                  // 12
      Row(Inner({{21, "CITY   :"}})),                                  // 13
      Row(Inner({{21, "STATE  :"}})),                                  // 14
      Row(Inner({{21, "ZIP    :"}, {29, "00000"}})),                   // 15
      Row(Inner({{21, "RATE   :"}, {29, " $0.00"}})),                  // 16
      Row(" \xB3 \xC0" + std::string(44, '\xC4') + "\xD9 \xB3 "),      // 17
      Row(" \xC0" + std::string(48, '\xC4') + "\xD9 "),                // 18
      Row(std::string(52, ' ')),                                       // 19
      std::string(80, '.'),                                            // 20
  };
  // Rows 6 and 20 are all background dots, which checks that the form drew nothing outside rows
  // 7-19.
  for (int r = 6; r <= 20; ++r)
    EXPECT_EQ(WaitRow(r), expected[r - 6]) << "row " << r;

  // Each probe names the cell it checks. The shadow is the outer frame's box (rows 7-18, columns
  // 16-65) moved one row down and one column right. So row 7 of column 66 and columns 15-16 of row
  // 19 keep the panel attribute.
  struct Colour {
    int row, col;
    uint8_t attr;
    const char* what;
  } colours[] = {
      {7, 14, kBackground, "left of the window"},
      {7, 15, kPanel, "window margin"},
      {7, 16, kLit, "outer top-left corner"},
      {7, 65, kLit, "outer top-right corner"},
      {12, 16, kLit, "outer left edge"},
      {18, 16, kLit, "outer bottom-left corner"},
      {12, 65, kPanel, "outer right edge"},
      {18, 17, kPanel, "outer bottom edge"},
      {18, 65, kPanel, "outer bottom-right corner"},
      {8, 18, kPanel, "inner top-left corner"},
      {8, 63, kPanel, "inner top-right corner"},
      {12, 18, kPanel, "inner left edge"},
      {17, 18, kPanel, "inner bottom-left corner"},
      {12, 63, kLit, "inner right edge"},
      {17, 19, kLit, "inner bottom edge"},
      {17, 63, kLit, "inner bottom-right corner"},
      {7, 66, kPanel, "above the shadow"},
      {8, 66, kShadow, "shadow right, top"},
      {18, 66, kShadow, "shadow right, bottom"},
      {19, 15, kPanel, "left of the shadow"},
      {19, 16, kPanel, "left of the shadow"},
      {19, 17, kShadow, "shadow below, left"},
      {19, 66, kShadow, "shadow below, right"},
      {19, 67, kBackground, "right of the shadow"},
      {10, 21, kPanel, "label"},
      {9, 26, kLit, "message line"},
      {9, 55, kLit, "message line end"},
      {10, 29, kEditing, "id being edited"},
      {10, 32, kEditing, "id being edited, end"},
      {11, 29, kPanel, "name"},
      {15, 33, kPanel, "zip"},
      {16, 34, kPanel, "rate"},
  };
  for (const Colour& c : colours)
    EXPECT_EQ(WaitAttr(c.row, c.col), c.attr)
        << c.what << " at " << c.row << "," << c.col;
}

// Every letter case of an existing id must be refused. The id field upper-cases what is typed, so
// each case shows "AB  " while it stays being edited and the name field is never reached.
TEST_F(AddClientTest, DuplicateIdInAnyCaseStaysOnTheId) {
  world.AddClient("AB", "Able", 10);
  for (const char* typed : {"AB", "ab", "Ab", "aB"}) {
    SCOPED_TRACE(typed);
    PrepareAdd(ctx(), *world.client);
    term.ClearBeeps();
    term.ClearWaits();
    term.Type(typed);
    term.Push(key::kEnter);
    EXPECT_FALSE(Run("ADD_CLIENT"));
    EXPECT_EQ(term.beep_count(), 1);
    // The 23-character message leaves 7 spare blanks in the 30-character line; the odd one goes to
    // the left, giving 4 blanks before the text and 3 after.
    EXPECT_EQ(WaitText(9, 26, 30), "    CREATES DUPLICATE ENTRY   ");
    EXPECT_EQ(WaitText(10, 29, 4), "AB  ");
    EXPECT_EQ(WaitAttr(10, 29), kEditing);
    EXPECT_EQ(WaitAttr(11, 29), kPanel);
    // The request is still 1 (add), meaning nothing was written.
    EXPECT_EQ(ctx().mem.request, 1);
  }
  EXPECT_EQ(world.client->RecordCount(), 1u);
}

// The field check also runs for the id when Ctrl-Enter completes it in accept-all mode, so a
// duplicate stops the run on the id instead of reaching the write.
TEST_F(AddClientTest, DuplicateFoundInAcceptAllModeStopsThere) {
  world.AddClient("AB", "Able", 10);
  PrepareAdd(ctx(), *world.client);
  term.Type("ab");
  term.Push(key::kCtrlEnter);
  EXPECT_FALSE(Run("ADD_CLIENT"));
  EXPECT_EQ(term.beep_count(), 1);
  EXPECT_EQ(WaitAttr(10, 29), kEditing);
  EXPECT_EQ(world.client->RecordCount(), 1u);
}

// In a change, the record's own unchanged id matches only itself, so it passes the duplicate test
// and the new name is stored.
TEST_F(AddClientTest, ChangingAClientKeepingItsIdPasses) {
  const uint32_t n = world.AddClient("AB", "Able", 10);
  world.AddClient("CD", "Other", 10);
  PrepareChange(ctx(), *world.client, n);
  term.Push({key::kEnter, key::kCtrlHome});
  term.Type("Able Two");
  term.Push(key::kCtrlEnter);
  ASSERT_TRUE(Run("ADD_CLIENT"));
  EXPECT_EQ(term.beep_count(), 0);
  EXPECT_EQ(ctx().mem.request, 0);
  ClearRecord(cli());
  ASSERT_TRUE(world.client->Get(n));
  EXPECT_EQ(cli().name.Trimmed(), "Able Two");

  // Changing its id to another client's is a duplicate.
  PrepareChange(ctx(), *world.client, n);
  term.Type("cd");
  term.Push(key::kEnter);
  EXPECT_FALSE(Run("ADD_CLIENT"));
  EXPECT_EQ(term.beep_count(), 1);
  ClearRecord(cli());
  ASSERT_TRUE(world.client->Get(n));
  // The refused id change left the stored record with its old id.
  EXPECT_EQ(cli().id.str(), "AB  ");
}

// Pressing Enter leaves the id blank; a second blank id is accepted because a blank id has no key
// entry.
TEST_F(AddClientTest, BlankIdsAreNeverDuplicates) {
  world.AddClient("", "Nameless", 0);
  PrepareAdd(ctx(), *world.client);
  term.Push(key::kEnter);
  term.Type("Second nameless");
  term.Push(key::kCtrlEnter);
  ASSERT_TRUE(Run("ADD_CLIENT"));
  EXPECT_EQ(term.beep_count(), 0);
  EXPECT_EQ(ctx().mem.request, 0);
  EXPECT_EQ(world.client->RecordCount(), 2u);
}

// The typed values go through each field's options: the id and state are upper-cased, the name
// loses its leading blanks, the zip shows as five digits with a leading zero ("02134") but is
// stored as 2134, and "10.25" is stored as the scaled value 1025.
TEST_F(AddClientTest, FieldOptionsShapeWhatIsStored) {
  PrepareAdd(ctx(), *world.client);
  term.Type("ab");
  term.Push(key::kEnter);
  term.Type("  Acme Widgets");  // left-justified
  term.Push(key::kEnter);
  term.Type("1 Main St");
  term.Push(key::kEnter);
  term.Type("Springfield");
  term.Push(key::kEnter);
  term.Type("il");
  term.Push(key::kEnter);
  term.Type("2134");
  term.Push(key::kEnter);
  term.Type("10.25");
  term.Push(key::kEnter);  // the rate; wait 45 is on the last key
  ASSERT_TRUE(Run("ADD_CLIENT"));
  EXPECT_EQ(ctx().mem.request, 0);
  // The last screen the form waited on is the last field's, so it shows each field as it was
  // shaped before the add.
  const Grid& last = term.LastWait();
  EXPECT_EQ(GridText(last, 10, 29, 4), "AB  ");
  EXPECT_EQ(GridText(last, 11, 29, 14), "Acme Widgets  ");
  EXPECT_EQ(GridText(last, 14, 29, 2), "IL");
  EXPECT_EQ(GridText(last, 15, 29, 5), "02134");

  ClearRecord(cli());
  // After the add, Pointer() holds the new record's number.
  ASSERT_TRUE(world.client->Get(world.client->Pointer()));
  EXPECT_EQ(cli().id.str(), "AB  ");
  EXPECT_EQ(cli().name.Trimmed(), "Acme Widgets");
  EXPECT_EQ(cli().address.Trimmed(), "1 Main St");
  EXPECT_EQ(cli().city.Trimmed(), "Springfield");
  EXPECT_EQ(cli().state.str(), "IL");
  EXPECT_EQ(cli().zip, 2134);
  EXPECT_EQ(cli().rate.scaled(), 1025);
  // The form has no phone field, so the phone keeps the cleared buffer's zero.
  EXPECT_EQ(cli().phone, 0);
}

TEST_F(AddClientTest, DeletingAClientLeavesItsEntries) {
  const uint32_t n = world.AddClient("AB", "Able", 10);
  const uint32_t entry = world.AddEntry(69404, "AB", 1.0, 10, "Work");
  // Request 3 sends the form straight to the delete confirmation, where the single Enter deletes.
  PrepareChange(ctx(), *world.client, n, 3);
  term.Push(key::kEnter);
  ASSERT_TRUE(Run("ADD_CLIENT"));
  EXPECT_EQ(ctx().mem.request, 0);
  EXPECT_FALSE(world.client->Get(n));
  // The log entry that carries the deleted client's id is still there, because deleting a client
  // does not remove its entries.
  EXPECT_TRUE(world.log->Get(entry));
}

}  // namespace
}  // namespace billhour
