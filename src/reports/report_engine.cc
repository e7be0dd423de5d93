/*
 * Prints a log listing grouped by client. RunGrouped builds blocks bound to the log buffer and to
 * two running totals, then drives a ReportRun through lead-in, positioning, search and header,
 * printing a detail line per selected record and client and grand total blocks at each change of
 * client id. ReportRun sends bytes through Emit, which begins the printer run on first use and
 * then writes each block at once or, for printers that take batches, collects them in pending_ for
 * Flush. Printer faults go to the user through Guard or Flush, and Ctrl-Esc ends the run early.
 */
#include "reports/report_engine.h"

#include "print/printer.h"
#include "shell/keys.h"
#include "shell/picture.h"
#include "shell/screen.h"

namespace billhour {
namespace {

const std::string_view kCr = "\x0D";

// What the run prints, for a printer that names its output after it.
std::string JobName(const EntrySelection& selection) {
  // A month selection wins over a client; an id that trims to empty gives plain "client".
  if (selection.month) return "month";
  if (!selection.has_client) return "dates";
  const std::string id = selection.client.Trimmed();
  return id.empty() ? "client" : "client-" + id;
}
const std::string_view kCloseBlock = "\x0D";

}  // namespace

PrintBlock::Formatter TotalFormatter(const Total& total) {
  // The lambda holds a reference, so the Total must outlive the block; each Render prints its
  // current cents with two places.
  return [&total](char* out, size_t width) {
    PutText(out, width, FormatScaled(PictureKind::kTotal, total.cents(), 2));
  };
}

PrintBlock::Formatter DateFormatter(const int32_t& day) {
  return [&day](char* out, size_t width) {
    PutText(out, width, FormatDate(day));
  };
}

// Every slot reads log by reference at render time, so one block made over the log buffer prints
// whatever record the buffer holds when rendered.
PrintBlock MakeDetailBlock(const LogRecord& log) {
  PrintBlock b;
  b.Bound(8, DateFormatter(log.date));
  b.Blanks(1);
  b.Bound(4, [&log](char* out, size_t width) {
    PutText(out, width,
            FormatScaled(PictureKind::kHours, log.hours.scaled(),
                         Hours::kPlaces));
  });
  b.Blanks(1);
  b.Bound(55, [&log](char* out, size_t width) {
    PutText(out, width, log.activity.view());
  });
  b.Blanks(1);
  b.Bound(8, [&log](char* out, size_t width) {
    PutText(out, width,
            FormatScaled(PictureKind::kAmount, log.amount.scaled(),
                         Amount::kPlaces));
  });
  b.Bytes("\x0D\x0A\x0D");
  return b;
}

PrintBlock MakeClientHeadingBlock() {
  PrintBlock b;
  b.Held(32);
  b.Bytes("\x0A\x0D");
  b.Repeat(78, '\xC4');
  b.Bytes("\x0D\x0A\x0D");
  return b;
}

PrintBlock MakeClientTotalBlock(const Total& total) {
  PrintBlock b;
  b.Repeat(78, '\xC4');
  b.Bytes("\x0A\x0D");
  b.Blanks(69);
  b.Bound(9, TotalFormatter(total));
  b.Bytes("\x0D\x0A\x0A\x0D");
  return b;
}

PrintBlock MakeGrandTotalBlock(const Total& total) {
  PrintBlock b;
  b.Repeat(78, '\xCD');
  b.Bytes("\x0A\x0D");
  b.Blanks(69);
  b.Bound(9, TotalFormatter(total));
  b.Bytes(std::string_view("\x0D\x0A\x0A\x0D\x0C\x0D", 6));
  return b;
}

ReportRun::ReportRun(Context& ctx, PrintBlock& header,
                     const EntrySelection& selection)
    : ctx_(ctx), header_(header), selection_(selection), today_(ctx.clock) {}

ReportRun::~ReportRun() {
  if (ctx_.printer == nullptr) return;
  ctx_.printer->set_wait_hook(nullptr);
  // The program is ending mid-run (Esc in the Program Stop box): what was
  // printed so far still goes out, as it would have block by block.
  if (!pending_.empty()) {
    size_t written = 0;
    ctx_.printer->WriteBatch(pending_, &written);
  }
}

void ReportRun::SaveCallerRecord() { saved_record_ = ctx_.log->Pointer(); }

void ReportRun::RestoreCallerRecord() {
  // A pointer of 0 leaves the buffer as the run left it.
  if (saved_record_ != 0) ctx_.log->Get(saved_record_);
}

void ReportRun::Guard(const std::function<int()>& op) {
  // Retry loops until op succeeds or another answer is given; once aborted_ is set no op runs,
  // here or in later calls.
  while (!aborted_) {
    int err = op();
    if (err == 0) return;
    if (ctx_.screen == nullptr) return;  // nobody to ask: the write is lost
    switch (AskPrinterFault(*ctx_.screen, ctx_.printer->DeviceName(), err)) {
      case DeviceFaultAnswer::kRetry:
        continue;
      case DeviceFaultAnswer::kIgnore:
      case DeviceFaultAnswer::kFail:
        return;
      case DeviceFaultAnswer::kAbort:
        // The abort callback came back (it should end the program): write
        // nothing more.
        aborted_ = true;
        return;
    }
  }
}

void ReportRun::Emit(std::string_view bytes) {
  Printer* printer = ctx_.printer;
  if (printer == nullptr) return;
  // The first block begins the run: job name, wait hook, open and write happen unbatched, and only
  // then is batching decided for later blocks.
  if (!run_begun_) {
    run_begun_ = true;
    printer->set_job_name(JobName(selection_));
    // While the printer waits for a slow device, Ctrl-Break still gets
    // through.
    if (ScreenLayer* screen = ctx_.screen)
      printer->set_wait_hook([screen] { screen->KeyWaiting(); });
    // A failed open and the write that needed it are one fault: the window
    // comes up once, Retry opens and writes again, Ignore and Fail drop
    // this write.
    bool open = false;
    // open outlives each attempt, so Retry after a failed Write does not call BeginRun again.
    Guard([printer, bytes, &open] {
      if (!open) {
        if (int err = printer->BeginRun()) return err;
        open = true;
      }
      return printer->Write(bytes);
    });
    batching_ = printer->TakesBatches();
    return;
  }
  if (batching_) {
    pending_.append(bytes);
    // pending_ends_ records where each block ends, so Flush can drop just the block a fault hit;
    // blocks of 10 and 6 bytes give ends 10 and 16.
    pending_ends_.push_back(pending_.size());
    if (pending_.size() >= kBatchBytes) Flush();
    return;
  }
  Guard([printer, bytes] { return printer->Write(bytes); });
}

void ReportRun::Flush() {
  Printer* printer = ctx_.printer;
  size_t pos = 0;
  size_t block = 0;
  while (pos < pending_.size() && !aborted_) {
    size_t written = 0;
    // WriteBatch reports how many bytes went out, so after a fault the loop resumes at pos instead
    // of resending.
    const int err =
        printer->WriteBatch(std::string_view(pending_).substr(pos), &written);
    pos += written;
    if (err == 0 || pos >= pending_.size()) break;
    while (pending_ends_[block] <= pos) ++block;  // the block it stopped in
    if (ctx_.screen == nullptr) {  // nobody to ask: that block is lost
      pos = pending_ends_[block];
      continue;
    }
    switch (AskPrinterFault(*ctx_.screen, printer->DeviceName(), err)) {
      case DeviceFaultAnswer::kRetry:
        break;
      case DeviceFaultAnswer::kIgnore:
      case DeviceFaultAnswer::kFail:
        pos = pending_ends_[block];
        break;
      case DeviceFaultAnswer::kAbort:
        aborted_ = true;
        break;
    }
  }
  // Anything left after an abort is dropped with the rest.
  pending_.clear();
  pending_ends_.clear();
}

void ReportRun::SendLeadIn() { Emit(kCr); }

void ReportRun::PositionAtStart() {
  end_of_selection_ = false;
  off_course_ = false;
  // With bounded reading the log is placed at the selection and off_course_ takes
  // PositionAtSelection's result; otherwise only key order is set and Search tests every record.
  if (ctx_.bounded_reading) {
    off_course_ = PositionAtSelection(*ctx_.log, selection_, today_, true);
  } else {
    ctx_.log->SetKeyOrder();
  }
}

void ReportRun::Search() {
  LogFile& log = *ctx_.log;
  for (;;) {
    if (ctx_.screen != nullptr) ctx_.screen->CheckBreak();
    if (log.Eof()) break;
    if (!log.Next()) {
      // Not the end (EOF said so), so the file could not be read: the
      // listing cannot go on.
      if (ctx_.screen != nullptr && ctx_.errors != nullptr)
        ctx_.screen->ProgramStop("Cannot read LOG.DAT - Error: " +
                                 ctx_.errors->text);
      end_of_selection_ = true;
      return;
    }
    if (Selects(selection_, log.buffer(), today_)) {
      off_course_ = false;
      return;
    }
    // With bounded reading, SkipUnselectable may read on, jump past unselectable keys, or report
    // the end.
    if (!ctx_.bounded_reading) continue;
    const KeyStep step = SkipUnselectable(log, selection_, today_, true);
    if (step == KeyStep::kReadOn) continue;
    off_course_ = true;
    if (step == KeyStep::kEnd) break;
  }
  // The selection is exhausted. The buffer keeps the last record of the
  // key, as reading on to the end leaves it.
  if (off_course_) EndOfKey(log, true);
  off_course_ = false;
  end_of_selection_ = true;
}

void ReportRun::LookUpClient() {
  ClientFile& client = *ctx_.client;
  client.buffer().id = ctx_.log->buffer().id;
  // A missing client clears the buffer, so the heading shows the cleared name.
  if (!client.GetByKey()) client.ClearRecord();
}

void ReportRun::Open() {
  // The header prints once per open; Close clears open_, so a later Print would print it again.
  if (open_) return;
  open_ = true;
  Emit(header_.Render());
}

bool ReportRun::Print(PrintBlock& block) {
  Open();
  Emit(block.Render());
  // False means Ctrl-Esc ended the run and it has already been closed.
  return InterruptCheck();
}

void ReportRun::Close() {
  Emit(kCr);
  Emit(kCloseBlock);
  // Flushing before EndRun makes batched blocks reach the printer before the run ends.
  Flush();
  open_ = false;
  if (run_begun_ && ctx_.printer != nullptr) {
    run_begun_ = false;
    Guard([this] { return ctx_.printer->EndRun(); });
  }
}

bool ReportRun::InterruptCheck() {
  ScreenLayer* screen = ctx_.screen;
  if (screen == nullptr) return true;
  screen->CheckBreak();
  // Batched output is flushed before a waiting key is handled, so what has been printed so far
  // goes out first.
  if (batching_ && screen->KeyWaiting() != 0) Flush();
  // Keys other than Ctrl-Esc are consumed by Ask, and the loop goes on to the next waiting key.
  while (screen->KeyWaiting() != 0) {
    if (screen->Ask() == key::kCtrlEsc) {
      Close();
      RestoreCallerRecord();
      return false;
    }
  }
  return true;
}

void ReportRun::RunGrouped(Context& ctx, PrintBlock& header,
                           const EntrySelection& selection,
                           const std::function<void()>& before_open) {
  Total client_total;
  Total grand_total;
  PrintBlock heading = MakeClientHeadingBlock();
  // The blocks read the log buffer and totals by reference at each render, so the loop only
  // advances the buffer and adds amounts.
  PrintBlock detail = MakeDetailBlock(ctx.log->buffer());
  PrintBlock client_block = MakeClientTotalBlock(client_total);
  PrintBlock grand_block = MakeGrandTotalBlock(grand_total);
  const LogRecord& entry = ctx.log->buffer();
  Text<4> group_id;

  ReportRun run(ctx, header, selection);
  run.SaveCallerRecord();
  ctx.log->ClearRecord(-1);
  grand_total.Reset();
  run.SendLeadIn();
  run.PositionAtStart();
  run.Search();
  // before_open runs after the first search and before the header is printed.
  if (before_open) before_open();
  run.Open();

  auto start_group = [&] {
    client_total.Reset();
    run.LookUpClient();
    // The heading's only field is the held slot at offset 0.
    heading.SetHeld(0, ctx.client->buffer().name.view());
    if (!run.Print(heading)) return false;
    group_id = entry.id;
    return true;
  };

  // With no selected record a heading and the zero totals still print.
  if (!start_group()) return;
  while (!run.end_of_selection()) {
    if (!run.Print(detail)) return;
    client_total.Add(entry.amount);
    grand_total.Add(entry.amount);
    run.Search();
    // The buffer now holds the next selected record; a different id closes the previous client's
    // total before the new heading.
    if (!run.end_of_selection() && !(entry.id == group_id)) {
      if (!run.Print(client_block)) return;
      if (!start_group()) return;
    }
  }
  // Each early return means InterruptCheck has already closed the run and restored the caller's
  // record.
  if (!run.Print(client_block)) return;
  if (!run.Print(grand_block)) return;
  run.Close();
  run.RestoreCallerRecord();
}

}  // namespace billhour
