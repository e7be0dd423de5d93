/*
 * Defines the three printed reports on top of ReportRun and registers them under their procedure
 * names. The month and date-range reports build a page header and hand it to RunGrouped. The
 * client report runs the engine's steps in its own loop, summing one report total and printing its
 * own closing total block. Every page header ends with the same break, the same 78-byte rule and
 * the same end bytes, added by EndHeader.
 */
#include "reports/reports.h"

#include "reports/report_engine.h"
#include "shell/picture.h"
#include "shell/procedure_names.h"

namespace billhour {
namespace {

constexpr std::string_view kTitleRule = "\x0A\x0D";
constexpr std::string_view kHeaderEnd = "\x0D\x0A\x0A\x0D";

// Shared tail of every page header: 2 + 78 + 4 = 84 bytes, so the month header is 2 + 30 + 1 + 8 +
// 84 = 125 bytes, which is kMonthHeaderSize.
void EndHeader(PrintBlock& b) {
  b.Bytes(kTitleRule);
  b.Repeat(78, '\xCD');
  b.Bytes(kHeaderEnd);
}

}  // namespace

void PRN_MONTH(Context& ctx) {
  PrintBlock header;
  header.Bytes(kTitleRule);
  header.Bytes("Activity log for this month to");
  header.Blanks(1);
  // The date is held rather than bound, so it is fixed once, before the header prints, and is not
  // read again while the run goes on.
  size_t title_date = header.Held(8);
  EndHeader(header);

  // The month test asks the clock for every entry, so a run that passes
  // midnight into a new month tests later entries against the new month.
  ReportRun::RunGrouped(ctx, header, EntrySelection::ThisMonth(), [&] {
    header.SetHeld(title_date, FormatDate(ctx.clock->Today()));
  });
}

void PRN_DATES(Context& ctx) {
  // Bound by reference to ctx.mem, so the header shows the dates as they stand when it renders.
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

  ReportRun::RunGrouped(ctx, header, EntrySelection::DateRange(from, to));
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
  // 2 + 78 + 2 + 69 + 9 + 6 = 166 bytes, which is kReportTotalBlockSize.
  total_block.Bytes(std::string_view("\x0D\x0A\x0A\x0D\x0C\x0D", 6));

  const LogRecord& entry = ctx.log->buffer();
  PrintBlock detail = MakeDetailBlock(entry);
  ReportRun run(ctx, header,
                EntrySelection::ClientInRange(from, to, client_id));
  // Saved before the buffer is cleared, so RestoreCallerRecord (and Print's Ctrl-Esc path) can
  // read the caller's record back.
  run.SaveCallerRecord();
  ctx.log->ClearRecord(-1);
  total.Reset();
  run.SendLeadIn();
  run.PositionAtStart();
  run.Search();
  // With no entry in the selection, this uses the last record the search read, so the header names
  // that entry's client, or is blank when that client is not on file.
  run.LookUpClient();
  header.SetHeld(name, ctx.client->buffer().name.view());
  run.Open();
  while (!run.end_of_selection()) {
    // False means the run is already closed and the caller's record is back, so nothing more may
    // be printed. The amount is added only after its line has printed.
    if (!run.Print(detail)) return;
    total.Add(entry.amount);
    run.Search();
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
  ctx.Register(procedure::kPrnMonth, PRN_MONTH);
  ctx.Register(procedure::kPrnDates, PRN_DATES);
  ctx.Register(procedure::kPrnClient, PRN_CLIENT);
}

}  // namespace billhour
