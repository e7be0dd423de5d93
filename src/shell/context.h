// The one context every procedure receives: what the program holds global.
//
// The two files with their record buffers, the MEM:* work variables, the
// screen layer, the printer, the clock, and the table of procedures, which
// call one another by name so that no layer links a layer above it.
#ifndef BILLHOUR_SHELL_CONTEXT_H_
#define BILLHOUR_SHELL_CONTEXT_H_

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/clock.h"
#include "data/records.h"
#include "data/storage.h"
#include "shell/procedure_names.h"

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
  // Calls a procedure by name (procedure_names.h). A name that is not
  // registered is a fault of the program: it throws std::logic_error.
  void Call(std::string_view name) {
    auto it = procedures.find(name);
    if (it == procedures.end()) {
      throw std::logic_error("procedure " + std::string(name) +
                             " is not registered");
    }
    it->second(*this);
  }
  // What is wrong with the table, one line each (empty when nothing): a
  // name of procedure::kAll not registered, a registered name not in it.
  std::vector<std::string> ProcedureTableFaults() const {
    std::vector<std::string> faults;
    for (std::string_view name : procedure::kAll) {
      if (!procedures.contains(name))
        faults.push_back(std::string(name) + " is not registered");
    }
    for (const auto& [name, p] : procedures) {
      if (std::find(std::begin(procedure::kAll), std::end(procedure::kAll),
                    name) == std::end(procedure::kAll)) {
        faults.push_back(name +
                         " is registered but no procedure has that name");
      }
    }
    return faults;
  }
};

}  // namespace billhour

#endif  // BILLHOUR_SHELL_CONTEXT_H_
