// What a PostgreSQL server stores for a parameter's text: its input rules for the column types
// the layer creates (text, varchar, numeric, double precision, integers, boolean), followed to
// the letter where a text is taken, and refused wherever they might differ.
#include "platform/db/pg_stored_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kalvo::db {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `s` is well-formed UTF-8 as the server checks it (shortest forms, no surrogates, at
// most U+10FFFF); counts its characters and notes where character `mark` starts (s.size() when
// there are no more).
bool validUtf8(std::string_view s, size_t& chars, size_t mark, size_t& markAt) {
  chars = 0;
  markAt = s.size();
  for (size_t i = 0; i < s.size();) {
    if (chars == mark) markAt = i;
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = 1;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b < 0x80) {
      len = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return false;
    }
    i += len;
    ++chars;
  }
  return true;
}

// varchar(n): a longer text is cut to n characters when all it loses is blanks, else refused.
bool storedText(const PgColumnStore& column, std::string_view text, std::string& out) {
  size_t chars = 0, cut = 0;
  const size_t width = column.width < 0 ? SIZE_MAX : static_cast<size_t>(column.width);
  if (!validUtf8(text, chars, width, cut)) return false;
  if (chars > width) {
    for (size_t i = cut; i < text.size(); ++i) {
      if (text[i] != ' ') return false;
    }
    text = text.substr(0, cut);
  }
  out.assign(text);
  return true;
}

// Whether `text` is already as the server prints a numeric of the column's scale and fits its
// precision ("-12.5000" for numeric(19,4)): the common case, an amount's own text.
bool canonicalNumeric(const PgColumnStore& column, std::string_view text) {
  if (column.scale < 0) return false;
  size_t i = text.empty() || text[0] != '-' ? 0 : 1;
  const size_t start = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  const size_t whole = i - start;
  if (whole == 0 || (whole > 1 && text[start] == '0')) return false;
  if (column.precision >= 0 &&
      static_cast<long>(whole) > column.precision - column.scale + (text[start] == '0' ? 1 : 0)) {
    return false;
  }
  bool nonZero = text[start] != '0';
  if (column.scale > 0) {
    if (i >= text.size() || text[i] != '.') return false;
    ++i;
  }
  if (text.size() - i != static_cast<size_t>(column.scale)) return false;
  for (; i < text.size(); ++i) {
    if (!isDigit(text[i])) return false;
    nonZero = nonZero || text[i] != '0';
  }
  return start == 0 || nonZero;  // "-0.00" prints without its sign
}

// numeric: [sign] digits with a point and an exponent; rounded half away from zero to the scale
// and refused past the precision, printed as the server prints it.
bool storedNumeric(const PgColumnStore& column, std::string_view text, std::string& out) {
  text = trimSpace(text);
  if (canonicalNumeric(column, text)) {
    out.assign(text);
    return true;
  }
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  long exponent = 0;  // the value is digits x 10^exponent
  bool point = false;
  for (; i < text.size(); ++i) {
    if (isDigit(text[i])) {
      digits += text[i];
      if (point) --exponent;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    long e = 0;
    size_t expDigits = 0;
    for (; i < text.size() && isDigit(text[i]) && e <= 1000; ++i, ++expDigits) {
      e = e * 10 + (text[i] - '0');
    }
    if (expDigits == 0 || e > 1000) return false;
    exponent += negativeExponent ? -e : e;
  }
  if (i != text.size() || exponent > 1000 || exponent < -2000) return false;
  // Whole part and decimals.
  std::string whole, decimals;
  if (exponent >= 0) {
    whole = digits + std::string(static_cast<size_t>(exponent), '0');
  } else {
    const size_t k = static_cast<size_t>(-exponent);
    if (k <= digits.size()) {
      whole = digits.substr(0, digits.size() - k);
      decimals = digits.substr(digits.size() - k);
    } else {
      decimals = std::string(k - digits.size(), '0') + digits;
    }
  }
  if (column.scale >= 0) {
    const size_t scale = static_cast<size_t>(column.scale);
    if (decimals.size() > scale) {
      const bool up = decimals[scale] >= '5';
      decimals.resize(scale);
      if (up) {
        std::string all = whole + decimals;
        size_t p = all.size();
        while (p > 0 && all[p - 1] == '9') all[--p] = '0';
        if (p == 0) {
          all.insert(all.begin(), '1');
        } else {
          ++all[p - 1];
        }
        whole = all.substr(0, all.size() - scale);
        decimals = all.substr(all.size() - scale);
      }
    } else {
      decimals.append(scale - decimals.size(), '0');
    }
  }
  const size_t lead = whole.find_first_not_of('0');
  whole = lead == std::string::npos ? std::string() : whole.substr(lead);
  if (column.precision >= 0 &&
      static_cast<long>(whole.size()) > column.precision - std::max(column.scale, 0)) {
    return false;
  }
  const bool zero = whole.empty() && decimals.find_first_not_of('0') == std::string::npos;
  out.clear();
  if (negative && !zero) out += '-';
  out += whole.empty() ? "0" : whole;
  if (!decimals.empty()) out += "." + decimals;
  return true;
}

// double precision: what strtod reads, refused where the server refuses it (out of range);
// given back as the shortest text of the same double.
bool storedFloat(std::string_view text, std::string& out) {
  text = trimSpace(text);
  // Plain decimal forms only: [sign] digits [. digits] [e [sign] digits].
  size_t i = 0, digits = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && isDigit(text[i]); ++i) ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t expDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != text.size()) return false;
  const std::string copy(text);
  errno = 0;
  const double d = std::strtod(copy.c_str(), nullptr);
  if (errno == ERANGE && (d == 0 || std::isinf(d))) return false;
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  out.assign(buf, r.ptr);
  return true;
}

