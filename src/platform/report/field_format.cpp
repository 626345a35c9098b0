// Field formatting for report elements.
#include "platform/report/field_format.h"

#include "platform/base/format.h"

namespace kalvo::report {

std::string formatValue(const FieldValue& value, const Format& format) {
  using Kind = FieldValue::Kind;
  // An empty value prints "" before the format is looked at.
  if (value.isNull()) return {};
  switch (format.kind) {
    case Format::Kind::Auto:
    case Format::Kind::Text:
      return value.asText();
    case Format::Kind::Number:
      // Amounts keep their exact decimals instead of passing through a double.
      if (value.kind() == Kind::Amount) return formatAmount(value.asAmount(), format.pattern);
      // A blank text (empty or only spaces) prints "" under a number pattern instead of the 0 that
      // asNumber would give it.
      if (value.kind() == Kind::Text &&
          value.asText().find_first_not_of(' ') == std::string::npos) {
        return {};
      }
      return formatFloat(value.asNumber(), format.pattern);
    case Format::Kind::Date:
      if (value.kind() == Kind::Date) return value.asDate().format(format.pattern);
      // A number is read as a day serial; a text or an amount prints as its plain text, with no
      // pattern applied.
      if (value.kind() == Kind::Number) return DateTime(value.asNumber()).format(format.pattern);
      return value.asText();
  }
  return value.asText();
}

}  // namespace kalvo::report
