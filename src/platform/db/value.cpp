// Value: conversions between the kinds of column values, and how values take part in keys.
#include "platform/db/value.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/db/connection_internal.h"

namespace kalvo::db {

namespace {

// True for an empty text or one of spaces only. The conversions below use it so that blank text
// gives 0, the empty amount or the empty date instead of failing to parse.
bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Whole number nearest to d, ties to even (the rounding of the old field accessors).
int64_t roundToInt(double d) {
  // The 9.2e18 bound keeps the cast below within the int64_t range, whose largest value is about
  // 9.22e18; NaN, infinities and larger magnitudes throw.
  if (!std::isfinite(d) || std::fabs(d) > 9.2e18) {
    throw Error("The value " + formatGeneral(d) + " is not a valid integer value");
  }
  // nearbyint rounds in the current rounding mode, which by default is to nearest with ties to
  // even: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int64_t>(std::nearbyint(d));
}

// "dd/mm/yyyy" or "yyyy-mm-dd"; "" is the empty date.
DateTime parseDate(std::string_view s) {
  if (blank(s)) return DateTime();
  int a = 0, b = 0, c = 0;
  char tail = 0;
  std::string t(s);
  // The trailing %c makes sscanf return 4 when anything other than whitespace follows the third
  // number, so only an exact match of the form counts. The first number is the day and the third
  // is the year, so they are passed to fromYmd in reverse order.
  if (std::sscanf(t.c_str(), " %d/%d/%d %c", &a, &b, &c, &tail) == 3) {
    return DateTime::fromYmd(c, b, a);
  }
  if (std::sscanf(t.c_str(), " %d-%d-%d %c", &a, &b, &c, &tail) == 3) {
    return DateTime::fromYmd(a, b, c);
  }
  throw Error("'" + t + "' is not a valid date");
}

}  // namespace

std::string Value::toString() const {
  // Most values are read as the kind they hold.
  if (const auto* s = std::get_if<std::string>(&v_)) return *s;
  struct V {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return formatGeneral(d); }
    std::string operator()(Amount a) const {
      // The amount is written with four decimals, then trailing zeros and a bare point are
      // trimmed: "12.5000" becomes "12.5" and "7.0000" becomes "7". The check for a point keeps
      // the zeros of a text without one.
      std::string s = a.toString(4);
      if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
      }
      return s;
    }
    // This is the same form that parseDate reads first, so a date survives being turned into text
    // and back.
    std::string operator()(DateTime d) const { return d.format("dd/mm/yyyy"); }
  };
  return std::visit(V{}, v_);
}

double Value::toDouble() const {
  if (const auto* d = std::get_if<double>(&v_)) return *d;
  struct V {
    double operator()(std::monostate) const { return 0; }
    double operator()(const std::string& s) const { return blank(s) ? 0.0 : parseFloat(s); }
    double operator()(int64_t i) const { return static_cast<double>(i); }
    double operator()(double d) const { return d; }
    double operator()(Amount a) const { return a.toDouble(); }
    // A date converts to its serial number, the same number that storedKeyValue and hashValue use
    // for it.
    double operator()(DateTime d) const { return d.serial(); }
  };
  return std::visit(V{}, v_);
}

int64_t Value::toInt() const {
  if (const auto* n = std::get_if<int64_t>(&v_)) return *n;
  struct V {
    int64_t operator()(std::monostate) const { return 0; }
    int64_t operator()(const std::string& s) const { return blank(s) ? 0 : parseInt(s); }
    int64_t operator()(int64_t i) const { return i; }
    int64_t operator()(double d) const { return roundToInt(d); }
    int64_t operator()(Amount a) const {
      // Ties to even, as for doubles.
      int64_t q = a.raw() / Amount::kScale, r = a.raw() % Amount::kScale;
      if (r < 0) {
        r += Amount::kScale;
        --q;
      }
      if (r > Amount::kScale / 2 || (r == Amount::kScale / 2 && (q & 1))) ++q;
      return q;
    }
    // A date is rounded to the whole number of its serial, with the same range check as a double.
    int64_t operator()(DateTime d) const { return roundToInt(d.serial()); }
  };
  return std::visit(V{}, v_);
}

Amount Value::toAmount() const {
  if (const auto* a = std::get_if<Amount>(&v_)) return *a;
  struct V {
    Amount operator()(std::monostate) const { return Amount(); }
    Amount operator()(const std::string& s) const { return blank(s) ? Amount() : Amount::parse(s); }
    Amount operator()(int64_t i) const { return Amount::fromUnits(i); }
    Amount operator()(double d) const { return Amount::fromDouble(d); }
    Amount operator()(Amount a) const { return a; }
    Amount operator()(DateTime d) const { return Amount::fromDouble(d.serial()); }
  };
  return std::visit(V{}, v_);
}

