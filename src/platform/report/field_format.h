// formatValue: a field value as text in a field's format.
#pragma once

#include <string>

#include "platform/report/field_value.h"
#include "platform/report/report_definition.h"

namespace kalvo::report {

// The text of `value` in `format`. Empty values print "". Number patterns format amounts
// exactly and read texts as decimal numbers; date patterns format dates (numbers as day
// serials). Throws kalvo::Error for a text that is not a number under a number pattern, or a
// pattern that formatFloat does not know.
std::string formatValue(const FieldValue& value, const Format& format);

}  // namespace kalvo::report