bool storedInteger(std::string_view text, int64_t low, int64_t high, std::string& out) {
  text = trimSpace(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  int64_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < low || n > high) {
    return false;
  }
  out = std::to_string(n);
  return true;
}

// boolean: the words and their beginnings the server takes ("t", "yes", "off", "1" ...).
bool storedBool(std::string_view text, std::string& out) {
  text = trimSpace(text);
  if (text.empty()) return false;
  std::string v;
  for (char c : text) v += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  auto prefixOf = [&](std::string_view word, size_t least) {
    return v.size() >= least && v.size() <= word.size() && word.substr(0, v.size()) == v;
  };
  bool value;
  if (prefixOf("true", 1) || prefixOf("yes", 1) || prefixOf("on", 2) || v == "1") {
    value = true;
  } else if (prefixOf("false", 1) || prefixOf("no", 1) || prefixOf("off", 2) || v == "0") {
    value = false;
  } else {
    return false;
  }
  out = value ? "t" : "f";
  return true;
}

}  // namespace

bool pgColumnStore(std::string_view typeName, int typmod, PgColumnStore& out) {
  using Kind = PgColumnStore::Kind;
  out = PgColumnStore{};
  if (typeName == "text") {
    out.kind = Kind::Text;
  } else if (typeName == "varchar") {
    out.kind = Kind::Varchar;
    out.width = typmod >= 4 ? typmod - 4 : -1;
  } else if (typeName == "numeric") {
    out.kind = Kind::Numeric;
    if (typmod >= 4) {
      out.precision = ((typmod - 4) >> 16) & 0xffff;
      out.scale = (((typmod - 4) & 0x7ff) ^ 1024) - 1024;
      if (out.scale < 0 || out.scale > out.precision) return false;
    }
  } else if (typeName == "float8") {
    out.kind = Kind::Float;
  } else if (typeName == "int2") {
    out.kind = Kind::SmallInt;
  } else if (typeName == "int4") {
    out.kind = Kind::Integer;
  } else if (typeName == "int8") {
    out.kind = Kind::BigInt;
  } else if (typeName == "bool") {
    out.kind = Kind::Bool;
  } else {
    return false;
  }
  return true;
}

bool pgStoredText(const PgColumnStore& column, std::string_view text, std::string& out) {
  // A parameter goes to the server as a C string: it ends at a NUL.
  text = text.substr(0, text.find('\0'));
  using Kind = PgColumnStore::Kind;
  switch (column.kind) {
    case Kind::Text:
    case Kind::Varchar:
      return storedText(column, text, out);
    case Kind::Numeric:
      return storedNumeric(column, text, out);
    case Kind::Float:
      return storedFloat(text, out);
    case Kind::SmallInt:
      return storedInteger(text, -32768, 32767, out);
    case Kind::Integer:
      return storedInteger(text, INT32_MIN, INT32_MAX, out);
    case Kind::BigInt:
      return storedInteger(text, INT64_MIN, INT64_MAX, out);
    case Kind::Bool:
      return storedBool(text, out);
  }
  return false;
}

}  // namespace kalvo::db