// There is no fast path here. Numbers and amounts are taken as serial numbers, and text goes
// through parseDate, which throws on an unknown form.
DateTime Value::toDate() const {
  struct V {
    DateTime operator()(std::monostate) const { return DateTime(); }
    DateTime operator()(const std::string& s) const { return parseDate(s); }
    DateTime operator()(int64_t i) const { return DateTime(static_cast<double>(i)); }
    DateTime operator()(double d) const { return DateTime(d); }
    DateTime operator()(Amount a) const { return DateTime(a.toDouble()); }
    DateTime operator()(DateTime d) const { return d; }
  };
  return std::visit(V{}, v_);
}

// ---- values as stored and as keys ----

namespace {

// Whether the value is already as a column of the type stores it (coerceValue would give it
// back unchanged).
bool storedAs(const Value& v, ColumnType type, int width) {
  // Index 0 of the storage is std::monostate, the null that each type accepts as stored, except as
  // noted for Logical and Date.
  const Value::Storage& s = v.storage();
  switch (type) {
    case ColumnType::String:
      if (const auto* t = std::get_if<std::string>(&s)) {
        // Text with a trailing space is not stored as is, because converted trims trailing spaces.
        // A width of zero or less sets no limit on length.
        return (width <= 0 || t->size() <= static_cast<size_t>(width)) &&
               (t->empty() || t->back() != ' ');
      }
      return s.index() == 0;
    case ColumnType::Memo:
      return s.index() == 0 || std::holds_alternative<std::string>(s);
    case ColumnType::Currency:
      return s.index() == 0 || std::holds_alternative<Amount>(s);
    case ColumnType::Float:
      return s.index() == 0 || std::holds_alternative<double>(s);
    case ColumnType::Integer:
    case ColumnType::SmallInt:
    case ColumnType::AutoInc:
      return s.index() == 0 || std::holds_alternative<int64_t>(s);
    case ColumnType::Logical:
      // A logical is stored only as the integer 0 or 1. Any other integer still goes through
      // converted.
      if (const auto* n = std::get_if<int64_t>(&s)) return *n == 0 || *n == 1;
      return s.index() == 0;
    case ColumnType::Date:
      // An empty DateTime is not stored as is, because converted turns it into a null.
      if (const auto* d = std::get_if<DateTime>(&s)) return !d->isEmpty();
      return s.index() == 0;
  }
  return false;
}

// coerceValue of a value that is not stored as it is.
Value converted(const Value& v, ColumnType type, int width) {
  switch (type) {
    case ColumnType::String: {
      std::string s = v.toString();
      // Text is cut to width before trailing spaces are trimmed, so spaces exposed by the cut go
      // too. With width 3, "ab  c" becomes "ab " and then "ab".
      if (width > 0 && static_cast<int>(s.size()) > width) s.resize(static_cast<size_t>(width));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return Value(std::move(s));
    }
    case ColumnType::Memo:
      return Value(v.toString());
    case ColumnType::Currency:
      return Value(v.toAmount());
    case ColumnType::Float:
      return Value(v.toDouble());
    case ColumnType::Integer:
    case ColumnType::SmallInt:
    case ColumnType::AutoInc:
      return Value(v.toInt());
    case ColumnType::Logical: {
      if (const auto* s = std::get_if<std::string>(&v.storage())) {
        // Only T, TRUE, Y and 1, in any case, give 1. Any other text, such as "YES", gives 0.
        const std::string u = upperAscii(*s);
        return Value(static_cast<int64_t>(u == "T" || u == "TRUE" || u == "Y" || u == "1"));
      }
      return Value(static_cast<int64_t>(v.toInt() != 0));
    }
    case ColumnType::Date: {
      const DateTime d = v.toDate();
      return d.isEmpty() ? Value() : Value(d);
    }
  }
  return v;
}

}  // namespace

Value coerceValue(const Value& v, ColumnType type, int width) {
  // When the value is already stored as the type keeps it, it is returned unchanged. The rvalue
  // overload below moves it instead of copying.
  return storedAs(v, type, width) ? v : converted(v, type, width);
}

Value coerceValue(Value&& v, ColumnType type, int width) {
  return storedAs(v, type, width) ? std::move(v) : converted(v, type, width);
}

namespace {
// This is one above the smallest int64_t. The same number is written literally in keyExpr's
// fallbacks, so nulls sort lowest in SQL and in memory alike.
constexpr int64_t kLowestInt = -std::numeric_limits<int64_t>::max();
constexpr double kLowestFloat = -1e308;
}  // namespace

// Returns the value a null key part takes for each column type; it must match the COALESCE
// fallback in keyExpr.
Value lowestKey(ColumnType type) {
  switch (type) {
    case ColumnType::String:
    case ColumnType::Memo:
      return Value(std::string());
    case ColumnType::Currency:
      return Value(Amount::fromRaw(kLowestInt));
    case ColumnType::Float:
    case ColumnType::Date:
      // Dates share the double lowest value because storedKeyValue turns a date key into its
      // serial double.
      return Value(kLowestFloat);
    case ColumnType::Logical:
      return Value(int64_t{0});
    case ColumnType::Integer:
    case ColumnType::SmallInt:
    case ColumnType::AutoInc:
      return Value(kLowestInt);
  }
  return Value();
}

