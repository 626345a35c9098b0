// A one-column listing over two pages: page header and footer on every page, the title on the
// first only, "page n of m", margins, wrapping, the text hook.
#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/report/layout.h"
#include "report/report_support.h"

namespace kalvo::report {
namespace {

using testing::allLines;
using testing::hasLine;
using testing::itemsOutsideMargins;

const DateTime kPrinted = DateTime::fromYmdHms(2024, 3, 5, 14, 7, 9);

// The shape of the error-log listing: letter paper, 6.35 mm margins, a bold italic title, a
// page header with a navy rule and "MSG", one MSG line per row, a footer with a grey rule,
// the print date and time and the page of the page count.
ReportDefinition listing() {
  ReportDefinition d;
  d.title = "CHECKING LISTING";
  d.paper = Paper::letter();
  d.margins = {6.35, 6.35, 6.35, 6.35};
  const double width = d.pageWidthMm() - 12.7;
  Font titleFont{"Arial", 20, true, true};
  d.titleBand.heightMm = 10;
  d.titleBand.elements.push_back(
      Element::label("CHECKING LISTING", 0, 0, width, titleFont, Align::Centre));
  d.pageHeader.heightMm = 8;
  d.pageHeader.elements.push_back(Element::rule(0, 0, width, Colour::Navy));
  d.pageHeader.elements.push_back(Element::label("MSG", 0, 2, 40, Font{"Arial", 10, true}));
  d.detail.heightMm = 5;
  d.detail.elements.push_back(
      Element::field("MSG", 0, 0, width).withOverflow(Overflow::Wrap).named("msg"));
  d.pageFooter.heightMm = 7;
  d.pageFooter.elements.push_back(Element::rule(0, 0, width, Colour::Grey));
  d.pageFooter.elements.push_back(Element::systemValue(SystemValue::PrintDate, 0, 2, 25));
  d.pageFooter.elements.push_back(Element::systemValue(SystemValue::PrintTime, 25, 2, 25));
  d.pageFooter.elements.push_back(Element::systemValue(
      SystemValue::PageNOfM, width - 60, 2, 60, Font{}, Align::Right, "page {page} of {pages}"));
  return d;
}

RowTable messages(int count) {
  RowTable rows({"USERID", "MSG"});
  for (int i = 1; i <= count; ++i) {
    rows.addRow({FieldValue::text("ADMIN"), FieldValue::text("Employee# E" + std::to_string(i))});
  }
  return rows;
}

TEST(ListingLayout, EightyRowsFillTwoPagesWithHeadersFootersAndTitleOnce) {
  RowTable rows = messages(80);
  const Document doc = layOut(listing(), rows, kPrinted);
  ASSERT_EQ(doc.pageCount(), 2);
  EXPECT_EQ(doc.title(), "CHECKING LISTING");

  // Letter body 266.7 mm less the 7 mm footer: page 1 holds the title (10) and header (8) and
  // 48 rows of 5 mm; page 2 the header and the remaining 32.
  std::vector<std::string> seen;
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p + 1);
    const std::vector<std::string> lines = doc.pageLines(p);
    const size_t firstRow = p == 0 ? 2 : 1;
    EXPECT_EQ(hasLine(lines, "CHECKING LISTING"), p == 0);
    EXPECT_EQ(lines[firstRow - 1], "MSG");
    EXPECT_EQ(lines.back(), "05/03/2024 14:07:09 page " + std::to_string(p + 1) + " of 2");
    for (size_t i = firstRow; i + 1 < lines.size(); ++i) seen.push_back(lines[i]);
    EXPECT_EQ(lines.size() - firstRow - 1, p == 0 ? 48u : 32u);
  }
  ASSERT_EQ(seen.size(), 80u);
  for (int i = 0; i < 80; ++i)
    EXPECT_EQ(seen[static_cast<size_t>(i)], "Employee# E" + std::to_string(i + 1));
  EXPECT_EQ(doc.pageLines(0).front(), "CHECKING LISTING");
  EXPECT_TRUE(itemsOutsideMargins(doc).empty()) << itemsOutsideMargins(doc).front();

  // Rules: navy under each page's heading position, grey atop each footer.
  for (int p = 0; p < 2; ++p) {
    int navy = 0, grey = 0;
    for (const PageItem& item : doc.page(p).items) {
      if (item.kind != PageItem::Kind::Rule) continue;
      navy += item.colour == Colour::Navy;
      grey += item.colour == Colour::Grey;
    }
    EXPECT_EQ(navy, 1);
    EXPECT_EQ(grey, 1);
  }
}

TEST(ListingLayout, TitleFontAndFooterAlignmentReachThePage) {
  RowTable rows = messages(1);
  const Document doc = layOut(listing(), rows, kPrinted);
  const DocumentPage page = doc.page(0);
  const PageItem& title = page.items.front();
  EXPECT_EQ(title.text, "CHECKING LISTING");
  EXPECT_TRUE(title.font.bold && title.font.italic);
  EXPECT_EQ(title.font.sizePt, 20);
  EXPECT_DOUBLE_EQ(title.topMm, 6.35);
  const PageItem& pageOf = page.items.back();
  EXPECT_EQ(pageOf.text, "page 1 of 1");
  EXPECT_EQ(pageOf.align, Align::Right);
  EXPECT_NEAR(pageOf.leftMm + pageOf.widthMm, 215.9 - 6.35, 1e-9);
  // The footer stands at the foot of the page even when the page is nearly empty.
  EXPECT_NEAR(pageOf.topMm, 279.4 - 6.35 - 7 + 2, 1e-9);
}

