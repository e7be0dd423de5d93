// Field bindings: text variables, and values shown through pictures.
#include <algorithm>

#include "shell/picture.h"
#include "shell/picture_editor.h"
#include "shell/screen.h"

namespace billhour {

FieldBinding BindText(std::string* var, int width) {
  // A negative width counts as zero, so `format` then always yields an empty string.
  const size_t w = static_cast<size_t>(std::max(0, width));
  FieldBinding b;
  // Cuts the variable to the width and blank-pads it; "Smith" at width 8 shows as "Smith   ". No
  // `format_for_edit` or `make_editor` is set, so the layer edits from this text with its own
  // editor.
  b.format = [var, w] {
    std::string s = var->substr(0, w);
    s.resize(w, ' ');
    return s;
  };
  b.store = [var](std::string_view s) { var->assign(s); };
  return b;
}

// Display-only: with no `store` or `make_editor`, the layer can show the text but never writes it
// back.
FieldBinding BindComputed(std::function<std::string()> text) {
  FieldBinding b;
  b.format = std::move(text);
  return b;
}

FieldBinding BindDate(int32_t* day) {
  FieldBinding b;
  b.format = [day] { return FormatDate(*day); };
  b.format_for_edit = [day] { return EditingText(kDatePicture, *day); };
  b.store = [day](std::string_view s) { *day = ReadDate(s); };
  b.make_editor = [] { return MakePictureEditor(kDatePicture); };
  return b;
}

FieldBinding BindNumber(double* value, PictureKind kind) {
  const Picture picture = PictureOf(kind);
  FieldBinding b;
  b.format = [value, kind] { return FormatNumber(kind, *value); };
  b.format_for_edit = [value, picture] {
    return EditingText(picture, *value);
  };
  b.store = [value, kind](std::string_view s) {
    *value = ReadNumber(kind, s);
  };
  b.make_editor = [picture] { return MakePictureEditor(picture); };
  return b;
}

// A zip is a whole number, so it goes through the scaled path with 0 places.
FieldBinding BindZip(int32_t* zip) {
  return BindScaled([zip] { return static_cast<int64_t>(*zip); },
                    [zip](int64_t v) { *zip = static_cast<int32_t>(v); }, 0,
                    PictureKind::kZip);
}

FieldBinding BindScaled(std::function<int64_t()> get,
                        std::function<void(int64_t)> set, int places,
                        PictureKind kind) {
  const Picture picture = PictureOf(kind);
  FieldBinding b;
  b.format = [get, places, kind] { return FormatScaled(kind, get(), places); };
  b.format_for_edit = [get, places, picture] {
    return EditingTextScaled(picture, get(), places);
  };
  b.store = [set, places, kind](std::string_view s) {
    // The picture reads back with its own places; bring it to the
    // variable's (half away from zero when the variable has fewer).
    int64_t v = ReadScaled(kind, s);
    // `diff` is the variable's places minus the picture's; 2 against 4 gives -2.
    int diff = places - PlacesOf(kind);
    if (diff > 0) {
      v *= Pow10(diff);
    } else if (diff < 0) {
      int64_t d = Pow10(-diff);
      // Division truncates toward zero. With d = 100, 12350 gives q = 123 and r = 50; 2 * 50 >=
      // 100, so q becomes 124. -12350 likewise becomes -124.
      int64_t q = v / d, r = v % d;
      if (2 * (r < 0 ? -r : r) >= d) q += v < 0 ? -1 : 1;
      v = q;
    }
    set(v);
  };
  b.make_editor = [picture] { return MakePictureEditor(picture); };
  return b;
}

}  // namespace billhour
