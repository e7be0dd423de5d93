/*
 * Builds a fixed-length byte image by appending literal bytes and blank slots, recording each
 * slot's offset, width and optional formatter. Render reruns every formatter over its slot, and
 * SetHeld writes into the slot found by its starting offset.
 */
#include "reports/print_block.h"

#include <cstring>
#include <utility>

namespace billhour {

// Copies at most width bytes and blanks the rest, so a slot never changes length; width 4 with "x"
// gives "x   ".
void PutText(char* out, size_t width, std::string_view text) {
  size_t n = text.size() < width ? text.size() : width;
  std::memcpy(out, text.data(), n);
  std::memset(out + n, ' ', width - n);
}

PrintBlock& PrintBlock::Bytes(std::string_view bytes) {
  image_.append(bytes);
  return *this;
}

PrintBlock& PrintBlock::Repeat(size_t count, char byte) {
  image_.append(count, byte);
  return *this;
}

size_t PrintBlock::Bound(size_t width, Formatter format) {
  size_t offset = image_.size();
  image_.append(width, ' ');
  fields_.push_back({offset, width, std::move(format)});
  return offset;
}

size_t PrintBlock::Held(size_t width) {
  size_t offset = image_.size();
  image_.append(width, ' ');
  fields_.push_back({offset, width, nullptr});
  return offset;
}

const PrintBlock::Field* PrintBlock::FindField(size_t offset) const {
  for (const Field& f : fields_)
    if (f.offset == offset) return &f;
  return nullptr;
}

void PrintBlock::SetHeld(size_t offset, std::string_view text) {
  const Field* f = FindField(offset);
  // An offset that starts no field is ignored.
  if (f == nullptr) return;
  PutText(image_.data() + f->offset, f->width, text);
}

std::string_view PrintBlock::Render() {
  for (const Field& f : fields_)
    if (f.format) f.format(image_.data() + f.offset, f.width);
  return image_;
}

}  // namespace billhour
