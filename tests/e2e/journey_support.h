// Shared pieces of the user journeys: the real billhour binary in a pty
// with today pinned to 10 December 2026, whole-screen snapshots that can be
// painted over and compared cell by cell, plain (no pty) runs of the
// binary, data seeding through its import command, and the printed report
// blocks built byte by byte from their layouts.
//
// Every journey runs in a TempDir of its own with COLORTERM=truecolor, so
// colours compare as exact VGA colours (Pc(n)).
#ifndef BILLHOUR_TESTS_E2E_JOURNEY_SUPPORT_H_
#define BILLHOUR_TESTS_E2E_JOURNEY_SUPPORT_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/keys.h"
#include "tests/e2e/pty_session.h"

namespace billhour::e2e::journey {

constexpr char kBillhour[] = BILLHOUR_BIN;
constexpr char kFaketimeLib[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// Today as every journey sees it, and as the date picture shows it.
constexpr char kNow[] = "@2026-12-10 12:00:00";
constexpr char kToday[] = "12/10/26";

inline bool FaketimeAvailable() { return access(kFaketimeLib, R_OK) == 0; }

// The journeys' data and expectations are fixed to 10 December 2026.
#define JOURNEY_NEEDS_FAKETIME()                                                    \
  do {                                                                              \
    if (!::billhour::e2e::journey::FaketimeAvailable())                             \
      GTEST_SKIP() << "libfaketime (Debian package faketime) is not installed";     \
  } while (0)

inline Color Pc(int pc) { return VgaColor(pc); }

// PC colour numbers.
enum : int {
  kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5,
  kLightGrey = 7, kDarkGrey = 8, kLightGreen = 10, kLightCyan = 11,
  kYellow = 14, kWhite = 15,
};

// --- Starting the program -------------------------------------------------------

inline PtySession::Options BillhourOptions(const TempDir& dir,
                                           std::vector<std::string> extra_env = {}) {
  PtySession::Options o;
  o.program = kBillhour;
  o.cwd = dir.path();
  o.env = {std::string("LD_PRELOAD=") + kFaketimeLib,
           std::string("FAKETIME=") + kNow,
           // Only the wall clock is pinned; timers keep real time.
           "FAKETIME_DONT_FAKE_MONOTONIC=1",
           "DONT_FAKE_MONOTONIC=1",
           "COLORTERM=truecolor",
           "BILLHOUR_PRINTER=" + dir.File("printer.out")};
  for (std::string& e : extra_env) o.env.push_back(std::move(e));
  return o;
}

// Starts billhour in `dir` and waits for the home screen's title.
inline ::testing::AssertionResult StartBillhour(PtySession& s, const TempDir& dir,
                                                std::vector<std::string> extra_env = {}) {
  ::testing::AssertionResult started = s.Start(BillhourOptions(dir, std::move(extra_env)));
  if (!started) return started;
  if (!s.WaitForText(3, 4, std::string("Activity log for this month to ") + kToday)) {
    return ::testing::AssertionFailure() << "no home screen dated " << kToday << ":\n"
                                         << s.ScreenText();
  }
  return ::testing::AssertionSuccess();
}

// --- Screens as data ---------------------------------------------------------------

struct CellView {
  char32_t ch = U' ';
  Color fg, bg;
  bool operator==(const CellView&) const = default;
};

// The 25x80 screen, [row - 1][col - 1].
struct Grid {
  std::vector<std::vector<CellView>> cells =
      std::vector<std::vector<CellView>>(25, std::vector<CellView>(80));
  CellView& at(int row, int col) { return cells[row - 1][col - 1]; }
  const CellView& at(int row, int col) const { return cells[row - 1][col - 1]; }
  bool operator==(const Grid&) const = default;
};

inline Grid Take(const PtySession& s) {
  Grid g;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) g.at(r, c) = {s.CharAt(r, c), s.FgAt(r, c), s.BgAt(r, c)};
  }
  return g;
}

inline std::u32string Utf32(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Paints `text` (UTF-8) from (row, col) in fg on bg.
inline void Paint(Grid& g, int row, int col, std::string_view text, int fg, int bg) {
  for (char32_t ch : Utf32(text)) g.at(row, col++) = {ch, Pc(fg), Pc(bg)};
}
// Fills a rectangle with blanks in fg on bg.
inline void Blank(Grid& g, int top, int left, int bottom, int right, int fg, int bg) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) g.at(r, c) = {U' ', Pc(fg), Pc(bg)};
}
// Recolours a rectangle, keeping its characters.
inline void Recolour(Grid& g, int top, int left, int bottom, int right, int fg, int bg) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      g.at(r, c).fg = Pc(fg);
      g.at(r, c).bg = Pc(bg);
    }
}

