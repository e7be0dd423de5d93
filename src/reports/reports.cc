#include "reports/reports.h"

#include "reports/report_engine.h"
#include "shell/picture.h"

namespace billhour {
namespace {

constexpr std::string_view kTitleRule = "\x0A\x0D";
constexpr std::string_view kHeaderEnd = "\x0D\x0A\x0A\x0D";

void EndHeader(PrintBlock& b) {
  b.Bytes(kTitleRule);
  b.Repeat(78, '\xCD');
  b.Bytes(kHeaderEnd);
}

// The month test: the month number of LOG:DATE is today's, any year. A
// date that is not valid has month 0 and never qualifies. Today is asked
// for every entry, so a run that passes midnight into a new month tests
// the later entries against the new month.
class MonthFilter {
 public:
  explicit MonthFilter(Clock& clock) : clock_(clock) {}
  bool operator()(const LogRecord& r) {
    int month = MonthOf(r.date);
    if (month == 0) return false;
    int32_t today = clock_.Today();
    if (today != today_) {
      today_ = today;
      month_ = MonthOf(today);
    }
    return month == month_;
  }

 private:
  Clock& clock_;
  int32_t today_ = -1;
  int month_ = 0;
};

}  // namespace

void PRN_MONTH(Context& ctx) {
  PrintBlock header;
  header.Bytes(kTitleRule);
  header.Bytes("Activity log for this month to");
  header.Blanks(1);
  size_t title_date = header.Held(8);
  EndHeader(header);

  MonthFilter month(*ctx.clock);
  ReportRun::RunGrouped(
      ctx, header, [&month](const LogRecord& r) { return month(r); },
      [&] { header.SetHeld(title_date, FormatDate(ctx.clock->Today())); });
}

void PRN_DATES(Context& ctx) {
  const int32_t& from = ctx.mem.from_date;
  const int32_t& to = ctx.mem.to_date;
  PrintBlock header;
  header.Bytes(kTitleRule);
  header.Bytes("Activity log for all clients from");
  header.Blanks(1);
  header.Bound(8, DateFormatter(from));
  header.Bytes(" to ");
  header.Bound(8, DateFormatter(to));
  EndHeader(header);

  ReportRun::RunGrouped(ctx, header, [&](const LogRecord& r) {
    return from <= r.date && r.date <= to;
  });
}

void PRN_CLIENT(Context& ctx) {
  const int32_t& from = ctx.mem.from_date;
  const int32_t& to = ctx.mem.to_date;
  const Text<4>& client_id = ctx.mem.client_id;
  PrintBlock header;
  header.Bytes(kTitleRule);
  header.Bytes("Activity log from");
  header.Blanks(1);
  header.Bound(8, DateFormatter(from));
  header.Bytes(" to ");
  header.Bound(8, DateFormatter(to));
  header.Bytes(" for ");
  size_t name = header.Held(32);
  EndHeader(header);

  Total total;
  PrintBlock total_block;
  total_block.Bytes(kTitleRule);
  total_block.Repeat(78, '\xCD');
  total_block.Bytes(kTitleRule);
  total_block.Blanks(69);
  total_block.Bound(9, TotalFormatter(total));
  total_block.Bytes(std::string_view("\x0D\x0A\x0A\x0D\x0C\x0D", 6));

  const LogRecord& entry = ctx.log->buffer();
  PrintBlock detail = MakeDetailBlock(entry);
  auto filter = [&](const LogRecord& r) {
    return from <= r.date && r.date <= to && r.id == client_id;
  };

  ReportRun run(ctx, header);
  run.SaveCallerRecord();
  ctx.log->ClearRecord(-1);
  total.Reset();
  run.SendLeadIn();
  run.PositionAtStart();
  run.Search(filter);
  run.LookUpClient();
  header.SetHeld(name, ctx.client->buffer().name.view());
  run.Open();
  while (!run.end_of_selection()) {
    if (!run.Print(detail)) return;
    total.Add(entry.amount);
    run.Search(filter);
    // The header is not printed again: this only decides which client the
    // CLIENT buffer holds when the run ends.
    run.LookUpClient();
    header.SetHeld(name, ctx.client->buffer().name.view());
  }
  if (!run.Print(total_block)) return;
  run.Close();
  run.RestoreCallerRecord();
}

void RegisterReports(Context& ctx) {
  ctx.Register("PRN_MONTH", PRN_MONTH);
  ctx.Register("PRN_DATES", PRN_DATES);
  ctx.Register("PRN_CLIENT", PRN_CLIENT);
}

}  // namespace billhour
