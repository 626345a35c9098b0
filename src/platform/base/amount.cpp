// Amount: conversion from doubles and decimal text, exact formatting.
#include "platform/base/amount.h"

#include <cmath>
#include <cstdlib>

#include "platform/base/error.h"
#include "platform/base/format.h"

namespace kalvo {

// Every out-of-range path ends here. The caller's text is placed between fixed words, so it should
// already read as a value or an expression.
void Amount::outOfRange(const std::string& what) {
  throw Error("The amount " + what + " is out of range.");
}

// Both operands are shown in their shortest form with at least two decimals, for example "1.50 +
// 2.00", before the one-string overload throws.
void Amount::outOfRange(Amount a, const char* op, Amount b) {
  outOfRange(a.toString() + op + b.toString());
}

Amount Amount::fromScaled(double tenThousandths) {
  // nearbyint rounds ties to even in the default rounding mode. The bounds are -2^63 and 2^63,
  // exact as doubles; every double strictly between them is a raw amount.
  const double r = std::nearbyint(tenThousandths);
  // The negated test also throws for NaN, because every comparison with NaN is false. Both bounds
  // are excluded, so INT64_MIN never reaches fromRaw.
  if (!(r > -9223372036854775808.0 && r < 9223372036854775808.0)) {
    throw Error("The value " + formatGeneral(tenThousandths / kScale) + " is not a valid amount.");
  }
  return fromRaw(static_cast<int64_t>(r));
}

Amount Amount::fromDouble(double v) {
  if (!std::isfinite(v)) throw Error("The value " + formatGeneral(v) + " is not a valid amount.");
  // Scaling comes before rounding: 1.23456 becomes about 12345.6, which rounds to raw 12346. A
  // huge finite v can scale to infinity, and the range check in fromScaled rejects that too.
  return fromScaled(v * static_cast<double>(kScale));
}

Amount Amount::parse(std::string_view text) {
  // Only ' ' is trimmed. Tabs and other characters fail the strict reader and go on to parseFloat.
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
  // Raw amounts accumulate as positive numbers; anything past kMaxRaw fails below.
  bool overflow = false;
  int64_t raw = 0;
  int digits = 0;
  // Whole units build up one digit at a time. Once overflow is set, the short-circuit skips every
  // later multiply and add.
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
    overflow = overflow || __builtin_mul_overflow(raw, 10, &raw) ||
               __builtin_add_overflow(raw, t[i] - '0', &raw);
  }
  // Units become ten-thousandths here: "12.3456" has raw 12 before this line and 120000 after it.
  overflow = overflow || __builtin_mul_overflow(raw, kScale, &raw);
  int64_t frac = 0;
  int fracDigits = 0;
  int extraFirst = -1;
  bool extraNonZero = false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    // The first four fraction digits are kept and the fifth decides the rounding. After that, only
    // whether any digit is non-zero matters. Fraction digits also count toward digits, so ".5" is
    // accepted.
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
  // Text with no digit ("", "-", ".") or with any leftover character goes whole to parseFloat,
  // which throws for non-numbers. "1e3" gives 1000 this way.
  if (digits == 0 || i != t.size()) {
    // Fall back to the general reader for forms such as "1e3".
    return fromDouble(parseFloat(text));
  }
  // The fraction is padded to four places: "1.5" leaves frac at 5, which becomes 5000.
  while (fracDigits < 4) {
    frac *= 10;
    ++fracDigits;
  }
  overflow = overflow || __builtin_add_overflow(raw, frac, &raw);
  // Ties go to even, judged on raw's last kept digit. "0.12345" keeps 1234 because it is even,
  // while "0.12355" gives 1235, which is odd, so it rounds to 1236. "0.123451" always rounds up.
  if (extraFirst > 5 || (extraFirst == 5 && (extraNonZero || (raw % 2) != 0))) {
    overflow = overflow || __builtin_add_overflow(raw, 1, &raw);
  }
  if (overflow) throw Error("'" + std::string(text) + "' is not a valid amount.");
  // raw is at most INT64_MAX here, so negating it cannot overflow.
  return fromRaw(neg ? -raw : raw);
}

std::string Amount::toString(int decimals) const {
  if (decimals < 0) decimals = 0;
  if (decimals > 4) decimals = 4;
  int64_t div = 1;
  for (int i = decimals; i < 4; ++i) div *= 10;
  const bool neg = raw_ < 0;
  // The magnitude is computed as -(raw_+1)+1 in unsigned arithmetic, so no signed negation can
  // overflow.
  uint64_t mag = neg ? static_cast<uint64_t>(-(raw_ + 1)) + 1 : static_cast<uint64_t>(raw_);
  uint64_t q = mag / static_cast<uint64_t>(div);
  const uint64_t r = mag % static_cast<uint64_t>(div);
  // For raw 12345 with 2 decimals: div is 100, q is 123 and r is 45. Since 90 < 100, the result is
  // "1.23". Raw 12350 gives r 50 and "1.24".
  if (div > 1 && r * 2 >= static_cast<uint64_t>(div)) ++q;  // half away from zero
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::string s = std::to_string(q / scale);
  if (decimals > 0) {
    std::string f = std::to_string(q % scale);
    s += '.';
    // The fraction is left-padded: q 1205 with 2 decimals gives "12", then f "5", then "12.05".
    s += std::string(static_cast<size_t>(decimals) - f.size(), '0') + f;
  }
  // A value that rounds to zero has no minus sign: raw -40 with 2 decimals gives "0.00".
  if (neg && q != 0) s.insert(s.begin(), '-');
  return s;
}

std::string Amount::toString() const {
  // Trailing zeros are trimmed down to two decimals: "12.5000" becomes "12.50", "12.3450" becomes
  // "12.345", and "7.0000" becomes "7.00".
  std::string s = toString(4);
  while (s.size() > 3 && s.back() == '0' && s[s.size() - 3] != '.') s.pop_back();
  return s;
}

}  // namespace kalvo
