#include "forms/form_engine.h"

#include "shell/keys.h"

namespace billhour {

std::string CentreText(std::string_view text, int width) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::string(width, ' ');
  return Centred(text.substr(b, text.find_last_not_of(' ') - b + 1), width);
}

std::string StopMessage(std::string_view error_text, std::string_view suffix) {
  std::string s = "Error: ";
  s.append(error_text);
  s.push_back(' ');
  s.append(suffix);
  s.resize(kStopMessageWidth, ' ');
  return s;
}

namespace {

// The request's message; other codes leave MEM:MESSAGE alone.
void SetRequestMessage(WorkVars& mem) {
  switch (mem.request) {
    case request::kAdd:
      mem.message.Assign(kAddMessage);
      break;
    case request::kChange:
      mem.message.Assign(kChangeMessage);
      break;
    case request::kDelete:
      mem.message.Assign(kDeleteMessage);
      break;
    default:
      break;
  }
}

}  // namespace

void RunForm(Context& ctx, const FormDef& form) {
  ScreenLayer& screen = *ctx.screen;
  WorkVars& mem = ctx.mem;
  ScreenLayer::Window window(screen, form.screen);
  screen.HideCursor();
  screen.ShowFields();

  for (;;) {
    mem.message.Assign(CentreText(mem.message.view(), kMessageWidth));

    // The calculation step, skipped while accept-all mode moves on from a
    // completed entry field to the next one.
    const int ended = screen.EndedField();
    const bool moving_on = ended > 1 && screen.LastKey() == key::kNone &&
                           screen.PendingField() > ended;
    if (!moving_on) {
      if (form.calculate) form.calculate();
      screen.SetDisplay(form.message_line, mem.message.view());
    }

    screen.ClearHotKeys();
    screen.HotKey(key::kCtrlEnter);
    screen.HotKey(key::kCtrlEsc);
    screen.Accept();
    const int k = screen.LastKey();
    if (k == key::kCtrlEsc) return;
    SetRequestMessage(mem);
    if (k == key::kCtrlEnter) {
      screen.StoreFields();
      screen.GotoCurrentField();
      screen.AcceptAll();
      continue;
    }

    const int field = screen.EndedField();
    if (field == 1) {
      if (k == key::kEsc) return;
      if (mem.request == request::kDelete)
        screen.GotoField(form.delete_confirmation);
    } else if (field == form.last_field) {
      // Reached in accept-all mode: selecting the current field ends the
      // mode, so that a failed write waits for the user instead of
      // running through the form again.
      if (k == key::kNone || screen.AcceptingAll()) screen.GotoCurrentField();
      bool written = false;
      switch (mem.request) {
        case request::kAdd:
          written = form.file.add();
          break;
        case request::kChange:
          written = form.file.put();
          break;
        case request::kDelete:
          written = form.file.remove();
          break;
        default:
          // Not a request to write: leave as Ctrl-Esc would.
          return;
      }
      if (written) {
        mem.request = request::kDone;
        return;
      }
      const std::string error = ctx.errors->text;
      if (ctx.errors->code == err::kDuplicateKey) {
        mem.message.Assign(error);
        screen.GotoField(kFirstEntryField);
        continue;
      }
      screen.ProgramStop(
          StopMessage(error, form.stop_suffixes[mem.request - 1]));
      // Back from the box: nothing was written. The form stays open for
      // another try; the caller still sees its request code.
      mem.message.Assign(error);
      screen.GotoField(mem.request == request::kDelete
                           ? form.delete_confirmation
                           : kFirstEntryField);
    } else if (field == form.delete_confirmation) {
      if (k == key::kEnter || k == key::kCtrlEnter) {
        screen.GotoField(form.last_field);
      } else {
        screen.Tone();
        screen.GotoCurrentField();
      }
    } else if (form.check) {
      form.check(field);
    }
  }
}

}  // namespace billhour
