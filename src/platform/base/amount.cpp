// Amount: conversion from doubles and decimal text, exact formatting.
#include "platform/base/amount.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/base/error.h"
#include "platform/base/format.h"

namespace kalvo {

Amount Amount::fromDouble(double v) {
  const double scaled = v * static_cast<double>(kScale);
  if (!std::isfinite(scaled) || std::fabs(scaled) > 9.2e18) {
    throw Error("The value " + formatGeneral(v) + " is not a valid amount.");
  }
  // nearbyint rounds ties to even in the default rounding mode.
  return fromRaw(static_cast<int64_t>(std::nearbyint(scaled)));
}

Amount Amount::parse(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::string_view t = text.substr(b, e - b);
  bool neg = false;
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
    neg = t[i] == '-';
    ++i;
  }
  int64_t whole = 0;
  int digits = 0;
  // The largest whole part whose ten-thousandths, with any fraction and its rounding, still fit.
  constexpr int64_t kMaxWhole = (INT64_MAX - kScale) / kScale;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
    whole = whole * 10 + (t[i] - '0');
    if (whole > kMaxWhole) throw Error("'" + std::string(text) + "' is not a valid amount.");
  }
  int64_t frac = 0;
  int fracDigits = 0;
  int extraFirst = -1;
  bool extraNonZero = false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
      if (fracDigits < 4) {
        frac = frac * 10 + (t[i] - '0');
        ++fracDigits;
      } else if (extraFirst < 0) {
        extraFirst = t[i] - '0';
      } else if (t[i] != '0') {
        extraNonZero = true;
      }
    }
  }
  if (digits == 0 || i != t.size()) {
    // Fall back to the general reader for forms such as "1e3".
    return fromDouble(parseFloat(text));
  }
  while (fracDigits < 4) {
    frac *= 10;
    ++fracDigits;
  }
  int64_t raw = whole * kScale + frac;
  if (extraFirst > 5 || (extraFirst == 5 && (extraNonZero || (raw % 2) != 0))) ++raw;
  return fromRaw(neg ? -raw : raw);
}

std::string Amount::toString(int decimals) const {
  if (decimals < 0) decimals = 0;
  if (decimals > 4) decimals = 4;
  int64_t div = 1;
  for (int i = decimals; i < 4; ++i) div *= 10;
  const bool neg = raw_ < 0;
  uint64_t mag = neg ? static_cast<uint64_t>(-(raw_ + 1)) + 1 : static_cast<uint64_t>(raw_);
  uint64_t q = mag / static_cast<uint64_t>(div);
  const uint64_t r = mag % static_cast<uint64_t>(div);
  if (div > 1 && r * 2 >= static_cast<uint64_t>(div)) ++q;  // half away from zero
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::string s = std::to_string(q / scale);
  if (decimals > 0) {
    std::string f = std::to_string(q % scale);
    s += '.';
    s += std::string(static_cast<size_t>(decimals) - f.size(), '0') + f;
  }
  if (neg && q != 0) s.insert(s.begin(), '-');
  return s;
}

std::string Amount::toString() const {
  std::string s = toString(4);
  while (s.size() > 3 && s.back() == '0' && s[s.size() - 3] != '.') s.pop_back();
  return s;
}

}  // namespace kalvo
