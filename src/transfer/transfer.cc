/*
 * Runs the export and import commands: RunTransfer checks the verb and the kind, SplitArguments
 * splits the remaining words into options and operands, and RunExport or RunImport turns those
 * into settings, opens the log and client files, and maps each outcome to an exit code. Export
 * streams records to the environment's output through a sink that reports short writes. Import
 * reads and checks the whole CSV before anything is written; only when the input read cleanly and
 * no line was bad does it create any missing data file and add all records in one batch.
 * RunOnSystem builds the environment over the real file system, clock and standard streams for
 * either runner.
 */
#include "transfer/transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "data/exit_codes.h"
#include "data/open_files.h"
#include "data/storage.h"
#include "shell/picture.h"
#include "transfer/csv.h"
#include "transfer/exporter.h"
#include "transfer/fields.h"
#include "transfer/importer.h"

namespace billhour {
namespace {

// A usage error: the message, then the usage lines.
int Usage(const TransferEnvironment& env, const std::string& message) {
  std::fprintf(env.err, "billhour: %s\nUsage:\n%s", message.c_str(),
               kTransferUsage);
  // Every usage fault in this file returns through here, so all of them share this exit code.
  return kExitUsage;
}

// The words after "export"/"import" and the kind: options with their
// values, and the operands.
struct Arguments {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;
};

// Only these four options take a value; any other "--" word is a flag, so "--raw=x" is refused as
// taking no value.
bool TakesValue(std::string_view option) {
  return option == "--format" || option == "--from" || option == "--to" ||
         option == "--client";
}

// Returns the message for the first malformed option, or nullopt. Options keep their order and
// repeats, so a later handler's loop lets the last one win. Example:
// {"export","entries","--from","2020-01-01","--raw","x"} from index 2 gives options (--from,
// 2020-01-01) and (--raw, "") and the operand "x".
std::optional<std::string> SplitArguments(const std::vector<std::string>& args,
                                          size_t first, Arguments* out) {
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "--" alone and any single-dash word, such as "-", fall through to the operands, which is how
    // "-" reaches the import as standard input.
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      // With no '=', find returns npos and the substr takes the whole word; "--format=" yields an
      // empty value that the handler then refuses.
      const size_t eq = a.find('=');
      std::string name = a.substr(0, eq);
      if (eq != std::string::npos) {
        if (!TakesValue(name)) return name + " takes no value";
        out->options.emplace_back(name, a.substr(eq + 1));
      } else if (TakesValue(name)) {
        if (i + 1 >= args.size()) return name + " needs a value";
        // The next word is taken whatever it looks like: "--to --raw" gives --to the value
        // "--raw".
        out->options.emplace_back(name, args[++i]);
      } else {
        // A flag is stored with an empty value so that every option travels through the same list.
        out->options.emplace_back(name, "");
      }
    } else {
      out->operands.push_back(a);
    }
  }
  return std::nullopt;
}

}  // namespace

// Text with '-' in its fifth place, such as "2021-03-05", is read as an ISO date keeping its
// century; anything else, such as "03/05/21", goes through ReadDate. A result of day 0 counts as
// no date on both paths.
bool ReadOptionDate(const std::string& text, int32_t* day) {
  std::string why;
  // The size test keeps text[4] inside the string for short input such as "3/5".
  const bool iso = text.size() >= 5 && text[4] == '-';
  if (iso) return ParseDate(text, /*keep_century=*/true, day, &why) && *day;
  *day = ReadDate(text);
  return *day != 0;
}

// On failure `why` carries the reason from TextFromUtf8 and `id` is left untouched; on success the
// id is stored in upper case, so "ab" and "AB" select the same client.
bool ReadOptionClient(const std::string& text, Text<4>* id,
                      std::string* why) {
  std::string stored;
  if (!TextFromUtf8(text, 4, &stored, why)) return false;
  *id = Text<4>(stored).Upper();
  return true;
}

