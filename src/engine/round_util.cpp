// RoundUtil: the rounding routines; RoundDec is the standard rounding of every stored amount.
#include "engine/round_util.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/base/error.h"
#include "platform/base/format.h"

namespace kalvo::engine {

double RoundDec(int n, double x) {
  if (n < 0 || n > 9) throw Error("Cannot round to " + std::to_string(n) + " decimals.");
  int32_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  const double h = x >= 0 ? 0.5 : -0.5;
  const double d = x * p + h;
  // The formatting step decides ties the way stored amounts have always been rounded.
  const double readBack = parseFloat(formatFloat(d, "0.00"));
  const double result = std::trunc(readBack) / p;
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

double IntPowerLoop(double base, int count) {
  double r = 1.0;
  for (int i = 0; i < count; ++i) r *= base;
  return r;
}

double PowerOfTen(int n) { return n >= 0 ? IntPowerLoop(10.0, n) : 1.0 / IntPowerLoop(10.0, -n); }

bool IsNearZero(double x) { return x > -0.00000001 && x < 0.00000001; }

}  // namespace kalvo::engine
