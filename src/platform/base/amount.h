// Amount: exact fixed-point money with four decimals (64-bit ten-thousandths).
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvo {

// Every amount lies between smallest() and largest(), -922337203685477.5807 and
// 922337203685477.5807 (the range of the 64-bit column of the embedded database; the server's
// numeric(19,4) holds it too). Whatever would leave the range, a conversion or a sum, throws
// kalvo::Error: no amount ever wraps around.
class Amount {
 public:
  static constexpr int64_t kScale = 10000;
  static constexpr int64_t kMaxRaw = INT64_MAX;
  static constexpr int64_t kMinRaw = -INT64_MAX;

  constexpr Amount() = default;

  static constexpr Amount largest() { return fromRaw(kMaxRaw); }
  static constexpr Amount smallest() { return fromRaw(kMinRaw); }

  // The amount holding exactly `tenThousandths` / 10,000; kalvo::Error for INT64_MIN, the one
  // raw value outside the range.
  static constexpr Amount fromRaw(int64_t tenThousandths) {
    if (tenThousandths < kMinRaw) outOfRange(std::to_string(tenThousandths) + " / 10000");
    Amount a;
    a.raw_ = tenThousandths;
    return a;
  }
  // A whole number of units; kalvo::Error past the range.
  static constexpr Amount fromUnits(int64_t units) {
    int64_t raw = 0;
    if (__builtin_mul_overflow(units, kScale, &raw)) outOfRange(std::to_string(units));
    return fromRaw(raw);
  }
  // v x 10,000 rounded to the nearest integer, ties to even. Throws kalvo::Error when v is not
  // finite or out of range.
  static Amount fromDouble(double v);
  // `tenThousandths` rounded to the nearest integer, ties to even, as the raw amount. Throws
  // kalvo::Error when it is not finite or out of range.
  static Amount fromScaled(double tenThousandths);
  // Parses a decimal text ("-12.3456", "7", " 1.5 "); more than four decimals are rounded
  // ties to even. Throws kalvo::Error when the text is not a number or out of range.
  static Amount parse(std::string_view text);

  constexpr int64_t raw() const { return raw_; }
  double toDouble() const { return static_cast<double>(raw_) / kScale; }
  constexpr bool isZero() const { return raw_ == 0; }

  // Exact decimal text with `decimals` (0..4) places; extra places are rounded half away from
  // zero. toString() gives all four places with trailing zeros removed but at least two ("12.50").
  std::string toString(int decimals) const;
  std::string toString() const;

  // Exact; kalvo::Error when the result is out of range.
  constexpr Amount operator-() const { return fromRaw(-raw_); }
  constexpr Amount operator+(Amount o) const {
    int64_t r = 0;
    if (__builtin_add_overflow(raw_, o.raw_, &r) || r < kMinRaw) outOfRange(*this, " + ", o);
    return fromRaw(r);
  }
  constexpr Amount operator-(Amount o) const {
    int64_t r = 0;
    if (__builtin_sub_overflow(raw_, o.raw_, &r) || r < kMinRaw) outOfRange(*this, " - ", o);
    return fromRaw(r);
  }
  constexpr Amount& operator+=(Amount o) { return *this = *this + o; }
  constexpr Amount& operator-=(Amount o) { return *this = *this - o; }
  constexpr auto operator<=>(const Amount&) const = default;

 private:
  // Throw kalvo::Error "The amount ... is out of range.".
  [[noreturn]] static void outOfRange(const std::string& what);
  [[noreturn]] static void outOfRange(Amount a, const char* op, Amount b);

  int64_t raw_ = 0;
};

}  // namespace kalvo
