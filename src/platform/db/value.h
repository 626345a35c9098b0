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
  Value(int i) : v_(static_cast<int64_t>(i)) {}
  Value(int64_t i) : v_(i) {}
  Value(double d) : v_(d) {}
  Value(Amount a) : v_(a) {}
  Value(DateTime d) : v_(d) {}
  Value(bool b) : v_(static_cast<int64_t>(b ? 1 : 0)) {}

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

}  // namespace kalvo::db
