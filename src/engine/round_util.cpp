// RoundUtil: the rounding routines; RoundDec is the standard rounding of every stored amount.
#include "engine/round_util.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/base/error.h"
#include "platform/base/format.h"

namespace kalvo::engine {

namespace {

// The whole part of |d| after the formatting step of RoundDec: |d| taken to 18 significant
// digits, then to two decimals (halves away from zero), then its fraction dropped. So a
// fraction of at least 0.995 counts as the next whole number. For |d| below 10^12 the 18 digits
// lie within 0.000001 of |d|, so a fraction clear of 0.995 by 0.0001 decides it without the
// text; otherwise the text decides. Returns false when the text must decide.
bool formattedWholePart(double d, double& whole) {
  const double magnitude = std::fabs(d);
  if (!(magnitude < 1e12)) return false;  // also a value that is not finite
  const double w = std::trunc(magnitude);
  const double fraction = magnitude - w;  // exact
  if (fraction < 0.9949) {
    whole = w;
  } else if (fraction > 0.9951) {
    whole = w + 1;
  } else {
    return false;
  }
  return true;
}

}  // namespace

double RoundDec(int n, double x) {
  if (n < 0 || n > 9) throw Error("Cannot round to " + std::to_string(n) + " decimals.");
  int32_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  const double h = x >= 0 ? 0.5 : -0.5;
  const double d = x * p + h;
  // The formatting step decides ties the way stored amounts have always been rounded: d is
  // formatted "0.00" and read back before its fraction is dropped.
  double whole = 0.0;
  double readBack = 0.0;
  if (formattedWholePart(d, whole)) {
    readBack = d < 0 ? -whole : whole;
  } else {
    readBack = std::trunc(parseFloat(formatFloat(d, "0.00")));
  }
  const double result = readBack / p;
  return IsNearZero(result) ? 0.0 : result;
}

Amount RoundCents(double x) { return Amount::fromDouble(RoundDec(2, x)); }

Amount RoundCents(Amount amount) {
  // Amounts keep four decimals: 100 raw units are one cent.
  const int64_t raw = amount.raw();
  const int64_t cents = raw / 100;
  const int64_t rest = raw % 100;  // carries the sign of raw
  const int64_t carry = rest >= 50 ? 1 : (rest <= -50 ? -1 : 0);
  return Amount::fromRaw((cents + carry) * 100);
}

double RoundHalfUp(double x) {
  const double whole = std::trunc(x);
  return x - whole >= 0.5 ? whole + 1 : whole;
}

double RoundUpToHalf(double x) {
  const double whole = std::trunc(x);
  const double fraction = x - whole;
  if (fraction == 0 && whole > 0) return x;
  if (fraction > 0.5) return whole + 1;
  return whole + 0.5;
}

double RoundByFormat(double x) { return parseFloat(formatFloat(x, "##0")); }

double RoundUpWhole(double x) {
  const double whole = std::trunc(x);
  return x - whole > 0 ? whole + 1 : whole;
}

double RoundAtLeastOne(double x) { return std::trunc(x) == 0 ? 1.0 : RoundHalfUp(x); }

bool IsNearZero(double x) { return x > -0.00000001 && x < 0.00000001; }

}  // namespace kalvo::engine
