// Shared helpers of the report tests: row tables and page checks.
#pragma once

#include <string>
#include <vector>

#include "platform/report/document.h"
#include "platform/report/row_source.h"

namespace kalvo::report::testing {

// The items of every page that lie (partly) outside the page's margins, described for a
// failure message; empty when all lie inside.
std::vector<std::string> itemsOutsideMargins(const Document& document);

// All page lines of the document, in order.
std::vector<std::string> allLines(const Document& document);

// Whether `lines` holds `text` as a whole line.
bool hasLine(const std::vector<std::string>& lines, const std::string& text);

}  // namespace kalvo::report::testing
