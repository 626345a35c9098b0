// Value conversions and the language's operators.
#include "platform/script/value.h"

#include <cmath>
#include <limits>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/script/script_error.h"

namespace kalvo::script {
namespace {

// Running total of the string bytes held by live Values on this thread: Value::countText adds and
// subtracts sizes, and liveTextBytes reads the total. Because it is thread_local, each thread
// keeps its own count.
thread_local int64_t textBytes = 0;

// The text of a string or Empty value, without a copy.
const std::string& textOf(const Value& v) {
  // A static empty string lets textOf hand out a reference for Empty, or for any other non-string,
  // without allocating.
  static const std::string kNone;
  return v.isString() ? v.asString() : kNone;
}

// isfinite is checked first because trunc(inf) equals inf, so an infinity would otherwise count as
// whole.
bool isWhole(double d) { return std::isfinite(d) && d == std::trunc(d); }

// An integer when the text reads as one, else a real; kalvo::Error when it is no number.
Value parseNumber(const std::string& s) {
  // Only spaces are trimmed. Text made only of spaces, or empty text, skips the integer test and
  // goes straight to parseFloat.
  const size_t b = s.find_first_not_of(' ');
  if (b != std::string::npos) {
    const size_t e = s.find_last_not_of(' ');
    const std::string_view t(s.data() + b, e - b + 1);
    // Fewer than 19 characters keeps parseInt inside int64: 18 digits stay below about 9.22e18. A
    // 19-character text such as "-123456789012345678" is read as a real instead.
    bool integral = !t.empty() && t.size() < 19;
    for (size_t i = 0; i < t.size() && integral; ++i) {
      integral = (t[i] >= '0' && t[i] <= '9') || (i == 0 && (t[i] == '-' || t[i] == '+'));
    }
    // A lone sign passes the character loop, so it is excluded here and left to parseFloat.
    if (integral && t != "-" && t != "+") return Value(static_cast<int64_t>(parseInt(t)));
  }
  try {
    // Fractions, exponents, long integers and other text go to parseFloat with the untrimmed text.
    // Its Error is replaced by one that quotes the text.
    return Value(parseFloat(s));
  } catch (const Error&) {
    throw Error("Could not convert '" + quotedPart(s) + "' to a number.");
  }
}

[[noreturn]] void refuse(const char* what, const Value& a, const Value& b) {
  throw Error(std::string("Operator ") + what + " cannot take " + Value::kindName(a.kind()) +
              " and " + Value::kindName(b.kind()) + ".");
}

const char* opText(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add:
      return "+";
    case BinaryOp::Sub:
      return "-";
    case BinaryOp::Mul:
      return "*";
    case BinaryOp::Divide:
      return "/";
    case BinaryOp::IntDiv:
      return "div";
    case BinaryOp::Mod:
      return "mod";
    case BinaryOp::And:
      return "and";
    case BinaryOp::Or:
      return "or";
    case BinaryOp::Xor:
      return "xor";
    case BinaryOp::Shl:
      return "shl";
    case BinaryOp::Shr:
      return "shr";
    case BinaryOp::Eq:
      return "=";
    case BinaryOp::Ne:
      return "<>";
    case BinaryOp::Lt:
      return "<";
    case BinaryOp::Gt:
      return ">";
    case BinaryOp::Le:
      return "<=";
    case BinaryOp::Ge:
      return ">=";
  }
  return "?";
}

// Both operands pass through toNumber first, so a bad string fails before any zero check. Booleans
// have already been refused by applyBinary.
Value arithmetic(BinaryOp op, const Value& a, const Value& b) {
  const Value x = a.toNumber();
  const Value y = b.toNumber();
  // '/' is always real: 7 / 2 gives 3.5. The zero test works on the converted divisor, so "0"
  // counts as zero, and finiteOrThrow stops results such as 1e308 / 1e-308.
  if (op == BinaryOp::Divide) {
    const double d = y.toDouble();
    if (d == 0) throw Error("Division by zero.");
    return Value(finiteOrThrow(x.toDouble() / d));
  }
  if (op == BinaryOp::IntDiv || op == BinaryOp::Mod) {
    // div and mod need whole operands; toInteger throws for 2.5.
    const int64_t i = x.toInteger();
    const int64_t j = y.toInteger();
    if (j == 0) throw Error("Division by zero.");
    // INT64_MIN / -1 overflows int64, so -1 is handled here. Negation through applyUnary turns
    // INT64_MIN into a real, and anything mod -1 is 0.
    if (j == -1)
      return op == BinaryOp::Mod ? Value(int64_t{0}) : applyUnary(UnaryOp::Neg, Value(i));
    // C++ truncates toward zero: -7 div 2 is -3 and -7 mod 2 is -1.
    return Value(op == BinaryOp::IntDiv ? i / j : i % j);
  }
  // Integer + - * stay integer unless the builtin reports overflow; then the same operation is
  // redone in doubles below.
  if (x.kind() == Value::Kind::Integer && y.kind() == Value::Kind::Integer) {
    int64_t r = 0;
    bool overflow = false;
    switch (op) {
      case BinaryOp::Add:
        overflow = __builtin_add_overflow(x.asInt(), y.asInt(), &r);
        break;
      case BinaryOp::Sub:
        overflow = __builtin_sub_overflow(x.asInt(), y.asInt(), &r);
        break;
      // Only Mul reaches the default, because Divide, IntDiv and Mod returned above and
      // applyBinary sends only Add through Mod here.
      default:
        overflow = __builtin_mul_overflow(x.asInt(), y.asInt(), &r);
        break;
    }
    if (!overflow) return Value(r);
  }
  const double p = x.toDouble();
  const double q = y.toDouble();
  switch (op) {
    case BinaryOp::Add:
      return Value(finiteOrThrow(p + q));
    case BinaryOp::Sub:
      return Value(finiteOrThrow(p - q));
    default:
      return Value(finiteOrThrow(p * q));
  }
}

Value logical(BinaryOp op, const Value& a, const Value& b) {
  // Empty counts as a boolean (false), so Empty or True gives True.
  const bool boolA = a.kind() == Value::Kind::Boolean || a.isEmpty();
  const bool boolB = b.kind() == Value::Kind::Boolean || b.isEmpty();
  if (boolA && boolB && (op == BinaryOp::And || op == BinaryOp::Or || op == BinaryOp::Xor)) {
    const bool p = a.toBool();
    const bool q = b.toBool();
    return Value(op == BinaryOp::And ? (p && q) : op == BinaryOp::Or ? (p || q) : (p != q));
  }
  // A Boolean mixed with a non-boolean is refused, and so is a Boolean under shl or shr. Two Empty
  // values under a shift fall through and shift 0.
  if (a.kind() == Value::Kind::Boolean || b.kind() == Value::Kind::Boolean) {
    refuse(opText(op), a, b);
  }
  // Strings are read as integers here, and reals must be whole.
  const int64_t i = a.toInteger();
  const int64_t j = b.toInteger();
  switch (op) {
    case BinaryOp::And:
      return Value(i & j);
    case BinaryOp::Or:
      return Value(i | j);
    case BinaryOp::Xor:
      return Value(i ^ j);
    // Shift counts outside 0..63 give 0. Shifting as uint64 makes bits fall off: 1 shl 63 is
    // INT64_MIN.
    case BinaryOp::Shl:
      return Value(j < 0 || j > 63 ? int64_t{0}
                                   : static_cast<int64_t>(static_cast<uint64_t>(i) << j));
    default:
      // The default is Shr, a logical right shift on uint64: -1 shr 60 gives 15.
      return Value(j < 0 || j > 63 ? int64_t{0}
                                   : static_cast<int64_t>(static_cast<uint64_t>(i) >> j));
  }
}

// -1, 0 or 1.
int compareValues(const Value& a, const Value& b) {
  using K = Value::Kind;
  // Text comparison applies when one side is a String and the other is a String or Empty. ""
  // equals Empty, and "a" is greater than Empty. Two Empty values fall through to the numeric path
  // and compare as 0 = 0.
  const bool strA = a.isString() || a.isEmpty();
  const bool strB = b.isString() || b.isEmpty();
  if ((a.isString() && strB) || (b.isString() && strA)) {
    const int c = textOf(a).compare(textOf(b));
    return c < 0 ? -1 : c == 0 ? 0 : 1;
  }
  // Booleans compare only with Booleans or Empty, where Empty counts as False: False = Empty and
  // True > False.
  if (a.kind() == K::Boolean || b.kind() == K::Boolean) {
    if ((a.kind() != K::Boolean && !a.isEmpty()) || (b.kind() != K::Boolean && !b.isEmpty())) {
      throw Error(std::string("Cannot compare ") + Value::kindName(a.kind()) + " with " +
                  Value::kindName(b.kind()) + ".");
    }
    return (a.toBool() ? 1 : 0) - (b.toBool() ? 1 : 0);
  }
  // A string against a number is parsed, so "10" > 9 holds, while "10" < "9" as two strings.
  const Value x = a.toNumber();
  const Value y = b.toNumber();
  if (x.kind() == K::Integer && y.kind() == K::Integer) {
    return x.asInt() < y.asInt() ? -1 : x.asInt() == y.asInt() ? 0 : 1;
  }
  // Any Double operand makes the comparison run in doubles.
  const double p = x.toDouble();
  const double q = y.toDouble();
  return p < q ? -1 : p == q ? 0 : 1;
}

}  // namespace

