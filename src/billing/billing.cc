/*
 * Runs the statement and summary commands. It parses --name value or --name=value options, opens
 * the log and client files for reading, collects the selected entries and writes the result to
 * stdout or a file. RunBilling picks the command from args[0] and answers --help first. Both
 * commands share SplitOptions, ReadSelection and CheckRange for parsing, OpenFiles for reading and
 * Deliver for output. Usage problems return kExitUsage before any file is read; an unknown client
 * or no data files returns kExitBadInput; damage or a write failure returns kExitFault.
 */
#include "billing/billing.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "billing/consultant.h"
#include "billing/drawings.h"
#include "billing/layout.h"
#include "billing/statement.h"
#include "billing/summary.h"
#include "data/exit_codes.h"
#include "data/storage.h"

namespace billhour {
namespace {

// With no command the line reads "billhour: message"; otherwise it reads "billhour statement:
// message". The whole billing usage follows.
int Usage(const TransferEnvironment& env, const std::string& command,
          const std::string& message) {
  std::fprintf(env.err, "billhour%s%s: %s\nUsage:\n%s",
               command.empty() ? "" : " ", command.c_str(), message.c_str(),
               kBillingUsage);
  return kExitUsage;
}

// Options with their values, in the order given; a repeated option counts
// as its last value.
struct Options {
  std::vector<std::pair<std::string, std::string>> list;
};

// Starts at 1 because args[0] is the command word. For example, {"statement", "--format=pdf",
// "--client", "A1"} gives (--format, pdf) and then (--client, A1). A separate value is always the
// next word, so "--client --to" makes "--to" the client. After '=' the value may be empty, but a
// missing separate value is an error; a bare "--" is refused.
std::optional<std::string> SplitOptions(const std::vector<std::string>& args,
                                        const std::set<std::string>& known,
                                        Options* out) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() <= 2 || a.compare(0, 2, "--") != 0)
      return "unexpected \"" + a + "\" (options start with --)";
    const size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    if (!known.count(name)) return "unknown option " + name;
    if (eq != std::string::npos) {
      out->list.emplace_back(name, a.substr(eq + 1));
    } else {
      if (i + 1 >= args.size()) return name + " needs a value";
      out->list.emplace_back(name, args[++i]);
    }
  }
  return std::nullopt;
}

// --from/--to/--client into a selection; a message when one is wrong.
std::optional<std::string> ReadSelection(const std::string& name,
                                         const std::string& value,
                                         EntrySelection* sel) {
  // Names other than these three pass through untouched, so the caller handles them in the same
  // loop.
  if (name == "--from" || name == "--to") {
    int32_t day = 0;
    if (!ReadOptionDate(value, &day))
      return name + " \"" + value + "\" is not a date";
    if (name == "--from") {
      sel->has_from = true;
      sel->from = day;
    } else {
      sel->has_to = true;
      sel->to = day;
    }
  } else if (name == "--client") {
    std::string why;
    // An empty value, or one of only spaces, is refused before ReadOptionClient sees it.
    if (value.find_first_not_of(' ') == std::string::npos)
      return "--client needs a client id";
    if (!ReadOptionClient(value, &sel->client, &why))
      return "--client \"" + value + "\" " + why;
    sel->has_client = true;
    sel->client_any_case = true;  // as the export reads --client
  }
  return std::nullopt;
}

// Only a range with both ends given can be reversed; from equal to to passes.
std::optional<std::string> CheckRange(const EntrySelection& sel) {
  if (sel.has_from && sel.has_to && sel.from > sel.to)
    return "--from " + PaperDate(sel.from) + " is after --to " +
           PaperDate(sel.to);
  return std::nullopt;
}

bool IsTerminal(FILE* f) {
  // A stream without a descriptor gives a negative fd, which counts as not a terminal.
  const int fd = fileno(f);
  return fd >= 0 && isatty(fd);
}

// Writes `bytes` to the environment's output or to `path` (replaced
// whole). A message and kExitFault when it fails.
int Deliver(const std::string& command, const std::string& bytes,
            const std::string& path, const TransferEnvironment& env) {
  // An empty path means the environment's output. The flush is part of the check, so a write error
  // still held in the buffer is reported here.
  if (path.empty()) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), env.out) != bytes.size() ||
        std::fflush(env.out) != 0) {
      std::fprintf(env.err, "billhour %s: cannot write the output: %s\n",
                   command.c_str(), std::strerror(errno));
      return kExitFault;
    }
    return kExitDone;
  }
  // ReplaceFile returns an errno value, with zero on success.
  if (int err = ReplaceFile(path, bytes)) {
    std::fprintf(env.err, "billhour %s: cannot write %s: %s\n",
                 command.c_str(), path.c_str(), std::strerror(err));
    return kExitFault;
  }
  return kExitDone;
}

// Where the files of a command stand after opening them.
struct Files {
  ErrorState errors;
  std::unique_ptr<LogFile> log;
  std::unique_ptr<ClientFile> client;
  // Both start as kMissing. If the log open stops, client_state stays kMissing because the client
  // file is never opened.
  Opened log_state = Opened::kMissing;
  Opened client_state = Opened::kMissing;
};

