// The report engine: one run of a report, from the lead-in to the close.
//
// A report is a page header block printed when the report opens, blocks
// printed as the run goes, and a closing block (one 0x0D) printed after a
// 0x0D when it closes. Every report run first sends the lead-in, a single
// 0x0D that is a report of its own. The printer sees one run
// (BeginRun .. EndRun) from the lead-in to the close; every block is handed
// to it as it is printed.
//
// A run reads LOG.DAT in LOG:CLIENT_KEY order (the search step) for the
// entries of its selection (data/selection.h) and keeps nothing but the
// current record and its blocks. It shows nothing on
// the screen, except the device-error window on a printer fault and the
// Program Stop box on Ctrl-Break.
//
// Interrupt check (after every block the report lists): keys waiting are
// read; Ctrl-Esc closes the report, reads the caller's saved record back
// and ends the run (Print returns false; the procedure returns at once);
// every other key is dropped.
//
// The grouped run (month and date-range reports) lists the entries that
// pass the filter, breaking a group, with its heading and client total,
// wherever LOG:ID changes (compared exactly as stored), and ends with the
// grand total and a form feed.
#ifndef BILLHOUR_REPORTS_REPORT_ENGINE_H_
#define BILLHOUR_REPORTS_REPORT_ENGINE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/selection.h"
#include "reports/print_block.h"
#include "shell/context.h"
#include "shell/device_error_window.h"

namespace billhour {

// Block sizes, fixed by the layouts.
constexpr size_t kDetailBlockSize = 81;
constexpr size_t kClientHeadingBlockSize = 115;
constexpr size_t kClientTotalBlockSize = 162;
constexpr size_t kGrandTotalBlockSize = 164;

// The blocks the reports share. Bound fields read `log` (the LOG buffer)
// or `total` each time the block renders; they must outlive the block.
PrintBlock MakeDetailBlock(const LogRecord& log);
// The name field (32 bytes, held) is at offset 0.
PrintBlock MakeClientHeadingBlock();
PrintBlock MakeClientTotalBlock(const Total& total);
PrintBlock MakeGrandTotalBlock(const Total& total);
// A total field: the total through the total picture.
PrintBlock::Formatter TotalFormatter(const Total& total);
// A date field: a day number through the date picture.
PrintBlock::Formatter DateFormatter(const int32_t& day);

class ReportRun {
 public:
  // `header` is the page header block; it must outlive the run. The run
  // lists the entries of `selection`.
  ReportRun(Context& ctx, PrintBlock& header, const EntrySelection& selection);
  ~ReportRun();
  ReportRun(const ReportRun&) = delete;
  ReportRun& operator=(const ReportRun&) = delete;

  // Remembers the caller's current LOG record (0 when none).
  void SaveCallerRecord();
  // Reads the saved record back into the LOG buffer (when it was not 0).
  void RestoreCallerRecord();

  // The lead-in: begins the printer run and writes 0x0D.
  void SendLeadIn();
  // Positions on LOG:CLIENT_KEY at its start (with bounded reading, at the
  // first key on which an entry of the selection can lie).
  void PositionAtStart();
  // The search step: reads on in key order until an entry is in the
  // selection or the file ends (then end_of_selection() is true and the
  // buffer keeps the last record read).
  void Search();
  bool end_of_selection() const { return end_of_selection_; }
  // CLI:ID = LOG:ID, GET by CLI:ID_KEY; not found: the CLIENT buffer is
  // cleared, so the name is blank.
  void LookUpClient();

  // Prints the page header (once).
  void Open();
  // Prints a block (opening the report first if needed), then runs the
  // interrupt check. False when the user ended the run with Ctrl-Esc: the
  // report is closed and the caller's record read back; return at once.
  bool Print(PrintBlock& block);
  // 0x0D, the closing block, the end of the printer run.
  void Close();

  // The grouped run, whole: selection, page header, groups by client id,
  // client totals, grand total, close, caller's record read back.
  // `before_open` fills the page header's held fields after the first
  // search step.
  static void RunGrouped(Context& ctx, PrintBlock& header,
                         const EntrySelection& selection,
                         const std::function<void()>& before_open = {});

 private:
  // Writes through the printer; a fault brings up the device-error window
  // until the write succeeds or the user lets it go.
  void Emit(std::string_view bytes);
  // Runs one printer operation under the fault loop.
  void Guard(const std::function<int()>& op);
  // Hands the gathered blocks to a printer that takes batches, under the
  // fault loop block by block: Retry goes on where the fault stopped it,
  // Ignore and Fail skip the rest of the block it was in.
  void Flush();
  // False when Ctrl-Esc ended the run.
  bool InterruptCheck();

  Context& ctx_;
  PrintBlock& header_;
  EntrySelection selection_;
  TodaysMonth today_;
  uint32_t saved_record_ = 0;
  bool end_of_selection_ = false;
  // The key was set where a plain read would not be and no entry of the
  // selection has been read since.
  bool off_course_ = false;
  bool run_begun_ = false;
  bool open_ = false;
  bool aborted_ = false;  // Abort chosen and the abort callback returned
  // A printer that takes batches gets the blocks gathered here, up to
  // kBatchBytes at a time, and at the close or when a key is waiting.
  static constexpr size_t kBatchBytes = 64 * 1024;
  bool batching_ = false;
  std::string pending_;
  std::vector<size_t> pending_ends_;  // where each gathered block ends
};

}  // namespace billhour

#endif  // BILLHOUR_REPORTS_REPORT_ENGINE_H_