int64_t liveTextBytes() { return textBytes; }

// Called by track and untrack with a positive or negative byte count.
void Value::countText(int64_t bytes) { textBytes += bytes; }

double finiteOrThrow(double d) {
  if (std::isnan(d)) throw Error("Invalid floating point operation.");
  if (std::isinf(d)) throw Error("Floating point overflow.");
  return d;
}

const char* Value::kindName(Kind k) {
  switch (k) {
    case Kind::Empty:
      return "Empty";
    case Kind::Boolean:
      return "Boolean";
    case Kind::Integer:
      return "Integer";
    case Kind::Double:
      return "Double";
    case Kind::String:
      return "String";
  }
  return "?";
}

double Value::toDouble() const {
  switch (kind_) {
    case Kind::Empty:
      return 0;
    case Kind::Boolean:
    case Kind::Integer:
      // Booleans keep 0 or 1 in int_, so they share the integer path.
      return static_cast<double>(int_);
    case Kind::Double:
      return dbl_;
    case Kind::String:
      return parseNumber(str_).toDouble();
  }
  return 0;
}

int64_t Value::toInteger() const {
  switch (kind_) {
    case Kind::Empty:
      return 0;
    case Kind::Boolean:
    case Kind::Integer:
      return int_;
    case Kind::Double:
      // 9.2e18 lies just below 2^63 (about 9.223e18), so the cast that follows stays in the int64
      // range.
      if (!isWhole(dbl_) || std::fabs(dbl_) >= 9.2e18) {
        throw Error("The value " + formatGeneral(dbl_) + " is not a whole number.");
      }
      return static_cast<int64_t>(dbl_);
    case Kind::String:
      return parseNumber(str_).toInteger();
  }
  return 0;
}

