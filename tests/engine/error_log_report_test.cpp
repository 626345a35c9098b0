// The error-log report "CHECKING LISTING": paper, title, rules, heading and page numbers.
#include "engine/error_log_report.h"

#include <gtest/gtest.h>

#include "platform/report/layout.h"

namespace kalvo::engine {
namespace {

TEST(ErrorLogReport, LayoutOverSeveralPages) {
  report::RowTable rows({"USERID", "MSG"});
  // 120 rows are enough to spread the listing over two or more pages, which the assertion below
  // requires.
  for (int i = 1; i <= 120; ++i) {
    rows.addRow({report::FieldValue::text("PAYCLERK"),
                 report::FieldValue::text("Employee# E" + std::to_string(i) + " problem")});
  }
  const report::Document doc =
      report::layOut(CheckingListingReport(), rows, DateTime::fromYmdHms(2015, 7, 31, 9, 5, 0));
  EXPECT_EQ(doc.title(), "CHECKING LISTING");
  EXPECT_DOUBLE_EQ(doc.pageWidthMm(), 215.9);  // letter paper
  EXPECT_DOUBLE_EQ(doc.pageHeightMm(), 279.4);
  EXPECT_DOUBLE_EQ(doc.margins().leftMm, 6.35);
  EXPECT_DOUBLE_EQ(doc.margins().topMm, 6.35);
  ASSERT_GE(doc.pageCount(), 2);

  const std::string pages = std::to_string(doc.pageCount());
  int titles = 0;
  // Every page, not just the first, must carry a navy and a grey rule, the MSG column heading, the
  // date on the left and the page number on the right.
  for (int p = 0; p < doc.pageCount(); ++p) {
    SCOPED_TRACE(p);
    bool navy = false, grey = false, heading = false, date = false, number = false;
    for (const report::PageItem& item : doc.page(p).items) {
      if (item.kind == report::PageItem::Kind::Rule) {
        navy = navy || item.colour == report::Colour::Navy;
        grey = grey || item.colour == report::Colour::Grey;
        continue;
      }
      if (item.text == "CHECKING LISTING") {
        ++titles;
        EXPECT_TRUE(item.font.bold && item.font.italic);
        EXPECT_DOUBLE_EQ(item.font.sizePt, 20);
      }
      heading = heading || item.text == "MSG";
      // The layout time of 31 July 2015 prints as dd/mm/yyyy.
      date = date || (item.text == "31/07/2015" && item.align == report::Align::Left);
      // Page numbers count from 1, so page index p prints as p + 1 of the total.
      number = number || (item.text == "Page " + std::to_string(p + 1) + " of " + pages &&
                          item.align == report::Align::Right);
    }
    EXPECT_TRUE(navy && grey && heading && date && number);
  }
  EXPECT_EQ(titles, 1);  // the title prints once, atop the first page
  // The plain text holds the last row and the layout's time of day, 09:05:00, which the per-page
  // checks do not cover.
  const std::string text = doc.plainText();
  EXPECT_NE(text.find("Employee# E120 problem"), std::string::npos);
  EXPECT_NE(text.find("09:05:00"), std::string::npos);
}

}  // namespace
}  // namespace kalvo::engine
