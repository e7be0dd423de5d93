#include "shell/picture_editor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "shell/keys.h"

namespace billhour {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class PictureEditor : public FieldEditor {
 public:
  PictureEditor(const Picture& picture, PictureEditorOptions options)
      : kind_(picture.kind),
        tmpl_(TemplateOf(picture.kind)),
        width_(static_cast<int>(tmpl_.size())),
        options_(options) {
    for (int i = 0; i < width_; ++i) {
      if (tmpl_[i] == '#') digits_.push_back(i);
      if (tmpl_[i] == '.') point_ = i;
    }
    if (point_ >= 0) {
      insertion_ = PrevDigit(point_);
    } else {
      insertion_ = digits_.back();
    }
    text_ = ZeroText();
  }

  void Begin(const std::string& text, bool* insert_mode) override {
    insert_mode_ = insert_mode != nullptr ? insert_mode : &own_mode_;
    text_ = text;
    text_.resize(width_, ' ');
    // A value too large for the picture is edited from its zero.
    if (std::all_of(text_.begin(), text_.end(),
                    [](char c) { return c == '*'; })) {
      text_ = ZeroText();
    }
    original_ = text_;
    Restart();
  }

  EditResult Key(int key) override {
    const bool carried = carried_over_literal_;
    carried_over_literal_ = false;
    if (key >= 32 && key <= 255) return Character(static_cast<char>(key), carried);
    switch (key) {
      case key::kEnter:
      case key::kDown: return Complete();
      case key::kEsc:
        if (!changed_) return EditResult::kBackward;
        text_ = original_;
        Restart();
        return EditResult::kRevert;
      case key::kUp:
        text_ = original_;
        Restart();
        return EditResult::kBackward;
      case key::kLeft: return MoveTo(PrevDigit(cursor_));
      case key::kRight:
        return cursor_ < LastCursor() ? MoveTo(NextDigit(cursor_))
                                      : EditResult::kRefused;
      case key::kHome: return MoveTo(digits_.front());
      case key::kEnd: return MoveTo(LastCursor());
      case key::kTab:
      case key::kCtrlRight: return MoveTo(NextGroupStart());
      case key::kShiftTab:
      case key::kCtrlLeft: return MoveTo(PrevGroupStart());
      case key::kBackspace: return Backspace();
      case key::kDel: return Delete();
      case key::kIns:
        *insert_mode_ = !*insert_mode_;
        cursor_ = std::min(cursor_, LastCursor());
        return EditResult::kHandled;
      case key::kCtrlHome:
        text_ = ZeroText();
        Restart();
        changed_ = true;
        return EditResult::kHandled;
      case key::kCtrlEnd:
        if (cursor_ >= width_) return EditResult::kHandled;
        for (int p : digits_)
          if (p >= cursor_) text_[p] = kind_ == PictureKind::kDate ? ' ' : '0';
        Edited();
        return EditResult::kHandled;
      default: return EditResult::kRefused;
    }
  }

  const std::string& text() const override { return text_; }
  int cursor() const override { return cursor_; }
  bool changed() const override { return changed_; }

 private:
  bool insert() const { return *insert_mode_; }
  bool FillsInsertOnly() const {
    return kind_ == PictureKind::kDate || kind_ == PictureKind::kZip;
  }

  // The first digit position after p, or the width when there is none.
  int NextDigit(int p) const {
    for (int d : digits_)
      if (d > p) return d;
    return width_;
  }
  // The last digit position before p, or -1.
  int PrevDigit(int p) const {
    int found = -1;
    for (int d : digits_)
      if (d < p) found = d;
    return found;
  }
  // In insert mode the cursor stays on a digit position.
  int LastCursor() const { return insert() ? digits_.back() : width_; }
  int StartCursor() const { return insert() ? insertion_ : digits_.front(); }
  // First digit position of the run of digit positions holding p.
  int GroupStart(int p) const {
    while (p > 0 && tmpl_[p - 1] == '#') --p;
    return p;
  }
  int NextGroupStart() const {
    for (int p = cursor_ + 1; p < width_; ++p)
      if (tmpl_[p] == '#' && tmpl_[p - 1] != '#') return p;
    return -1;
  }
  int PrevGroupStart() const {
    if (cursor_ < width_ && tmpl_[cursor_] == '#') {
      const int start = GroupStart(cursor_);
      if (start != cursor_) return start;
    }
    const int before = PrevDigit(cursor_);
    return before < 0 ? -1 : GroupStart(before);
  }

  EditResult MoveTo(int p) {
    if (p < 0 || p > LastCursor()) return EditResult::kRefused;
    cursor_ = p;
    return EditResult::kHandled;
  }

  std::string ZeroText() const {
    if (kind_ == PictureKind::kDate) return FormatDate(0);
    return EditingText(PictureOf(kind_), 0);
  }

  void Restart() {
    cursor_ = StartCursor();
    typed_ = false;
    changed_ = false;
    carried_over_literal_ = false;
  }

  // After any change of the text: the separator shows only with a digit to
  // its left.
  void Edited() {
    changed_ = true;
    for (int i = 0; i < width_; ++i) {
      if (tmpl_[i] != ',') continue;
      bool digit_left = false;
      for (int d : digits_)
        if (d < i && IsDigit(text_[d])) digit_left = true;
      text_[i] = digit_left ? ',' : ' ';
    }
  }

  EditResult Complete() {
    if (options_.required && kind_ == PictureKind::kDate && changed_ &&
        ReadDate(text_) == 0) {
      cursor_ = 0;
      return EditResult::kRefused;
    }
    return EditResult::kComplete;
  }