Value Value::toNumber() const {
  switch (kind_) {
    case Kind::Integer:
    case Kind::Double:
      return *this;
    case Kind::Empty:
      return Value(int64_t{0});
    case Kind::Boolean:
      // A Boolean becomes the Integer 0 or 1.
      return Value(int_);
    case Kind::String:
      // " 12 " gives Integer 12 and "1.5" gives Double 1.5; text that is no number throws.
      return parseNumber(str_);
  }
  return *this;
}

std::string Value::toString() const {
  switch (kind_) {
    case Kind::Empty:
      return {};
    case Kind::Boolean:
      return int_ ? "True" : "False";
    case Kind::Integer:
      return std::to_string(int_);
    case Kind::Double:
      return formatGeneral(dbl_);
    case Kind::String:
      return str_;
  }
  return {};
}

bool Value::toBool() const {
  if (kind_ == Kind::Boolean) return int_ != 0;
  if (kind_ == Kind::Empty) return false;
  // Numbers and text are refused as conditions, so a condition of 1 throws.
  throw Error(std::string("A ") + kindName(kind_) + " value is not a condition.");
}

int64_t roundToInteger(double v) {
  // The same 9.2e18 bound as toInteger keeps the cast after rounding in range.
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) {
    throw Error("The value " + formatGeneral(v) + " is out of the whole-number range.");
  }
  return static_cast<int64_t>(std::nearbyint(v));  // default rounding mode: ties to even
}