inline std::string Pad(std::string_view s, size_t n) {
  std::string r(s.substr(0, n));
  r.resize(n, ' ');
  return r;
}

inline std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

inline std::string CellText(const CellView& c) {
  std::string s;
  char32_t cp = c.ch;
  if (cp < 0x80) {
    s.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return s;
}

inline std::string GridText(const Grid& g) {
  std::string s;
  for (int r = 1; r <= 25; ++r) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", r);
    s += label;
    for (int c = 1; c <= 80; ++c) s += CellText(g.at(r, c));
    s += "|\n";
  }
  return s;
}

// The cells where `got` differs from `want` (at most 12 listed).
inline ::testing::AssertionResult SameGrid(const Grid& want, const Grid& got) {
  std::ostringstream diff;
  int n = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const CellView& w = want.at(r, c);
      const CellView& h = got.at(r, c);
      if (w == h) continue;
      if (++n <= 12) {
        diff << "  (" << r << "," << c << ") want '" << CellText(w) << "' " << w.fg << " on "
             << w.bg << ", got '" << CellText(h) << "' " << h.fg << " on " << h.bg << "\n";
      }
    }
  }
  if (n == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << n << " cells differ:\n"
                                       << diff.str() << "screen:\n"
                                       << GridText(got);
}

// Reads output until the screen is `want`, cell for cell and colour for
// colour; on timeout, the cells that differ.
inline ::testing::AssertionResult ScreenBecomes(PtySession& s, const Grid& want,
                                                int timeout_ms = 5000) {
  if (s.WaitFor([&] { return Take(s) == want; }, timeout_ms)) {
    return ::testing::AssertionSuccess();
  }
  return SameGrid(want, Take(s));
}

// Esc in the form of the kitty keyboard protocol, which the program reads
// at once. A bare Esc byte needs a pause before the next key, and on a busy
// machine it can still reach the program together with that key (Esc then
// "1" reads as Alt-1, that is F1); journeys type a bare Esc (PtySession::
// Esc) only as the last key of a session or where they wait for its effect.
inline void TypeEsc(PtySession& s) { s.Keys(keys::kKittyEsc); }

// Waits for the highlight bar (blue on green) on table row `row` (screen
// rows 5 to 21) of an activity screen.
inline bool WaitForBar(PtySession& s, int row) {
  return s.WaitFor([&] { return s.BgAt(row, 4) == Pc(kGreen) && s.BgAt(row, 77) == Pc(kGreen); });
}

// Waits for output to stop and takes the screen.
inline Grid Steady(PtySession& s) {
  s.Settle(80);
  return Take(s);
}

// --- Plain runs (no terminal) ------------------------------------------------------------

struct PlainRun {
  int exit_code = -1;  // 128 + signal when a signal ended it
  std::string out, err;
};

// Runs billhour with `args` in `cwd`, standard input from /dev/null,
// standard output and error into files; `env` adds "NAME=value" entries.
inline PlainRun RunPlain(const std::vector<std::string>& args, const std::string& cwd,
                         std::vector<std::string> env = {}) {
  TempDir io;
  const std::string out_path = io.File("stdout"), err_path = io.File("stderr");
  std::vector<std::string> argv_s = {kBillhour};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string path_env = "PATH=/usr/bin:/bin", lang = "LANG=C.UTF-8", term = "TERM=xterm";
  std::vector<char*> envp = {path_env.data(), lang.data(), term.data()};
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  PlainRun run;
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setsid();  // no controlling terminal
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  run.out = io.Read("stdout");
  run.err = io.Read("stderr");
  return run;
}

// Writes `csv` into `dir` and imports it as "clients" or "entries" (a new
// log when the folder has none).
inline ::testing::AssertionResult Import(const TempDir& dir, const std::string& what,
                                         const std::string& csv) {
  const std::string name = "seed-" + what + ".csv";
  std::ofstream(dir.File(name), std::ios::binary) << csv;
  PlainRun run = RunPlain({"import", what, name, "--create"}, dir.path());
  if (run.exit_code != 0) {
    return ::testing::AssertionFailure()
           << "import " << what << " exited " << run.exit_code << ": " << run.err << run.out;
  }
  return ::testing::AssertionSuccess();
}

