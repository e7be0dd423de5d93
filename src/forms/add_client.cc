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

EntryField Entry(int row, int width, FieldBinding binding) {
  EntryField e;
  e.row = row;
  e.col = 29;
  e.width = width;
  e.binding = std::move(binding);
  e.highlight = kEditing;
  e.left_justify = true;
  return e;
}

FormDef MakeForm(ClientRecord& r) {
  FormDef f;
  ScreenDef& d = f.screen;
  d.row = 7;
  d.col = 15;
  d.rows = 13;
  d.cols = 52;
  d.base_attr = kPanel;
  d.absolute = true;
  d.Add(ColourArea{8, 66, 11, 1, kShadow});   // shadow, right
  d.Add(ColourArea{19, 17, 1, 50, kShadow});  // shadow, below
  AddBoxFrame(d, 7, 16, 18, 65, kLit, kPanel);
  AddBoxFrame(d, 8, 18, 17, 63, kPanel, kLit);
  const char* labels[] = {"ID     :", "NAME   :", "ADDRESS:", "CITY   :",
                          "STATE  :", "ZIP    :", "RATE   :"};
  for (int i = 0; i < 7; ++i)
    d.Add(TextElement{10 + i, 21, labels[i], kPanel});
  f.message_line = d.Add(DisplayField{
      9, 26, kMessageWidth, Attr(colour::kWhite, colour::kGreen), {}});

  d.Add(InvisibleField{9, 56});  // 1 start
  EntryField id = Entry(10, 4, BindText(&r.id));
  id.upper_case = true;
  d.Add(id);                                       // 2
  d.Add(Entry(11, 32, BindText(&r.name)));         // 3
  d.Add(Entry(12, 32, BindText(&r.address)));      // 4
  d.Add(Entry(13, 16, BindText(&r.city)));         // 5
  EntryField state = Entry(14, 2, BindText(&r.state));
  state.upper_case = true;
  d.Add(state);                                    // 6
  EntryField zip = Entry(15, 5, BindZip(&r.zip));
  zip.left_justify = false;
  zip.num_lock = true;
  zip.insert = true;
  d.Add(zip);                                      // 7
  EntryField rate = Entry(16, 6, BindDecimal(&r.rate, PictureKind::kRate));
  rate.left_justify = false;
  rate.num_lock = true;
  d.Add(rate);                                     // 8
  d.Add(InvisibleField{16, 35});                   // 9 last field
  d.Add(PauseField{16, 35, "", std::nullopt});     // 10 delete confirmation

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
  form.check = [&ctx](int field) {
    if (field != add_client::kIdField || !ctx.client->Duplicate()) return;
    ctx.mem.message.Assign(add_client::kDuplicateMessage);
    ctx.screen->GotoField(add_client::kIdField);
    ctx.screen->Tone();
  };
  RunForm(ctx, form);
}

}  // namespace billhour
