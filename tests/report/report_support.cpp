// Shared helpers of the report tests.
#include "report/report_support.h"

#include <algorithm>

namespace kalvo::report::testing {

// Right and bottom are the edges of the usable area (page size minus the opposite margins), and
// every item on every page is tested against all four sides.
std::vector<std::string> itemsOutsideMargins(const Document& document) {
  const Margins& m = document.margins();
  const double right = document.pageWidthMm() - m.rightMm;
  const double bottom = document.pageHeightMm() - m.bottomMm;
  // A millionth of a millimetre of slack keeps rounding in the layout sums from flagging an item
  // that sits exactly on a margin.
  constexpr double kSlack = 1e-6;
  std::vector<std::string> out;
  for (int p = 0; p < document.pageCount(); ++p) {
    for (const PageItem& item : document.page(p).items) {
      // A rule can have no height but a thickness, so its vertical extent is whichever of the two
      // is larger.
      const double itemBottom = item.topMm + std::max(item.heightMm, item.thicknessMm);
      if (item.leftMm < m.leftMm - kSlack || item.leftMm + item.widthMm > right + kSlack ||
          item.topMm < m.topMm - kSlack || itemBottom > bottom + kSlack) {
        // Pages are counted from 1 in the message.
        out.push_back("page " + std::to_string(p + 1) + " '" + item.text + "' at (" +
                      std::to_string(item.leftMm) + ", " + std::to_string(item.topMm) + ")");
      }
    }
  }
  return out;
}

std::vector<std::string> allLines(const Document& document) {
  std::vector<std::string> out;
  for (int p = 0; p < document.pageCount(); ++p) {
    // Lines are appended page by page, so the result keeps document order.
    for (std::string& line : document.pageLines(p)) out.push_back(std::move(line));
  }
  return out;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

}  // namespace kalvo::report::testing
