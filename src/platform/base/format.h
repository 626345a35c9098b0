// Locale-free number formatting and parsing in the patterns the system uses.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/amount.h"

namespace kalvo {

// Formats `value` with a number pattern of '#', '0' and one optional '.': "0.00", "#0.00",
// "0.000000", "######0", "##0", "0". The value is first taken to 18 significant digits, then
// rounded to the pattern's decimals, halves away from zero. A result that rounds to zero has no
// minus sign. '#' places after the point are dropped when they are trailing zeros.
// Throws kalvo::Error for a pattern it does not know or a value that is not finite.
std::string formatFloat(double value, std::string_view pattern);

// Formats an exact amount with the same patterns as formatFloat, from its decimal digits (no
// binary rounding): 1.005 with "0.00" gives "1.01". Halves round away from zero.
// Throws kalvo::Error for a pattern it does not know.
std::string formatAmount(Amount value, std::string_view pattern);

// Reads a decimal number ("12", "-3.50", "1e3", leading and trailing blanks allowed) with '.' as
// the separator. Throws kalvo::Error ("'x' is not a valid floating point value").
double parseFloat(std::string_view text);

// Reads a whole number. Throws kalvo::Error ("'x' is not a valid integer value").
long long parseInt(std::string_view text);

// The shortest text that reads back as the same double, up to 15 significant digits, as a
// spreadsheet's general format shows numbers ("1.5", "100", "0.1", "1E+20").
std::string formatGeneral(double value);

}  // namespace kalvo
