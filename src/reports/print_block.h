// Print blocks: the fixed byte images a report is made of.
//
// A block is a byte image of fixed length: literal text, rules and the
// printer control bytes are part of it, fields are fixed-offset,
// fixed-width slots. Bound fields are formatted from their source each time
// the block is rendered; held fields keep what the report last set; a total
// field is a bound field over a Total. Rendering never changes the length:
// every field writes exactly its width (cut or blank filled).
//
// Invariant: fields lie inside the image and do not overlap.
#ifndef BILLHOUR_REPORTS_PRINT_BLOCK_H_
#define BILLHOUR_REPORTS_PRINT_BLOCK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/values.h"

namespace billhour {

// A running money total: the exact sum in cents of the amounts added.
// It never overflows in practice: a million amounts of 9,999,999.99 sum to
// 10^15 cents, far below the range of int64_t.
class Total {
 public:
  void Reset() { cents_ = 0; }
  void Add(const Amount& a) { cents_ += a.scaled(); }
  int64_t cents() const { return cents_; }

 private:
  int64_t cents_ = 0;
};

class PrintBlock {
 public:
  // Writes exactly `width` bytes at `out`.
  using Formatter = std::function<void(char* out, size_t width)>;

  PrintBlock() = default;

  size_t size() const { return image_.size(); }

  // Builders: append to the image, in order. Field builders return the
  // field's offset.
  PrintBlock& Bytes(std::string_view bytes);
  PrintBlock& Repeat(size_t count, char byte);
  PrintBlock& Blanks(size_t count) { return Repeat(count, ' '); }
  size_t Bound(size_t width, Formatter format);
  size_t Held(size_t width);

  // Sets a held field (or any slot) to `text`, cut or blank filled to its
  // width.
  void SetHeld(size_t offset, std::string_view text);

  // Formats every bound field into its slot and returns the whole image.
  // The view is valid until the block is changed or rendered again.
  std::string_view Render();

  // The image as it stands, without formatting the bound fields.
  std::string_view image() const { return image_; }

 private:
  struct Field {
    size_t offset;
    size_t width;
    Formatter format;  // empty for a held field
  };
  const Field* FindField(size_t offset) const;

  std::string image_;
  std::vector<Field> fields_;
};

// Copies `text` into exactly `width` bytes at `out`, cut or blank filled.
void PutText(char* out, size_t width, std::string_view text);

}  // namespace billhour

#endif  // BILLHOUR_REPORTS_PRINT_BLOCK_H_
