/*
 * Sums the selected log entries per group, keyed by client id, by period or by both, and writes
 * the result as a terminal table with bars, as CSV or as JSON. CollectSummary reads the entries
 * once through ForEachSelected. It packs each entry's id and period code into one 64-bit key, and
 * GroupIndex turns that key into an index in the groups vector. After the read it sorts the
 * groups, fills in client names and adds up the total. The three writers only read the finished
 * Summary; the table measures every cell before it writes any line.
 */
#include "billing/summary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "billing/entries.h"
#include "billing/layout.h"
#include "transfer/csv.h"
#include "transfer/fields.h"

namespace billhour {
namespace {

// Bars get the columns that remain of these 80 after the table and a two-column gap, clamped to
// kMinBarWidth..kMaxBarWidth.
constexpr size_t kTableWidth = 80;
constexpr size_t kMaxNameWidth = 24;
constexpr int kMinBarWidth = 10;
constexpr int kMaxBarWidth = 40;

// The bytes go in machine order, which is harmless because the value only feeds the hash key; the
// group order comes from memcmp on the id itself.
uint32_t PackId(const Text<4>& upper) {
  uint32_t v;
  std::memcpy(&v, upper.data(), 4);
  return v;
}

// Group numbers by key: open addressing in a power-of-two table, so a
// million lookups in random order stay in cache. No key is ~0.
class GroupIndex {
 public:
  GroupIndex() : slots_(1024, Slot{kEmpty, 0}) {}

  // The group number of `key`; `fresh` when it is new (numbered size()).
  size_t Find(uint64_t key, bool* fresh) {
    size_t i = Hash(key);
    for (;; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (s.key == key) {
        *fresh = false;
        return s.group;
      }
      if (s.key == kEmpty) {
        *fresh = true;
        s = Slot{key, count_++};
        // Growing after the insert keeps the returned number valid, because it is count_ - 1 and
        // not a slot position.
        if (count_ * 2 > slots_.size()) Grow();
        return count_ - 1;
      }
    }
  }