// Opens both files for reading, as export does: beside a running program,
// without its lock, writing nothing. False when a file cannot be read, is
// damaged (a bill must not leave out entries: nothing is written) or
// neither exists; *code is then set.
bool OpenFiles(const TransferEnvironment& env, const char* command, Files* f,
               int* code) {
  // Both files share one ErrorState. The log is opened first. kStop from either open has already
  // set *code, so this returns at once.
  f->log = std::make_unique<LogFile>(*env.fs, f->errors, env.dir);
  f->client = std::make_unique<ClientFile>(*env.fs, f->errors, env.dir);
  bool damaged = false;
  f->log_state = OpenForReadingCommand(*f->log, f->errors, env, command, "",
                                       &damaged, code, ReadingOpen::kPart);
  if (f->log_state == Opened::kStop) return false;
  f->client_state = OpenForReadingCommand(*f->client, f->errors, env, command,
                                          "", &damaged, code, ReadingOpen::kPart);
  if (f->client_state == Opened::kStop) return false;
  // damaged gathers from both opens, so a damaged log still lets the client file be opened before
  // the refusal.
  if (damaged) {
    std::fprintf(env.err, "billhour %s: nothing written; 'billhour check' "
                 "lists the damage\n", command);
    *code = kExitFault;
    return false;
  }
  // A single missing file is allowed through; each command decides what that means for it.
  if (f->log_state == Opened::kMissing && f->client_state == Opened::kMissing) {
    SayNoDataFiles(env, command, "");
    *code = kExitBadInput;
    return false;
  }
  return true;
}

// Options apply in the order given, so a repeated one keeps its last value. Selection options go
// through ReadSelection and the rest are matched below. --client is required, and the format
// defaults to txt.
int RunStatement(const std::vector<std::string>& args,
                 const TransferEnvironment& env) {
  const std::string cmd = "statement";
  Options options;
  if (auto problem = SplitOptions(
          args,
          {"--client", "--from", "--to", "--number", "--date", "--format",
           "--out", "--paper"},
          &options))
    return Usage(env, cmd, *problem);
  Statement st;
  std::string format = "txt", out_path, paper_text;
  bool has_date = false;
  for (const auto& [name, value] : options.list) {
    if (auto problem = ReadSelection(name, value, &st.selection))
      return Usage(env, cmd, *problem);
    if (name == "--number") {
      st.number = value;
    } else if (name == "--date") {
      if (!ReadOptionDate(value, &st.date))
        return Usage(env, cmd, "--date \"" + value + "\" is not a date");
      has_date = true;
    } else if (name == "--format") {
      if (value != "txt" && value != "csv" && value != "json" &&
          value != "pdf")
        return Usage(env, cmd,
                     "--format is txt, csv, json or pdf, not \"" + value + "\"");
      format = value;
    } else if (name == "--out") {
      if (value.empty()) return Usage(env, cmd, "--out needs a file name");
      out_path = value;
    } else if (name == "--paper") {
      paper_text = value;
    }
  }
  if (!st.selection.has_client)
    return Usage(env, cmd, "--client ID is required");
  if (auto problem = CheckRange(st.selection)) return Usage(env, cmd, *problem);
  // An explicit --paper must parse; otherwise SystemPaper decides. So the kLetter start value is
  // always replaced.
  Paper paper = Paper::kLetter;
  if (!paper_text.empty()) {
    if (!ParsePaper(paper_text, &paper))
      return Usage(env, cmd,
                   "--paper is letter or a4, not \"" + paper_text + "\"");
  } else {
    paper = SystemPaper();
  }
  // Refused before any file is read: PDF bytes are not written to a terminal, but they may go to a
  // pipe or a redirect.
  if (format == "pdf" && out_path.empty() && IsTerminal(env.out))
    return Usage(env, cmd,
                 "a PDF is not shown on a terminal: give --out FILE or "
                 "redirect the output");

  std::vector<std::string> warnings;
  // The consultant settings are read before the data files. A read error stops the command, while
  // bad lines only warn and are skipped.
  if (int err = ReadConsultant(*env.fs, env.dir, &st.consultant, &warnings)) {
    std::fprintf(env.err, "billhour %s: cannot read %s: %s\n", cmd.c_str(),
                 kSettingsFileName, std::strerror(err));
    return kExitFault;
  }
  for (const std::string& w : warnings)
    std::fprintf(env.err, "billhour %s: %s %s (skipped)\n", cmd.c_str(),
                 kSettingsFileName, w.c_str());

  Files files;
  int code = kExitDone;
  if (!OpenFiles(env, cmd.c_str(), &files, &code)) return code;
  const std::string id = StoredUtf8(st.selection.client.view());
  bool known = false;
  // A key lookup needs the client file open, so with that file missing every client counts as
  // unknown.
  if (files.client_state == Opened::kOpen) {
    files.client->buffer().id = st.selection.client;
    known = files.client->GetByKey();
    if (known) st.client = files.client->buffer();
  }
  if (!known) {
    std::fprintf(env.err, "billhour %s: no client \"%s\" in %s\n", cmd.c_str(),
                 id.c_str(), ClientFile::FileName());
    return kExitBadInput;
  }
  // Without --date the statement is dated today by the clock.
  if (!has_date) st.date = env.clock->Today();
  // With the log missing, no entries are collected and the statement keeps only the client and
  // header details.
  if (files.log_state == Opened::kOpen)
    CollectStatement(*files.log, *env.clock, &st);

  std::string bytes;
  if (format == "txt") {
    bytes = StatementAsText(st);
  } else if (format == "csv") {
    bytes = StatementAsCsv(st);
  } else if (format == "json") {
    bytes = StatementAsJson(st);
  } else if (!StatementPdf(st, paper, &bytes)) {
    std::fprintf(env.err, "billhour %s: cannot draw the PDF\n", cmd.c_str());
    return kExitFault;
  }
  return Deliver(cmd, bytes, out_path, env);
}

