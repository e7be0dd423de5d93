/*
 * Builds and runs the client entry form. MakeForm lays out a boxed panel at fixed screen positions
 * with a shadow, labels, a message line and entry fields bound to fields of the client buffer.
 * ADD_CLIENT then attaches the client file and a duplicate-ID check and hands the form to RunForm.
 * Because the bindings take addresses inside ctx.client->buffer(), the form edits that buffer in
 * place.
 */
#include "forms/add_client.h"

#include "forms/form_engine.h"
#include "shell/box_frame.h"
#include "shell/picture.h"

namespace billhour {

namespace {

constexpr uint8_t kPanel = Attr(colour::kBlack, colour::kGreen);
constexpr uint8_t kLit = Attr(colour::kWhite, colour::kGreen);
constexpr uint8_t kShadow = Attr(colour::kCyan, colour::kBlack);
constexpr uint8_t kEditing = Attr(colour::kGreen, colour::kBlack);

// The entry fields stand in column 29, left-justified unless said otherwise.
constexpr int kEntryCol = 29;

FormDef MakeForm(ClientRecord& r) {
  FormDef f;
  ScreenDef& d = f.screen;
  d.row = 7;
  d.col = 15;
  d.rows = 13;
  d.cols = 52;
  d.base_attr = kPanel;
  d.absolute = true;
  // Column 66 and row 19 lie one past the outer frame's right column 65 and bottom row 18 set just
  // below, so the shadow falls to its right and underneath.
  d.Add(ColourArea{8, 66, 11, 1, kShadow});   // shadow, right
  d.Add(ColourArea{19, 17, 1, 50, kShadow});  // shadow, below
  AddBoxFrame(d, 7, 16, 18, 65, kLit, kPanel);
  AddBoxFrame(d, 8, 18, 17, 63, kPanel, kLit);
  const char* labels[] = {"ID     :", "NAME   :", "ADDRESS:", "CITY   :",
                          "STATE  :", "ZIP    :", "RATE   :"};
  // The labels stand in rows 10 to 16, the same rows as the seven entry fields that follow.
  for (int i = 0; i < 7; ++i) d.Add(TextElement{10 + i, 21, labels[i], kPanel});
  f.message_line = d.Add(DisplayField{
      9, 26, kMessageWidth, Attr(colour::kWhite, colour::kGreen), {}});

  // The trailing counts number the fields in the order they are added, starting here at 1.
  d.Add(InvisibleField{9, 56});  // 1 start
  d.Add(EntryField{.row = 10,
                   .col = kEntryCol,
                   .width = 4,
                   .binding = BindText(&r.id),
                   .highlight = kEditing,
                   .upper_case = true,
                   .left_justify = true});  // 2
  d.Add(EntryField{.row = 11,
                   .col = kEntryCol,
                   .width = 32,
                   .binding = BindText(&r.name),
                   .highlight = kEditing,
                   .left_justify = true});  // 3
  d.Add(EntryField{.row = 12,
                   .col = kEntryCol,
                   .width = 32,
                   .binding = BindText(&r.address),
                   .highlight = kEditing,
                   .left_justify = true});  // 4
  d.Add(EntryField{.row = 13,
                   .col = kEntryCol,
                   .width = 16,
                   .binding = BindText(&r.city),
                   .highlight = kEditing,
                   .left_justify = true});  // 5
  d.Add(EntryField{.row = 14,
                   .col = kEntryCol,
                   .width = 2,
                   .binding = BindText(&r.state),
                   .highlight = kEditing,
                   .upper_case = true,
                   .left_justify = true});  // 6
  // Unlike the text fields, the ZIP is entered with num lock, in insert mode, and is not
  // left-justified.
  d.Add(EntryField{.row = 15,
                   .col = kEntryCol,
                   .width = 5,
                   .binding = BindZip(&r.zip),
                   .highlight = kEditing,
                   .num_lock = true,
                   .insert = true});  // 7
  d.Add(EntryField{.row = 16,
                   .col = kEntryCol,
                   .width = 6,
                   .binding = BindDecimal(&r.rate, PictureKind::kRate),
                   .highlight = kEditing,
                   .num_lock = true});          // 8
  // Both fields share row 16, column 35, just after the six-wide rate field that starts at column
  // 29.
  d.Add(InvisibleField{16, 35});                // 9 last field
  d.Add(PauseField{16, 35, "", std::nullopt});  // 10 delete confirmation

  f.last_field = add_client::kLastField;
  f.delete_confirmation = add_client::kDeleteConfirmation;
  f.stop_suffixes = {"Adding to CLIENT", "Changing CLIENT",
                     "Deleting from CLIENT"};
  return f;
}

}  // namespace

void ADD_CLIENT(Context& ctx) {
  FormDef form = MakeForm(ctx.client->buffer());
  form.file = FormFileOf(*ctx.client);
  // Called with a field number, it checks only the ID field. On a duplicate it sets the message,
  // sends the cursor back to the ID field and sounds a tone.
  form.check = [&ctx](int field) {
    if (field != add_client::kIdField || !ctx.client->Duplicate()) return;
    ctx.mem.message.Assign(add_client::kDuplicateMessage);
    ctx.screen->GotoField(add_client::kIdField);
    ctx.screen->Tone();
  };
  RunForm(ctx, form);
}

}  // namespace billhour
