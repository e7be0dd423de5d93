/*
 * Turns a printer byte stream into finished lines. Feed moves a carriage column over one
 * PrintedLine and hands that line to the listener whenever the paper moves, then empties it. The
 * column and the pending line persist between Feed calls, so a stream may arrive in pieces. Finish
 * must follow the last piece to flush a line that no LF or FF ended.
 */
#include "print/print_head.h"

namespace billhour {

// Puts c in the lowest layer whose column is still blank, padding layers as it goes, and adds a
// new layer when every layer already has a character there. For example, 'A', BS, '_' at column 3
// puts A in layer 0 and _ in layer 1.
void PrintedLine::Put(size_t column, char c) {
  for (std::string& layer : layers) {
    if (column >= layer.size()) layer.resize(column + 1, ' ');
    if (layer[column] == ' ') {
      layer[column] = c;
      return;
    }
  }
  std::string& layer = layers.emplace_back(column + 1, ' ');
  layer[column] = c;
}

std::string PrintedLine::Visible() const {
  if (layers.empty()) return std::string();
  std::string out = layers.front();
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void PrintHead::Feed(std::string_view bytes) {
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    switch (b) {
      case 0x0D:
        column_ = 0;
        break;
      case 0x0A:
        listener_->LineDone(line_);
        line_.layers.clear();
        break;
      case 0x0C:
        if (!line_.empty()) {
          listener_->LineDone(line_);
          line_.layers.clear();
        }
        listener_->FormFeed();
        break;
      case 0x08:
        if (column_ > 0) --column_;
        break;
      case 0x09:
        // Tab stops every 8 columns: column 5 goes to 8, and column 8 goes to 16.
        column_ = (column_ / 8 + 1) * 8;
        break;
      default:
        if (b < 0x20 || b == 0x7F) break;  // other controls: nothing
        if (b != 0x20 && b != 0xFF) line_.Put(column_, ch);
        ++column_;
        break;
    }
  }
}

void PrintHead::Finish() {
  if (!line_.empty()) {
    listener_->LineDone(line_);
    line_.layers.clear();
  }
}

void PrintHead::Reset() {
  line_.layers.clear();
  column_ = 0;
}

}  // namespace billhour
