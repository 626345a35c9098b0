// Value: the one value type of the script language (empty, boolean, integer, real, string).
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvo::script {

// The bytes of text that the script values alive on this thread hold. The interpreter reads it
// to hold one evaluation's text under its ceiling.
int64_t liveTextBytes();

// A script value. Empty is the value of an unassigned variant: 0 in arithmetic, '' as text,
// false as a condition. Conversions that fail throw kalvo::Error with the user's message; the
// interpreter adds the place in the script. A value's text counts in liveTextBytes() while the
// value lives; a move hands the count over with the text.
class Value {
 public:
  enum class Kind : uint8_t { Empty, Boolean, Integer, Double, String };

  Value() = default;
  Value(bool b) : kind_(Kind::Boolean), int_(b ? 1 : 0) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T i)
      : kind_(Kind::Integer), int_(static_cast<int64_t>(i)) {}
  Value(double d) : kind_(Kind::Double), dbl_(d) {}
  Value(std::string s) : kind_(Kind::String), str_(std::move(s)) { track(); }
  Value(std::string_view s) : kind_(Kind::String), str_(s) { track(); }
  Value(const char* s) : kind_(Kind::String), str_(s) { track(); }

  Value(const Value& o) : kind_(o.kind_), int_(o.int_), dbl_(o.dbl_), str_(o.str_) { track(); }
  Value(Value&& o) noexcept : kind_(o.kind_), int_(o.int_), dbl_(o.dbl_), str_(std::move(o.str_)) {
    o.str_.clear();
  }
  Value& operator=(const Value& o) {
    if (this != &o) {
      untrack();
      kind_ = o.kind_;
      int_ = o.int_;
      dbl_ = o.dbl_;
      str_ = o.str_;
      track();
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      untrack();
      kind_ = o.kind_;
      int_ = o.int_;
      dbl_ = o.dbl_;
      str_ = std::move(o.str_);
      o.str_.clear();
    }
    return *this;
  }
  ~Value() { untrack(); }

  Kind kind() const { return kind_; }
  bool isEmpty() const { return kind_ == Kind::Empty; }
  bool isNumber() const { return kind_ == Kind::Integer || kind_ == Kind::Double; }
  bool isString() const { return kind_ == Kind::String; }

  // The value as a number: integers and reals as they are, Empty 0, booleans 0 or 1, strings
  // read as decimal numbers (kalvo::Error when the text is no number).
  double toDouble() const;
  // The value as a whole number: reals must have no fraction, strings must read as whole
  // numbers; kalvo::Error otherwise.
  int64_t toInteger() const;
  // Integer or Double: strings read as numbers ("12" an integer, "1.5" a real).
  Value toNumber() const;
  // The value as text: reals in the general form (up to 15 significant digits), booleans
  // "True"/"False", Empty ''.
  std::string toString() const;
  // The value as a condition: booleans as they are, Empty false; numbers and text refuse.
  bool toBool() const;

  // Raw access for the interpreter; only valid for the matching kind.
  int64_t asInt() const { return int_; }
  double asDouble() const { return dbl_; }
  const std::string& asString() const { return str_; }

  // A short name of the kind for messages: "Empty", "Boolean", "Integer", "Double", "String".
  static const char* kindName(Kind k);

 private:
  static void countText(int64_t bytes);
  void track() const {
    if (!str_.empty()) countText(static_cast<int64_t>(str_.size()));
  }
  void untrack() const {
    if (!str_.empty()) countText(-static_cast<int64_t>(str_.size()));
  }

  Kind kind_ = Kind::Empty;
  int64_t int_ = 0;
  double dbl_ = 0;
  std::string str_;
};

// The longest text a script may build; joining past it raises an error.
constexpr size_t kMaxStringLength = 16 * 1024 * 1024;

// Round to the nearest whole number, ties to even; kalvo::Error when out of 64-bit range or not
// finite.
int64_t roundToInteger(double v);

// `d` when it is a finite number; kalvo::Error "Floating point overflow." for an infinity and
// "Invalid floating point operation." for NaN. Every real a script computes passes here, so no
// infinity or NaN reaches a variable, a result or an amount.
double finiteOrThrow(double d);

}  // namespace kalvo::script

namespace kalvo::script {

// The binary operators of the language. All throw kalvo::Error for operands they cannot take.
enum class BinaryOp : uint8_t {
  Add,
  Sub,
  Mul,
  Divide,
  IntDiv,
  Mod,
  And,
  Or,
  Xor,
  Shl,
  Shr,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
};
enum class UnaryOp : uint8_t { Neg, Plus, Not };

// Applies `op`. Rules: '+' joins two strings (and a string with Empty); otherwise the operands
// are numbers and a string operand is read as a number. Integer + - * stay integer unless they
// overflow 64 bits, then they become real; a real result past the range of reals is an error.
// '/' is always real; div and mod take whole numbers.
// and/or/xor are logical on booleans and bitwise on integers. Comparisons of two strings go by
// bytes, of a string with a number numerically.
Value applyBinary(BinaryOp op, const Value& a, const Value& b);
Value applyUnary(UnaryOp op, const Value& a);
// a = b as the '=' operator decides it (used by case labels too).
bool valuesEqual(const Value& a, const Value& b);

}  // namespace kalvo::script
