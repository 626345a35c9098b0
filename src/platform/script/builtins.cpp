// The language's built-in routines: numbers, conversions and text.
#include "platform/script/builtins.h"

#include <string.h>

#include <cmath>
#include <string>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/script/script_error.h"

namespace kalvo::script {
namespace {

using Args = std::vector<Value>;

// `convert` of `text`. The system's conversions name the text they refuse whole; a formula's text
// may be a literal of megabytes, so a refusal of a longer text names its beginning instead.
template <typename Convert>
auto quotingShort(const std::string& text, Convert convert) {
  // When conversion fails, a text of at most kMaxQuoted is rethrown unchanged. For a longer text,
  // its first occurrence in the message is replaced by quotedPart(text); if the message does not
  // contain the text, the error is rethrown as it is.
  try {
    return convert(text);
  } catch (const Error& e) {
    if (text.size() <= kMaxQuoted) throw;
    const std::string message = e.what();
    const size_t at = message.find(text);
    if (at == std::string::npos) throw;
    throw Error(message.substr(0, at) + quotedPart(text) + message.substr(at + text.size()));
  }
}

// An integer stays an integer because it is negated through unary minus. Any other number goes
// through fabs and comes back as a double.
Value fnAbs(const Args& a) {
  const Value x = a[0].toNumber();
  if (x.kind() == Value::Kind::Integer)
    return applyUnary(x.asInt() < 0 ? UnaryOp::Neg : UnaryOp::Plus, x);
  return Value(std::fabs(x.asDouble()));
}
Value fnRound(const Args& a) { return Value(roundToInteger(a[0].toDouble())); }
// The value is truncated toward zero before it is converted, so Trunc(-2.7) gives the integer -2,
// while Int(-2.7) gives the double -2.0.
Value fnTrunc(const Args& a) { return Value(roundToInteger(std::trunc(a[0].toDouble()))); }
Value fnInt(const Args& a) { return Value(std::trunc(a[0].toDouble())); }
// The fraction keeps the sign: Frac(-2.75) is -0.75.
Value fnFrac(const Args& a) {
  const double d = a[0].toDouble();
  return Value(d - std::trunc(d));
}
// The value is multiplied by itself through applyBinary, so an integer argument follows integer
// multiplication.
Value fnSqr(const Args& a) {
  const Value x = a[0].toNumber();
  return applyBinary(BinaryOp::Mul, x, x);
}
Value fnSqrt(const Args& a) {
  const double d = a[0].toDouble();
  if (d < 0) throw Error("Invalid floating point operation: square root of a negative number.");
  return Value(std::sqrt(d));
}
// The original values are compared, but the chosen one is converted with toNumber. On a tie, both
// Min and Max return the first argument.
Value fnMin(const Args& a) {
  return applyBinary(BinaryOp::Le, a[0], a[1]).toBool() ? a[0].toNumber() : a[1].toNumber();
}
Value fnMax(const Args& a) {
  return applyBinary(BinaryOp::Ge, a[0], a[1]).toBool() ? a[0].toNumber() : a[1].toNumber();
}
Value fnPower(const Args& a) {
  return Value(finiteOrThrow(std::pow(a[0].toDouble(), a[1].toDouble())));
}
Value fnIntToStr(const Args& a) { return Value(std::to_string(a[0].toInteger())); }
Value fnFloatToStr(const Args& a) { return Value(formatGeneral(a[0].toDouble())); }
Value fnStrToFloat(const Args& a) {
  return Value(quotingShort(a[0].toString(), [](const std::string& t) { return parseFloat(t); }));
}
Value fnStrToInt(const Args& a) {
  return Value(static_cast<int64_t>(
      quotingShort(a[0].toString(), [](const std::string& t) { return parseInt(t); })));
}
// Any Error from parsing gives the default. a[1] is converted only in that case, so a bad default
// fails only when it is needed.
Value fnStrToIntDef(const Args& a) {
  try {
    return Value(static_cast<int64_t>(parseInt(a[0].toString())));
  } catch (const Error&) {
    return Value(a[1].toInteger());
  }
}
// FormatFloat(pattern, value), the pattern as the system's number formats read it.
Value fnFormatFloat(const Args& a) { return Value(formatFloat(a[1].toDouble(), a[0].toString())); }
// Counts bytes, not characters.
Value fnLength(const Args& a) { return Value(static_cast<int64_t>(a[0].toString().size())); }
// Copy(s, index, count): 1-based; an index below 1 counts as 1, past the end gives ''.
Value fnCopy(const Args& a) {
  const std::string s = a[0].toString();
  int64_t index = a[1].toInteger();
  // The count defaults to the whole length, and substr clamps it to what remains. Copy('hello', 2,
  // 3) gives 'ell', and Copy('hello', 0, 2) gives 'he'.
  int64_t count = a.size() > 2 ? a[2].toInteger() : static_cast<int64_t>(s.size());
  if (index < 1) index = 1;
  if (count <= 0 || index > static_cast<int64_t>(s.size())) return Value(std::string());
  return Value(s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}
// The substring comes first. The result is 1-based and 0 means not found, so Pos('lo', 'hello') is
// 4 and an empty substring always gives 0.
Value fnPos(const Args& a) {
  const std::string sub = a[0].toString();
  const std::string s = a[1].toString();
  if (sub.empty()) return Value(int64_t{0});
  // memmem searches in linear time; a plain search can take the product of the two lengths.
  const void* p = memmem(s.data(), s.size(), sub.data(), sub.size());
  return Value(p == nullptr ? int64_t{0}
                            : static_cast<int64_t>(static_cast<const char*>(p) - s.data() + 1));
}
// Only the ASCII letters change; every other byte is kept as it is.
Value fnUpperCase(const Args& a) {
  std::string s = a[0].toString();
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return Value(std::move(s));
}
Value fnLowerCase(const Args& a) {
  std::string s = a[0].toString();
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return Value(std::move(s));
}
// Trimming removes blanks and control characters (codes up to 32).
bool trimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }
// For example, ' ab\t' gives 'ab', and a text made only of such characters gives an empty text.
// The e > b test keeps the right scan from crossing the left one.
Value trim(const Args& a, bool left, bool right) {
  const std::string s = a[0].toString();
  size_t b = 0;
  size_t e = s.size();
  while (left && b < e && trimmed(s[b])) ++b;
  while (right && e > b && trimmed(s[e - 1])) --e;
  return Value(s.substr(b, e - b));
}
Value fnTrim(const Args& a) { return trim(a, true, true); }
Value fnTrimLeft(const Args& a) { return trim(a, true, false); }
Value fnTrimRight(const Args& a) { return trim(a, false, true); }
// Gives a one-byte text for any code from 0 to 255, including a NUL byte for 0.
Value fnChr(const Args& a) {
  const int64_t c = a[0].toInteger();
  if (c < 0 || c > 255) throw Error("Chr takes a code from 0 to 255.");
  return Value(std::string(1, static_cast<char>(c)));
}
// A text must be exactly one byte long and gives its unsigned code. A Boolean gives asInt(), and
// any other value gives toInteger().
Value fnOrd(const Args& a) {
  const Value& v = a[0];
  if (v.isString()) {
    if (v.asString().size() != 1) throw Error("Ord takes a single character.");
    return Value(static_cast<int64_t>(static_cast<unsigned char>(v.asString()[0])));
  }
  if (v.kind() == Value::Kind::Boolean) return Value(v.asInt());
  return Value(v.toInteger());
}

// Names are lower case and matched exactly. The binder checks that a call's argument count lies
// between the minimum and maximum before it binds a builtin, which is why the functions index a[0]
// and a[1] without checks and only Copy tests a.size().
constexpr Builtin kBuiltins[] = {
    {"abs", 1, 1, fnAbs},
    {"chr", 1, 1, fnChr},
    {"copy", 2, 3, fnCopy},
    {"floattostr", 1, 1, fnFloatToStr},
    {"formatfloat", 2, 2, fnFormatFloat},
    {"frac", 1, 1, fnFrac},
    {"int", 1, 1, fnInt},
    {"inttostr", 1, 1, fnIntToStr},
    {"length", 1, 1, fnLength},
    {"lowercase", 1, 1, fnLowerCase},
    {"max", 2, 2, fnMax},
    {"min", 2, 2, fnMin},
    {"ord", 1, 1, fnOrd},
    {"pos", 2, 2, fnPos},
    {"power", 2, 2, fnPower},
    {"round", 1, 1, fnRound},
    {"sqr", 1, 1, fnSqr},
    {"sqrt", 1, 1, fnSqrt},
    {"strtofloat", 1, 1, fnStrToFloat},
    {"strtoint", 1, 1, fnStrToInt},
    {"strtointdef", 2, 2, fnStrToIntDef},
    {"trim", 1, 1, fnTrim},
    {"trimleft", 1, 1, fnTrimLeft},
    {"trimright", 1, 1, fnTrimRight},
    {"trunc", 1, 1, fnTrunc},
    {"uppercase", 1, 1, fnUpperCase},
};

}  // namespace

// A linear scan of the table. Gives nullptr when the name is not there.
const Builtin* findBuiltin(std::string_view lower) {
  for (const Builtin& b : kBuiltins) {
    if (b.name == lower) return &b;
  }
  return nullptr;
}

// Only these three names are recognized. out is left unchanged when the result is false.
bool findBuiltinConstant(std::string_view lower, Value& out) {
  if (lower == "true") {
    out = Value(true);
  } else if (lower == "false") {
    out = Value(false);
  } else if (lower == "pi") {
    out = Value(3.14159265358979323846);
  } else {
    return false;
  }
  return true;
}

}  // namespace kalvo::script