namespace {

// Opens a data file the way the program does at start (a key that must
// be rebuilt is rebuilt). kStop: refused or failed, the message (naming
// `command`, ending with `nothing_done`) printed and *exit_code set.
template <class R>
Opened OpenDataFile(RecordFile<R>& file, ErrorState& errors,
                    const TransferEnvironment& env, const char* command,
                    const char* nothing_done, int* exit_code) {
  // A missing file is not created here: an import creates it only after every row has proved good,
  // so a failed import leaves the folder as it was.
  const ReadyResult ready = MakeReady(file, errors, {.create_missing = false});
  if (ready.ok) return Opened::kOpen;
  const std::string name = file.FileName();
  // A failed key rebuild is recognised by the step that failed, not by errors.code.
  if (ready.step == ReadyStep::kRebuild) {
    std::fprintf(env.err, "billhour %s: cannot rebuild the key of %s: %s%s\n", command,
                 name.c_str(), errors.text.c_str(), nothing_done);
    *exit_code = kExitFault;
    return Opened::kStop;
  }
  switch (errors.code) {
    // No message here: the caller decides whether a missing file is an error, an empty file or one
    // to create.
    case err::kFileNotFound:
      return Opened::kMissing;
    // A file held by another command or the running program is the user's situation, not a fault,
    // hence the bad-input code.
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

}  // namespace

// True only when both opens fail with ENOENT; any other result, a successful open or a permission
// error alike, counts as a file being there.
bool NoDataFiles(const TransferEnvironment& env) {
  for (const char* name : {LogFile::FileName(), ClientFile::FileName()}) {
    std::unique_ptr<File> file;
    if (env.fs->Open(JoinPath(env.dir, name), OpenMode::kRead, &file) !=
        ENOENT)
      return false;
  }
  return true;
}

void SayNoDataFiles(const TransferEnvironment& env, const char* command,
                    const char* remedy) {
  // "." is named in words so the message reads naturally when no --dir was given.
  const std::string where =
      env.dir == "." ? std::string("the current folder") : env.dir;
  std::fprintf(env.err,
               "billhour %s: no BillHour files (%s, %s) in %s: is this the "
               "folder that holds your log? --dir or BILLHOUR_DIR names "
               "it%s\n",
               command, LogFile::FileName(), ClientFile::FileName(),
               where.c_str(), remedy);
}

// ReadingOpen::kPart picks OpenToRead, anything else OpenForReading. Damage is reported but does
// not stop the command: each damaged record gets one line ending with `damaged_then`, and the
// caller learns of it through `*damaged`. A missing file returns kMissing silently; any other
// failure prints and sets kExitFault.
template <class R>
Opened OpenForReadingCommand(RecordFile<R>& file, ErrorState& errors,
                             const TransferEnvironment& env,
                             const char* command, const char* damaged_then,
                             bool* damaged, int* exit_code,
                             ReadingOpen how) {
  const std::string name = file.FileName();
  if (how == ReadingOpen::kPart ? file.OpenToRead() : file.OpenForReading()) {
    const FileSurvey& s = file.Survey();
    if (s.header_damaged)
      std::fprintf(env.err, "billhour %s: %s: header damaged\n", command,
                   name.c_str());
    for (const DamagedRecord& d : s.damaged)
      std::fprintf(env.err, "billhour %s: %s record %u is damaged (%s)%s\n",
                   command, name.c_str(), d.recno, d.why.c_str(),
                   damaged_then);
    *damaged = *damaged || s.header_damaged || !s.damaged.empty();
    return Opened::kOpen;
  }
  if (errors.code == err::kFileNotFound) return Opened::kMissing;
  std::fprintf(env.err, "billhour %s: cannot open %s: %s\n", command,
               name.c_str(), errors.text.c_str());
  *exit_code = kExitFault;
  return Opened::kStop;
}
// Explicit instantiations for both record files, since the template's body lives only in this
// file.
template Opened OpenForReadingCommand(LogFile&, ErrorState&,
                                      const TransferEnvironment&, const char*,
                                      const char*, bool*, int*, ReadingOpen);
template Opened OpenForReadingCommand(ClientFile&, ErrorState&,
                                      const TransferEnvironment&, const char*,
                                      const char*, bool*, int*, ReadingOpen);

namespace {

// Export only reads: the files are opened for reading beside a running
// program, without its lock, and a damaged record is left out and reported
// (the export then ends with exit code 3).
template <class R>
Opened OpenForExport(RecordFile<R>& file, ErrorState& errors,
                     const TransferEnvironment& env, bool* damaged,
                     int* exit_code) {
  return OpenForReadingCommand(file, errors, env, "export", " and left out",
                               damaged, exit_code);
}

// Options come first, then the files; --from, --to, --client, --month and --iso-dates are accepted
// only for entries, so for clients they fall through to "unknown option". The client file is
// opened for both kinds and passed to ExportEntries when it is open.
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
      // ReadOptionDate accepts either ISO or the form's own date; a repeated --from or --to
      // overwrites the earlier one.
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
      std::string why;
      if (!ReadOptionClient(value, &options.selection.client, &why))
        return Usage(env, "--client \"" + value + "\" " + why);
      options.selection.has_client = true;
      options.selection.client_any_case = true;
    } else if (entries && name == "--month") {
      options.selection.month = true;
    } else if (entries && name == "--iso-dates") {
      options.iso_dates = true;
    } else if (name == "--raw") {
      options.raw = true;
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
  bool damaged = false;
  // The same order as the program opens them.
  Opened log_state = Opened::kMissing;
  if (entries) {
    log_state = OpenForExport(log, errors, env, &damaged, &code);
    if (log_state == Opened::kStop) return code;
  }
  const Opened client_state = OpenForExport(client, errors, env, &damaged, &code);
  if (client_state == Opened::kStop) return code;
  // A missing file is an error only when neither data file exists. Otherwise a missing file
  // exports as empty: an entries export in a folder holding only the client file writes the CSV
  // header line alone, or "[]".
  if ((entries ? log_state : client_state) == Opened::kMissing &&
      NoDataFiles(env)) {
    SayNoDataFiles(env, "export", "");
    return kExitBadInput;
  }

  // Returns false on a short write, which the exporters pass back through result.ok.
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
  // The flush is checked too, since a failure in buffered output may show only there; strerror
  // reports errno from the last failing call.
  if (!result.ok || std::fflush(env.out) != 0) {
    std::fprintf(env.err, "billhour export: cannot write the output: %s\n",
                 std::strerror(errno));
    return kExitFault;
  }
  // A warning only: the exit code is unchanged and the entries were still written.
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
  // Checked last, so the output is complete and any century warning printed before the fault code
  // is returned.
  if (damaged) {
    std::fprintf(env.err, "billhour export: damaged records were left out; "
                          "see 'billhour check'\n");
    return kExitFault;
  }
  return kExitDone;
}

// The input of an import: a regular file, or the environment's input for
// "-". Anything else is refused before it is read: a folder has no rows,
// and a device or a pipe may never end (standard input may be one; its
// rows are read as a stream all the same).
class ImportInput {
 public:
  // Only a descriptor opened from a path is closed; the stream taken for "-" belongs to the
  // environment.
  ~ImportInput() {
    if (fd_ >= 0) close(fd_);
  }
  // False with the message to print.
  bool Open(const std::string& path, const TransferEnvironment& env,
            std::string* why) {
    // Standard input has no size here, so size_ stays 0 and input_size reads "not known".
    if (path == "-") {
      stream_ = env.in;
      return true;
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
      *why = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0) {
      *why = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    // Refused before any byte is read, so a wrong path leaves the data files untouched.
    if (S_ISDIR(st.st_mode)) {
      *why = path + " is a folder, not a CSV file";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      *why = path + " is not a regular file (a device, a pipe or a socket); "
                    "give a CSV file, or - to read standard input";
      return false;
    }
    // Once the file is known to be regular, blocking reads are restored so read() waits as usual.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
  }
  uint64_t size() const { return size_; }
  // Both readers return the byte count, 0 at the end, or -1 with errno set. The returned function
  // holds the descriptor or stream, so it is valid only while this object lives; RunImport
  // declares the reader after the input, so it goes first.
  CsvReader::ReadFn Reader() {
    if (stream_ != nullptr) {
      return [f = stream_](char* buf, size_t n) -> long {
        // errno is cleared first, since fread returns 0 both at the end and on an error; ferror
        // tells them apart, and EIO stands in when stdio set no errno.
        errno = 0;
        const size_t got = std::fread(buf, 1, n, f);
        if (got == 0 && std::ferror(f)) {
          if (errno == 0) errno = EIO;
          return -1;
        }
        return static_cast<long>(got);
      };
    }
    return [fd = fd_](char* buf, size_t n) -> long {
      return static_cast<long>(read(fd, buf, n));
    };
  }

 private:
  int fd_ = -1;
  FILE* stream_ = nullptr;
  uint64_t size_ = 0;
};

// Steps run in a fixed order: options, one operand, the input, the data files with their lock, one
// pass over the rows, read and row faults, creation of missing files, the batch, then the
// unknown-client warning and the summary. A failure at any step returns before the next, so
// nothing is written unless every earlier step succeeded.
int RunImport(const std::string& kind, const Arguments& args,
              const TransferEnvironment& env) {
  const bool entries = kind == "entries";
  ImportOptions options;
  bool create = false;  // a new log when the folder has none
  for (const auto& [name, value] : args.options) {
    if (entries && name == "--keep-century") {
      options.keep_century = true;
    } else if (name == "--raw") {
      options.raw = true;
    } else if (name == "--create") {
      create = true;
    } else {
      return Usage(env, "import " + kind + ": unknown option " + name);
    }
  }
  if (args.operands.size() != 1)
    return Usage(env, "import " + kind + " takes one CSV file");
  const std::string& path = args.operands[0];
  // Each fault is printed as "source:line: message", with "<stdin>" naming standard input.
  const std::string source = path == "-" ? "<stdin>" : path;
  const char* nothing = "; nothing imported";

  ImportInput input;
  std::string why;
  if (!input.Open(path, env, &why)) {
    std::fprintf(env.err, "billhour import: %s%s\n", why.c_str(), nothing);
    return kExitBadInput;
  }
  options.input_size = input.size();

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
  // --create matters only when both files are missing; when just one is missing it is created
  // below without it.
  if (log_state == Opened::kMissing && client_state == Opened::kMissing &&
      !create) {
    SayNoDataFiles(env, "import",
                   "; to start a new log here, import with --create; nothing "
                   "imported");
    return kExitBadInput;
  }
  // Null gives no clients on file, so every entry naming a non-blank client counts as unknown and
  // takes amount 0 where the file gives none.
  ClientsOnFile clients(client_state == Opened::kOpen ? &client : nullptr);

  // One pass over the input; every fault is reported as it is found.
  CsvReader csv(input.Reader());
  auto problem = [&](int line, const std::string& message) {
    std::fprintf(env.err, "%s:%d: %s\n", source.c_str(), line,
                 message.c_str());
  };
  EntryImport entry_rows;
  ClientImport client_rows;
  // Set on both branches below before it is read.
  int bad_lines;
  if (entries) {
    ReadEntries(csv, options, clients, problem, &entry_rows);
    bad_lines = entry_rows.bad_lines;
  } else {
    ReadClients(csv, options, clients, problem, &client_rows);
    bad_lines = client_rows.bad_lines;
  }
  // Checked before the row faults: a failed read cuts the rows short, so their count would be
  // incomplete.
  if (csv.read_errno() != 0) {
    std::fprintf(env.err, "billhour import: cannot read %s: %s%s\n",
                 source.c_str(), std::strerror(csv.read_errno()), nothing);
    return kExitFault;
  }
  // Stops before any file is created; the records were emptied at the first bad row in any case.
  if (bad_lines > 0) {
    std::fprintf(env.err,
                 "billhour import: %d bad %s in %s; nothing imported\n",
                 bad_lines, bad_lines == 1 ? "line" : "lines", source.c_str());
    return kExitBadInput;
  }

  // Both files exist from here on, as after the program's start. A file
  // that appeared meanwhile was made by another command or the program.
  auto cannot_create = [&](const char* name) {
    // The file was created by someone else between the open and now, so it is reported like the
    // lock conflict in OpenDataFile, as bad input.
    if (errors.code == err::kFileExists) {
      std::fprintf(env.err,
                   "billhour import: %s is in use: BillHour (or another billhour "
                   "command) is working in this folder%s\n", name, nothing);
      return kExitBadInput;
    }
    std::fprintf(env.err, "billhour import: cannot create %s: %s%s\n", name,
                 errors.text.c_str(), nothing);
    return kExitFault;
  };
  // The log is created before the client file, the order in which they were opened; both are
  // created whichever kind is imported.
  if (log_state == Opened::kMissing && !log.Create()) return cannot_create(log.FileName());
  if (client_state == Opened::kMissing && !client.Create())
    return cannot_create(client.FileName());

  size_t count;
  const char* file_name;
  bool added;
  if (entries) {
    count = entry_rows.records.size();
    file_name = log.FileName();
    // An input holding only its header still succeeds and reports 0 imported, after creating any
    // missing file.
    added = count == 0 || log.AddBatch(entry_rows.records);
  } else {
    count = client_rows.records.size();
    file_name = client.FileName();
    added = count == 0 || client.AddBatch(client_rows.records);
  }
  if (!added) {
    std::fprintf(env.err, "billhour import: cannot add to %s: %s%s\n",
                 file_name, errors.text.c_str(), nothing);
    // A duplicate key is a fault of the input; any other failure is a fault of the files.
    return errors.code == err::kDuplicateKey ? kExitBadInput : kExitFault;
  }
  if (entry_rows.unknown_clients > 0) {
    std::string lines;
    for (int line : entry_rows.unknown_client_lines)
      lines += (lines.empty() ? "" : ", ") + std::to_string(line);
    if (entry_rows.unknown_clients > entry_rows.unknown_client_lines.size())
      lines += ", ...";
    const bool one = entry_rows.unknown_clients == 1;
    std::fprintf(env.err,
                 "billhour import: %llu %s a client that is not on file "
                 "(%s %s); imported all the same, with amount 0 where the "
                 "file gives none\n",
                 static_cast<unsigned long long>(entry_rows.unknown_clients),
                 one ? "entry names" : "entries name", one ? "line" : "lines",
                 lines.c_str());
  }
  // The summary goes to the output, the warnings to the error stream, so a script reading the
  // output sees only this line.
  std::fprintf(env.out, "Imported %zu %s into %s\n", count,
               entries ? (count == 1 ? "entry" : "entries")
                       : (count == 1 ? "client" : "clients"),
               file_name);
  std::fflush(env.out);
  return kExitDone;
}

}  // namespace

// args[0] is the verb and args[1] the kind; option words are split from index 2. "--help" or "-h"
// right after the verb prints the usage with success, while a later "--help" counts only once the
// split has succeeded. --dir after the kind is refused with a hint, because the folder is chosen
// before this runs.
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
    if (option.first == "--dir")
      return Usage(env, "--dir goes before the command: billhour --dir DIR " +
                            verb + " " + args[1] + " ...");
    if (option.first == "--help") {
      std::fputs(kTransferUsage, env.out);
      return kExitDone;
    }
  }
  return verb == "export" ? RunExport(args[1], parsed, env)
                          : RunImport(args[1], parsed, env);
}

// `run` lets any runner taking this environment share the same setup. The file system and clock
// live on this frame for the whole run, and the environment holds pointers to them.
int RunOnSystem(const std::vector<std::string>& args, const std::string& dir,
                int (*run)(const std::vector<std::string>& args,
                           const TransferEnvironment& env)) {
  // Damage found in a file ends the command; nothing is left half done,
  // since a batch is all or nothing and the reading commands write nothing.
  SetFatalHandler([](const std::string& message) {
    std::fprintf(stderr, "billhour: %s\n", message.c_str());
    std::fflush(stderr);
    // _Exit skips stdio's own flushing at exit, which is why stderr is flushed just before.
    std::_Exit(kExitFault);
  });
  PosixFileSystem fs;
  SystemClock clock;
  TransferEnvironment env;
  env.dir = dir;
  env.fs = &fs;
  env.clock = &clock;
  env.in = stdin;
  env.out = stdout;
  env.err = stderr;
  return run(args, env);
}

int RunTransferCommand(const std::vector<std::string>& args,
                       const std::string& dir) {
  // The transfer commands run over the real system with the folder given.
  return RunOnSystem(args, dir, RunTransfer);
}

}  // namespace billhour
