// Test support for the browses: a world whose terminal keeps the frame the
// user saw at every key wait, fake forms driven by a queue of actions, and
// readers for the activity table.
#ifndef BILLHOUR_BROWSE_BROWSE_TEST_SUPPORT_H_
#define BILLHOUR_BROWSE_BROWSE_TEST_SUPPORT_H_

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "browse/browses.h"
#include "data/values.h"
#include "shell/context.h"
#include "shell/screen.h"
#include "testing/scripted_terminal.h"
#include "testing/test_world.h"

namespace billhour {

// A form standing in for UD_LOG or ADD_CLIENT: each call records the
// request code and the buffer it was given, then runs the next queued
// action (none left: leaves without writing).
template <class R>
struct FakeForm {
  struct Call {
    int16_t request;
    R buffer;
  };
  using Action = std::function<void(Context&, RecordFile<R>&)>;
  std::deque<Action> actions;
  std::vector<Call> calls;

  void Register(Context& ctx, const char* name,
                RecordFile<R>* Context::*file) {
    ctx.Register(name, [this, file](Context& c) {
      RecordFile<R>& f = *(c.*file);
      calls.push_back({c.mem.request, f.buffer()});
      if (actions.empty()) return;
      Action a = std::move(actions.front());
      actions.pop_front();
      a(c, f);
    });
  }
};

// Form actions.
inline FakeForm<LogRecord>::Action AddEntryAction(int32_t date,
                                                  std::string_view id,
                                                  double amount,
                                                  std::string_view activity) {
  return [=](Context& c, LogFile& f) {
    LogRecord& r = f.buffer();
    ClearRecord(r);
    r.date = date;
    r.id.Assign(id);
    r.hours = Hours::FromDouble(1);
    r.amount = Amount::FromDouble(amount);
    r.activity.Assign(activity);
    if (f.Add()) c.mem.request = 0;
  };
}
template <class R>
typename FakeForm<R>::Action ChangeAction(std::function<void(R&)> edit) {
  return [edit](Context& c, RecordFile<R>& f) {
    edit(f.buffer());
    if (f.Put()) c.mem.request = 0;
  };
}
template <class R>
typename FakeForm<R>::Action DeleteAction() {
  return [](Context& c, RecordFile<R>& f) {
    if (f.Delete()) c.mem.request = 0;
  };
}
template <class R>
typename FakeForm<R>::Action CancelAction() {
  return [](Context&, RecordFile<R>&) {};
}

// A program world with the browses registered and the recording terminal
// in front of the screen layer. Today is 10 Dec 2026 unless given.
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