 private:
  static constexpr uint64_t kEmpty = ~0ull;
  struct Slot {
    uint64_t key;
    size_t group;
  };
  // Fibonacci hashing: the top bits of the product.
  size_t Hash(uint64_t key) const {
    key ^= key >> 29;
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  // Doubles the table and re-probes every occupied slot under the one-bit-smaller shift; each Slot
  // keeps its group number.
  void Grow() {
    --shift_;
    std::vector<Slot> old(slots_.size() * 2, Slot{kEmpty, 0});
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.key == kEmpty) continue;
      size_t i = Hash(s.key);
      while (slots_[i].key != kEmpty) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  int shift_ = 64 - 10;  // 1024 slots
  size_t count_ = 0;
};

// Month and week codes of a day, 0 for no date.
int32_t PeriodOf(Grouping g, int32_t day) {
  if (!IsValidDay(day)) return 0;
  switch (g) {
    case Grouping::kMonth:
    case Grouping::kClientMonth: {
      const CivilDate c = CivilFromDay(day);
      return c.year * 100 + c.month;
    }
    case Grouping::kWeek:
      return IsoWeekCode(day);
    case Grouping::kDay:
      return day;
    case Grouping::kClient:
      break;
  }
  return 0;
}

// Plain scaled decimal for CSV and JSON, unlike the table's Grouped.
std::string Exact(int64_t scaled, int places) {
  std::string out;
  AppendScaled(scaled, places, &out);
  return out;
}

}  // namespace

const char* GroupingName(Grouping g) {
  switch (g) {
    case Grouping::kClient: return "client";
    case Grouping::kMonth: return "month";
    case Grouping::kWeek: return "week";
    case Grouping::kDay: return "day";
    case Grouping::kClientMonth: return "client,month";
  }
  return "";
}

std::string GroupingWords(Grouping g) {
  return g == Grouping::kClientMonth ? "client and month" : GroupingName(g);
}

// Needs an exact match with a GroupingName, so client and month is spelled "client,month"; on
// failure *g is left as it was.
bool ParseGrouping(std::string_view text, Grouping* g) {
  for (Grouping each : {Grouping::kClient, Grouping::kMonth, Grouping::kWeek,
                        Grouping::kDay, Grouping::kClientMonth}) {
    if (text == GroupingName(each)) {
      *g = each;
      return true;
    }
  }
  return false;
}

bool HasClientColumn(Grouping g) {
  return g == Grouping::kClient || g == Grouping::kClientMonth;
}
bool HasPeriodColumn(Grouping g) { return g != Grouping::kClient; }

void CollectSummary(LogFile& log, ClientFile* client, Clock& clock,
                    Summary* s) {
  const EntrySelection& sel = s->selection;
  const bool by_client = HasClientColumn(s->by);
  const bool by_period = HasPeriodColumn(s->by);
  GroupIndex index;
  std::vector<SummaryGroup> groups;
  // Caches the previous key so a run of entries in the same group skips the hash lookup. It starts
  // at ~0, which no key equals, so the first entry always looks up.
  uint64_t last_key = ~0ull;
  size_t last = 0;
  SummaryGroup total;

  auto add = [&](const LogRecord& r) {
    // Without a client column the id part is blank for every entry, so only the period tells
    // groups apart.
    const Text<4> id = by_client ? r.id.Upper() : Text<4>();
    const int32_t period = by_period ? PeriodOf(s->by, r.date) : 0;
    const uint64_t key =
        (static_cast<uint64_t>(PackId(id)) << 32) | static_cast<uint32_t>(period);
    if (key != last_key) {
      bool fresh = false;
      last = index.Find(key, &fresh);
      if (fresh) {
        SummaryGroup g;
        g.client = id;
        g.period = period;
        groups.push_back(g);
      }
      last_key = key;
    }
    // The reference is taken after any push_back, so it cannot dangle.
    SummaryGroup& g = groups[last];
    g.hours += r.hours.scaled();
    g.amount += r.amount.scaled();
    ++g.entries;
  };

  ForEachSelected(log, sel, clock, add);

  // Orders by id bytes, then by period, which puts the "(no date)" group (period 0) first within
  // each client.
  std::sort(groups.begin(), groups.end(),
            [](const SummaryGroup& a, const SummaryGroup& b) {
              const int c = std::memcmp(a.client.data(), b.client.data(), 4);
              if (c != 0) return c < 0;
              return a.period < b.period;
            });
  // Looks each id up through the client file's shared buffer, so the buffer is left holding the
  // last id looked up. Blank ids are skipped, and an id that is not found keeps an empty name.
  if (by_client && client != nullptr) {
    for (SummaryGroup& g : groups) {
      if (g.client.IsBlank()) continue;
      client->buffer().id = g.client;
      if (client->GetByKey())
        g.client_name = StoredUtf8(client->buffer().name.view());
    }
  }
  // The total is summed from the groups, so it always agrees with the rows.
  for (const SummaryGroup& g : groups) {
    total.hours += g.hours;
    total.amount += g.amount;
    total.entries += g.entries;
  }
  s->groups = std::move(groups);
  s->total = total;
}

std::string PeriodLabel(Grouping g, int32_t period) {
  if (period == 0) return "(no date)";
  char buf[16];
  switch (g) {
    case Grouping::kMonth:
    case Grouping::kClientMonth:
      // 202603 splits as 2026 and 3 and prints as "2026-03".
      std::snprintf(buf, sizeof buf, "%04d-%02d", period / 100, period % 100);
      return buf;
    case Grouping::kWeek:
      return IsoWeekLabel(period);
    case Grouping::kDay:
      return IsoDate(period);
    case Grouping::kClient:
      break;
  }
  return "";
}

std::string ClientLabel(const SummaryGroup& group) {
  return group.client.IsBlank() ? "(none)" : StoredUtf8(group.client.view());
}

std::vector<double> BarValues(const Summary& s, bool* amounts) {
  *amounts = false;
  // If any amount is above 0, amounts are shown for all rows; cents become units and tenths of
  // hours become hours. Zero or negative values give no bar.
  for (const SummaryGroup& g : s.groups)
    if (g.amount > 0) *amounts = true;
  std::vector<double> v;
  for (const SummaryGroup& g : s.groups)
    v.push_back(*amounts ? static_cast<double>(g.amount) / 100
                         : static_cast<double>(g.hours) / 10);
  return v;
}

std::string Bar(double value, double largest, int width) {
  // Also returns "" for NaN, because the comparisons are negated.
  if (!(value > 0) || !(largest > 0) || width <= 0) return "";
  static const char* const kEighths[] = {
      "", "\u258F", "\u258E", "\u258D", "\u258C", "\u258B", "\u258A", "\u2589"};
  // Example: value 3, largest 8, width 10 gives 30 eighths, drawn as 3 full blocks and
  // kEighths[6]. The ratio is capped at 1 and the result is at least one eighth.
  long eighths = std::lround(std::min(value / largest, 1.0) * width * 8);
  eighths = std::max(eighths, 1L);
  std::string out;
  for (long i = 0; i < eighths / 8; ++i) out += "\u2588";
  out += kEighths[eighths % 8];
  return out;
}

std::string SummaryAsTable(const Summary& s) {
  const bool show_client = HasClientColumn(s.by);
  const bool show_period = HasPeriodColumn(s.by);
  const char* period_title = s.by == Grouping::kWeek    ? "ISO week"
                             : s.by == Grouping::kDay   ? "Day"
                                                        : "Month";
  // The cells, the header and total rows first and last.
  struct Row {
    std::string client, name, period, hours, entries, amount;
  };
  std::vector<Row> rows;
  rows.push_back({"Client", "Name", period_title, "Hours", "Entries", "Amount"});
  for (const SummaryGroup& g : s.groups) {
    rows.push_back({ClientLabel(g), g.client_name, PeriodLabel(s.by, g.period),
                    Grouped(g.hours, 1), GroupedCount(g.entries),
                    Grouped(g.amount, 2)});
  }
  // "Total" goes in the client column, or in the period column when there is no client column.
  rows.push_back({"Total", "", show_client ? "" : "Total",
                  Grouped(s.total.hours, 1),
                  GroupedCount(s.total.entries), Grouped(s.total.amount, 2)});
  size_t wc = 0, wn = 0, wp = 0, wh = 0, we = 0, wa = 0;
  for (Row& r : rows) {
    // Names are cut before they are measured, so one long name cannot widen the column past
    // kMaxNameWidth.
    r.name = Cut(r.name, kMaxNameWidth);
    wc = std::max(wc, Columns(r.client));
    wn = std::max(wn, Columns(r.name));
    wp = std::max(wp, Columns(r.period));
    wh = std::max(wh, r.hours.size());
    we = std::max(we, r.entries.size());
    wa = std::max(wa, r.amount.size());
  }
  // Text cells are padded on the right and numbers on the left. The period column appears with the
  // client only for kClientMonth.
  auto line = [&](const Row& r) {
    std::string out;
    if (show_client) {
      out += Pad(r.client, wc, true) + "  " + Pad(r.name, wn, true) + "  ";
      if (show_period) out += Pad(r.period, wp, true) + "  ";
    } else {
      out += Pad(r.period, wp, true) + "  ";
    }
    out += Pad(r.hours, wh, false) + "  " + Pad(r.entries, we, false) + "  " +
           Pad(r.amount, wa, false);
    return out;
  };
  // Every row pads to the same widths, so the header's width is the width of every row.
  const size_t used = Columns(line(rows.front()));
  const int bar_width = std::clamp(
      static_cast<int>(kTableWidth) - static_cast<int>(used) - 2, kMinBarWidth,
      kMaxBarWidth);

  bool amounts = false;
  const std::vector<double> values = BarValues(s, &amounts);
  double largest = 0;
  for (double v : values) largest = std::max(largest, v);

  std::string out = "Summary by " + GroupingWords(s.by) + ", " +
                    PeriodText(s.selection.has_from, s.selection.from,
                               s.selection.has_to, s.selection.to);
  if (s.selection.has_client)
    out += ", client " + StoredUtf8(s.selection.client.view());
  // With no groups the title names amounts, since nothing is drawn.
  out += amounts || s.groups.empty() ? " (bars: amount)\n\n"
                                     : " (bars: hours)\n\n";
  const std::string rule(Columns(line(rows.front())), '-');
  out += line(rows.front()) + "\n" + rule + "\n";
  // rows[i + 1] skips the header; values is parallel to s.groups.
  for (size_t i = 0; i < s.groups.size(); ++i) {
    std::string l = line(rows[i + 1]);
    const std::string bar = Bar(values[i], largest, bar_width);
    if (!bar.empty()) l += "  " + bar;
    out += l + "\n";
  }
  out += rule + "\n" + line(rows.back()) + "\n";
  return out;
}

std::string SummaryAsCsv(const Summary& s) {
  const bool show_client = HasClientColumn(s.by);
  const bool show_period = HasPeriodColumn(s.by);
  // The period column is headed "month" for kClientMonth rather than "client,month".
  const std::string period_name = s.by == Grouping::kClientMonth
                                      ? "month"
                                      : GroupingName(s.by);
  std::string out;
  if (show_client) out += "client_id,client_name,";
  if (show_period) out += period_name + ",";
  out += "hours,entries,amount\r\n";
  auto tail = [&](const SummaryGroup& g) {
    return Exact(g.hours, 1) + "," + std::to_string(g.entries) + "," +
           Exact(g.amount, 2) + "\r\n";
  };
  for (const SummaryGroup& g : s.groups) {
    if (show_client) {
      AppendCsvField(g.client.IsBlank() ? "" : StoredUtf8(g.client.view()),
                     &out);
      out += ",";
      AppendCsvField(g.client_name, &out);
      out += ",";
    }
    if (show_period)
      out += (g.period == 0 ? std::string() : PeriodLabel(s.by, g.period)) + ",";
    out += tail(g);
  }
  // The empty fields that follow keep the numbers under their headers. With both client and period
  // columns the row starts "Total,,,", so client_id reads Total and client_name and month are
  // empty.
  out += "Total,";
  if (show_client) out += ",";
  if (show_client && show_period) out += ",";
  out += tail(s.total);
  return out;
}

std::string SummaryAsJson(const Summary& s) {
  const bool show_client = HasClientColumn(s.by);
  const bool show_period = HasPeriodColumn(s.by);
  const std::string period_name = s.by == Grouping::kClientMonth
                                      ? "month"
                                      : GroupingName(s.by);
  // Dates not given in the selection become JSON null.
  auto date_or_null = [](bool has, int32_t day) {
    if (!has) return std::string("null");
    std::string out;
    AppendJsonString(IsoDate(day), &out);
    return out;
  };
  std::string out = "{\n\"by\":";
  AppendJsonString(GroupingName(s.by), &out);
  out += ",\"from\":" + date_or_null(s.selection.has_from, s.selection.from) +
         ",\"to\":" + date_or_null(s.selection.has_to, s.selection.to) +
         ",\"client\":";
  if (s.selection.has_client) {
    AppendJsonString(StoredUtf8(s.selection.client.view()), &out);
  } else {
    out += "null";
  }
  // Numbers are written unquoted, as exact decimals, and the text closes the group object.
  auto numbers = [&](const SummaryGroup& g) {
    return "\"hours\":" + Exact(g.hours, 1) +
           ",\"entries\":" + std::to_string(g.entries) +
           ",\"amount\":" + Exact(g.amount, 2) + "}";
  };
  out += ",\n\"groups\":[";
  for (size_t i = 0; i < s.groups.size(); ++i) {
    const SummaryGroup& g = s.groups[i];
    out += i == 0 ? "\n{" : ",\n{";
    if (show_client) {
      out += "\"client_id\":";
      AppendJsonString(g.client.IsBlank() ? "" : StoredUtf8(g.client.view()),
                       &out);
      out += ",\"client_name\":";
      AppendJsonString(g.client_name, &out);
      out += ",";
    }
    if (show_period) {
      out += "\"" + period_name + "\":";
      // An undated group gets null under the period key.
      if (g.period == 0) {
        out += "null";
      } else {
        AppendJsonString(PeriodLabel(s.by, g.period), &out);
      }
      out += ",";
    }
    out += numbers(g);
  }
  out += s.groups.empty() ? "],\n" : "\n],\n";
  // numbers closes the total object; the final brace closes the outer object.
  out += "\"total\":{" + numbers(s.total) + "\n}\n";
  return out;
}

}  // namespace billhour