// The sample log of the viewing and printing journeys. Amounts are the
// hours times the client's rate, rounded to cents:
//
//   12/15/25 BX 2.5 Last year's December  $50.00  (1925, still month 12)
//   11/20/26 BX 3.0 November work         $60.00
//   12/01/26 AC 2.0 Kickoff meeting       $20.50
//   12/01/26 BX 1.0 Phone call            $20.00
//   12/03/26 AC 0.5 Email                  $5.13  (5.125)
//   12/10/26 AC 1.5 Design review         $15.38  (15.375)
//
// Two-digit years are stored as 19yy, as the entry form stores them.
inline ::testing::AssertionResult SeedSampleLog(const TempDir& dir) {
  ::testing::AssertionResult clients =
      Import(dir, "clients", "id,name,rate\nAC,Acme Corp,10.25\nBX,Bexley Ltd,20.00\n");
  if (!clients) return clients;
  return Import(dir, "entries",
                "date,client_id,hours,activity\n"
                "12/15/25,BX,2.5,Last year's December\n"
                "11/20/26,BX,3.0,November work\n"
                "12/01/26,AC,2.0,Kickoff meeting\n"
                "12/01/26,BX,1.0,Phone call\n"
                "12/03/26,AC,0.5,Email\n"
                "12/10/26,AC,1.5,Design review\n");
}

// The table row of an entry on the activity screens (columns 3 to 78):
// date from column 4, id from 13, hours from 18, the first 45 characters
// of the activity from 23, the amount from 70.
inline std::string ActivityRow(const std::string& date, const std::string& id,
                               const std::string& hours, const std::string& activity,
                               const std::string& amount) {
  return " " + date + " " + Pad(id, 4) + " " + hours + " " + Pad(activity, 45) + "  " + amount +
         " ";
}

inline bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// --- Printed reports, block by block -------------------------------------------------

inline const std::string kDoubleRule(78, '\xCD');
inline const std::string kSingleRule(78, '\xC4');
inline const std::string kLeadIn = "\r";
// The close writes 0x0D, then the one-byte closing block.
inline const std::string kClosing = "\r\r";

inline std::string MonthHeader(const std::string& today) {
  return "\n\rActivity log for this month to " + today + "\n\r" + kDoubleRule + "\r\n\n\r";
}
inline std::string DatesHeader(const std::string& from, const std::string& to) {
  return "\n\rActivity log for all clients from " + from + " to " + to + "\n\r" + kDoubleRule +
         "\r\n\n\r";
}
inline std::string ClientHeader(const std::string& from, const std::string& to,
                                const std::string& name) {
  return "\n\rActivity log from " + from + " to " + to + " for " + Pad(name, 32) + "\n\r" +
         kDoubleRule + "\r\n\n\r";
}
inline std::string ClientHeading(const std::string& name) {
  return Pad(name, 32) + "\n\r" + kSingleRule + "\r\n\r";
}
// Date (8), hours (4), activity (all 55), amount (8), as the pictures give them.
inline std::string DetailLine(const std::string& date, const std::string& hours,
                              const std::string& activity, const std::string& amount) {
  return date + " " + hours + " " + Pad(activity, 55) + " " + amount + "\r\n\r";
}
inline std::string ClientTotal(const std::string& total9) {
  return kSingleRule + "\n\r" + std::string(69, ' ') + total9 + "\r\n\n\r";
}
inline std::string GrandTotal(const std::string& total9) {
  return kDoubleRule + "\n\r" + std::string(69, ' ') + total9 + "\r\n\n\r\f\r";
}
inline std::string ReportTotal(const std::string& total9) {
  return "\n\r" + kDoubleRule + "\n\r" + std::string(69, ' ') + total9 + "\r\n\n\r\f\r";
}

// Bytes as text for failure messages: printable ASCII kept, others <XX>.
inline std::string Visible(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", c);
      out += buf;
      if (c == 0x0A) out += "\n";
    }
  }
  return out;
}

}  // namespace billhour::e2e::journey

#endif  // BILLHOUR_TESTS_E2E_JOURNEY_SUPPORT_H_
