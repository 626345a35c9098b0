// Grouped reports in the shape of the transfer audit report: groups by file and worksheet,
// group sums reset per group, grand totals, the summary form, paging of groups, and an empty
// row source.
#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/report/layout.h"
#include "report/report_support.h"

namespace kalvo::report {
namespace {

using testing::allLines;
using testing::itemsOutsideMargins;

// A fixed print date, so the PrintDate element renders as 31/01/2024 in the expected lines.
const DateTime kPrinted = DateTime::fromYmd(2024, 1, 31);

// One row of the audit report's shape; auditRows maps the members to its columns in declaration
// order.
struct AuditRow {
  const char* file;
  const char* sheet;
  const char* emp;
  const char* name;
  double days;    // a double column (COL_VAL1)
  int64_t otRaw;  // an amount column (COL_VAL5), ten-thousandths
};

// The column names must follow the order of the values in each addRow. Days go in as doubles and
// overtime as exact amounts, so both kinds of sum are exercised.
RowTable auditRows(const std::vector<AuditRow>& data) {
  RowTable rows({"FILE", "COL_DESC13", "EMP_CODE", "EMP_NAME", "COL_VAL1", "COL_VAL5"});
  for (const AuditRow& r : data) {
    rows.addRow({FieldValue::text(r.file), FieldValue::text(r.sheet), FieldValue::text(r.emp),
                 FieldValue::text(r.name), FieldValue::number(r.days),
                 FieldValue::amount(Amount::fromRaw(r.otRaw))});
  }
  return rows;
}

// Details form when `details`, else the summary form (no detail lines, no sheet headers, no
// footer rules).
ReportDefinition audit(bool details) {
  ReportDefinition d;
  d.title = "Transfer Audit Report";
  d.paper = Paper::a4();
  d.margins = {6.35, 6.35, 5.08, 5.08};
  const Font bold10{"Arial", 10, true};
  const Font bold8{"Arial", 8, true};
  const Font arial9{"Arial", 9};
  d.pageHeader.heightMm = 10;
  d.pageHeader.elements = {Element::label("Transfer Audit Report", 0, 0, 80, Font{"Arial", 14}),
                           Element::label("Date :", 120, 0, 12),
                           Element::systemValue(SystemValue::PrintDate, 132, 0, 25),
                           Element::label("Page No :", 160, 0, 18),
                           Element::systemValue(SystemValue::PageNumber, 178, 0, 10)};

  // The file group keys rows through a keyOf function, while the sheet group below uses keyColumn,
  // so both ways of keying are tested.
  Group file;
  file.name = "file";
  file.keyOf = [](const Record& r) { return r.value("FILE").asText(); };
  file.header.heightMm = 6;
  file.header.elements = {Element::label("File :", 0, 0, 15, bold10),
                          Element::field("FILE", 15, 0, 60, bold10)};
  file.footer.heightMm = 6;
  file.footer.elements = {Element::label("File total", 0, 0, 40, bold10),
                          Element::sum("COL_VAL1", 80, 0, 25, Format::number("0.00")),
                          Element::sum("COL_VAL5", 110, 0, 30, Format::number("0.00"))};

  Group sheet;
  sheet.name = "sheet";
  sheet.keyColumn = "COL_DESC13";
  sheet.header.heightMm = 12;
  // In the summary form the sheet header is hidden, and its rule goes with it. Together with the
  // hidden footer rules below, this leaves exactly the summary's four rules on the page.
  sheet.header.visible = details;
  sheet.header.elements = {Element::label("WorkSheet :", 0, 0, 25, bold10),
                           Element::field("COL_DESC13", 25, 0, 60, bold10),
                           Element::label("Emp No", 0, 6, 20, bold8),
                           Element::label("Emp Name", 20, 6, 50, bold8),
                           Element::label("Pay Day/Hours", 80, 6, 25, bold8, Align::Right),
                           Element::label("OT #1.5C ", 110, 6, 30, bold8, Align::Right),
                           Element::rule(0, 11, 199.8)};
  sheet.footer.heightMm = 7;
  // Two rules 0.6 mm apart draw a double underline above the sheet sums.
  Element rule1 = Element::rule(80, 0, 60), rule2 = Element::rule(80, 0.6, 60);
  rule1.visible = rule2.visible = details;
  sheet.footer.elements = {rule1, rule2, Element::field("COL_DESC13", 0, 1.5, 60, bold10),
                           Element::sum("COL_VAL1", 80, 1.5, 25, Format::number("0.00")),
                           Element::sum("COL_VAL5", 110, 1.5, 30, Format::number("0.00"))};
  // Files are the outer group and sheets the inner one. A change of FILE closes the open sheet
  // footer before the file footer, as the expected lines show.
  d.groups = {file, sheet};

  d.detail.heightMm = 4.5;
  d.detail.visible = details;
  d.detail.elements = {
      Element::field("EMP_CODE", 0, 0, 20, arial9), Element::field("EMP_NAME", 20, 0, 50, arial9),
      Element::field("COL_VAL1", 80, 0, 25, arial9, Align::Right, Format::number("0.00")),
      Element::field("COL_VAL5", 110, 0, 30, arial9, Align::Right, Format::number("0.00"))};

  // The summary prints once after the last group: the grand sums between two double rules.
  d.summary.heightMm = 8;
  d.summary.elements = {Element::rule(80, 0, 60),
                        Element::rule(80, 0.6, 60),
                        Element::label("Grand Total", 0, 1.5, 40, bold10),
                        Element::sum("COL_VAL1", 80, 1.5, 25, Format::number("0.00")),
                        Element::sum("COL_VAL5", 110, 1.5, 30, Format::number("0.00")),
                        Element::rule(80, 7, 60),
                        Element::rule(80, 7.6, 60)};
  return d;
}

// Sheet1 of a.xls sums 1000.0050 + 0.0050 = 1000.0100, printed 1000.01, while its printed rows
// would add to 1000.02. Adding Sheet2's 2.1000 gives a file total of 1002.11. In b.xls, 1000 +
// 2000 raw gives 0.30.
const std::vector<AuditRow> kTwoFiles = {
    {"a.xls", "Sheet1", "E1", "Ann", 1.5, 10000050},  // 1000.0050
    {"a.xls", "Sheet1", "E2", "Bob", 2.25, 50},       // 0.0050
    {"a.xls", "Sheet2", "E3", "Cy", 3, 21000},       {"b.xls", "Sheet1", "E4", "Di", 0.1, 1000},
    {"b.xls", "Sheet1", "E5", "Ed", 0.2, 2000},
};

TEST(GroupedLayout, DetailsFormPrintsGroupsWithTheirOwnSumsAndGrandTotals) {
  RowTable rows = auditRows(kTwoFiles);
  const Document doc = layOut(audit(true), rows, kPrinted);
  ASSERT_EQ(doc.pageCount(), 1);
  // gtest evaluates the streamed message only when the check fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(itemsOutsideMargins(doc).empty()) << itemsOutsideMargins(doc).front();
  // Sums are exact: the two amounts print as 1000.01 and 0.01 but add up to 1000.01; the
  // doubles 0.1 + 0.2 add up to 0.30 and the grand total of days to 7.05.
  const std::vector<std::string> expected = {
      "Transfer Audit Report Date : 31/01/2024 Page No : 1",
      "File : a.xls",
      "WorkSheet : Sheet1",
      "Emp No Emp Name Pay Day/Hours OT #1.5C",
      "E1 Ann 1.50 1000.01",
      "E2 Bob 2.25 0.01",
      "Sheet1 3.75 1000.01",
      "WorkSheet : Sheet2",
      "Emp No Emp Name Pay Day/Hours OT #1.5C",
      "E3 Cy 3.00 2.10",
      "Sheet2 3.00 2.10",
      "File total 6.75 1002.11",
      "File : b.xls",
      "WorkSheet : Sheet1",
      "Emp No Emp Name Pay Day/Hours OT #1.5C",
      "E4 Di 0.10 0.10",
      "E5 Ed 0.20 0.20",
      "Sheet1 0.30 0.30",
      "File total 0.30 0.30",
      "Grand Total 7.05 1002.41",
  };
  // Trailing blanks are stripped because the label "OT #1.5C " ends in one, while the expected
  // lines have none.
  std::vector<std::string> lines = doc.pageLines(0);
  for (std::string& l : lines) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
  }
  EXPECT_EQ(lines, expected);
}

TEST(GroupedLayout, SummaryFormShowsOneFooterPerWorksheetAndNoEmployeeLines) {
  // Sheet1 comes back after Sheet2 within the same file: a group of its own.
  std::vector<AuditRow> data = kTwoFiles;
  // Inserting at index 3 puts a Sheet1 row after Sheet2 within a.xls. Groups break on a change of
  // key, not on a new key value, so it forms a third sheet group: 4 days and 40000 raw, giving a
  // file total of 10.75 and 1006.11.
  data.insert(data.begin() + 3, {"a.xls", "Sheet1", "E6", "Flo", 4, 40000});
  RowTable rows = auditRows(data);
  const Document doc = layOut(audit(false), rows, kPrinted);
  const std::vector<std::string> expected = {
      "Transfer Audit Report Date : 31/01/2024 Page No : 1",
      "File : a.xls",
      "Sheet1 3.75 1000.01",
      "Sheet2 3.00 2.10",
      "Sheet1 4.00 4.00",
      "File total 10.75 1006.11",
      "File : b.xls",
      "Sheet1 0.30 0.30",
      "File total 0.30 0.30",
      "Grand Total 11.05 1006.41",
  };
  // Lines are compared as they stand: the only label ending in a blank sits in the hidden sheet
  // header.
  EXPECT_EQ(doc.pageLines(0), expected);
  int rules = 0;
  // Adding the bool counts each Rule item as 1.
  for (const PageItem& item : doc.page(0).items) rules += item.kind == PageItem::Kind::Rule;
  EXPECT_EQ(rules, 4);  // the summary's double rules only
}

// With no rows no group opens, so no file or sheet lines appear. The title, page header, summary
// with zero sums and page footer still print.
TEST(GroupedLayout, EmptyRowSourceStillPrintsHeadersAndZeroTotals) {
  RowTable rows = auditRows({});
  ReportDefinition d = audit(true);
  // The title band and page footer are added only here, to show that they print on an empty report
  // too.
  d.titleBand.heightMm = 8;
  d.titleBand.elements = {Element::label("Audit", 0, 0, 40, Font{"Arial", 16, true})};
  d.pageFooter.heightMm = 5;
  d.pageFooter.elements = {Element::systemValue(SystemValue::PageNOfM, 0, 0, 40)};
  const Document doc = layOut(d, rows, kPrinted);
  ASSERT_EQ(doc.pageCount(), 1);
  EXPECT_EQ(doc.pageLines(0), (std::vector<std::string>{
                                  "Audit", "Transfer Audit Report Date : 31/01/2024 Page No : 1",
                                  "Grand Total 0.00 0.00", "Page 1 of 1"}));
}

// A small card-sized page (a 50 mm body) over groups of KEY, so that a few rows fill it.
ReportDefinition cards(bool reprint, bool newPage, bool keepTogether) {
  // A page 60 mm high less two 5 mm margins leaves a 50 mm body, so exactly ten 5 mm bands fit on
  // a page.
  ReportDefinition d;
  d.title = "cards";
  d.paper = {"card", 100, 60};
  d.margins = {5, 5, 5, 5};
  Group g;
  g.keyColumn = "KEY";
  g.reprintHeaderOnNewPage = reprint;
  g.newPage = newPage;
  g.keepTogether = keepTogether;
  g.header.heightMm = 5;
  g.header.elements = {Element::label("Group", 0, 0, 20), Element::field("KEY", 20, 0, 20)};
  g.footer.heightMm = 5;
  g.footer.elements = {Element::label("End", 0, 0, 20), Element::field("KEY", 20, 0, 20),
                       Element::sum("N", 40, 0, 20, Format::number("0"))};
  d.groups = {g};
  d.detail.heightMm = 5;
  d.detail.elements = {Element::field("N", 0, 0, 20)};
  return d;
}

// N counts on across groups, so the footer sums differ: groups of 5 and 2 rows give 1..5 = 15 and
// 6 + 7 = 13.
RowTable cardRows(const std::vector<std::pair<std::string, int>>& groups) {
  RowTable rows({"KEY", "N"});
  int n = 0;
  for (const auto& [key, count] : groups) {
    for (int i = 0; i < count; ++i) rows.addRow({FieldValue::text(key), FieldValue::number(++n)});
  }
  return rows;
}

TEST(GroupedLayout, GroupPagingOptions) {
  struct Case {
    const char* name;
    bool reprint, newPage, keepTogether;
    std::vector<std::pair<std::string, int>> groups;
    std::vector<std::vector<std::string>> pages;
  };
  // Each case is traced in ten-band pages. A group of 10 fills page 1 with its header and rows 1
  // to 9, leaving row 10 and "End A 55" for page 2. Kept together, B needs four bands where only
  // three remain, so it moves to page 2. A B of twelve bands cannot fit on any page, so it splits
  // after row 7 regardless and ends with 2 + … + 11 = 65.
  const std::vector<Case> cases = {
      {"a group runs on without its header",
       false,
       false,
       false,
       {{"A", 10}},
       {{"Group A", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, {"10", "End A 55"}}},
      {"the header is reprinted atop the continued page",
       true,
       false,
       false,
       {{"A", 10}},
       {{"Group A", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, {"Group A", "10", "End A 55"}}},
      {"each group after the first starts a page",
       false,
       true,
       false,
       {{"A", 1}, {"B", 1}},
       {{"Group A", "1", "End A 1"}, {"Group B", "2", "End B 2"}}},
      {"a group that would split moves to the next page",
       false,
       false,
       true,
       {{"A", 5}, {"B", 2}},
       {{"Group A", "1", "2", "3", "4", "5", "End A 15"}, {"Group B", "6", "7", "End B 13"}}},
      {"without keeping together the same group splits",
       false,
       false,
       false,
       {{"A", 5}, {"B", 2}},
       {{"Group A", "1", "2", "3", "4", "5", "End A 15", "Group B", "6", "7"}, {"End B 13"}}},
      {"a group taller than a page splits even when kept together",
       false,
       false,
       true,
       {{"A", 1}, {"B", 10}},
       {{"Group A", "1", "End A 1", "Group B", "2", "3", "4", "5", "6", "7"},
        {"8", "9", "10", "11", "End B 65"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowTable rows = cardRows(c.groups);
    const Document doc = layOut(cards(c.reprint, c.newPage, c.keepTogether), rows, kPrinted);
    // ASSERT rather than EXPECT, so that c.pages is only indexed when the page counts match.
    ASSERT_EQ(doc.pageCount(), static_cast<int>(c.pages.size()));
    for (int p = 0; p < doc.pageCount(); ++p)
      EXPECT_EQ(doc.pageLines(p), c.pages[static_cast<size_t>(p)]);
    EXPECT_TRUE(itemsOutsideMargins(doc).empty());
  }
}

// The text "12" sums as a number; "n/a" does not. The error names the report's title, the value
// and the column.
TEST(GroupedLayout, SumOfATextThatIsNoNumberIsRefused) {
  RowTable rows({"KEY", "N"});
  rows.addRow({FieldValue::text("A"), FieldValue::text("12")});
  rows.addRow({FieldValue::text("A"), FieldValue::text("n/a")});
  try {
    layOut(cards(false, false, false), rows, kPrinted);
    // Reached only if layOut returns instead of throwing.
    FAIL() << "accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "The report \"cards\" cannot add up 'n/a' in column N: it is not a number.");
  }
}

}  // namespace
}  // namespace kalvo::report
