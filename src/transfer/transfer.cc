#include "transfer/transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>

#include "data/exit_codes.h"
#include "data/open_files.h"
#include "data/storage.h"
#include "shell/picture.h"
#include "transfer/exporter.h"
#include "transfer/fields.h"
#include "transfer/importer.h"

namespace billhour {
namespace {

// A usage error: the message, then the usage lines.
int Usage(const TransferEnvironment& env, const std::string& message) {
  std::fprintf(env.err, "billhour: %s\nUsage:\n%s", message.c_str(),
               kTransferUsage);
  return kExitUsage;
}

// The words after "export"/"import" and the kind: options with their
// values, and the operands.
struct Arguments {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;
};

bool TakesValue(std::string_view option) {
  return option == "--format" || option == "--from" || option == "--to" ||
         option == "--client";
}

std::optional<std::string> SplitArguments(const std::vector<std::string>& args,
                                          size_t first, Arguments* out) {
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      const size_t eq = a.find('=');
      std::string name = a.substr(0, eq);
      if (eq != std::string::npos) {
        if (!TakesValue(name)) return name + " takes no value";
        out->options.emplace_back(name, a.substr(eq + 1));
      } else if (TakesValue(name)) {
        if (i + 1 >= args.size()) return name + " needs a value";
        out->options.emplace_back(name, args[++i]);
      } else {
        out->options.emplace_back(name, "");
      }
    } else {
      out->operands.push_back(a);
    }
  }
  return std::nullopt;
}

// --from/--to: as the date fields read a date (two-digit years are 19yy),
// or YYYY-MM-DD exactly.
bool ReadOptionDate(const std::string& text, int32_t* day) {
  std::string why;
  const bool iso = text.size() >= 5 && text[4] == '-';
  if (iso) return ParseDate(text, /*keep_century=*/true, day, &why) && *day;
  *day = ReadDate(text);
  return *day != 0;
}

// Opens a data file the way the program does at start (a key that must
// be rebuilt is rebuilt). kStop: refused or failed, the message printed and
// *exit_code set.
enum class Opened { kOpen, kMissing, kStop };

template <class R>
Opened OpenDataFile(RecordFile<R>& file, ErrorState& errors,
                    const TransferEnvironment& env, const char* command,
                    const char* nothing_done, int* exit_code) {
  const ReadyResult ready = MakeReady(file, errors, {.create_missing = false});
  if (ready.ok) return Opened::kOpen;
  const std::string name = file.FileName();
  if (ready.step == ReadyStep::kRebuild) {
    std::fprintf(env.err, "billhour %s: cannot rebuild the key of %s: %s%s\n", command,
                 name.c_str(), errors.text.c_str(), nothing_done);
    *exit_code = kExitFault;
    return Opened::kStop;
  }
  switch (errors.code) {
    case err::kFileNotFound:
      return Opened::kMissing;
    case err::kFileInUse:
      std::fprintf(env.err,
                   "billhour %s: %s is in use: BillHour (or another billhour "
                   "command) is working in this folder%s\n",
                   command, name.c_str(), nothing_done);
      *exit_code = kExitBadInput;
      return Opened::kStop;
    default:
      std::fprintf(env.err, "billhour %s: cannot open %s: %s%s\n", command,
                   name.c_str(), errors.text.c_str(), nothing_done);
      *exit_code = kExitFault;
      return Opened::kStop;
  }
}

