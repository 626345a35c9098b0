// FieldValue: one value of a report row (empty, text, number, amount or date).
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/base/amount.h"
#include "platform/base/date_time.h"

namespace kalvo::report {

// A value that a row source hands to the layout. Empty (null) values print as "".
class FieldValue {
 public:
  enum class Kind { Null, Text, Number, Amount, Date };

  FieldValue() = default;
  static FieldValue text(std::string value);
  static FieldValue number(double value);
  static FieldValue amount(Amount value);
  static FieldValue date(DateTime value);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  // The value as text: texts as they stand, numbers in the general form ("1.5"), amounts with
  // their exact decimals ("12.50"), dates as "dd/mm/yyyy", empty as "".
  std::string asText() const;
  // The value as a number: amounts and dates convert, texts are read as decimal numbers ("" and
  // empty give 0). Throws kalvo::Error for a text that is not a number.
  double asNumber() const;
  // The value as an exact amount: numbers and number texts are rounded to four decimals.
  // Throws kalvo::Error for a text that is not a number.
  Amount asAmount() const;
  // The date of a date value; empty for every other kind.
  DateTime asDate() const;

  bool operator==(const FieldValue&) const = default;

 private:
  using Data = std::variant<std::monostate, std::string, double, Amount, DateTime>;
  Data data_;
};

}  // namespace kalvo::report