Value applyBinary(BinaryOp op, const Value& a, const Value& b) {
  switch (op) {
    case BinaryOp::Add:
      // Strings join only with a String or Empty. "1" + 2 falls through to arithmetic and gives 3,
      // and "a" + 1 fails while parsing "a".
      if ((a.isString() && (b.isString() || b.isEmpty())) || (b.isString() && a.isEmpty())) {
        const std::string& x = textOf(a);
        const std::string& y = textOf(b);
        // The length is checked before anything is allocated.
        if (x.size() + y.size() > kMaxStringLength) throw Error("The text is too long.");
        std::string joined;
        joined.reserve(x.size() + y.size());
        joined.append(x).append(y);
        return Value(std::move(joined));
      }
      // Add with non-string operands shares the numeric path below.
      [[fallthrough]];
    case BinaryOp::Sub:
    case BinaryOp::Mul:
    case BinaryOp::Divide:
    case BinaryOp::IntDiv:
    case BinaryOp::Mod:
      // Booleans are refused by every arithmetic operator, Add included.
      if (a.kind() == Value::Kind::Boolean || b.kind() == Value::Kind::Boolean) {
        refuse(opText(op), a, b);
      }
      return arithmetic(op, a, b);
    case BinaryOp::And:
    case BinaryOp::Or:
    case BinaryOp::Xor:
    case BinaryOp::Shl:
    case BinaryOp::Shr:
      return logical(op, a, b);
    case BinaryOp::Eq:
      return Value(compareValues(a, b) == 0);
    case BinaryOp::Ne:
      return Value(compareValues(a, b) != 0);
    case BinaryOp::Lt:
      return Value(compareValues(a, b) < 0);
    case BinaryOp::Gt:
      return Value(compareValues(a, b) > 0);
    case BinaryOp::Le:
      return Value(compareValues(a, b) <= 0);
    case BinaryOp::Ge:
      return Value(compareValues(a, b) >= 0);
  }
  return {};
}

bool valuesEqual(const Value& a, const Value& b) { return compareValues(a, b) == 0; }

Value applyUnary(UnaryOp op, const Value& a) {
  if (op == UnaryOp::Not) {
    // Not is logical on a Boolean or Empty (Empty gives True) and bitwise otherwise: not 5 is -6.
    // A real must be whole.
    if (a.kind() == Value::Kind::Boolean || a.isEmpty()) return Value(!a.toBool());
    return Value(~a.toInteger());
  }
  if (a.kind() == Value::Kind::Boolean) {
    throw Error(std::string("Operator ") + (op == UnaryOp::Neg ? "-" : "+") +
                " cannot take a Boolean.");
  }
  const Value x = a.toNumber();
  // Unary plus still converts, so +"12" gives Integer 12.
  if (op == UnaryOp::Plus) return x;
  if (x.kind() == Value::Kind::Integer) {
    // -INT64_MIN does not fit in int64, so it becomes the real 9.223372036854775808e18.
    if (x.asInt() == std::numeric_limits<int64_t>::min()) return Value(-x.toDouble());
    return Value(-x.asInt());
  }
  return Value(-x.asDouble());
}

}  // namespace kalvo::script