int RunExport(const std::string& kind, const Arguments& args,
              const TransferEnvironment& env) {
  ExportOptions options;
  const bool entries = kind == "entries";
  for (const auto& [name, value] : args.options) {
    if (name == "--format") {
      if (value == "csv") {
        options.format = TransferFormat::kCsv;
      } else if (value == "json") {
        options.format = TransferFormat::kJson;
      } else {
        return Usage(env, "--format is csv or json, not \"" + value + "\"");
      }
    } else if (entries && (name == "--from" || name == "--to")) {
      int32_t day = 0;
      if (!ReadOptionDate(value, &day))
        return Usage(env, name + " \"" + value + "\" is not a date");
      if (name == "--from") {
        options.selection.has_from = true;
        options.selection.from = day;
      } else {
        options.selection.has_to = true;
        options.selection.to = day;
      }
    } else if (entries && name == "--client") {
      std::string stored, why;
      if (!TextFromUtf8(value, 4, &stored, &why))
        return Usage(env, "--client \"" + value + "\" " + why);
      options.selection.has_client = true;
      options.selection.client = Text<4>(stored).Upper();
      options.selection.client_any_case = true;
    } else if (entries && name == "--month") {
      options.selection.month = true;
    } else if (entries && name == "--iso-dates") {
      options.iso_dates = true;
    } else {
      return Usage(env, "export " + kind + ": unknown option " + name);
    }
  }
  if (!args.operands.empty())
    return Usage(env, "export " + kind + " takes no file: it writes to "
                      "standard output");

  ErrorState errors;
  ClientFile client(*env.fs, errors, env.dir);
  LogFile log(*env.fs, errors, env.dir);
  int code = kExitDone;
  // The same order as the program opens them.
  Opened log_state = Opened::kMissing;
  if (entries) {
    log_state = OpenDataFile(log, errors, env, "export", "", &code);
    if (log_state == Opened::kStop) return code;
  }
  const Opened client_state =
      OpenDataFile(client, errors, env, "export", "", &code);
  if (client_state == Opened::kStop) return code;

  auto sink = [&](std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), env.out) == bytes.size();
  };
  ExportResult result;
  if (entries) {
    if (log_state == Opened::kOpen) {
      result = ExportEntries(
          log, client_state == Opened::kOpen ? &client : nullptr, options,
          *env.clock, sink);
    } else {
      // No log file: an empty export.
      result.ok = sink(options.format == TransferFormat::kJson
                           ? "[]\n"
                           : "date,client_id,client_name,hours,amount,"
                             "activity\r\n");
    }
  } else if (client_state == Opened::kOpen) {
    result = ExportClients(client, options, sink);
  } else {
    result.ok = sink(options.format == TransferFormat::kJson
                         ? "[]\n"
                         : "id,name,address,city,state,zip,rate\r\n");
  }
  if (!result.ok || std::fflush(env.out) != 0) {
    std::fprintf(env.err, "billhour export: cannot write the output: %s\n",
                 std::strerror(errno));
    return kExitFault;
  }
  if (result.century_lost > 0) {
    std::fprintf(env.err,
                 "billhour export: %llu %s dated outside 1900-1999 %s written "
                 "with a two-digit year and will be read back as 19yy; "
                 "export with --iso-dates and import with --keep-century for "
                 "an exact copy\n",
                 static_cast<unsigned long long>(result.century_lost),
                 result.century_lost == 1 ? "entry" : "entries",
                 result.century_lost == 1 ? "is" : "are");
  }
  return kExitDone;
}

// Reads a whole file ("-": the environment's input).
bool ReadInput(const std::string& path, const TransferEnvironment& env,
               std::string* text, int* err) {
  text->clear();
  if (path == "-") {
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, env.in)) > 0) text->append(buf, n);
    if (std::ferror(env.in)) {
      *err = errno ? errno : EIO;
      return false;
    }
    return true;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  off_t size = lseek(fd, 0, SEEK_END);
  if (size > 0) text->reserve(static_cast<size_t>(size));
  lseek(fd, 0, SEEK_SET);
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

int ReportProblems(std::vector<ImportProblem>& problems,
                   const std::string& source, const TransferEnvironment& env) {
  std::stable_sort(problems.begin(), problems.end(),
                   [](const ImportProblem& a, const ImportProblem& b) {
                     return a.line < b.line;
                   });
  std::set<int> lines;
  for (const ImportProblem& p : problems) {
    std::fprintf(env.err, "%s:%d: %s\n", source.c_str(), p.line,
                 p.message.c_str());
    lines.insert(p.line);
  }
  std::fprintf(env.err, "billhour import: %zu bad %s in %s; nothing imported\n",
               lines.size(), lines.size() == 1 ? "line" : "lines",
               source.c_str());
  return kExitBadInput;
}

