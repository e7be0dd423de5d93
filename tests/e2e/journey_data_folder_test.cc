// Journey: the data folder. Started from one folder with --dir or
// BILLHOUR_DIR naming another, the program and every command keep and
// find the log there (printed reports too) and leave the folder they were
// started from untouched; a folder that does not exist is refused.
#include <dirent.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/journey_support.h"
#include "tests/e2e/keys.h"
#include "tests/e2e/pty_session.h"

namespace billhour::e2e::journey {
namespace {

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}

// The program, started in `cwd`, with the journeys' clock and nothing
// else chosen for it (no printer setting).
PtySession::Options ProgramIn(const TempDir& cwd, std::vector<std::string> args,
                              std::vector<std::string> env = {}) {
  PtySession::Options o = BillhourOptions(cwd, std::move(env));
  std::erase_if(o.env, [](const std::string& e) { return e.rfind("BILLHOUR_PRINTER=", 0) == 0; });
  o.args = std::move(args);
  return o;
}

TEST(JourneyDataFolder, ProgramAndCommandsUseTheNamedFolderOnly) {
  JOURNEY_NEEDS_FAKETIME();
  TempDir here, data;
  const std::set<std::string> log_files = {"CLIENT.DAT", "CLIENT.KEY", "LOG.DAT", "LOG.KEY"};

  // First start with --dir: the empty log is created there; Esc ends it.
  {
    PtySession s;
    ASSERT_TRUE(s.Start(ProgramIn(here, {"--dir", data.path()})));
    ASSERT_TRUE(s.WaitForText(23, 4, "Month to date TOTAL")) << s.ScreenText();
    s.Esc();
    EXPECT_EQ(s.WaitExit(2000), 0) << s.ScreenText();
  }
  EXPECT_EQ(FilesIn(data.path()), log_files);
  EXPECT_TRUE(FilesIn(here.path()).empty());

  // The commands, from `here`, with --dir and with BILLHOUR_DIR.
  std::ofstream(here.File("clients.csv")) << "id,name,rate\nAC,Acme Corp,10.25\n";
  std::ofstream(here.File("entries.csv"))
      << "date,client_id,hours,activity\n12/03/26,AC,2.0,Kickoff meeting\n";
  PlainRun run = RunPlain({"--dir", data.path(), "import", "clients", "clients.csv"}, here.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  run = RunPlain({"import", "entries", "entries.csv"}, here.path(),
                 {"BILLHOUR_DIR=" + data.path()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string want =
      "date,client_id,client_name,hours,amount,activity\r\n"
      "12/03/26,AC,Acme Corp,2.0,20.50,Kickoff meeting\r\n";
  run = RunPlain({"--dir=" + data.path(), "export", "entries"}, here.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, want);
  run = RunPlain({"export", "entries"}, here.path(), {"BILLHOUR_DIR=" + data.path()});
  EXPECT_EQ(run.out, want);
  // --dir wins over BILLHOUR_DIR.
  run = RunPlain({"--dir", data.path(), "export", "entries"}, here.path(),
                 {"BILLHOUR_DIR=" + here.File("elsewhere")});
  EXPECT_EQ(run.out, want);
  // The other commands read the same log.
  struct Case {
    std::vector<std::string> args;
    std::string shows;  // in the output
  } cases[] = {
      {{"check"}, "LOG.DAT: no damage"},
      {{"repair"}, "nothing to repair"},
      {{"summary"}, "Acme Corp"},
      {{"statement", "--client", "AC"}, "Kickoff meeting"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--dir", data.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run = RunPlain(args, here.path());
    EXPECT_EQ(run.exit_code, 0) << c.args[0] << ": " << run.err;
    EXPECT_NE(run.out.find(c.shows), std::string::npos) << c.args[0] << ": " << run.out;
    run = RunPlain(c.args, here.path(), {"BILLHOUR_DIR=" + data.path()});
    EXPECT_NE(run.out.find(c.shows), std::string::npos) << c.args[0] << ": " << run.out;
  }

  // The program with BILLHOUR_DIR: the entry is on the home screen, and F4
  // prints to BILLHOUR.PRN in the data folder.
  {
    PtySession s;
    ASSERT_TRUE(s.Start(ProgramIn(here, {}, {"BILLHOUR_DIR=" + data.path()})));
    ASSERT_TRUE(s.WaitForText(5, 4, "12/03/26 AC")) << s.ScreenText();
    ASSERT_TRUE(WaitForBar(s, 5)) << s.ScreenText();
    s.Keys(keys::kF4);
    EXPECT_TRUE(s.WaitFor([&] { return data.Read("BILLHOUR.PRN").find("Kickoff meeting") != std::string::npos; }));
    s.Esc();
    EXPECT_EQ(s.WaitExit(2000), 0) << s.ScreenText();
  }
  std::set<std::string> with_report = log_files;
  with_report.insert("BILLHOUR.PRN");
  EXPECT_EQ(FilesIn(data.path()), with_report);
  EXPECT_EQ(FilesIn(here.path()), (std::set<std::string>{"clients.csv", "entries.csv"}));
}

TEST(JourneyDataFolder, AFolderThatDoesNotExistIsRefusedAndNotCreated) {
  TempDir here;
  const std::string missing = here.File("no-such-folder");
  const std::string message = "billhour: the data folder " + missing +
                              " (--dir) does not exist; BillHour does not create it: make it "
                              "with mkdir first, or name the folder that holds your log\n";
  std::ofstream(here.File("clients.csv")) << "id\nAC\n";
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"export", "entries"},
           {"export", "clients"},
           {"import", "clients", "clients.csv"},
           {"check"},
           {"repair"},
           {"summary"},
           {"statement", "--client", "AC"}}) {
    std::vector<std::string> args = {"--dir", missing};
    args.insert(args.end(), command.begin(), command.end());
    PlainRun run = RunPlain(args, here.path());
    EXPECT_EQ(run.exit_code, 1) << command[0];
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
  }
  PlainRun run = RunPlain({"export", "entries"}, here.path(), {"BILLHOUR_DIR=" + missing});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("(BILLHOUR_DIR) does not exist"), std::string::npos) << run.err;

  // The program says so before taking the terminal.
  PtySession s;
  ASSERT_TRUE(s.Start({.program = kBillhour, .args = {"--dir", missing}, .cwd = here.path()}));
  EXPECT_EQ(s.WaitExit(2000), 1);
  EXPECT_NE(s.output().find("does not exist"), std::string::npos) << s.output();
  EXPECT_FALSE(s.alt_screen());
  EXPECT_EQ(FilesIn(here.path()), (std::set<std::string>{"clients.csv"}));
}

}  // namespace
}  // namespace billhour::e2e::journey
