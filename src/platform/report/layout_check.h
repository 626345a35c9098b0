// Layout checks of a laid-out report: texts that print over each other or outside the paper's
// printable area. The report tests run them over every report of the program.
#pragma once

#include <string>
#include <vector>

#include "platform/report/document.h"

namespace kalvo::report {

// Where a text prints on its page, in mm: its width from the font's character widths, placed
// in its box by its alignment and narrowed by its scale; its height is the box's.
struct TextExtent {
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
};
TextExtent textExtent(const PageItem& item);

// The faults of a laid-out report, one sentence each (empty when there is none): two texts of
// a page that intersect, and a text that reaches outside the margins.
std::vector<std::string> layoutFaults(const Document& document);

}  // namespace kalvo::report
