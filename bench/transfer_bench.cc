// Import and export of a million activity entries through the commands
// (goals: import <= 5 s, export to CSV <= 2 s). Prints figures.
//
//   transfer_bench [entries] [folder]
//
// The folder (default: a new one under /tmp, removed afterwards) gets the
// data files; the CSV is written beside them.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/clock.h"
#include "data/file_system.h"
#include "transfer/importer.h"
#include "transfer/transfer.h"

namespace {

using billhour::RunTransfer;
using billhour::TransferEnvironment;

// Returns the seconds from `since` to the moment of the call, so each figure below covers only the
// work between resetting `t` and this read.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  // atol turns a non-numeric argument into 0, giving an empty entry file; with no argument a
  // million rows are written.
  const long entries = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::string dir;
  bool remove_dir = false;
  // A folder given as argument is created if needed and kept afterwards; otherwise mkdtemp makes a
  // fresh one that is removed at the end.
  if (argc > 2) {
    dir = argv[2];
    std::filesystem::create_directories(dir);
  } else {
    char tmpl[] = "/tmp/billhour_transfer_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    remove_dir = true;
  }

  billhour::PosixFileSystem fs;
  billhour::SystemClock clock;
  // Output goes to /dev/null by default, so export timings leave out disk writes except for the
  // one export redirected to a real file.
  FILE* devnull = std::fopen("/dev/null", "w");
  TransferEnvironment env;
  env.dir = dir;
  env.fs = &fs;
  env.clock = &clock;
  env.in = stdin;
  env.out = devnull;
  env.err = stderr;

  // 50 clients, then the entries: dates over 1990-1999, hours and texts
  // varying, amounts left to the import (computed from the rates).
  const std::string clients_csv = dir + "/clients.csv";
  const std::string entries_csv = dir + "/entries.csv";
  {
    FILE* f = std::fopen(clients_csv.c_str(), "w");
    std::fprintf(f, "id,name,address,city,state,zip,rate\n");
    // Writes clients C00 to C49, with rates from 20.00 to 69.49 (c=3 gives 23.03); every entry row
    // below names one of these ids.
    for (int c = 0; c < 50; ++c)
      std::fprintf(f, "C%02d,Client number %d,%d Main Street,Springfield,IL,%05d,%d.%02d\n",
                   c, c, c + 1, 10000 + c, 20 + c, c % 100);
    std::fclose(f);
    f = std::fopen(entries_csv.c_str(), "w");
    std::fprintf(f, "date,client_id,client_name,hours,amount,activity\n");
    // For i=1234 this writes 04/11/94 (year 90+4, month 1+123%12, day 1+10%28), client C38
    // ((1234*7)%50), hours 11.4, and empty client name and amount fields, with doubled quotes
    // inside the quoted activity.
    for (long i = 0; i < entries; ++i) {
      const int year = 90 + static_cast<int>(i % 10);
      const int month = 1 + static_cast<int>((i / 10) % 12);
      const int day = 1 + static_cast<int>((i / 120) % 28);
      std::fprintf(f, "%02d/%02d/%02d,C%02ld,,%ld.%ld,,\"Work item %ld for "
                      "the client, \"\"quoted\"\"\"\n",
                   month, day, year, (i * 7) % 50, (i % 12) + 1, i % 10, i);
    }
    std::fclose(f);
  }
  const auto csv_size = std::filesystem::file_size(entries_csv);

  auto t = std::chrono::steady_clock::now();
  // A nonzero status ends the benchmark with status 1 before the cleanup at the end, so a
  // temporary folder is left behind.
  if (RunTransfer({"import", "clients", clients_csv, "--create"}, env) != 0)
    return 1;
  const double clients_s = Seconds(t);

  // The checking alone, without the files.
  double check_s;
  {
    std::string text;
    FILE* f = std::fopen(entries_csv.c_str(), "r");
    text.resize(csv_size);
    if (std::fread(text.data(), 1, text.size(), f) != text.size()) return 1;
    std::fclose(f);
    // The timer starts only after the file is read into memory, so check_s counts parsing and
    // checking, not the disk read.
    t = std::chrono::steady_clock::now();
    billhour::EntryImport rows;
    billhour::CsvReader reader(text);
    billhour::ClientsOnFile no_clients(nullptr);
    std::string first_problem;
    billhour::ReadEntries(reader, {}, no_clients,
                          [&](int, const std::string& message) {
                            if (first_problem.empty()) first_problem = message;
                          },
                          &rows);
    check_s = Seconds(t);
    // The generated rows should all pass, so any bad line or a short count stops the run before
    // the real import is timed.
    if (rows.bad_lines != 0 ||
        rows.records.size() != static_cast<size_t>(entries)) {
      std::fprintf(stderr, "transfer_bench: %d bad lines, first: %s\n",
                   rows.bad_lines, first_problem.c_str());
      return 1;
    }
  }

  t = std::chrono::steady_clock::now();
  if (RunTransfer({"import", "entries", entries_csv}, env) != 0) return 1;
  const double import_s = Seconds(t);

  t = std::chrono::steady_clock::now();
  if (RunTransfer({"export", "entries"}, env) != 0) return 1;
  const double export_null_s = Seconds(t);

  const std::string out_csv = dir + "/export.csv";
  FILE* out = std::fopen(out_csv.c_str(), "w");
  // Redirecting env.out makes this export include file writing; out_size is read after fclose, so
  // all buffered output is counted.
  env.out = out;
  t = std::chrono::steady_clock::now();
  if (RunTransfer({"export", "entries"}, env) != 0) return 1;
  std::fclose(out);
  const double export_file_s = Seconds(t);
  const auto out_size = std::filesystem::file_size(out_csv);

  // The remaining exports go back to /dev/null and time only the formatting work.
  env.out = devnull;
  t = std::chrono::steady_clock::now();
  if (RunTransfer({"export", "entries", "--format", "json"}, env) != 0)
    return 1;
  const double export_json_s = Seconds(t);

  t = std::chrono::steady_clock::now();
  if (RunTransfer({"export", "entries", "--month"}, env) != 0) return 1;
  const double export_month_s = Seconds(t);

  std::printf("transfer_bench: %ld entries, CSV in %.1f MB, out %.1f MB\n",
              entries, csv_size / 1e6, out_size / 1e6);
  std::printf("  import 50 clients                   %8.3f s\n", clients_s);
  std::printf("  read and check the entry rows only  %8.3f s\n", check_s);
  std::printf("  import entries (whole command)      %8.3f s   goal <= 5 s\n",
              import_s);
  std::printf("  export entries CSV to /dev/null     %8.3f s   goal <= 2 s\n",
              export_null_s);
  std::printf("  export entries CSV to a file        %8.3f s   goal <= 2 s\n",
              export_file_s);
  std::printf("  export entries JSON to /dev/null    %8.3f s\n", export_json_s);
  std::printf("  export --month to /dev/null         %8.3f s\n", export_month_s);
  std::fclose(devnull);
  // Only a folder made by mkdtemp is removed; a folder named on the command line keeps the data
  // files and all three CSVs.
  if (remove_dir) std::filesystem::remove_all(dir);
  return 0;
}
