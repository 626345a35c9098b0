// Value: one column value or key part as it crosses the database layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/base/amount.h"
#include "platform/base/date_time.h"

namespace kalvo::db {

// Column types of the payroll tables.
enum class ColumnType {
  String,    // fixed-width text of `width` characters, stored right-trimmed
  Currency,  // exact amount with four decimals
  Float,     // double
  Integer,   // 32-bit
  SmallInt,  // 16-bit
  Date,      // DateTime (0 = empty, stored as NULL)
  AutoInc,   // integer given by the database on append
  Memo,      // text of any length
  Logical,   // boolean
};

// A null, text, whole number, double, amount or date.
class Value {
 public:
  using Storage = std::variant<std::monostate, std::string, int64_t, double, Amount, DateTime>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  // The text of `size` bytes at `text`.
  Value(const char* text, size_t size) : v_(std::in_place_type<std::string>, text, size) {}
  Value(int i) : v_(static_cast<int64_t>(i)) {}
  Value(int64_t i) : v_(i) {}
  Value(double d) : v_(d) {}
  Value(Amount a) : v_(a) {}
  Value(DateTime d) : v_(d) {}
  Value(bool b) : v_(static_cast<int64_t>(b ? 1 : 0)) {}

  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(Value&&) noexcept = default;
  // A value assigned over one of the same kind (a row read over the row shown before it) is
  // assigned in place, without the variant's general dispatch.
  Value& operator=(const Value& o) {
    switch (o.v_.index()) {
      case 0:
        if (v_.index() == 0) return *this;
        break;
      case 1:
        if (auto* s = std::get_if<std::string>(&v_)) {
          *s = *std::get_if<std::string>(&o.v_);
          return *this;
        }
        break;
      case 2:
        if (auto* n = std::get_if<int64_t>(&v_)) {
          *n = *std::get_if<int64_t>(&o.v_);
          return *this;
        }
        break;
      case 3:
        if (auto* d = std::get_if<double>(&v_)) {
          *d = *std::get_if<double>(&o.v_);
          return *this;
        }
        break;
      case 4:
        if (auto* a = std::get_if<Amount>(&v_)) {
          *a = *std::get_if<Amount>(&o.v_);
          return *this;
        }
        break;
      case 5:
        if (auto* d = std::get_if<DateTime>(&v_)) {
          *d = *std::get_if<DateTime>(&o.v_);
          return *this;
        }
        break;
      default:
        break;
    }
    v_ = o.v_;
    return *this;
  }

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  const Storage& storage() const { return v_; }

  // Conversions as the field accessors do them (a null gives "", 0 or the empty date).
  std::string toString() const;
  double toDouble() const;
  int64_t toInt() const;
  Amount toAmount() const;
  DateTime toDate() const;

  bool operator==(const Value& o) const = default;

 private:
  Storage v_;
};

// A hash of a text for maps keyed by texts (names, statement texts): a few instructions for
// every eight bytes.
size_t hashText(std::string_view text);

}  // namespace kalvo::db
