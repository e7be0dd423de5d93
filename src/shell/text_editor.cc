/*
 * Implements the fixed-width field editor. Begin loads and pads the text and picks the mode flag.
 * Key dispatches the moving, deleting and leaving keys, and hands printable codes to Type. Every
 * edit keeps text_ exactly width_ characters long by pairing each insert or erase with a pop_back
 * or push_back of one blank.
 */
#include "shell/text_editor.h"

#include <algorithm>

#include "shell/keys.h"

namespace billhour {

// A negative width becomes 0, so such an editor refuses every typed character and every move to
// the right.
TextEditor::TextEditor(int width) : width_(std::max(0, width)) {}

void TextEditor::Begin(const std::string& text, bool* insert_mode) {
  // Longer text is cut to the width and shorter text is padded with blanks; for example, "ab" in
  // width 4 becomes "ab  ".
  text_ = text.substr(0, width_);
  text_.resize(width_, ' ');
  cursor_ = 0;
  changed_ = false;
  // Without a caller's flag the mode lives in own_mode_, which Begin does not reset, so it keeps
  // its last state across visits.
  insert_mode_ = insert_mode != nullptr ? insert_mode : &own_mode_;
}

EditResult TextEditor::Type(char c) {
  if (cursor_ >= width_) return EditResult::kRefused;
  if (*insert_mode_) {
    // The insert drops the last cell with pop_back, so a non-blank there refuses the key; typing X
    // into "abcdef" at width 6 is refused.
    if (text_[width_ - 1] != ' ') return EditResult::kRefused;
    text_.insert(text_.begin() + cursor_, c);
    text_.pop_back();
  } else {
    text_[cursor_] = c;
  }
  ++cursor_;
  changed_ = true;
  return EditResult::kHandled;
}

EditResult TextEditor::Key(int k) {
  // A word character is any non-blank; callers keep i inside 0..width_-1.
  auto is_word = [this](int i) { return text_[i] != ' '; };
  switch (k) {
    case key::kEnter:
    case key::kDown:
      return EditResult::kComplete;
    case key::kUp:
      return EditResult::kBackward;
    case key::kEsc:
      return changed_ ? EditResult::kRevert : EditResult::kBackward;
    case key::kIns:
      *insert_mode_ = !*insert_mode_;
      return EditResult::kHandled;
    case key::kLeft:
      if (cursor_ == 0) return EditResult::kRefused;
      --cursor_;
      return EditResult::kHandled;
    case key::kRight:
      if (cursor_ >= width_) return EditResult::kRefused;
      ++cursor_;
      return EditResult::kHandled;
    case key::kHome:
      cursor_ = 0;
      return EditResult::kHandled;
    case key::kEnd: {
      // Scans back over trailing blanks; an all-blank field gives 0 and a full one gives width_.
      int end = width_;
      while (end > 0 && text_[end - 1] == ' ') --end;
      cursor_ = end;
      return EditResult::kHandled;
    }
    case key::kTab:
      if (cursor_ >= width_) return EditResult::kRefused;
      // At width 10, Tab goes from 0 to 8, then to 10 (clamped), and a third Tab is refused.
      cursor_ = std::min(width_, cursor_ + 8);
      return EditResult::kHandled;
    case key::kShiftTab:
      if (cursor_ == 0) return EditResult::kRefused;
      cursor_ = std::max(0, cursor_ - 8);
      return EditResult::kHandled;
    case key::kCtrlLeft: {
      if (cursor_ == 0) return EditResult::kRefused;
      // Skips the blanks before the cursor, then the word before them, landing on that word's
      // first character.
      int i = cursor_;
      while (i > 0 && !is_word(i - 1)) --i;
      while (i > 0 && is_word(i - 1)) --i;
      cursor_ = i;
      return EditResult::kHandled;
    }
    case key::kCtrlRight: {
      if (cursor_ >= width_) return EditResult::kRefused;
      int i = cursor_;
      while (i < width_ && is_word(i)) ++i;
      while (i < width_ && !is_word(i)) ++i;
      if (i >= width_) {  // no further word: after the last non-blank
        // In "ab cd  " from 3, the scan runs past "cd" and the blanks to 7, so the cursor falls
        // back to 5, after "cd"; if that is not past the cursor, the key is refused.
        int end = width_;
        while (end > 0 && text_[end - 1] == ' ') --end;
        i = std::max(end, cursor_);
        if (i == cursor_) return EditResult::kRefused;
      }
      cursor_ = i;
      return EditResult::kHandled;
    }
    case key::kBackspace:
      if (cursor_ == 0) return EditResult::kRefused;
      --cursor_;
      // Overwrite blanks the character in place; insert closes the gap and refills the end with a
      // blank.
      if (*insert_mode_) {
        text_.erase(text_.begin() + cursor_);
        text_.push_back(' ');
      } else {
        text_[cursor_] = ' ';
      }
      changed_ = true;
      return EditResult::kHandled;
    case key::kDel:
      if (cursor_ >= width_) return EditResult::kRefused;
      // Del shifts the rest left in either mode.
      text_.erase(text_.begin() + cursor_);
      text_.push_back(' ');
      changed_ = true;
      return EditResult::kHandled;
    case key::kCtrlHome:
      text_.assign(width_, ' ');
      cursor_ = 0;
      changed_ = true;
      return EditResult::kHandled;
    case key::kCtrlEnd:
      // The cursor stays where it is.
      for (int i = cursor_; i < width_; ++i) text_[i] = ' ';
      changed_ = true;
      return EditResult::kHandled;
    default:
      break;
  }
  // Codes 128..255 keep their byte value through the char cast; anything else unhandled is
  // refused.
  if (k >= 32 && k <= 255) return Type(static_cast<char>(k));
  return EditResult::kRefused;
}

}  // namespace billhour