int RunImport(const std::string& kind, const Arguments& args,
              const TransferEnvironment& env) {
  const bool entries = kind == "entries";
  ImportOptions options;
  for (const auto& [name, value] : args.options) {
    if (entries && name == "--keep-century") {
      options.keep_century = true;
    } else {
      return Usage(env, "import " + kind + ": unknown option " + name);
    }
  }
  if (args.operands.size() != 1)
    return Usage(env, "import " + kind + " takes one CSV file");
  const std::string& path = args.operands[0];
  const std::string source = path == "-" ? "<stdin>" : path;
  const char* nothing = "; nothing imported";

  std::string text;
  int read_err = 0;
  if (!ReadInput(path, env, &text, &read_err)) {
    std::fprintf(env.err, "billhour import: cannot read %s: %s\n",
                 source.c_str(), std::strerror(read_err));
    return kExitBadInput;
  }

  // The files first, so that the lock is held from the checks against the
  // file to the batch.
  ErrorState errors;
  LogFile log(*env.fs, errors, env.dir);
  ClientFile client(*env.fs, errors, env.dir);
  int code = kExitDone;
  const Opened log_state =
      OpenDataFile(log, errors, env, "import", nothing, &code);
  if (log_state == Opened::kStop) return code;
  const Opened client_state =
      OpenDataFile(client, errors, env, "import", nothing, &code);
  if (client_state == Opened::kStop) return code;
  ClientFile* client_on_file =
      client_state == Opened::kOpen ? &client : nullptr;

  EntryImport entry_rows;
  ClientImport client_rows;
  if (entries) {
    ReadEntries(text, options, &entry_rows);
    if (!entry_rows.problems.empty())
      return ReportProblems(entry_rows.problems, source, env);
    PriceEntries(client_on_file, &entry_rows);
  } else {
    ReadClients(text, &client_rows);
    CheckClientsAgainstFile(client_on_file, &client_rows);
    if (!client_rows.problems.empty())
      return ReportProblems(client_rows.problems, source, env);
  }
  text.clear();
  text.shrink_to_fit();

  // Both files exist from here on, as after the program's start.
  if (log_state == Opened::kMissing && !log.Create()) {
    std::fprintf(env.err, "billhour import: cannot create %s: %s%s\n",
                 log.FileName(), errors.text.c_str(), nothing);
    return kExitFault;
  }
  if (client_state == Opened::kMissing && !client.Create()) {
    std::fprintf(env.err, "billhour import: cannot create %s: %s%s\n",
                 client.FileName(), errors.text.c_str(), nothing);
    return kExitFault;
  }

  size_t count;
  const char* file_name;
  bool added;
  if (entries) {
    count = entry_rows.records.size();
    file_name = log.FileName();
    added = count == 0 || log.AddBatch(entry_rows.records);
  } else {
    count = client_rows.records.size();
    file_name = client.FileName();
    added = count == 0 || client.AddBatch(client_rows.records);
  }
  if (!added) {
    std::fprintf(env.err, "billhour import: cannot add to %s: %s%s\n",
                 file_name, errors.text.c_str(), nothing);
    return errors.code == err::kDuplicateKey ? kExitBadInput : kExitFault;
  }
  std::fprintf(env.out, "Imported %zu %s into %s\n", count,
               entries ? (count == 1 ? "entry" : "entries")
                       : (count == 1 ? "client" : "clients"),
               file_name);
  std::fflush(env.out);
  return kExitDone;
}

}  // namespace

int RunTransfer(const std::vector<std::string>& args,
                const TransferEnvironment& env) {
  if (args.empty() || (args[0] != "export" && args[0] != "import"))
    return Usage(env, "the command is export or import");
  const std::string& verb = args[0];
  if (args.size() >= 2 && (args[1] == "--help" || args[1] == "-h")) {
    std::fputs(kTransferUsage, env.out);
    return kExitDone;
  }
  if (args.size() < 2 || (args[1] != "entries" && args[1] != "clients"))
    return Usage(env, verb + " what? entries or clients");
  Arguments parsed;
  if (auto problem = SplitArguments(args, 2, &parsed))
    return Usage(env, verb + " " + args[1] + ": " + *problem);
  for (const auto& option : parsed.options) {
    if (option.first == "--help") {
      std::fputs(kTransferUsage, env.out);
      return kExitDone;
    }
  }
  return verb == "export" ? RunExport(args[1], parsed, env)
                          : RunImport(args[1], parsed, env);
}

int RunTransferCommand(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // Damage found in a file ends the command; nothing is left half done,
  // since a batch is all or nothing.
  SetFatalHandler([](const std::string& message) {
    std::fprintf(stderr, "billhour: %s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(kExitFault);
  });
  PosixFileSystem fs;
  SystemClock clock;
  TransferEnvironment env;
  env.fs = &fs;
  env.clock = &clock;
  env.in = stdin;
  env.out = stdout;
  env.err = stderr;
  return RunTransfer(args, env);
}

}  // namespace billhour
