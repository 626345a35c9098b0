// StrUtil: trimming, substrings by position, padding, the previous pay period and the text of a
// field without a copy.
#pragma once

#include <string>
#include <string_view>

namespace kalvo::db {
class Field;
}

namespace kalvo::engine {

// The pay period before `period` ("YYYYMM"): December of the year before for January.
// Throws kalvo::Error when the year or month is not a number or the month is not 1..12.
std::string PrevPeriod(std::string_view period);

// The text without leading, trailing, or leading and trailing blanks (only the blank, 32).
std::string BlankTrimLeft(std::string_view s);
std::string BlankTrimRight(std::string_view s);
std::string BlankTrim(std::string_view s);

// Substring from the 1-based position `pos` (0 counts as 1), at most `len` characters; empty
// when `pos` lies past the end of the text.
std::string CopyAt(std::string_view s, int pos, int len);

// The field's text as Field::asString gives it. For a field that holds a text, a view of the
// current row's value (valid until the cursor moves or the value is set) without a copy; else a
// view of `scratch`, which receives the text.
std::string_view FieldText(const db::Field& field, std::string& scratch);
// Whether the field's text (as Field::asString gives it) is `text`.
bool FieldTextIs(const db::Field& field, std::string_view text);

}  // namespace kalvo::engine
