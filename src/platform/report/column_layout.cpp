// Column layout of tabular reports.
#include "platform/report/column_layout.h"

#include <algorithm>

#include "platform/base/error.h"

namespace kalvo::report {

std::vector<ColumnPlace> spreadColumns(const std::vector<ColumnNeed>& columns, double widthMm,
                                       double gapMm) {
  // No columns give no places; returning here also keeps columns.size() - 1 below from wrapping
  // around.
  if (columns.empty()) return {};
  double least = gapMm * static_cast<double>(columns.size() - 1);
  double growable = 0;
  for (const ColumnNeed& c : columns) {
    least += c.minMm;
    growable += std::max(0.0, c.growMm);
  }
  // The 1e-9 slack lets minimums and gaps that fill the width exactly pass despite rounding; the
  // message rounds the need to whole mm and truncates the width.
  if (least > widthMm + 1e-9) {
    throw Error("The report's columns need " + std::to_string(static_cast<int>(least + 0.5)) +
                " mm but the page has " + std::to_string(static_cast<int>(widthMm)) + " mm.");
  }
  const double spare = widthMm - least;
  const double grown = std::min(spare, growable);
  // Example: width 100, gap 2, columns (min 30, grow 10) and (min 20, grow 0): least 52, spare 48,
  // grown 10, shared 19, giving widths 59 and 39 at lefts 0 and 61, ending at 100.
  const double shared = (spare - grown) / static_cast<double>(columns.size());
  std::vector<ColumnPlace> out;
  double left = 0;
  for (const ColumnNeed& c : columns) {
    const double grow = growable > 0 ? grown * std::max(0.0, c.growMm) / growable : 0;
    const double w = c.minMm + grow + shared;
    out.push_back({left, w});
    left += w + gapMm;
  }
  return out;
}

}  // namespace kalvo::report
