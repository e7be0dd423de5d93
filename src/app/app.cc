/*
 * Reads the leading options, then either runs a named command or starts the full-screen program,
 * and returns the exit code. RunApp reads options up to the first word that does not start with
 * '-', matches that word against kCommands, and checks the terminal and TERM only when no command
 * is given. A command gets the words from its own name on, plus the resolved data folder. The
 * interactive path builds the file system, clock, log and client files, terminal, screen and
 * printer into a Context, registers and checks the procedures, and runs BILLHOUR. g_terminal and
 * g_data_folder let EndWithMessage restore the terminal and print damage advice when a fault
 * handler exits.
 */
#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/billhour.h"
#include "app/data_folder.h"
#include "billing/billing.h"
#include "data/check_repair.h"
#include "data/clock.h"
#include "data/exit_codes.h"
#include "data/file_system.h"
#include "data/storage.h"
#include "print/printer_factory.h"
#include "shell/context.h"
#include "shell/device_error_window.h"
#include "shell/screen.h"
#include "shell/tty_terminal.h"
#include "transfer/transfer.h"

namespace billhour {
namespace {

// Printed by --help, followed by kTransferUsage and kBillingUsage with a newline between each.
constexpr const char kHelp[] =
    R"(Usage: billhour [--dir DIR] [--help | --version]
       billhour [--dir DIR] COMMAND ...   (commands below)

BillHour keeps a log of billable hours per client in a full-screen 25x80
terminal program.

Options (before the command):
  --dir DIR        the data folder: where the log's files are kept and
                   looked for, by the program and by every command
                   (default: BILLHOUR_DIR, else the current directory).
                   The folder must exist; BillHour never creates it.
  -h, --help       print this help and exit
  --version        print the version and exit

Keys:
  Enter            complete a field; on a list row: change the entry
  Esc              undo typing, go back a field, leave a screen
  Ctrl-Esc         leave the screen at once          (also Ctrl-X, F10)
  Ctrl-Enter       accept the whole screen           (also Ctrl-J)
  Ins / Del        add / delete in a list              (Ins also Ctrl-N)
  Up Down PgUp PgDn Ctrl-PgUp Ctrl-PgDn   move in a list
                   (Ctrl-PgUp/PgDn also as Alt-PgUp/Alt-PgDn)
  F1 ... F10       (also Alt-1 ... Alt-9, Alt-0)
  F2 About, F3 Menu, F4 Print on the home screen; F1 client list in the
  client and date-range view
  Ctrl-C           Ctrl-Break: the Program Stop box (Esc quits, Enter goes on)
  Ctrl-Q           quits from the Program Stop box
  Ctrl-Z           suspend

Files (in the data folder):
  LOG.DAT, CLIENT.DAT   activity entries and clients (created empty by the
                        program's first start in the folder)
  LOG.KEY, CLIENT.KEY   their keys (rebuilt when missing or stale)
  BILLHOUR.PRN          printed reports when BILLHOUR_PRINTER is unset
  BILLHOUR.CFG          your name and address for statements (name = ...,
                        address = ... one line each, phone = ..., email = ...)

Environment:
  BILLHOUR_DIR       the data folder when --dir is not given
  BILLHOUR_PRINTER   unset: append reports to BILLHOUR.PRN in the data
                     folder; a path: append to that file or device;
                     |command: pipe each report run to the command through
                     /bin/sh; FILE.txt: append as text; FILE.pdf: each
                     report run replaces it as a PDF; DIR/ (ending in /):
                     each report run a new PDF there, named by date, time
                     and report (2026-12-12_2104_month.pdf)
  BILLHOUR_PAPER     letter or a4: the paper of printed PDFs (else the
                     system's, as for PAPERSIZE)
  COLORTERM          truecolor or 24bit: exact VGA colours; else 16 colours
  PAPERSIZE          letter or a4: the paper of statement and printed PDFs
                     (else the file PAPERCONF names, else /etc/papersize,
                     else letter)

A damaged file (README: When a file is damaged):
  billhour check    list every damaged record by number and check the keys;
                    works while BillHour runs. Exit 0 no damage, 3 damage.
  billhour repair   (not while BillHour runs) write new files holding every
                    readable record at its record number, keep the damaged
                    originals beside them as NAME.damaged-DATE-TIME, rebuild
                    the keys, and list what was lost.

Exit codes:
  0 normal end or command done; 1 bad input or a refused command, nothing
  written (a data folder that does not exist, too);
  2 usage error (unknown option, not a terminal); 3 an I/O fault or a
  damaged file ended the program.
)";

// check and repair take no words of their own.
int RunCheck(const std::vector<std::string>& args, const std::string& dir);
// Declared ahead so kCommands can point at them; their bodies follow UsageError.
int RunRepair(const std::vector<std::string>& args, const std::string& dir);

// The commands beside the screens. Each gets the words from its name on
// and the data folder, and returns the exit code.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args, const std::string& dir);
};

// Matched by exact name against the first non-option word. export and import share
// RunTransferCommand, and statement and summary share RunBillingCommand; each of these gets the
// command word as args[0] and picks its work from it.
constexpr Command kCommands[] = {
    {"export", RunTransferCommand},
    {"import", RunTransferCommand},
    {"check", RunCheck},
    {"repair", RunRepair},
    {"statement", RunBillingCommand},
    {"summary", RunBillingCommand},
};

// Writes to stderr with a --help hint and returns kExitUsage, so a caller can return its result
// directly.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "billhour: %s (try --help)\n", message.c_str());
  return kExitUsage;
}

// Non-null only while RunInteractive owns a live terminal, so EndWithMessage restores a terminal
// only then. g_data_folder names the folder in the damage advice.
TtyTerminal* g_terminal = nullptr;
std::string g_data_folder = ".";

int RunCheck(const std::vector<std::string>& args, const std::string& dir) {
  // args[0] is the word "check" itself, so any further word is a usage error.
  if (args.size() > 1) return UsageError("check takes no arguments");
  return RunCheckCommand(dir);
}

int RunRepair(const std::vector<std::string>& args, const std::string& dir) {
  if (args.size() > 1) return UsageError("repair takes no arguments");
  return RunRepairCommand(dir);
}

// Reached from the fatal and device-error handlers, possibly deep inside a screen. It restores the
// terminal before writing, so the message shows on a normal screen. std::exit does not unwind the
// stack, so RunInteractive's closing steps never run on this path.
[[noreturn]] void EndWithMessage(const std::string& message, int code) {
  if (g_terminal != nullptr) g_terminal->Restore();
  std::fprintf(stderr, "billhour: %s\n", message.c_str());
  if (DamageWasFound()) std::fprintf(stderr, "%s\n", DamageAdvice(g_data_folder).c_str());
  std::exit(code);
}

int RunInteractive(const std::string& dir) {
  Paper paper;
  std::string paper_error;
  // The paper setting is checked before the terminal or any file is touched, so a bad value ends
  // with exit code 2 and leaves the screen as it was.
  if (!PrinterPaperFromEnvironment(&paper, &paper_error)) {
    std::fprintf(stderr, "billhour: %s\n", paper_error.c_str());
    return 2;
  }
  // Set before any handler can fire, so damage advice names this folder and not the default ".".
  g_data_folder = dir;
  PosixFileSystem fs;
  ErrorState errors;
  SystemClock clock;
  LogFile log(fs, errors, dir);
  ClientFile client(fs, errors, dir);

  TtyTerminal terminal;
  g_terminal = &terminal;
  // Installed after g_terminal is set, so a fault from here on restores this terminal before
  // exiting.
  SetFatalHandler([](const std::string& message) { EndWithMessage(message, kExitFault); });
  // Abort in the device-error window ends the program at once: the files
  // are left as they are (every stored change is already on disk).
  SetDeviceErrorAbort([] { EndWithMessage("ended after a device error", kExitFault); });
  ScreenLayer screen(&terminal);
  // The printer never writes into the program's own files.
  std::unique_ptr<Printer> printer = MakePrinterFromEnvironment(dir);

  Context ctx;
  ctx.log = &log;
  ctx.client = &client;
  ctx.errors = &errors;
  ctx.screen = &screen;
  ctx.clock = &clock;
  ctx.printer = printer.get();
  RegisterAllProcedures(ctx);
  // A name that is called but not registered, or registered under no known name, ends the program
  // here, before the screen starts, instead of when that procedure is first reached.
  if (std::vector<std::string> faults = ctx.ProcedureTableFaults(); !faults.empty()) {
    EndWithMessage("the procedure table is broken: " + faults.front(), kExitFault);
  }
  InstallDiskFaultWindow(ctx);

  int code = kExitDone;
  // A quit from inside the screens throws ProgramQuit carrying its exit code. A normal return from
  // BILLHOUR keeps kExitDone. Either way the files are closed before the terminal is restored.
  try {
    BILLHOUR(ctx);
  } catch (const ProgramQuit& quit) {
    code = quit.code;
  }
  log.Close();
  client.Close();
  terminal.Restore();
  g_terminal = nullptr;
  // Damage found during the run is reported after the terminal is restored, so the advice lands on
  // the normal screen.
  if (DamageWasFound()) std::fprintf(stderr, "%s\n", DamageAdvice(g_data_folder).c_str());
  return code;
}

}  // namespace

