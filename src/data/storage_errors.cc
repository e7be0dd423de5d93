// Error texts, the errno mapping and the handlers of the storage engine.
#include <errno.h>

#include <cstdio>
#include <cstdlib>

#include "data/exit_codes.h"
#include "data/storage_internal.h"

namespace billhour {

// Handlers and error texts.

namespace {

// Keeps a flag that damage was met, holds the fatal and I/O fault handlers, and maps error codes
// to their texts and errno values to codes. StorageDamaged sets the flag, then goes through
// StorageFatal. StorageFatal hands the message to the installed handler, then prints it and exits.
bool g_damage_found = false;

FatalHandler& FatalSlot() {
  static FatalHandler handler;
  return handler;
}

}  // namespace

IoFaultHandler& IoFaultSlot() {
  static IoFaultHandler handler;
  return handler;
}

void NoteDamage() { g_damage_found = true; }

void SetFatalHandler(FatalHandler handler) {
  FatalSlot() = std::move(handler);
}

// A handler that returns does not stop the end: the message still goes to stderr and the program
// exits with kExitFault. Only a handler that throws, as the tests' handlers do, keeps the program
// running.
void StorageFatal(const std::string& message) {
  if (FatalSlot()) FatalSlot()(message);
  std::fprintf(stderr, "billhour: %s\n", message.c_str());
  std::exit(kExitFault);
}

bool DamageWasFound() { return g_damage_found; }

// The flag is set before StorageFatal, so DamageWasFound answers true even when the fatal handler
// throws.
void StorageDamaged(const std::string& message) {
  NoteDamage();
  StorageFatal(message);
}

void FileCutShort(const std::string& name) {
  StorageDamaged("READ " + name + ": THE FILE WAS CUT SHORT OR COULD NOT BE READ WHILE OPEN");
}

void SetIoFaultHandler(IoFaultHandler handler) {
  IoFaultSlot() = std::move(handler);
}

const char* ErrorText(int code) {
  switch (code) {
    case 0:
      return "";
    case err::kFileNotFound:
      return "FILE NOT FOUND";
    case err::kAccessDenied:
      return "ACCESS DENIED";
    case err::kRecordNotAvailable:
      return "RECORD NOT AVAILABLE";
    case err::kRecordNotFound:
      return "RECORD NOT FOUND";
    case err::kNotOpen:
      return "NOT OPEN";
    case err::kDuplicateKey:
      return "CREATES DUPLICATE KEY";
    case err::kKeyMustBeRebuilt:
      return "KEY FILE MUST BE REBUILT";
    case err::kFileInUse:
      return "FILE IN USE";
    case err::kFileExists:
      return "FILE EXISTS";
    case err::kDamaged:
      return "FILE DAMAGED";
    case err::kDiskFull:
      return "DISK FULL";
    case err::kReadOnly:
      return "READ ONLY";
    case err::kWriteFault:
      return "WRITE FAULT";
    case err::kReadFault:
      return "READ FAULT";
  }
  // Any code not listed, positive or negative, gets this generic text.
  return "FILE ERROR";
}

int CodeForErrno(int e, bool write) {
  switch (e) {
    case ENOENT:
      return err::kFileNotFound;
    case EACCES:
    case EPERM:
      return err::kAccessDenied;
    case EROFS:
      return err::kReadOnly;
    case ENOSPC:
    case EDQUOT:
      return err::kDiskFull;
    case EWOULDBLOCK:
      return err::kFileInUse;
  }
  // Other errno values split by direction: EIO on a write gives kWriteFault, on a read kReadFault.
  return write ? err::kWriteFault : err::kReadFault;
}

}  // namespace billhour
