#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/billhour.h"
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

constexpr const char kHelp[] =
    R"(Usage: billhour [--help | --version]
       billhour export|import ... (see below)

BillHour keeps a log of billable hours per client in a full-screen 25x80
terminal program. It keeps its files in the current directory.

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

Files (current directory):
  LOG.DAT, CLIENT.DAT   activity entries and clients
  LOG.KEY, CLIENT.KEY   their keys (rebuilt when missing or stale)
  BILLHOUR.PRN          printed reports when BILLHOUR_PRINTER is unset

Environment:
  BILLHOUR_PRINTER   unset: append reports to BILLHOUR.PRN; a path: append
                     to that file or device; |command: pipe each report run
                     to the command through /bin/sh
  COLORTERM          truecolor or 24bit: exact VGA colours; else 16 colours

Exit codes:
  0 normal end or command done; 1 bad input or a refused command, nothing
  written;
  2 usage error (unknown option, not a terminal); 3 an I/O fault or a
  damaged file ended the program.
)";

TtyTerminal* g_terminal = nullptr;

[[noreturn]] void EndWithMessage(const std::string& message, int code) {
  if (g_terminal != nullptr) g_terminal->Restore();
  std::fprintf(stderr, "billhour: %s\n", message.c_str());
  std::exit(code);
}

int RunInteractive() {
  if (!TtyTerminal::IsTerminal()) {
    std::fprintf(stderr,
                 "billhour: standard input and output must be a terminal\n");
    return kExitUsage;
  }
  if (const char* term = std::getenv("TERM"); !TtyTerminal::CanDrawScreens(term)) {
    std::string what = term == nullptr ? "TERM is not set" : "TERM='" + std::string(term) + "'";
    std::fprintf(stderr,
                 "billhour: %s: BillHour needs a full-screen terminal; run it in a "
                 "terminal emulator with TERM set to match (e.g. xterm-256color)\n",
                 what.c_str());
    return kExitUsage;
  }
  PosixFileSystem fs;
  ErrorState errors;
  SystemClock clock;
  LogFile log(fs, errors, ".");
  ClientFile client(fs, errors, ".");

  TtyTerminal terminal;
  g_terminal = &terminal;
  SetFatalHandler([](const std::string& message) { EndWithMessage(message, kExitFault); });
  // Abort in the device-error window ends the program at once: the files
  // are left as they are (every stored change is already on disk).
  SetDeviceErrorAbort([] { EndWithMessage("ended after a device error", kExitFault); });
  ScreenLayer screen(&terminal);
  std::unique_ptr<Printer> printer = MakePrinterFromEnvironment();

  Context ctx;
  ctx.log = &log;
  ctx.client = &client;
  ctx.errors = &errors;
  ctx.screen = &screen;
  ctx.clock = &clock;
  ctx.printer = printer.get();
  RegisterAllProcedures(ctx);
  if (std::vector<std::string> faults = ctx.ProcedureTableFaults(); !faults.empty()) {
    EndWithMessage("the procedure table is broken: " + faults.front(), kExitFault);
  }
  InstallDiskFaultWindow(ctx);

  int code = kExitDone;
  try {
    BILLHOUR(ctx);
  } catch (const ProgramQuit& quit) {
    code = quit.code;
  }
  log.Close();
  client.Close();
  terminal.Restore();
  g_terminal = nullptr;
  return code;
}

}  // namespace

int RunApp(int argc, char** argv) {
  if (argc > 1) {
    std::string arg = argv[1];
    if (arg == "--version") {
      std::puts("billhour 2.0");
      return kExitDone;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      std::fputs("\n", stdout);
      std::fputs(kTransferUsage, stdout);
      return kExitDone;
    }
    if (arg == "export" || arg == "import") return RunTransferCommand(argc, argv);
    std::fprintf(stderr, "billhour: unknown option '%s' (try --help)\n",
                 arg.c_str());
    return kExitUsage;
  }
  return RunInteractive();
}

}  // namespace billhour