TEST(ListingLayout, LongMessagesWrapInsideTheMarginsAndLoseNothing) {
  std::string word = "abcdefghi ";
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += word;  // 400 characters, about 3.5 lines
  longText.pop_back();
  std::string unbroken(300, 'x');  // no blank at all: cut inside the word
  RowTable rows({"MSG"});
  rows.addRow({FieldValue::text(longText)});
  rows.addRow({FieldValue::text(unbroken)});
  rows.addRow({FieldValue::text("after")});
  const Document doc = layOut(listing(), rows, kPrinted);
  EXPECT_TRUE(itemsOutsideMargins(doc).empty()) << itemsOutsideMargins(doc).front();

  std::vector<std::string> lines = doc.pageLines(0);
  // Title, heading, then the wrapped lines of the first message.
  std::string rejoined, cut;
  size_t i = 2;
  for (; i < lines.size() && lines[i][0] == 'a'; ++i)
    rejoined += (rejoined.empty() ? "" : " ") + lines[i];
  EXPECT_GT(i, 3u);
  EXPECT_EQ(rejoined, longText);
  for (; i < lines.size() && lines[i][0] == 'x'; ++i) cut += lines[i];
  EXPECT_EQ(cut, unbroken);
  EXPECT_EQ(lines[i], "after");
  // The rows below a wrapped message move down: no two texts overlap.
  const auto& items = doc.page(0).items;
  for (size_t k = 1; k < items.size(); ++k) {
    if (items[k].kind == PageItem::Kind::Text && items[k - 1].kind == PageItem::Kind::Text &&
        items[k].line != items[k - 1].line) {
      EXPECT_GE(items[k].topMm + 1e-9, items[k - 1].topMm + items[k - 1].heightMm) << items[k].text;
    }
  }
}

TEST(ListingLayout, TextHookChangesPrintedTextsAndEmptyTextsPrintNothing) {
  ReportDefinition d = listing();
  d.pageHeader.elements.push_back(Element::label("", 60, 2, 40).named("blank"));
  std::vector<std::string> hookRows;
  d.textHook = [&](const Element& e, const Record* row, std::string& text) {
    if (e.name == "msg") {
      hookRows.push_back(row->value("msg").asText());
      text = "[" + text + "]";
    }
    if (e.system == SystemValue::PageNOfM && e.kind == ElementKind::System) text += "!";
  };
  RowTable rows({"MSG"});
  rows.addRow({FieldValue::text("one")});
  rows.addRow({FieldValue::text("two")});
  const Document doc = layOut(d, rows, kPrinted);
  EXPECT_EQ(hookRows, (std::vector<std::string>{"one", "two"}));
  const auto lines = doc.pageLines(0);
  EXPECT_EQ(lines, (std::vector<std::string>{"CHECKING LISTING", "MSG", "[one]", "[two]",
                                             "05/03/2024 14:07:09 page 1 of 1!"}));
}

TEST(ListingLayout, RefusesDefinitionsItCannotPrint) {
  RowTable rows = messages(2);
  {
    ReportDefinition d = listing();
    d.detail.elements.push_back(Element::field("EMP_NO", 0, 0, 20));
    try {
      layOut(d, rows, kPrinted);
      FAIL() << "missing column accepted";
    } catch (const Error& e) {
      EXPECT_STREQ(
          e.what(),
          "The report \"CHECKING LISTING\" needs the column EMP_NO, which its rows do not have.");
    }
  }
  {
    ReportDefinition d = listing();
    d.detail.heightMm = 300;
    EXPECT_THROW(layOut(d, rows, kPrinted), Error);
  }
  {
    ReportDefinition d = listing();
    d.margins.leftMm = 120;
    d.margins.rightMm = 120;
    EXPECT_THROW(layOut(d, rows, kPrinted), Error);
  }
}

TEST(ListingLayout, TitleBelowThePageHeaderWhenAsked) {
  ReportDefinition d = listing();
  d.titleAbovePageHeader = false;
  RowTable rows = messages(1);
  const auto lines = layOut(d, rows, kPrinted).pageLines(0);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "MSG");
  EXPECT_EQ(lines[1], "CHECKING LISTING");
}

TEST(ListingLayout, PlainTextHasOneLinePerBandLineAndSeparatesPages) {
  RowTable rows = messages(49);
  const Document doc = layOut(listing(), rows, kPrinted);
  ASSERT_EQ(doc.pageCount(), 2);
  const std::string text = doc.plainText();
  EXPECT_TRUE(text.starts_with("CHECKING LISTING\nMSG\nEmployee# E1\nEmployee# E2\n"));
  EXPECT_NE(text.find("page 1 of 2\n\f\nMSG\nEmployee# E49\n05/03/2024 14:07:09 page 2 of 2\n"),
            std::string::npos);
  EXPECT_EQ(doc.pageTexts(1), (std::vector<std::string>{"MSG", "Employee# E49", "05/03/2024",
                                                        "14:07:09", "page 2 of 2"}));
  EXPECT_THROW(doc.page(2), Error);
}

}  // namespace
}  // namespace kalvo::report