Value keyValue(const Value& v, const ColumnInfo& col) {
  return storedKeyValue(coerceValue(v, col.type, col.width), col);
}

Value storedKeyValue(Value stored, const ColumnInfo& col) {
  // A null becomes the lowest key of its type, and a date becomes its serial. This way every key
  // part compares as text, integer, double or amount.
  if (stored.isNull()) return lowestKey(col.type);
  if (col.type == ColumnType::Date) return Value(stored.toDate().serial());
  return stored;
}

// Builds the SQL for a key column, applying the same null replacement as storedKeyValue. On
// Postgres, COLLATE "C" and the casts make the database order keys by bytes and by number, as
// compareKeyPart does.
std::string keyExpr(const ColumnInfo& col, Dialect dialect) {
  const bool pg = dialect == Dialect::Postgres;
  switch (col.type) {
    case ColumnType::String:
    case ColumnType::Memo:
      return pg ? "(COALESCE(" + col.quoted + ",'') COLLATE \"C\")"
                : "COALESCE(" + col.quoted + ",'')";
    case ColumnType::Currency:
      return pg ? "COALESCE(" + col.quoted + ",-922337203685477.5807)"
                : "COALESCE(" + col.quoted + ",-9223372036854775807)";
    case ColumnType::Float:
    case ColumnType::Date:
      return pg ? "COALESCE(" + col.quoted + "::float8,'-1e308'::float8)"
                : "COALESCE(" + col.quoted + ",-1e308)";
    case ColumnType::Logical:
      return pg ? "COALESCE(" + col.quoted + ",false)" : "COALESCE(" + col.quoted + ",0)";
    case ColumnType::Integer:
    case ColumnType::SmallInt:
    case ColumnType::AutoInc:
      return pg ? "COALESCE(" + col.quoted + "::int8,-9223372036854775807)"
                : "COALESCE(" + col.quoted + ",-9223372036854775807)";
  }
  return col.quoted;
}

std::string quoteIdent(std::string_view name) {
  std::string q = "\"";
  for (char c : name) {
    // An embedded double quote is doubled: a"b becomes "a""b".
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

std::string upperAscii(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    // Only the ASCII letters a to z change; all other bytes, including those of multibyte
    // characters, are kept.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

std::vector<std::string> splitFieldList(std::string_view list) {
  std::vector<std::string> out;
  size_t i = 0;
  // The <= lets the loop read the piece after the last ';' or the whole list when it has none.
  // Empty pieces are dropped, so "a; b;;c " gives A, B and C, and "" gives nothing.
  while (i <= list.size()) {
    size_t e = list.find(';', i);
    if (e == std::string_view::npos) e = list.size();
    std::string f = upperAscii(list.substr(i, e - i));
    // For a text of spaces only, find_first_not_of returns npos and the erase clears all of it.
    f.erase(0, f.find_first_not_of(' '));
    while (!f.empty() && f.back() == ' ') f.pop_back();
    if (!f.empty()) out.push_back(std::move(f));
    i = e + 1;
  }
  return out;
}

namespace {

constexpr uint64_t kHashMul = 0x9E3779B97F4A7C15ull;

uint64_t hashMix(uint64_t h, uint64_t w) {
  // Mixes a word in, multiplies, then folds the high half into the low half so that high input
  // bits reach the low bits of the hash.
  h = (h ^ w) * kHashMul;
  return h ^ (h >> 32);
}

// A double's hash, the same for 0 and -0 (which compare equal).
size_t hashDouble(double d) {
  uint64_t bits = 0;
  // Zero keeps bits at 0, so 0.0 and -0.0, which compare equal, hash alike.
  if (d != 0.0) std::memcpy(&bits, &d, 8);
  return hashMix(0, bits);
}

}  // namespace

size_t hashText(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  // The hash starts from the length and mixes whole 8-byte words. A tail of 4 to 7 bytes is read
  // as its first and last four bytes, which overlap when fewer than 8 remain. A tail of 1 to 3
  // bytes is packed byte by byte.
  uint64_t h = n * kHashMul;
  for (; n >= 8; p += 8, n -= 8) h = hashMix(h, load8(p));
  if (n >= 4) {
    h = hashMix(h, load4(p) | load4(p + n - 4) << 32);
  } else if (n > 0) {
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    h = hashMix(h, w);
  }
  return h;
}

size_t hashValue(const Value& v) {
  struct H {
    size_t operator()(std::monostate) const { return 0; }
    size_t operator()(const std::string& s) const { return hashText(s); }
    size_t operator()(int64_t n) const { return static_cast<size_t>(n); }
    size_t operator()(double d) const { return hashDouble(d); }
    size_t operator()(Amount a) const { return static_cast<size_t>(a.raw()); }
    size_t operator()(DateTime d) const { return hashDouble(d.serial()); }
  };
  // Multiplying by 8 and adding the kind index, which is below 6, keeps an integer 5 and an amount
  // with raw 5 apart.
  return std::visit(H{}, v.storage()) * 8 + v.storage().index();
}

}  // namespace kalvo::db
