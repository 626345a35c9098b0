// Locale-free number formatting and parsing.
#include "platform/base/format.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/base/error.h"

namespace kalvo {
namespace {

struct Pattern {
  int minInt = 1;  // '0' places before the point
  int minDec = 0;  // '0' places after the point
  int maxDec = 0;  // all places after the point
};

Pattern parsePattern(std::string_view p) {
  Pattern r;
  r.minInt = 0;
  bool afterPoint = false;
  for (char c : p) {
    if (c == '.') {
      if (afterPoint) throw Error("Unknown number format '" + std::string(p) + "'.");
      afterPoint = true;
    } else if (c == '0') {
      if (afterPoint) {
        if (r.maxDec != r.minDec) throw Error("Unknown number format '" + std::string(p) + "'.");
        ++r.minDec;
        ++r.maxDec;
      } else {
        ++r.minInt;
      }
    } else if (c == '#') {
      if (afterPoint) ++r.maxDec;
    } else {
      throw Error("Unknown number format '" + std::string(p) + "'.");
    }
  }
  return r;
}

// Decimal digits of |v| rounded to 18 significant digits, and the exponent of the first digit.
// std::to_chars with a precision writes what printf's "%.17e" writes, without the locale and the
// multi-precision arithmetic of printf.
void decimalDigits(double v, std::string& digits, int& exp10) {
  char buf[64];
  const auto written =
      std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
  // buf: d.ddddddddddddddddde[+-]xx
  digits.clear();
  const char* p = buf;
  for (; p != written.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits += *p;
  }
  exp10 = 0;
  if (p != written.ptr) {
    const char* e = p + 1;
    const bool minus = *e == '-';
    if (*e == '-' || *e == '+') ++e;
    std::from_chars(e, written.ptr, exp10);
    if (minus) exp10 = -exp10;
  }
}

// Builds the text from `kept`, the magnitude x 10^maxDec as a text of digits (already rounded),
// with the pattern's minimum digits and trailing '#' places.
std::string assemble(std::string kept, const Pattern& pat, bool negative) {
  const int decimals = pat.maxDec;
  // kept now holds the value x 10^decimals as an integer text.
  if (static_cast<int>(kept.size()) < decimals + 1) {
    kept.insert(0, static_cast<size_t>(decimals + 1) - kept.size(), '0');
  }
  std::string intPart = kept.substr(0, kept.size() - static_cast<size_t>(decimals));
  std::string decPart = kept.substr(kept.size() - static_cast<size_t>(decimals));
  size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "" : intPart.substr(nz);
  if (static_cast<int>(intPart.size()) < pat.minInt) {
    intPart.insert(0, static_cast<size_t>(pat.minInt) - intPart.size(), '0');
  }
  while (static_cast<int>(decPart.size()) > pat.minDec && decPart.back() == '0') decPart.pop_back();
  const bool isZero = kept.find_first_not_of('0') == std::string::npos;
  std::string body = intPart;
  if (!decPart.empty()) {
    body += '.';
    body += decPart;
  }
  if (body.empty()) return std::string(1, '0');
  return negative && !isZero ? "-" + body : body;
}

}  // namespace

std::string formatFloat(double value, std::string_view pattern) {
  if (!std::isfinite(value)) throw Error("The value cannot be shown as a number.");
  const Pattern pat = parsePattern(pattern);
  std::string digits;
  int exp10 = 0;
  decimalDigits(value, digits, exp10);
  // Place the digits: digits[0] has weight 10^exp10. Build a fixed string of integer and
  // fractional digits with maxDec decimals, rounding half away from zero.
  const int decimals = pat.maxDec;
  // Number of digits to keep: those with weight >= 10^-decimals.
  const int keep = exp10 + 1 + decimals;
  std::string kept;
  bool roundUp = false;
  if (keep <= 0) {
    kept = "0";
    roundUp = keep == 0 && !digits.empty() && digits[0] >= '5' && value != 0.0;
  } else if (keep >= static_cast<int>(digits.size())) {
    kept = digits + std::string(static_cast<size_t>(keep) - digits.size(), '0');
  } else {
    kept = digits.substr(0, static_cast<size_t>(keep));
    roundUp = digits[static_cast<size_t>(keep)] >= '5';
  }
  if (value == 0.0) kept = std::string(static_cast<size_t>(std::max(keep, 1)), '0');
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
    if (i < 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[static_cast<size_t>(i)];
    }
  }
  return assemble(kept, pat, value < 0);
}

std::string formatAmount(Amount value, std::string_view pattern) {
  const Pattern pat = parsePattern(pattern);
  const int64_t raw = value.raw();
  // The magnitude as an unsigned number, so that the most negative amount has one too.
  const uint64_t mag = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  std::string kept;
  if (pat.maxDec >= 4) {
    kept = std::to_string(mag) + std::string(static_cast<size_t>(pat.maxDec - 4), '0');
  } else {
    uint64_t divisor = 1;
    for (int i = pat.maxDec; i < 4; ++i) divisor *= 10;
    uint64_t q = mag / divisor;
    if ((mag % divisor) * 2 >= divisor) ++q;  // halves away from zero
    kept = std::to_string(q);
  }
  return assemble(kept, pat, raw < 0);
}

double parseFloat(std::string_view text) {
  std::string s(text);
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(' ');
  std::string t = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  bool ok = !t.empty();
  for (char c : t) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
      ok = false;
    }
  }
  double v = 0;
  if (ok) {
    char* end = nullptr;
    errno = 0;
    v = std::strtod(t.c_str(), &end);
    ok = end == t.c_str() + t.size() && errno != ERANGE && std::isfinite(v);
  }
  if (!ok) throw Error("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

long long parseInt(std::string_view text) {
  std::string t(text);
  size_t b = t.find_first_not_of(' ');
  size_t e = t.find_last_not_of(' ');
  t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
  bool ok = !t.empty();
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (!((c >= '0' && c <= '9') || (i == 0 && (c == '-' || c == '+')))) ok = false;
  }
  long long v = 0;
  if (ok) {
    char* end = nullptr;
    errno = 0;
    v = std::strtoll(t.c_str(), &end, 10);
    ok = errno != ERANGE && end == t.c_str() + t.size();
  }
  if (!ok) throw Error("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

std::string formatGeneral(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0.0) return "0";
  // What printf's "%.15G" writes (std::to_chars with a precision writes as "%.15g").
  char buf[64];
  const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string s(buf, written.ptr);
  for (char& c : s) {
    if (c == 'e') c = 'E';
  }
  // Split mantissa and exponent, trim trailing zeros of the mantissa's fraction.
  std::string mant = s, ex;
  size_t epos = s.find('E');
  if (epos != std::string::npos) {
    mant = s.substr(0, epos);
    ex = s.substr(epos);
  }
  if (mant.find('.') != std::string::npos) {
    while (!mant.empty() && mant.back() == '0') mant.pop_back();
    if (!mant.empty() && mant.back() == '.') mant.pop_back();
  }
  if (!ex.empty()) {
    // "E+20" / "E-07": keep sign, drop leading zeros of the exponent.
    char sign = ex[1];
    std::string digits = ex.substr(2);
    size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? "0" : digits.substr(nz);
    ex = std::string("E") + sign + digits;
  }
  return mant + ex;
}

}  // namespace kalvo
