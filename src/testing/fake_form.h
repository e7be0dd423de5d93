// A form for tests that stands in for a procedure editing one record (the
// entry or the client form), driven by a queue of actions.
#ifndef BILLHOUR_TESTING_FAKE_FORM_H_
#define BILLHOUR_TESTING_FAKE_FORM_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "data/storage.h"
#include "data/values.h"
#include "shell/context.h"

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

}  // namespace billhour

#endif  // BILLHOUR_TESTING_FAKE_FORM_H_
