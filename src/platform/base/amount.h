// Amount: exact fixed-point money with four decimals (64-bit ten-thousandths).
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvo {

class Amount {
 public:
  static constexpr int64_t kScale = 10000;

  constexpr Amount() = default;

  // The amount holding exactly `tenThousandths` / 10,000.
  static constexpr Amount fromRaw(int64_t tenThousandths) {
    Amount a;
    a.raw_ = tenThousandths;
    return a;
  }
  // A whole number of units.
  static constexpr Amount fromUnits(int64_t units) { return fromRaw(units * kScale); }
  // v x 10,000 rounded to the nearest integer, ties to even. Throws kalvo::Error when v is not
  // finite or out of range.
  static Amount fromDouble(double v);
  // Parses a decimal text ("-12.3456", "7", " 1.5 "); more than four decimals are rounded
  // ties to even. Throws kalvo::Error when the text is not a number.
  static Amount parse(std::string_view text);

  constexpr int64_t raw() const { return raw_; }
  double toDouble() const { return static_cast<double>(raw_) / kScale; }
  constexpr bool isZero() const { return raw_ == 0; }

  // Exact decimal text with `decimals` (0..4) places; extra places are rounded half away from
  // zero. toString() gives all four places with trailing zeros removed but at least two ("12.50").
  std::string toString(int decimals) const;
  std::string toString() const;

  constexpr Amount operator-() const { return fromRaw(-raw_); }
  constexpr Amount operator+(Amount o) const { return fromRaw(raw_ + o.raw_); }
  constexpr Amount operator-(Amount o) const { return fromRaw(raw_ - o.raw_); }
  constexpr Amount& operator+=(Amount o) {
    raw_ += o.raw_;
    return *this;
  }
  constexpr Amount& operator-=(Amount o) {
    raw_ -= o.raw_;
    return *this;
  }
  constexpr auto operator<=>(const Amount&) const = default;

 private:
  int64_t raw_ = 0;
};

}  // namespace kalvo
