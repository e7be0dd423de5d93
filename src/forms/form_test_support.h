// Test support for the forms: a program world whose screen layer keeps the
// frame of every key wait, and the steps a browse takes before calling a
// form.
#ifndef BILLHOUR_FORMS_FORM_TEST_SUPPORT_H_
#define BILLHOUR_FORMS_FORM_TEST_SUPPORT_H_

#include <string>
#include <string_view>

#include "forms/forms.h"
#include "gtest/gtest.h"
#include "shell/keys.h"
#include "shell/screen.h"
#include "testing/scripted_terminal.h"
#include "testing/test_world.h"

namespace billhour {

class FormTestBase : public ::testing::Test {
 protected:
  FormTestBase() {
    world.ctx.screen = &screen;
    RegisterForms(world.ctx);
  }

  Context& ctx() { return world.ctx; }
  LogRecord& log() { return world.log->buffer(); }
  ClientRecord& cli() { return world.client->buffer(); }

  // Fills the display with a pattern, so that cells a window leaves alone
  // (or puts back) can be told from cells it paints.
  void FillBackground() {
    for (int r = 1; r <= kRows; ++r)
      screen.WriteText(r, 1, std::string(kCols, '.'), 0x17);
  }

  // Runs a procedure by name. True when it returned; false when it was
  // still waiting for a key when the script ran out.
  bool Run(std::string_view name) {
    try {
      ctx().Call(name);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }

  // What a browse does before calling a form, down to the key that asked
  // for it (Ins, Enter, Del): the form's start field completes with that
  // key, so a key left from an earlier run must not stand in for it.
  template <class R>
  void PrepareAdd(Context& ctx, RecordFile<R>& file) {
    file.ClearRecord();
    ctx.mem.request = 1;
    file.Get(0);
    OpenedBy(key::kIns);
  }
  template <class R>
  void PrepareChange(Context& ctx, RecordFile<R>& file, uint32_t n,
                     int request = 2) {
    ASSERT_TRUE(file.Get(n));
    ctx.mem.request = static_cast<int16_t>(request);
    OpenedBy(request == 3 ? key::kDel : key::kEnter);
  }
  // Reads `k` as the last key before the form opens.
  void OpenedBy(int k) {
    ASSERT_EQ(term.KeysLeft(), 0u) << "keys queued before the browse key";
    auto hook = std::move(term.on_wait);
    term.on_wait = nullptr;
    term.Push(k);
    screen.Ask();
    term.ClearWaits();
    term.on_wait = std::move(hook);
  }

  // Text and colour of the frame at the last key wait.
  std::string WaitText(int row, int col, int len) const {
    return GridText(term.LastWait(), row, col, len);
  }
  std::string WaitRow(int row) const {
    return GridRow(term.LastWait(), row);
  }
  uint8_t WaitAttr(int row, int col) const {
    return GridAttr(term.LastWait(), row, col);
  }

  TestWorld world;
  ScriptedTerminal term;
  ScreenLayer screen{&term};
};

}  // namespace billhour

#endif  // BILLHOUR_FORMS_FORM_TEST_SUPPORT_H_
