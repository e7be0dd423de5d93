// The device-error window: what the user sees when the printer or a disk
// reports a fault, and the choice that decides what happens next.
//
// A box centred over the screen, white on red with a shadow, opened as a
// screen window (the view underneath comes back exactly when it closes) and
// drawn in its own colours whatever colour override is in force.
//
// Printer form: "Error on PRN", the fault ("Printer out of paper" when the
// device reports no paper, which the printers signal as ENOSPC; "Printer
// off-line" for any other fault), "Action:" and the four choices Retry,
// Abort, Fail, Ignore. Disk form: "Error on disk <file> during
// read|write", the fault, and only Retry and Abort. The disk fault is named
// after the error: the names of old ("Write to write protected disk",
// "Device not ready", "General failure") where they fit, and "Access
// denied", "Disk full", "File too large", ... for the faults they never
// covered. The user answers with the letter, in either case; any other key
// beeps.
//
// Abort ends the program: it calls the abort callback, which does not
// return (the default throws ProgramQuit{kExitFault}; the app installs one that
// restores the terminal and exits with code 3).
#ifndef BILLHOUR_SHELL_DEVICE_ERROR_WINDOW_H_
#define BILLHOUR_SHELL_DEVICE_ERROR_WINDOW_H_

#include <functional>
#include <string>
#include <vector>

#include "data/storage.h"
#include "shell/context.h"

namespace billhour {

class ScreenLayer;

enum class DeviceFaultAnswer { kRetry, kAbort, kFail, kIgnore };

// The texts of the two forms, line by line as the box shows them.
std::string PrinterFaultText(int err);  // second line
std::string DiskFaultText(int err);     // second line
std::vector<std::string> PrinterFaultLines(const std::string& device,
                                           int err);
std::vector<std::string> DiskFaultLines(const std::string& file, bool write,
                                        int err);

// Shows the window, waits for a valid answer, closes the window. Abort is
// returned after the abort callback, should that callback return.
DeviceFaultAnswer AskPrinterFault(ScreenLayer& screen,
                                  const std::string& device, int err);
// Answers only kRetry or kAbort.
DeviceFaultAnswer AskDiskFault(ScreenLayer& screen, const std::string& file,
                               bool write, int err);

// The abort callback. Must not return.
void SetDeviceErrorAbort(std::function<void()> abort);
void CallDeviceErrorAbort();

// The storage engine's I/O-fault handler that asks through the disk form
// of the window on ctx.screen. A full disk (ENOSPC, EDQUOT) is not shown:
// the answer is kFail at once, so the operation returns its DISK FULL code.
IoFaultHandler MakeDiskFaultHandler(Context& ctx);

// Makes the storage engine ask through the disk form of the window on
// ctx.screen. A full disk (ENOSPC, EDQUOT) is not shown: the operation
// fails at once with its DISK FULL code, which the procedures report.
void InstallDiskFaultWindow(Context& ctx);

}  // namespace billhour

#endif  // BILLHOUR_SHELL_DEVICE_ERROR_WINDOW_H_
