// Text widths of the report fonts, so that the layout can place, cut, wrap and check texts
// without a painter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/report/report_definition.h"

namespace kalvo::report {

// The printed width of `text` in `font`, in mm, from the advance widths of Arial (regular and
// bold; italic as regular). Every family is measured as Arial, the family the reports use, whose
// metric-compatible twins (Liberation Sans, Arimo) print it on Linux. A byte outside ASCII counts
// as a wide character.
double textWidthMm(std::string_view text, const Font& font);

// How many leading characters of `text` fit in `widthMm`: at least one of a non-empty text, so
// that cutting or wrapping always moves on.
size_t charsThatFit(std::string_view text, double widthMm, const Font& font);

// Splits `text` into lines no wider than `widthMm`, breaking at blanks where it can and inside
// a word only when the word alone is too wide. No character but the breaking blanks is lost.
std::vector<std::string> wrapText(const std::string& text, double widthMm, const Font& font);

// The narrowest width at which `text` wraps at its blanks into at most `maxLines` lines (a word
// is never broken, so the widest word is the least).
double wrappedWidthMm(const std::string& text, const Font& font, int maxLines);

}  // namespace kalvo::report
