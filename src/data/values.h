// Value types of the records.
//
// A day number counts days after 28 Dec 1800; 0 is "no date"; 4..109211
// (1 Jan 1801 .. 31 Dec 2099) are valid. Gregorian calendar.
//
// Decimal<P, Q> holds an exact signed decimal with P integer and Q fraction
// digits as a scaled 64-bit integer. Arithmetic on decimals is done by the
// callers in double; FromDouble rounds a double back to Q places, halves
// away from zero, after writing it with 15 significant digits so that binary
// noise (9999.995 held as 9999.99499...) rounds the way the decimal reads.
//
// Text<N> is exactly N bytes, blank padded; assigning a longer text cuts it;
// comparing with a shorter text pads that side with blanks.
#ifndef BILLHOUR_DATA_VALUES_H_
#define BILLHOUR_DATA_VALUES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace billhour {

constexpr int32_t kFirstValidDay = 4;
constexpr int32_t kLastValidDay = 109211;

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

bool IsValidDay(int32_t day);
// 0 when the date does not exist or lies outside 1801..2099. A year below
// 100 means 1900 plus that year.
int32_t DayFromCivil(int year, int month, int day);
// Only for valid day numbers.
CivilDate CivilFromDay(int32_t day);
// 1..12, or 0 for a day number that is not a valid date.
int MonthOf(int32_t day);

// Rounds v to `places` decimals (halves away from zero) after taking its
// 15-significant-digit decimal form; returns the scaled integer.
int64_t RoundToScaled(double v, int places, int significant_digits = 15);

constexpr int64_t Pow10(int n) { return n == 0 ? 1 : 10 * Pow10(n - 1); }

template <int P, int Q>
class Decimal {
 public:
  static constexpr int kIntegerDigits = P;
  static constexpr int kPlaces = Q;
  static constexpr int64_t kScale = Pow10(Q);
  static constexpr int64_t kMaxScaled = Pow10(P + Q) - 1;

  constexpr Decimal() = default;
  static constexpr Decimal FromScaled(int64_t scaled) {
    Decimal d;
    d.scaled_ = scaled;
    return d;
  }
  static Decimal FromDouble(double v) {
    return FromScaled(RoundToScaled(v, Q));
  }
  static constexpr Decimal Lowest() { return FromScaled(-kMaxScaled); }
  static constexpr Decimal Highest() { return FromScaled(kMaxScaled); }

  constexpr int64_t scaled() const { return scaled_; }
  double ToDouble() const {
    return static_cast<double>(scaled_) / static_cast<double>(kScale);
  }
  constexpr bool operator==(const Decimal&) const = default;

 private:
  int64_t scaled_ = 0;
};

using Hours = Decimal<4, 1>;     // LOG:HOURS
using LogRate = Decimal<3, 2>;   // LOG:RATE
using Amount = Decimal<7, 2>;    // LOG:AMOUNT
using ClientRate = Decimal<5, 2>;  // CLI:RATE

template <size_t N>
class Text {
 public:
  static constexpr size_t kSize = N;

  Text() { bytes_.fill(' '); }
  Text(std::string_view s) { Assign(s); }  // NOLINT: texts convert freely.

  Text& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }

  void Assign(std::string_view s) {
    bytes_.fill(' ');
    for (size_t i = 0; i < N && i < s.size(); ++i) bytes_[i] = s[i];
  }
  void Fill(char c) { bytes_.fill(c); }

  std::string_view view() const { return {bytes_.data(), N}; }
  std::string str() const { return std::string(view()); }
  // Without trailing blanks.
  std::string Trimmed() const {
    size_t n = N;
    while (n > 0 && bytes_[n - 1] == ' ') --n;
    return std::string(bytes_.data(), n);
  }
  bool IsBlank() const {
    for (char c : bytes_)
      if (c != ' ') return false;
    return true;
  }
  Text Upper() const {
    Text t = *this;
    for (char& c : t.bytes_)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return t;
  }
  char* data() { return bytes_.data(); }
  const char* data() const { return bytes_.data(); }

  // Padded comparison: the shorter side counts as blank filled.
  bool Equals(std::string_view s) const {
    for (size_t i = 0; i < N || i < s.size(); ++i) {
      char a = i < N ? bytes_[i] : ' ';
      char b = i < s.size() ? s[i] : ' ';
      if (a != b) return false;
    }
    return true;
  }
  bool operator==(const Text& o) const { return bytes_ == o.bytes_; }

 private:
  std::array<char, N> bytes_;
};

// Centring, wherever a text is centred: a text of length n in width w
// starts after (w - n + 1) / 2 blanks, so an odd spare blank goes on the
// left. CentreOffset is that count (0 when the text is wider); Centred cuts
// the text to the width and pads it on both sides to exactly `width`.
int CentreOffset(int width, int length);
std::string Centred(std::string_view text, int width);

}  // namespace billhour

#endif  // BILLHOUR_DATA_VALUES_H_
