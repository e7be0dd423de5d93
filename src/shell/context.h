// The one context every procedure receives: what the program holds global.
//
// The two files with their record buffers, the MEM:* work variables, the
// screen layer, the printer, the clock, and the table of procedures, which
// call one another by name so that no layer links a layer above it.
#ifndef BILLHOUR_SHELL_CONTEXT_H_
#define BILLHOUR_SHELL_CONTEXT_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "data/clock.h"
#include "data/records.h"
#include "data/storage.h"

namespace billhour {

class ScreenLayer;  // shell/screen.h
class Printer;      // print/printer.h

struct Context;
using Procedure = std::function<void(Context&)>;

struct Context {
  LogFile* log = nullptr;        // LOG.DAT, buffer = the LOG record
  ClientFile* client = nullptr;  // CLIENT.DAT, buffer = the CLI record
  ErrorState* errors = nullptr;  // ERROR_CODE() / ERROR_TEXT()
  WorkVars mem;                  // MEM:*
  ScreenLayer* screen = nullptr;
  Printer* printer = nullptr;
  Clock* clock = nullptr;
  // Reading in key order stays within the stretch of the key where the
  // selection's entries can lie. The differential tests turn it off to
  // compare with reading and testing every entry; results are the same.
  bool bounded_reading = true;

  std::map<std::string, Procedure, std::less<>> procedures;

  void Register(std::string name, Procedure p) {
    procedures[std::move(name)] = std::move(p);
  }
  // Calls a procedure by name; a name not registered does nothing (a
  // procedure that is not built yet).
  void Call(std::string_view name) {
    auto it = procedures.find(name);
    if (it != procedures.end()) it->second(*this);
  }
};

}  // namespace billhour

#endif  // BILLHOUR_SHELL_CONTEXT_H_