// Options are read only up to the first word that does not start with '-'; the words after it go
// to the command unread. For example, "billhour --dir=/x summary --by month" sets dir_option to
// "/x" and stops with i at 1. The summary command then gets {"summary", "--by", "month"}.
int RunApp(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Options before the command.
  bool has_dir = false;
  std::string dir_option;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The --dir= form takes the value after its six characters. An empty value is refused in
    // either form, so "--dir=" and "--dir ''" both fail.
    if (arg == "--dir" || arg.rfind("--dir=", 0) == 0) {
      if (arg == "--dir") {
        if (i + 1 >= args.size()) return UsageError("--dir needs a folder");
        dir_option = args[++i];
      } else {
        dir_option = arg.substr(6);
      }
      if (dir_option.empty()) return UsageError("--dir needs a folder");
      has_dir = true;
    } else if (arg == "--version") {
      std::puts("billhour 2.0");
      return kExitDone;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      std::fputs("\n", stdout);
      std::fputs(kTransferUsage, stdout);
      std::fputs("\n", stdout);
      std::fputs(kBillingUsage, stdout);
      return kExitDone;
    } else if (!arg.empty() && arg[0] == '-') {
      return UsageError("unknown option '" + arg + "'");
    } else {
      break;
    }
  }
  const Command* command = nullptr;
  if (i < args.size()) {
    // The names in kCommands are distinct, so at most one entry can match.
    for (const Command& c : kCommands)
      if (args[i] == c.name) command = &c;
    if (command == nullptr)
      return UsageError("unknown command '" + args[i] + "'");
  } else if (!TtyTerminal::IsTerminal()) {
    std::fprintf(stderr,
                 "billhour: standard input and output must be a terminal\n");
    return kExitUsage;
  }
  if (command == nullptr) {
    // TERM is checked only for the screens. An unset TERM is named as such instead of being
    // printed as a value.
    if (const char* term = std::getenv("TERM"); !TtyTerminal::CanDrawScreens(term)) {
      std::string what = term == nullptr ? "TERM is not set" : "TERM='" + std::string(term) + "'";
      std::fprintf(stderr,
                   "billhour: %s: BillHour needs a full-screen terminal; run it in a "
                   "terminal emulator with TERM set to match (e.g. xterm-256color)\n",
                   what.c_str());
      return kExitUsage;
    }
  }

  std::string dir, why;
  // The folder is resolved after every usage check, so a usage error wins over a missing folder.
  // Without --dir a null is passed, so BILLHOUR_DIR and then "." are tried.
  if (!ResolveDataFolder(has_dir ? dir_option.c_str() : nullptr,
                         std::getenv("BILLHOUR_DIR"), &dir, &why)) {
    std::fprintf(stderr, "billhour: %s\n", why.c_str());
    return kExitBadInput;
  }
  // The command's words start at its own name, so args[0] is always the command word.
  if (command != nullptr)
    return command->run(std::vector<std::string>(args.begin() + i, args.end()),
                        dir);
  return RunInteractive(dir);
}

}  // namespace billhour
