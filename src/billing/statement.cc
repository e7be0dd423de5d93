/*
 * Builds a client statement and writes it as paper text, pages, CSV or JSON. CollectStatement must
 * run first: it fills the lines and totals from the log in date order. LayOutStatement turns a
 * filled Statement into four blocks of text lines: head, column titles, body and totals. It also
 * records where each entry starts in the body. StatementAsText joins those blocks as they are.
 * PaginateStatement splits them into pages so that entries stay whole and totals stay with the
 * last entry. The CSV and JSON writers work from the scaled values directly and do not use the
 * paper layout.
 */
#include "billing/statement.h"

#include <algorithm>

#include "billing/entries.h"
#include "billing/layout.h"
#include "transfer/csv.h"
#include "transfer/fields.h"

namespace billhour {
namespace {

// The width of a paper date, "MM/DD/YYYY".
constexpr size_t kDateWidth = 10;
constexpr size_t kGap = 2;
constexpr size_t kMinActivityWidth = 12;
// Blank lines at the top of each page. The bottom margin only reduces the room for text, because
// nothing is printed there.
constexpr int kTopMargin = 3;
constexpr int kBottomMargin = 3;

// Gives "no entries", "1 entry" or, for example, "1,234 entries".
std::string CountText(size_t n) {
  if (n == 0) return "no entries";
  return GroupedCount(n) + (n == 1 ? " entry" : " entries");
}

// Drops trailing blanks.
std::string Tidy(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Appends a decimal as a JSON number or a CSV field, exactly.
std::string Exact(int64_t scaled, int places) {
  std::string out;
  AppendScaled(scaled, places, &out);
  return out;
}

void JsonText(std::string_view utf8, std::string* out) {
  AppendJsonString(utf8, out);
}

void JsonDateOrNull(int32_t day, std::string* out) {
  if (IsValidDay(day)) {
    JsonText(IsoDate(day), out);
  } else {
    out->append("null");
  }
}

}  // namespace

void CollectStatement(LogFile& log, Clock& clock, Statement* st) {
  // Cleared first, so collecting into a reused Statement does not add to old totals.
  st->lines.clear();
  st->total_hours = 0;
  st->total_amount = 0;
  ForEachInDateOrder(log, st->selection, clock, [&](const LogRecord& r) {
    StatementLine line;
    line.date = r.date;
    // Hours and amounts stay scaled integers, printed later with one and two places, so the totals
    // are exact sums.
    line.hours = r.hours.scaled();
    line.amount = r.amount.scaled();
    line.activity = StoredUtf8(r.activity.view());
    st->total_hours += line.hours;
    st->total_amount += line.amount;
    st->lines.push_back(std::move(line));
  });
}

StatementText LayOutStatement(const Statement& s, size_t width) {
  StatementText t;
  // The head.
  const std::vector<std::string> own = s.consultant.Lines();
  t.head = own;
  // A blank line follows the consultant block only when there is one.
  if (!own.empty()) t.head.emplace_back();
  t.head.emplace_back("STATEMENT");
  if (!s.number.empty()) t.head.push_back("Number:  " + s.number);
  if (IsValidDay(s.date)) t.head.push_back("Date:    " + PaperDate(s.date));
  t.head.emplace_back();
  t.head.emplace_back("Bill to:");
  for (const std::string& l : AddressLines(s.client)) t.head.push_back(l);
  t.head.emplace_back();
  t.head.push_back("Client:  " + StoredUtf8(s.client.id.view()));
  const EntrySelection& sel = s.selection;
  t.head.push_back("Period:  " +
                   PeriodText(sel.has_from, sel.from, sel.has_to, sel.to));
  t.head.emplace_back();

  // Column widths: wide enough for every value and the totals.
  std::vector<std::string> hours, amounts;
  // The starting widths are the lengths of the column titles "Hours" and "Amount".
  size_t hours_w = 5, amount_w = 6;
  for (const StatementLine& l : s.lines) {
    hours.push_back(Grouped(l.hours, 1));
    amounts.push_back(Grouped(l.amount, 2));
    hours_w = std::max(hours_w, hours.back().size());
    amount_w = std::max(amount_w, amounts.back().size());
  }
  const std::string total_hours = Grouped(s.total_hours, 1);
  const std::string total_amount = Grouped(s.total_amount, 2);
  const std::string count = CountText(s.lines.size());
  // The totals are included, so the total row never overflows its columns.
  hours_w = std::max(hours_w, total_hours.size());
  amount_w = std::max(amount_w, total_amount.size());
  // The date, hours and amount columns plus three gaps. With hours 5 and amount 8 wide this is
  // 10+5+8+6 = 29, which leaves 47 activity columns at width 76.
  const size_t fixed = kDateWidth + hours_w + amount_w + 3 * kGap;
  // When the width leaves no more than 12 columns for the activity, the activity gets 12 anyway
  // and the rows run past the width.
  const size_t room =
      width > fixed + kMinActivityWidth ? width - fixed : kMinActivityWidth;
  // The activity takes the room left, so the amounts end at the margin.
  const size_t activity_w = room;

  const std::string gap(kGap, ' ');
  auto row = [&](std::string_view date, std::string_view h,
                 std::string_view activity, std::string_view amount) {
    // Dates and activities are left-aligned and numbers right-aligned. Tidy drops the trailing
    // blanks of rows whose last columns are empty.
    return Tidy(Pad(date, kDateWidth, true) + gap + Pad(h, hours_w, false) +
                gap + Pad(activity, activity_w, true) + gap +
                Pad(amount, amount_w, false));
  };
  const std::string rule =
      row(std::string(kDateWidth, '-'), std::string(hours_w, '-'),
          std::string(activity_w, '-'), std::string(amount_w, '-'));
  t.columns.push_back(row("Date", "Hours", "Activity", "Amount"));
  t.columns.push_back(rule);

  for (size_t i = 0; i < s.lines.size(); ++i) {
    const StatementLine& l = s.lines[i];
    // Records where each entry's first body line is, so pagination can keep its wrapped lines
    // together.
    t.entry_starts.push_back(t.body.size());
    // Wrap always returns at least one line, so parts[0] exists even for an empty activity.
    const std::vector<std::string> parts = Wrap(l.activity, activity_w);
    t.body.push_back(row(PaperDate(l.date), hours[i], parts[0], amounts[i]));
    for (size_t p = 1; p < parts.size(); ++p)
      t.body.push_back(row("", "", parts[p], ""));
  }
  t.totals.push_back(rule);
  // The entry count sits in the activity column of the total row.
  t.totals.push_back(row("Total", total_hours, count, total_amount));
  return t;
}

std::string StatementAsText(const Statement& s) {
  const StatementText t = LayOutStatement(s);
  std::string out;
  for (const auto* part : {&t.head, &t.columns, &t.body, &t.totals})
    for (const std::string& line : *part) out += line + "\n";
  return out;
}

std::string StatementAsCsv(const Statement& s) {
  // CRLF line ends. The activity goes through AppendCsvField, and the Total row leaves the
  // activity field empty.
  std::string out = "date,hours,activity,amount\r\n";
  for (const StatementLine& l : s.lines) {
    out += IsoDate(l.date) + "," + Exact(l.hours, 1) + ",";
    AppendCsvField(l.activity, &out);
    out += "," + Exact(l.amount, 2) + "\r\n";
  }
  out += "Total," + Exact(s.total_hours, 1) + ",," +
         Exact(s.total_amount, 2) + "\r\n";
  return out;
}

std::string StatementAsJson(const Statement& s) {
  std::string out = "{\n\"consultant\":";
  const Consultant& c = s.consultant;
  // The consultant is written as null when all its fields are empty. Otherwise all four fields
  // appear, empty or not.
  if (c.empty()) {
    out += "null";
  } else {
    out += "{\"name\":";
    JsonText(c.name, &out);
    out += ",\"address\":[";
    for (size_t i = 0; i < c.address.size(); ++i) {
      if (i > 0) out += ",";
      JsonText(c.address[i], &out);
    }
    out += "],\"phone\":";
    JsonText(c.phone, &out);
    out += ",\"email\":";
    JsonText(c.email, &out);
    out += "}";
  }
  out += ",\n\"number\":";
  JsonText(s.number, &out);
  out += ",\n\"date\":";
  JsonDateOrNull(s.date, &out);
  const ClientRecord& k = s.client;
  out += ",\n\"client\":{\"id\":";
  JsonText(StoredUtf8(k.id.view()), &out);
  out += ",\"name\":";
  JsonText(StoredUtf8(k.name.view()), &out);
  out += ",\"address\":";
  JsonText(StoredUtf8(k.address.view()), &out);
  out += ",\"city\":";
  JsonText(StoredUtf8(k.city.view()), &out);
  out += ",\"state\":";
  JsonText(StoredUtf8(k.state.view()), &out);
  out += ",\"zip\":";
  JsonText(ZipText(k.zip), &out);
  out += "},\n\"from\":";
  // Each open side of the period is written through JsonDateOrNull with 0 instead of a selection
  // date.
  JsonDateOrNull(s.selection.has_from ? s.selection.from : 0, &out);
  out += ",\"to\":";
  JsonDateOrNull(s.selection.has_to ? s.selection.to : 0, &out);
  out += ",\n\"entries\":[";
  for (size_t i = 0; i < s.lines.size(); ++i) {
    const StatementLine& l = s.lines[i];
    // Each entry starts on its own line. An empty list closes as "[]" on the same line.
    out += i == 0 ? "\n{\"date\":" : ",\n{\"date\":";
    JsonDateOrNull(l.date, &out);
    out += ",\"hours\":" + Exact(l.hours, 1) + ",\"activity\":";
    JsonText(l.activity, &out);
    out += ",\"amount\":" + Exact(l.amount, 2) + "}";
  }
  out += s.lines.empty() ? "],\n" : "\n],\n";
  // entry_count is a plain integer, not a scaled decimal.
  out += "\"entry_count\":" + std::to_string(s.lines.size()) +
         ",\"total_hours\":" + Exact(s.total_hours, 1) +
         ",\"total_amount\":" + Exact(s.total_amount, 2) + "\n}\n";
  return out;
}

std::vector<std::vector<std::string>> PaginateStatement(const Statement& s,
                                                        int page_lines,
                                                        size_t width) {
  const StatementText t = LayOutStatement(s, width);
  // The lines a page can hold below and above the margins, never fewer than 12. For 66 lines this
  // is 66 - 3 - 3 = 60.
  const size_t room =
      static_cast<size_t>(std::max(page_lines - kTopMargin - kBottomMargin,
                                   12));
  std::vector<std::vector<std::string>> pages;
  std::vector<std::string> page;
  // The first page carries the whole head. Later pages reserve two lines, a title slot and a
  // blank, and every page repeats the column titles.
  auto start_page = [&](bool first) {
    page.assign(kTopMargin, "");
    if (first) {
      page.insert(page.end(), t.head.begin(), t.head.end());
    } else {
      page.emplace_back();  // the continuation title, filled in below
      page.emplace_back();
    }
    page.insert(page.end(), t.columns.begin(), t.columns.end());
  };
  // Counts the lines placed below the top margin.
  auto used = [&] { return page.size() - kTopMargin; };
  start_page(true);
  for (size_t e = 0; e < t.entry_starts.size(); ++e) {
    const size_t begin = t.entry_starts[e];
    const size_t end =
        e + 1 < t.entry_starts.size() ? t.entry_starts[e + 1] : t.body.size();
    // An entry stays on one page; the last one keeps the totals with it.
    const size_t need = end - begin + (e + 1 == t.entry_starts.size()
                                           ? t.totals.size()
                                           : 0);
    // A new page is started only if the current one holds more than its column titles and title
    // lines. An entry taller than a page is therefore put on a fresh page anyway, rather than
    // starting empty pages over and over.
    if (used() + need > room && used() > t.columns.size() + 2) {
      pages.push_back(page);
      start_page(false);
    }
    page.insert(page.end(), t.body.begin() + begin, t.body.begin() + end);
  }
  // Covers a statement with no entries, and a last entry that was placed on an overfull page.
  if (used() + t.totals.size() > room) {
    pages.push_back(page);
    start_page(false);
  }
  page.insert(page.end(), t.totals.begin(), t.totals.end());
  pages.push_back(page);

  if (pages.size() > 1) {
    // AddressLines always yields the name, or the id, as its first line.
    std::string who = AddressLines(s.client)[0];
    std::string title = "Statement";
    if (!s.number.empty()) title += " " + s.number;
    title += ", " + who;
    for (size_t p = 1; p < pages.size(); ++p) {
      // Fills the slot that start_page(false) reserved at index kTopMargin, for example "Statement
      // 42, Name, page 2 of 3".
      pages[p][kTopMargin] = title + ", page " + std::to_string(p + 1) +
                             " of " + std::to_string(pages.size());
    }
  }
  return pages;
}

}  // namespace billhour
