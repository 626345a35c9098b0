// FieldValue conversions.
#include "platform/report/field_value.h"

#include "platform/base/error.h"
#include "platform/base/format.h"

namespace kalvo::report {

// The factories build the value in place: a variant moved from a temporary trips GCC 12's
// maybe-uninitialized warning in sanitizer builds.
FieldValue FieldValue::text(std::string value) {
  FieldValue v;
  // kind() casts the variant's index to Kind, so the variant's alternatives must stay in the same
  // order as the enum.
  v.data_.emplace<std::string>(std::move(value));
  return v;
}

FieldValue FieldValue::number(double value) {
  FieldValue v;
  v.data_.emplace<double>(value);
  return v;
}

FieldValue FieldValue::amount(Amount value) {
  FieldValue v;
  v.data_.emplace<Amount>(value);
  return v;
}

FieldValue FieldValue::date(DateTime value) {
  FieldValue v;
  v.data_.emplace<DateTime>(value);
  return v;
}

std::string FieldValue::asText() const {
  switch (kind()) {
    case Kind::Null:
      return {};
    case Kind::Text:
      return std::get<std::string>(data_);
    case Kind::Number:
      return formatGeneral(std::get<double>(data_));
    case Kind::Amount:
      return std::get<Amount>(data_).toString();
    case Kind::Date:
      // Dates always take this fixed form here; formatValue applies a field's own date pattern
      // itself.
      return std::get<DateTime>(data_).format("dd/mm/yyyy");
  }
  return {};
}

double FieldValue::asNumber() const {
  switch (kind()) {
    case Kind::Null:
      return 0;
    case Kind::Text: {
      const std::string& t = std::get<std::string>(data_);
      // Blank text gives 0 without parsing; any other text goes to parseFloat, which may throw.
      if (t.find_first_not_of(' ') == std::string::npos) return 0;
      return parseFloat(t);
    }
    case Kind::Number:
      return std::get<double>(data_);
    case Kind::Amount:
      return std::get<Amount>(data_).toDouble();
    case Kind::Date:
      // A date becomes its day serial, the number that formatValue turns back into a date under a
      // date pattern.
      return std::get<DateTime>(data_).serial();
  }
  return 0;
}

Amount FieldValue::asAmount() const {
  switch (kind()) {
    case Kind::Amount:
      return std::get<Amount>(data_);
    case Kind::Text: {
      const std::string& t = std::get<std::string>(data_);
      if (t.find_first_not_of(' ') == std::string::npos) return Amount();
      try {
        return Amount::parse(t);
      } catch (const Error&) {
        // The parse error is replaced by one that names the offending text.
        throw Error("'" + t + "' is not a valid floating point value");
      }
    }
    default:
      // Null, Number and Date go through asNumber, so Null gives the amount of 0 and a date gives
      // the amount of its serial.
      return Amount::fromDouble(asNumber());
  }
}

DateTime FieldValue::asDate() const {
  // Only a date value gives its date; even a number stays unconverted and gives the default
  // DateTime.
  return kind() == Kind::Date ? std::get<DateTime>(data_) : DateTime();
}

}  // namespace kalvo::report