// Unlike a statement, the client is optional and the table always goes to the environment's
// output. --chart writes a separate file, whose kind is chosen by its extension.
int RunSummary(const std::vector<std::string>& args,
               const TransferEnvironment& env) {
  const std::string cmd = "summary";
  Options options;
  if (auto problem = SplitOptions(
          args, {"--by", "--from", "--to", "--client", "--format", "--chart"},
          &options))
    return Usage(env, cmd, *problem);
  Summary summary;
  std::string format = "table", chart_path;
  ChartFormat chart_format = ChartFormat::kSvg;
  for (const auto& [name, value] : options.list) {
    if (auto problem = ReadSelection(name, value, &summary.selection))
      return Usage(env, cmd, *problem);
    if (name == "--by") {
      if (!ParseGrouping(value, &summary.by))
        return Usage(env, cmd,
                     "--by is client, month, week, day or client,month, not \"" +
                         value + "\"");
    } else if (name == "--format") {
      if (value != "table" && value != "csv" && value != "json")
        return Usage(env, cmd,
                     "--format is table, csv or json, not \"" + value + "\"");
      format = value;
    } else if (name == "--chart") {
      if (!ChartFormatOf(value, &chart_format))
        return Usage(env, cmd, "--chart \"" + value +
                                   "\": the file name ends in .svg, .png or "
                                   ".pdf");
      chart_path = value;
    }
  }
  if (auto problem = CheckRange(summary.selection))
    return Usage(env, cmd, *problem);

  Files files;
  int code = kExitDone;
  if (!OpenFiles(env, cmd.c_str(), &files, &code)) return code;
  // Null when the client file is missing; CollectSummary then gets that null.
  ClientFile* client =
      files.client_state == Opened::kOpen ? files.client.get() : nullptr;
  // A --client filter must name a known client. Without the filter no client lookup is made.
  if (summary.selection.has_client) {
    bool known = false;
    if (client != nullptr) {
      client->buffer().id = summary.selection.client;
      known = client->GetByKey();
    }
    if (!known) {
      std::fprintf(env.err, "billhour %s: no client \"%s\" in %s\n",
                   cmd.c_str(),
                   StoredUtf8(summary.selection.client.view()).c_str(),
                   ClientFile::FileName());
      return kExitBadInput;
    }
  }
  if (files.log_state == Opened::kOpen)
    CollectSummary(*files.log, client, *env.clock, &summary);

  if (!chart_path.empty()) {
    std::string why;
    const int err = WriteSummaryChart(summary, chart_format, chart_path, &why);
    if (err != 0) {
      std::fprintf(env.err, "billhour %s: cannot write %s: %s\n", cmd.c_str(),
                   chart_path.c_str(), why.c_str());
      // A too-large chart counts as bad input and any other failure as an I/O fault. Either way
      // the table is not written.
      return err == kChartTooLarge ? kExitBadInput : kExitFault;
    }
  }
  // table is the default when --format is not given.
  const std::string bytes = format == "csv"    ? SummaryAsCsv(summary)
                            : format == "json" ? SummaryAsJson(summary)
                                               : SummaryAsTable(summary);
  return Deliver(cmd, bytes, "", env);
}

}  // namespace

// --help or -h anywhere after the command word prints the usage before any parsing, so it wins
// over every other problem, even where it stands as an option's value.
int RunBilling(const std::vector<std::string>& args,
               const TransferEnvironment& env) {
  if (args.empty() || (args[0] != "statement" && args[0] != "summary"))
    return Usage(env, "", "the command is statement or summary");
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kBillingUsage, env.out);
      return kExitDone;
    }
  }
  return args[0] == "statement" ? RunStatement(args, env)
                                : RunSummary(args, env);
}

// Hands the words and the folder to RunOnSystem, with RunBilling as the work to run.
int RunBillingCommand(const std::vector<std::string>& args,
                      const std::string& dir) {
  return RunOnSystem(args, dir, RunBilling);
}

}  // namespace billhour
