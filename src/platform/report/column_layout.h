// Column layout of tabular reports: columns placed side by side from what their texts need.
#pragma once

#include <vector>

namespace kalvo::report {

// What one column needs: the width below which its texts do not fit, and how much wider it can
// use (a name column shows more of long names).
struct ColumnNeed {
  double minMm = 0;
  double growMm = 0;
};

struct ColumnPlace {
  double leftMm = 0;
  double widthMm = 0;
};

// Places the columns from left to right across `widthMm`, `gapMm` apart. Each column gets its
// minimum; room left over goes to the columns that can grow (in proportion to what they can
// use), and what remains after that is shared equally by all columns, so the table spans the
// width. Throws kalvo::Error when the minimums and gaps are wider than `widthMm`.
std::vector<ColumnPlace> spreadColumns(const std::vector<ColumnNeed>& columns, double widthMm,
                                       double gapMm);

}  // namespace kalvo::report
