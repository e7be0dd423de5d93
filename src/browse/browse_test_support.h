// Test support for the browses: a world whose terminal keeps the frame the
// user saw at every key wait, with fake forms (testing/fake_form.h) in place
// of UD_LOG and ADD_CLIENT, and readers for the activity table.
#ifndef BILLHOUR_BROWSE_BROWSE_TEST_SUPPORT_H_
#define BILLHOUR_BROWSE_BROWSE_TEST_SUPPORT_H_

#include <string>

#include "browse/browses.h"
#include "data/values.h"
#include "shell/context.h"
#include "shell/screen.h"
#include "testing/fake_form.h"
#include "testing/scripted_terminal.h"
#include "testing/test_world.h"

namespace billhour {

// A program world with the browses registered and a scripted terminal of
// its own in front of the screen layer. Today is 10 Dec 2026 unless given.
class BrowseWorld {
 public:
  explicit BrowseWorld(int32_t today = DayFromCivil(2026, 12, 10))
      : world(today) {
    ctx.screen = &screen;
    RegisterBrowses(ctx);
    ud_log.Register(ctx, "UD_LOG", &Context::log);
    add_client.Register(ctx, "ADD_CLIENT", &Context::client);
  }

  // Calls a procedure; false when it was still waiting for a key when the
  // script ran out (the frames then end with the screen it waited on).
  bool Run(const char* name) {
    try {
      ctx.Call(name);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }

  // Frame(i) is the screen the user saw before pressing key i of the
  // script (and the last frame the screen when the script ran out).
  const Grid& Frame(size_t i) const { return term.Wait(static_cast<int>(i)); }
  const Grid& Last() const { return term.LastWait(); }

  TestWorld world;
  Context& ctx = world.ctx;
  ScriptedTerminal term;
  ScreenLayer screen{&term};
  FakeForm<LogRecord> ud_log;
  FakeForm<ClientRecord> add_client;
};

// --- The activity table (rows 5..21): entries are told apart by the first
// characters of their activity text, which starts in column 23.

constexpr int kTableTop = 5;
constexpr int kPage = 17;
constexpr uint8_t kActivityBar = 0x21;  // blue on green

// The labels (activity columns 23..25) of the 17 lines, blank lines as
// "...", joined by blanks.
inline std::string Page(const Grid& g, int label_width = 3) {
  std::string s;
  for (int line = 1; line <= kPage; ++line) {
    std::string t = GridText(g, kTableTop + line - 1, 23, label_width);
    if (t.find_first_not_of(' ') == std::string::npos)
      t = std::string(label_width, '.');
    if (!s.empty()) s += ' ';
    s += t;
  }
  return s;
}

// "R01 R02 ... " for labels first..last, padded with blank lines to 17.
inline std::string Labels(int first, int last, const char* prefix = "R") {
  std::string s;
  int n = 0;
  char buf[16];
  for (int i = first; i <= last; ++i, ++n) {
    std::snprintf(buf, sizeof buf, "%s%02d", prefix, i);
    if (!s.empty()) s += ' ';
    s += buf;
  }
  for (; n < kPage; ++n) s += s.empty() ? "..." : " ...";
  return s;
}

// The line (1..17) the bar is on in a frame, 0 when none shows.
inline int BarLine(const Grid& g, int top = kTableTop, int lines = kPage,
                   int col = 3, uint8_t bar = kActivityBar) {
  for (int line = 1; line <= lines; ++line)
    if (GridAttr(g, top + line - 1, col) == bar) return line;
  return 0;
}

inline std::string TotalText(const Grid& g) { return GridText(g, 23, 69, 9); }

}  // namespace billhour

#endif  // BILLHOUR_BROWSE_BROWSE_TEST_SUPPORT_H_
