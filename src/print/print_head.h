// What a line printer makes of a report's byte stream.
//
// The reports drive the printer with CR (0x0D), which returns the carriage
// to column 1 without moving the paper, LF (0x0A), which moves the paper
// one line on and leaves the carriage where it is, and FF (0x0C), which
// moves the paper to the top of the next sheet. So "text CR LF CR" prints
// one line and ends at column 1 of the next, and anything printed after a
// lone CR lands on the same line, over what is there (overprinting).
//
// PrintHead turns the stream into finished lines: a line is done when the
// paper moves on (LF, or FF after something was printed on it). Every
// other byte is a character of code page 437 printed at the carriage, which
// then moves one column right; a blank (0x20, 0xFF) prints nothing. BS
// (0x08) moves the carriage back one column, HT (0x09) on to the next
// multiple of 8; other control bytes and DEL do nothing.
//
// A finished line keeps every character printed on it: layer 0 holds the
// first character printed in each column, layer 1 the second one printed
// over it, and so on (blank where nothing was printed).
#ifndef BILLHOUR_PRINT_PRINT_HEAD_H_
#define BILLHOUR_PRINT_PRINT_HEAD_H_

#include <string>
#include <string_view>
#include <vector>

namespace billhour {

struct PrintedLine {
  std::vector<std::string> layers;  // code page 437 bytes, blank padded

  bool empty() const { return layers.empty(); }
  // The line as one text: in each column the character printed first
  // (the text under an underline or a second, bolding pass), with the
  // trailing blanks dropped.
  std::string Visible() const;
  void Put(size_t column, char c);
};

class PrintHead {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // The paper moves on past `line` (possibly empty).
    virtual void LineDone(const PrintedLine& line) = 0;
    // The paper moves to the top of the next sheet.
    virtual void FormFeed() = 0;
  };

  explicit PrintHead(Listener* listener) : listener_(listener) {}

  void Feed(std::string_view bytes);
  // The end of the stream: a line with something on it is finished.
  void Finish();
  // Carriage at column 1, nothing on the line.
  void Reset();

 private:
  Listener* listener_;
  PrintedLine line_;
  size_t column_ = 0;
};

}  // namespace billhour

#endif  // BILLHOUR_PRINT_PRINT_HEAD_H_
