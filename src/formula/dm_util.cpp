// dm_util: numeric routines for the payroll users' formulas and their registration.
#include "formula/dm_util.h"

#include <cmath>
#include <limits>

#include "platform/base/error.h"
#include "platform/script/script_host.h"

namespace kalvo::formula {

double value = 0;

namespace {

// base to the count-th power by repeated 32-bit multiplication that wraps around.
int32_t intPowerLoop(int32_t base, uint16_t count) {
  uint32_t r = 1;
  for (uint16_t i = 0; i < count; ++i) r *= static_cast<uint32_t>(base);
  return static_cast<int32_t>(r);
}

// A script argument as a 32-bit integer parameter.
int32_t int32Arg(const script::Value& v) {
  const int64_t i = v.toInteger();
  if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) {
    throw Error("The value " + std::to_string(i) + " is out of the 32-bit integer range.");
  }
  return static_cast<int32_t>(i);
}

// A script argument as a currency parameter (four decimals).
Amount currencyArg(const script::Value& v) { return Amount::fromDouble(v.toDouble()); }

}  // namespace

int32_t intPow10(int32_t n) {
  return intPowerLoop(10, static_cast<uint16_t>(static_cast<uint32_t>(n) & 0xFFFFu));
}

bool fltEqualZero(long double x) { return x > -FLTZERO && x < FLTZERO; }

long double fltRound(long double x, int32_t n) {
  const long double p = intPow10(n);
  // A negative n, or one of 32 and more, wraps the power to 0: the division below is 0 / 0, an
  // invalid operation, not a rounded number.
  if (p == 0) throw Error("Invalid floating point operation.");
  const long double h = x >= 0 ? 0.5L : -0.5L;
  const long double r = std::trunc(x * p + h) / p;
  return fltEqualZero(r) ? 0.0L : r;
}

Amount Compare(Amount a, Amount b) { return b >= a ? a : b; }

std::vector<std::string> registerDmUtil(script::ScriptHost& host) {
  using script::Value;
  std::vector<std::string> refused;
  auto attempt = [&](const char* name, auto&& registration) {
    try {
      registration();
    } catch (const kalvo::Error&) {
      refused.push_back(name);
    }
  };
  attempt("intPow10", [&] {
    host.registerRoutine("intPow10", 1, [](std::span<const Value> a) {
      return Value(static_cast<int64_t>(intPow10(int32Arg(a[0]))));
    });
  });
  attempt("fltEqualZero", [&] {
    host.registerRoutine("fltEqualZero", 1, [](std::span<const Value> a) {
      return Value(fltEqualZero(static_cast<long double>(a[0].toDouble())));
    });
  });
  attempt("fltRound", [&] {
    host.registerRoutine("fltRound", 2, [](std::span<const Value> a) {
      return Value(
          static_cast<double>(fltRound(static_cast<long double>(a[0].toDouble()), int32Arg(a[1]))));
    });
  });
  attempt("Compare", [&] {
    host.registerRoutine("Compare", 2, [](std::span<const Value> a) {
      return Value(Compare(currencyArg(a[0]), currencyArg(a[1])).toDouble());
    });
  });
  attempt("FLTZERO",
          [&] { host.registerConstant("FLTZERO", Value(static_cast<double>(FLTZERO))); });
  attempt("value", [&] {
    host.registerVariable(
        "value", [] { return Value(value); }, [](const Value& v) { value = v.toDouble(); });
  });
  return refused;
}

}  // namespace kalvo::formula
