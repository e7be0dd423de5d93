/*
 * Builds the activity entry form over the LOG buffer and runs it through the form engine with two
 * hooks. MakeLayout adds the window, frames, labels and display fields, then the fields in an
 * order that fixes the field numbers the ud_log constants name. The check hook acts only on the
 * client id field: an id not found in CLIENT calls the client lookup in select mode and takes its
 * pick. The calculate hook stores the typed fields, reads the entry's client and writes rate and
 * amount. Both hooks hold ctx by reference, so they are used only inside the RunForm call.
 */
#include "forms/ud_log.h"

#include "shell/box_frame.h"
#include "shell/picture.h"
#include "shell/procedure_names.h"

namespace billhour {

namespace {

constexpr uint8_t kPanel = Attr(colour::kBlack, colour::kCyan);
constexpr uint8_t kLit = Attr(colour::kWhite, colour::kCyan);
// Shadow and editing highlight have the same colours but are kept as separate names.
constexpr uint8_t kShadow = Attr(colour::kCyan, colour::kBlack);
constexpr uint8_t kEditing = Attr(colour::kCyan, colour::kBlack);

// The form definition plus the element ids of the two display fields Calculate writes; both are -1
// until MakeLayout adds those fields.
struct Layout {
  FormDef form;
  ElementId rate = -1;
  ElementId amount = -1;
};

// Bindings are built from the addresses of r's members, so UD_LOG passes the LOG buffer itself,
// the record the engine and the hooks both read.
Layout MakeLayout(LogRecord& r) {
  Layout l;
  ScreenDef& d = l.form.screen;
  d.row = 8;
  d.col = 4;
  d.rows = 12;
  d.cols = 74;
  d.base_attr = kPanel;
  // Element positions below are screen rows and columns, not offsets in the window: the right
  // shadow's column 77 is the window's last column.
  d.absolute = true;
  // Right shadow: column 77, rows 9-18; bottom shadow: row 19, columns 6 to 6+72-1 = 77.
  d.Add(ColourArea{9, 77, 10, 1, kShadow});  // shadow, right
  d.Add(ColourArea{19, 6, 1, 72, kShadow});  // shadow, below
  // The outer frame runs from 8,5 to 18,75 and the inner from 9,7 to 17,73; the two colours are
  // swapped between them, so each frame's top and left edges differ from its right and bottom.
  AddBoxFrame(d, 8, 5, 18, 75, kLit, kPanel);
  AddBoxFrame(d, 9, 7, 17, 73, kPanel, kLit);
  const char* labels[] = {"DATE    :", "ID      :", "HOURS   :",
                          "RATE    :", "AMOUNT  :", "ACTIVITY:"};
  for (int i = 0; i < 6; ++i) d.Add(TextElement{11 + i, 9, labels[i], kPanel});

  l.form.message_line = d.Add(DisplayField{
      10, 26, kMessageWidth, Attr(colour::kWhite, colour::kCyan), {}});
  l.rate = d.Add(DisplayField{14, 18, kRatePicture.width, std::nullopt, {}});
  l.amount =
      d.Add(DisplayField{15, 18, kAmountPicture.width, std::nullopt, {}});

  // Field numbers follow the order of these Add calls, 1 to 7, and must stay in step with the
  // ud_log constants.
  d.Add(InvisibleField{15, 26});  // 1 start
  d.Add(EntryField{.row = 11,
                   .col = 18,
                   .width = 8,
                   .binding = BindDate(&r.date),
                   .highlight = kEditing,
                   .num_lock = true,
                   .insert = true});  // 2
  // Typed letters are stored upper case and padded on the right to four cells, so "ab" becomes "AB
  // ", the form GetByKey looks up.
  d.Add(EntryField{.row = 12,
                   .col = 18,
                   .width = 4,
                   .binding = BindText(&r.id),
                   .highlight = kEditing,
                   .upper_case = true,
                   .left_justify = true});  // 3
  d.Add(EntryField{.row = 13,
                   .col = 18,
                   .width = 4,
                   .binding = BindDecimal(&r.hours, PictureKind::kHours),
                   .highlight = kEditing,
                   .num_lock = true});  // 4
  d.Add(EntryField{.row = 16,
                   .col = 18,
                   .width = 55,
                   .binding = BindText(&r.activity),
                   .highlight = kEditing,
                   .left_justify = true});      // 5
  d.Add(InvisibleField{16, 73});                // 6 last field
  d.Add(PauseField{16, 73, "", std::nullopt});  // 7 delete confirmation

  // Tells the engine which field ends entry and which one asks to confirm a delete; both come from
  // the ud_log constants so they match the order above.
  l.form.last_field = ud_log::kLastField;
  l.form.delete_confirmation = ud_log::kDeleteConfirmation;
  l.form.stop_suffixes = {"Adding to LOG", "Changing LOG", "Deleting from LOG"};
  return l;
}

// The client id check: blank, or on file, or picked in the client lookup.
void CheckClientId(Context& ctx) {
  LogRecord& log = ctx.log->buffer();
  // A blank id is accepted without any lookup, so an entry can be saved with no client.
  if (log.id.IsBlank()) return;
  ClientRecord& cli = ctx.client->buffer();
  // The typed id goes into CLIENT's key buffer, the key GetByKey reads by.
  cli.id = log.id;
  if (ctx.client->GetByKey()) return;
  // The failed read left CLIENT without a current record and CLI:ID holding
  // the typed id, so the lookup opens at the first client at or after it.
  const int16_t kept = ctx.mem.request;
  // The lookup takes its mode from mem.request and reports a pick by setting it to kDone, so the
  // form's own request is kept and put back afterwards.
  ctx.mem.request = request::kSelect;
  ctx.Call(procedure::kLuId);
  const bool picked = ctx.mem.request == request::kDone;
  ctx.mem.request = kept;
  // With a pick, only the id field is repainted with the picked id; without one the cursor goes
  // back to the id field so it must be retyped.
  if (picked) {
    log.id = ctx.client->buffer().id;
    ctx.screen->ShowFields(ud_log::kIdField, ud_log::kIdField);
  } else {
    ctx.screen->GotoField(ud_log::kIdField);
  }
}

// Rate and amount from the entry's client, at every turn.
void Calculate(Context& ctx, ElementId rate_id, ElementId amount_id) {
  // StoreFields runs first so that the id and hours just typed reach the LOG buffer before they
  // are read here.
  ScreenLayer& screen = *ctx.screen;
  screen.StoreFields();
  LogRecord& log = ctx.log->buffer();
  ClientRecord& cli = ctx.client->buffer();
  cli.id = log.id;
  // No such client clears the buffer, so its rate reads 0 and the fields show " $0.00" and "
  // $0.00".
  if (!ctx.client->GetByKey()) ClearRecord(cli);
  screen.SetDisplay(rate_id, FormatScaled(PictureKind::kRate, cli.rate.scaled(),
                                          ClientRate::kPlaces));
  // The rate as the field reads back: a rate too large for the picture
  // shows asterisks and counts as 0.
  const double rate =
      ReadNumber(PictureKind::kRate, screen.DisplayText(rate_id));
  // E.g. 1.5 hours at 10.25 gives 15.375, rounded to 1538 cents and shown "  $15.38".
  const int64_t cents = AmountFromProduct(log.hours.ToDouble() * rate);
  screen.SetDisplay(amount_id, FormatScaled(PictureKind::kAmount, cents, 2));
  // The stored amount is read back from the shown text, so the file holds what the window shows.
  log.amount = Amount::FromScaled(
      ReadScaled(PictureKind::kAmount, screen.DisplayText(amount_id)));
}

}  // namespace

// The layout is built before the file is attached; the calculate lambda copies the two element
// ids, since they are fixed once MakeLayout returns.
void UD_LOG(Context& ctx) {
  Layout l = MakeLayout(ctx.log->buffer());
  l.form.file = FormFileOf(*ctx.log);
  l.form.check = [&ctx](int field) {
    if (field == ud_log::kIdField) CheckClientId(ctx);
  };
  l.form.calculate = [&ctx, rate = l.rate, amount = l.amount] {
    Calculate(ctx, rate, amount);
  };
  RunForm(ctx, l.form);
}

}  // namespace billhour
