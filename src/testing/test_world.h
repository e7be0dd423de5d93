// A fresh program world for tests: both data files created empty in a
// temporary folder, a scripted terminal, the screen layer, a fixed clock
// and a context wired to them. Procedures under test are registered on
// `ctx` by the test.
#ifndef BILLHOUR_TESTING_TEST_WORLD_H_
#define BILLHOUR_TESTING_TEST_WORLD_H_

#include <memory>
#include <string>

#include "data/file_system.h"
#include "data/storage.h"
#include "shell/context.h"
#include "shell/screen.h"
#include "testing/fixed_clock.h"
#include "testing/scripted_terminal.h"
#include "testing/temp_dir.h"

namespace billhour {

class TestWorld {
 public:
  // Today defaults to 10 Dec 2026.
  explicit TestWorld(int32_t today = 82527);
  ~TestWorld();

  // Closes and reopens both files (the key files are written on close).
  void Reopen();

  // Adds an entry / a client directly through the storage engine; returns
  // the record number.
  uint32_t AddEntry(int32_t date, std::string_view id, double hours,
                    double amount, std::string_view activity);
  uint32_t AddClient(std::string_view id, std::string_view name,
                     double rate);

  const std::string& dir() const { return dir_.path(); }

  PosixFileSystem fs;
  ErrorState errors;
  FixedClock clock;
  ScriptedTerminal term;
  ScreenLayer screen{&term};
  std::unique_ptr<LogFile> log;
  std::unique_ptr<ClientFile> client;
  Context ctx;

 private:
  void OpenFiles();
  TempDir dir_;
};

}  // namespace billhour

#endif  // BILLHOUR_TESTING_TEST_WORLD_H_
