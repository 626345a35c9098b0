// Layout checks of a laid-out report.
#include "platform/report/layout_check.h"

#include <cstdio>

#include "platform/report/text_metrics.h"

namespace kalvo::report {
namespace {

// Texts may touch; closer than this counts as touching, not as overlapping.
constexpr double kSlackMm = 1e-6;

// Formats a millimetre value with two decimals for fault messages, so 3.5 prints as "3.50".
std::string mm(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Pages are counted from zero here but printed from one, so page 0 reads "page 1"; the extent
// shown is the one the checks compare.
std::string describe(int page, const PageItem& item) {
  const TextExtent e = textExtent(item);
  return "page " + std::to_string(page + 1) + " '" + item.text + "' (" + mm(e.left) + "-" +
         mm(e.right) + " mm across, " + mm(e.top) + "-" + mm(e.bottom) + " mm down)";
}

}  // namespace

TextExtent textExtent(const PageItem& item) {
  // The scale narrows the measured width, so an item printed narrower to fit its box is measured
  // at its printed width.
  const double width = textWidthMm(item.text, item.font) * item.scaleX;
  TextExtent e;
  // With a box at 10 mm that is 50 mm wide and a text 20 mm wide, Right gives 40 to 60 and Centre
  // gives 25 to 45. A text wider than its box starts left of leftMm when it is right-aligned or
  // centred.
  switch (item.align) {
    case Align::Left:
      e.left = item.leftMm;
      break;
    case Align::Right:
      e.left = item.leftMm + item.widthMm - width;
      break;
    case Align::Centre:
      e.left = item.leftMm + (item.widthMm - width) / 2;
      break;
  }
  e.right = e.left + width;
  e.top = item.topMm;
  // A height of 0 means one line of the font, as for Element.
  e.bottom = item.topMm + (item.heightMm > 0 ? item.heightMm : item.font.lineHeightMm());
  return e;
}

// Each pair of texts on a page is compared once (j starts after i), and items that are not Text
// are skipped by both loops.
std::vector<std::string> layoutFaults(const Document& document) {
  const Margins& m = document.margins();
  const double right = document.pageWidthMm() - m.rightMm;
  const double bottom = document.pageHeightMm() - m.bottomMm;
  std::vector<std::string> faults;
  for (int p = 0; p < document.pageCount(); ++p) {
    const std::vector<PageItem>& items = document.page(p).items;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind != PageItem::Kind::Text) continue;
      const TextExtent a = textExtent(items[i]);
      // The slack lets a text that ends exactly on a margin pass.
      if (a.left < m.leftMm - kSlackMm || a.right > right + kSlackMm ||
          a.top < m.topMm - kSlackMm || a.bottom > bottom + kSlackMm) {
        faults.push_back(describe(p, items[i]) + " reaches outside the margins");
      }
      for (size_t j = i + 1; j < items.size(); ++j) {
        if (items[j].kind != PageItem::Kind::Text) continue;
        const TextExtent b = textExtent(items[j]);
        // Both axes must overlap by more than the slack, so texts sharing an edge (a.right ==
        // b.left) are not reported.
        if (a.left < b.right - kSlackMm && b.left < a.right - kSlackMm &&
            a.top < b.bottom - kSlackMm && b.top < a.bottom - kSlackMm) {
          faults.push_back(describe(p, items[i]) + " overlaps " + describe(p, items[j]));
        }
      }
    }
  }
  return faults;
}

}  // namespace kalvo::report