  EditResult Character(char c, bool carried) {
    if (IsDigit(c) || c == ' ') return Digit(c == ' ' ? '0' : c);
    if (IsNumeric(kind_) && (c == '+' || c == '-')) return Complete();
    if (c == '.' && point_ >= 0) return Point();
    if (c != '#' && c != '.' && c != ',' && c != '$' &&
        tmpl_.find(c) != std::string::npos) {
      return Literal(c, carried);
    }
    return EditResult::kRefused;
  }

  EditResult Digit(char d) {
    if (!insert()) {
      if (cursor_ >= width_) return EditResult::kRefused;
      text_[cursor_] = d;
      const int next = NextDigit(cursor_);
      carried_over_literal_ = next < width_ && next > cursor_ + 1;
      cursor_ = next;
      typed_ = true;
      Edited();
      return EditResult::kHandled;
    }
    if (!typed_) {
      for (int p : digits_) text_[p] = '0';
      typed_ = true;
    }
    const int at = std::min(cursor_, digits_.back());
    const char first = text_[digits_.front()];
    if (at != digits_.front() && first >= '1' && first <= '9') {
      // The field is full: the digit would push a non-zero digit out.
      if (FillsInsertOnly()) return EditResult::kRefused;
      *insert_mode_ = false;
      cursor_ = NextDigit(at);
      return Digit(d);
    }
    for (size_t i = 0; i + 1 < digits_.size() && digits_[i] < at; ++i)
      text_[digits_[i]] = text_[digits_[i + 1]];
    text_[at] = d;
    cursor_ = at;
    Edited();
    return EditResult::kHandled;
  }

  // The digits in the digit positions [from, end) move right so that they
  // end just before `end`, zeros filling in from the left. Blanks and other
  // characters are dropped.
  void AlignRight(int from, int end, int upto_inclusive) {
    std::string kept;
    for (int p : digits_)
      if (p >= from && p <= upto_inclusive && IsDigit(text_[p]))
        kept.push_back(text_[p]);
    int next = static_cast<int>(kept.size()) - 1;
    for (int i = static_cast<int>(digits_.size()) - 1; i >= 0; --i) {
      const int p = digits_[i];
      if (p < from || p >= end) continue;
      text_[p] = next >= 0 ? kept[next--] : '0';
    }
  }

  EditResult Point() {
    if (cursor_ > point_) return EditResult::kRefused;
    // Overwrite: the digits typed are those before the cursor; insert: the
    // cursor stands on the last one typed.
    AlignRight(digits_.front(), point_,
               insert() ? cursor_ : PrevDigit(cursor_));
    // Fraction digits are typed over, whatever the mode was.
    *insert_mode_ = false;
    cursor_ = NextDigit(point_);
    typed_ = true;
    Edited();
    return EditResult::kHandled;
  }

  EditResult Literal(char c, bool carried) {
    // The digit just typed already carried the cursor over this literal.
    if (carried && cursor_ > 0 && tmpl_[cursor_ - 1] == c)
      return EditResult::kHandled;
    const size_t at = cursor_ >= width_ ? std::string::npos
                                        : tmpl_.find(c, cursor_);
    if (at == std::string::npos) {
      // Typing a date in full in insert mode, where the digits flow in at
      // the end, meets its separators here: they have nothing to do.
      return insert() ? EditResult::kHandled : EditResult::kRefused;
    }
    const int literal = static_cast<int>(at);
    if (!insert() && cursor_ > GroupStart(literal - 1)) {
      AlignRight(GroupStart(literal - 1), literal, PrevDigit(cursor_));
      Edited();
    }
    cursor_ = NextDigit(literal);
    if (cursor_ >= width_) cursor_ = LastCursor();
    return EditResult::kHandled;
  }

  EditResult Backspace() {
    if (insert()) return TakeBack();
    const int p = PrevDigit(cursor_);
    if (p < 0) return EditResult::kRefused;
    text_[p] = ' ';
    cursor_ = p;
    Edited();
    return EditResult::kHandled;
  }

  EditResult Delete() {
    if (insert()) return TakeBack();
    if (cursor_ >= width_) return EditResult::kRefused;
    text_[cursor_] = ' ';
    Edited();
    return EditResult::kHandled;
  }

  // Insert mode's undo of a digit: the digit at the cursor goes, the digits
  // from the first position up to it move one digit position right.
  EditResult TakeBack() {
    const int at = std::min(cursor_, digits_.back());
    for (size_t i = digits_.size(); i-- > 1;) {
      if (digits_[i] > at) continue;
      text_[digits_[i]] = text_[digits_[i - 1]];
    }
    text_[digits_.front()] =
        typed_ || kind_ == PictureKind::kZip ? '0' : ' ';
    cursor_ = at;
    Edited();
    return EditResult::kHandled;
  }

  const PictureKind kind_;
  const std::string tmpl_;
  const int width_;
  const PictureEditorOptions options_;
  std::vector<int> digits_;  // the digit positions, ascending
  int point_ = -1;           // the decimal point position, if any
  int insertion_ = 0;        // insert mode's start position

  bool own_mode_ = false;
  bool* insert_mode_ = &own_mode_;
  std::string text_;
  std::string original_;
  int cursor_ = 0;
  bool typed_ = false;    // a digit or '.' was typed in this visit
  bool changed_ = false;  // the text was edited in this visit
  bool carried_over_literal_ = false;  // the last digit skipped a literal
};

}  // namespace

std::unique_ptr<FieldEditor> MakePictureEditor(const Picture& picture,
                                               PictureEditorOptions options) {
  if (picture.kind == PictureKind::kText) return nullptr;
  return std::make_unique<PictureEditor>(picture, options);
}

}  // namespace billhour
