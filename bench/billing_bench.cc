// Statements and summaries over a million imported activity entries
// (goals: a one-month statement for one client <= 50 ms and a summary by
// client and month of the whole log <= 500 ms, whole process). Prints
// medians of several runs, in process and as whole `billhour` processes,
// each run opening the files afresh; "cold" runs first drop the files'
// pages from the page cache.
//
//   billing_bench [entries] [runs] [folder]
//
// The folder (default: a new one under /var/tmp, removed afterwards) gets
// the data files, imported from CSV in random date and client order.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "billing/billing.h"
#include "billing/statement.h"
#include "billing/summary.h"
#include "data/clock.h"
#include "data/file_system.h"
#include "data/storage.h"
#include "transfer/transfer.h"

namespace {

using billhour::TransferEnvironment;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since)
      .count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Drops the pages of the folder's data and key files from the page cache.
void DropCache(const std::string& dir) {
  for (const char* name : {"LOG.DAT", "LOG.KEY", "CLIENT.DAT", "CLIENT.KEY"}) {
    const int fd = open((dir + "/" + name).c_str(), O_RDONLY);
    if (fd < 0) continue;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
}

// Runs the program with `args` in `dir`, output to /dev/null; wall ms,
// and the CPU ms (user + system) it used in *cpu_ms.
double RunProcess(const std::string& program, const std::string& dir,
                  const std::vector<std::string>& args, double* cpu_ms) {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  const double ms = Ms(start);
  *cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::fprintf(stderr, "billing_bench: %s exited %d\n", program.c_str(),
                 WEXITSTATUS(status));
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const long entries = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  std::string dir;
  bool remove_dir = false;
  if (argc > 3) {
    dir = argv[3];
    std::filesystem::create_directories(dir);
  } else {
    char tmpl[] = "/var/tmp/billhour_billing_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    remove_dir = true;
  }
  // The program beside the bench folder of the build.
  const std::string program =
      std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
      "billhour";

  billhour::PosixFileSystem fs;
  billhour::SystemClock clock;
  FILE* devnull = std::fopen("/dev/null", "w");
  TransferEnvironment env;
  env.dir = dir;
  env.fs = &fs;
  env.clock = &clock;
  env.in = stdin;
  env.out = devnull;
  env.err = stderr;

  if (!std::filesystem::exists(dir + "/LOG.DAT")) {
    // 50 clients; entries in random order over 1990-1999.
    const std::string clients_csv = dir + "/clients.csv";
    const std::string entries_csv = dir + "/entries.csv";
    FILE* f = std::fopen(clients_csv.c_str(), "w");
    std::fprintf(f, "id,name,address,city,state,zip,rate\n");
    for (int c = 0; c < 50; ++c)
      std::fprintf(f, "C%02d,Client number %d,%d Main Street,Springfield,IL,"
                      "%05d,%d.%02d\n",
                   c, c, c + 1, 10000 + c, 20 + c, c % 100);
    std::fclose(f);
    f = std::fopen(entries_csv.c_str(), "w");
    std::fprintf(f, "date,client_id,hours,activity\n");
    std::mt19937_64 rng(42);
    for (long i = 0; i < entries; ++i) {
      const int year = 90 + static_cast<int>(rng() % 10);
      const int month = 1 + static_cast<int>(rng() % 12);
      const int day = 1 + static_cast<int>(rng() % 28);
      std::fprintf(f, "%02d/%02d/%02d,C%02d,%d.%d,Work item %ld for the client\n",
                   month, day, year, static_cast<int>(rng() % 50),
                   static_cast<int>(rng() % 8) + 1, static_cast<int>(rng() % 10),
                   i);
    }
    std::fclose(f);
    const auto start = Clock::now();
    if (billhour::RunTransfer({"import", "clients", clients_csv, "--create"}, env) != 0 ||
        billhour::RunTransfer({"import", "entries", entries_csv}, env) != 0) {
      std::fprintf(stderr, "billing_bench: import failed\n");
      return 1;
    }
    std::printf("imported %ld entries in random order: %.0f ms\n", entries,
                Ms(start));
    std::filesystem::remove(clients_csv);
    std::filesystem::remove(entries_csv);
  }

  const std::vector<std::string> statement = {
      "statement", "--client", "C07", "--from", "1995-03-01", "--to",
      "1995-03-31", "--number", "42"};
  const std::vector<std::string> summary = {"summary", "--by", "client,month"};

  // The cost of opening alone (the key snapshot loaded), then each command
  // in process and as a process, alternated run by run.
  std::vector<double> open_ms, read_open_ms, st_in, su_in, st_proc, su_proc, st_cold,
      su_cold, st_cpu, su_cpu, st_collect, su_collect;
  double cpu = 0;
  for (int r = 0; r < runs; ++r) {
    {
      auto start = Clock::now();
      billhour::ErrorState errors;
      billhour::LogFile log(fs, errors, dir);
      billhour::ClientFile client(fs, errors, dir);
      if (!log.Open() || !client.Open()) {
        std::fprintf(stderr, "billing_bench: open: %s\n", errors.text.c_str());
        return 1;
      }
      open_ms.push_back(Ms(start));
      log.Close();
      client.Close();
      // The open the commands use: beside a running program, no lock.
      start = Clock::now();
      if (!log.OpenForReading() || !client.OpenForReading()) {
        std::fprintf(stderr, "billing_bench: open for reading: %s\n",
                     errors.text.c_str());
        return 1;
      }
      read_open_ms.push_back(Ms(start));
      // The reading and formatting alone, on the files just opened.
      start = Clock::now();
      billhour::Statement st;
      st.selection.has_client = true;
      st.selection.client = "C07";
      st.selection.client_any_case = true;
      st.selection.has_from = true;
      st.selection.from = billhour::DayFromCivil(1995, 3, 1);
      st.selection.has_to = true;
      st.selection.to = billhour::DayFromCivil(1995, 3, 31);
      billhour::CollectStatement(log, clock, &st);
      const std::string text = billhour::StatementAsText(st);
      st_collect.push_back(Ms(start));
      start = Clock::now();
      billhour::Summary su;
      su.by = billhour::Grouping::kClientMonth;
      billhour::CollectSummary(log, &client, clock, &su);
      const std::string table = billhour::SummaryAsTable(su);
      su_collect.push_back(Ms(start));
      if (r == 0)
        std::printf("statement: %zu lines; summary: %zu groups\n",
                    st.lines.size(), su.groups.size());
    }
    auto start = Clock::now();
    billhour::RunBilling(statement, env);
    st_in.push_back(Ms(start));
    start = Clock::now();
    billhour::RunBilling(summary, env);
    su_in.push_back(Ms(start));
    st_proc.push_back(RunProcess(program, dir, statement, &cpu));
    st_cpu.push_back(cpu);
    su_proc.push_back(RunProcess(program, dir, summary, &cpu));
    su_cpu.push_back(cpu);
    DropCache(dir);
    st_cold.push_back(RunProcess(program, dir, statement, &cpu));
    DropCache(dir);
    su_cold.push_back(RunProcess(program, dir, summary, &cpu));
  }
  std::printf("%ld entries, medians of %d runs (ms):\n", entries, runs);
  std::printf("  open LOG and CLIENT, locked (key load) %7.1f\n", Median(open_ms));
  std::printf("  open LOG and CLIENT for reading (the commands' open:\n"
              "    no lock, whole file read and checked) %6.1f\n",
              Median(read_open_ms));
  std::printf("  statement, one client, one month:\n");
  std::printf("    reading and text alone (files open)%8.1f\n",
              Median(st_collect));
  std::printf("    in process (open included)         %8.1f   goal 50\n",
              Median(st_in));
  std::printf("    whole process, warm                %8.1f   goal 50\n",
              Median(st_proc));
  std::printf("      its CPU time (user + system)     %8.1f\n", Median(st_cpu));
  std::printf("    whole process, cold cache          %8.1f\n", Median(st_cold));
  std::printf("  summary by client,month, whole log:\n");
  std::printf("    reading and table alone (files open)%7.1f\n",
              Median(su_collect));
  std::printf("    in process (open included)         %8.1f   goal 500\n",
              Median(su_in));
  std::printf("    whole process, warm                %8.1f   goal 500\n",
              Median(su_proc));
  std::printf("      its CPU time (user + system)     %8.1f\n", Median(su_cpu));
  std::printf("    whole process, cold cache          %8.1f\n", Median(su_cold));
  std::fclose(devnull);
  if (remove_dir) std::filesystem::remove_all(dir);
  return 0;
}
