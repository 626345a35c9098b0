// Columns laid out from the widths of their texts: the Arial widths the layout measures with,
// cutting and narrowing by those widths, the spreading of columns across the page, and the
// layout check that finds texts printed over each other or outside the margins.
#include "platform/report/column_layout.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/report/layout.h"
#include "platform/report/layout_check.h"
#include "platform/report/text_metrics.h"

namespace kalvo::report {
namespace {

const Font kBold8{"Arial", 8, true, false};
const Font kBody9{"Arial", 9, false, false};

TEST(TextMetrics, WidthsFollowTheCharactersAndTheFont) {
  // Capitals are wider than small letters, bold wider than regular, figures all alike.
  EXPECT_NEAR(textWidthMm("DEDUCTION", kBold8), 5.944 * 8 * 25.4 / 72, 1e-9);
  EXPECT_GT(textWidthMm("MMMM", kBody9), textWidthMm("iiiiiiii", kBody9));
  EXPECT_GT(textWidthMm("Deduction", kBold8), textWidthMm("Deduction", Font{"Arial", 8}));
  EXPECT_DOUBLE_EQ(textWidthMm("1111", kBody9), textWidthMm("8888", kBody9));
  EXPECT_EQ(textWidthMm("", kBody9), 0);

  // Wrapping breaks at blanks by width; the narrowest two-line width is the wider half.
  EXPECT_EQ(wrapText("Night Shift ", textWidthMm("Night", kBold8), kBold8),
            (std::vector<std::string>{"Night", "Shift "}));
  EXPECT_DOUBLE_EQ(wrappedWidthMm("Pay Day/Hours", kBold8, 2), textWidthMm("Day/Hours", kBold8));
  EXPECT_DOUBLE_EQ(wrappedWidthMm("DEDUCTION", kBold8, 2), textWidthMm("DEDUCTION", kBold8));
  EXPECT_EQ(charsThatFit("WWWW", 0.1, kBody9), 1u);  // cutting always moves on
}

// Names cut at the column's edge by their printed width; figures never cut but narrowed.
TEST(ColumnLayout, ClipCutsByWidthAndFitNarrowsFigures) {
  ReportDefinition d;
  d.title = "Widths";
  d.detail.elements.push_back(
      Element::field("NAME", 0, 0, 20, kBody9).withOverflow(Overflow::Clip).named("name"));
  d.detail.elements.push_back(
      Element::field("PAY", 22, 0, 12, kBody9, Align::Right, Format::number("0.00"))
          .withOverflow(Overflow::Fit)
          .named("pay"));
  RowTable rows({"NAME", "PAY"});
  rows.addRow({FieldValue::text(std::string(20, 'W')), FieldValue::amount(Amount::parse("12"))});
  rows.addRow(
      {FieldValue::text(std::string(20, 'i')), FieldValue::amount(Amount::parse("12345678.5"))});
  const Document doc = layOut(d, rows, DateTime::fromYmd(2015, 3, 31));
  const std::vector<PageItem>& items = doc.page(0).items;
  ASSERT_EQ(items.size(), 4u);
  // 20 mm hold 6 capital W but all 20 narrow i.
  EXPECT_EQ(items[0].text, "WWWWWW");
  EXPECT_EQ(items[1].text, "12.00");
  EXPECT_EQ(items[1].scaleX, 1);
  EXPECT_EQ(items[2].text, std::string(20, 'i'));
  EXPECT_EQ(items[3].text, "12345678.50");
  EXPECT_LT(items[3].scaleX, 1);
  EXPECT_NEAR(textExtent(items[3]).left, d.margins.leftMm + 22, 1e-9);
  EXPECT_TRUE(layoutFaults(doc).empty());
}

TEST(ColumnLayout, SpreadGivesMinimumsThenGrowthThenEqualShares) {
  // Room for everything: the name grows fully, the rest is shared by all three.
  std::vector<ColumnPlace> at = spreadColumns({{10, 0}, {20, 15}, {10, 0}}, 68, 2);
  ASSERT_EQ(at.size(), 3u);
  EXPECT_DOUBLE_EQ(at[0].widthMm, 13);
  EXPECT_DOUBLE_EQ(at[1].leftMm, 15);
  EXPECT_DOUBLE_EQ(at[1].widthMm, 38);
  EXPECT_DOUBLE_EQ(at[2].leftMm, 55);
  EXPECT_DOUBLE_EQ(at[2].leftMm + at[2].widthMm, 68);
  // Less room: growth in proportion to what each column can use, nothing shared.
  at = spreadColumns({{10, 30}, {10, 10}}, 42, 2);
  EXPECT_DOUBLE_EQ(at[0].widthMm, 25);
  EXPECT_DOUBLE_EQ(at[1].widthMm, 15);
  EXPECT_THROW(spreadColumns({{30, 0}, {30, 0}}, 61, 2), Error);
}

TEST(LayoutCheck, FindsOverlapsAndTextsOutsideTheMargins) {
  auto text = [](std::string t, double left, double top, double width, Align align) {
    PageItem item;
    item.text = std::move(t);
    item.leftMm = left;
    item.topMm = top;
    item.widthMm = width;
    item.heightMm = 4;
    item.font = kBold8;
    item.align = align;
    return item;
  };
  const double deduction = textWidthMm("DEDUCTION", kBold8);  // about 16.8 mm
  struct Case {
    const char* name;
    std::vector<PageItem> items;
    size_t faults;
  };
  const Case cases[] = {
      // A right-aligned heading wider than its 15 mm box runs into the heading on its left.
      {"runs left into a neighbour",
       {text("RATE", 20, 10, 15, Align::Right), text("DEDUCTION", 36, 10, 15, Align::Right)},
       1},
      {"side by side",
       {text("RATE", 20, 10, 15, Align::Left), text("DEDUCTION", 36, 10, 17, Align::Left)},
       0},
      {"touching",
       {text("DEDUCTION", 20, 10, 0, Align::Left), text("X", 20 + deduction, 10, 5, Align::Left)},
       0},
      {"on the next line",
       {text("DEDUCTION", 20, 10, 20, Align::Left), text("DEDUCTION", 20, 14, 20, Align::Left)},
       0},
      {"past the right margin", {text("DEDUCTION", 190, 10, 20, Align::Left)}, 1},
      {"left of the left margin", {text("DEDUCTION", 10, 10, 5, Align::Right)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Document doc("Check", 210, 297, Margins{6.35, 6.35, 6.35, 6.35}, {DocumentPage{c.items}});
    EXPECT_EQ(layoutFaults(doc).size(), c.faults);
  }
}

}  // namespace
}  // namespace kalvo::report
