// The transfer reports over the audit rows of a small import, and "Clear Cache".
#include "app/transfer_reports.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/error_log_report.h"
#include "import_run_support.h"
#include "platform/report/layout.h"
#include "platform/report/layout_check.h"

namespace kalvo::app::importtest {
namespace {

class TransferReportsTest : public DemoImportFixture {
 protected:
  // Two worksheets; E00001 on both, so its two lines are exceptions.
  void importSmallRun() {
    writeBook("a.xls", {{"Cover", {}},
                        {"Week1",
                         {{.empNo = "E00003",
                           .name = "Cy",
                           .payDay = "10",
                           .ot15 = "1.5",
                           .day = "2",
                           .deduction = "1"},
                          {.empNo = "E00001",
                           .name = "Ann",
                           .payDay = "20.25",
                           .ot15 = "2",
                           .night = "3",
                           .holiday = "1"}}},
                        {"Week2",
                         {{.empNo = "E00001",
                           .name = "Ann",
                           .payDay = "1",
                           .ot20 = "4",
                           .perm = "2",
                           .other = "1"}}}});
    ImportSettings settings;
    settings.report = TransferReport::Summary;
    ASSERT_EQ(import(settings), ImportOutcome::Completed);
  }
  std::string text(TransferReport which) {
    return LayOutTransferReport(*conn_, which, DateTime::fromYmd(2015, 3, 31)).plainText();
  }
  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

TEST_F(TransferReportsTest, DetailsShowEachLineGroupedByWorksheetWithSums) {
  importSmallRun();
  const report::Document doc =
      LayOutTransferReport(*conn_, TransferReport::Details, DateTime::fromYmd(2015, 3, 31));
  ASSERT_EQ(doc.pageCount(), 1);
  EXPECT_EQ(doc.title(), "Transfer Audit Report");
  const std::vector<std::string> lines = doc.pageLines(0);
  auto line = [&](const std::string& start) {
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    return it == lines.end() ? std::string("(missing) " + start) : *it;
  };
  EXPECT_EQ(line("Transfer Audit Report"), "Transfer Audit Report Date : 31/03/2015");
  EXPECT_EQ(line("Page No"), "Page No : 1");
  EXPECT_EQ(line("WorkSheet : Week1"), "WorkSheet : Week1");
  // The headings of the narrow columns take two lines; the one-line headings stand on the
  // second.
  EXPECT_EQ(line("Pay "), "Pay Night Perm 1 DAY");
  EXPECT_EQ(line("Emp No"),
            "Emp No Emp Name Day/Hours Day Shift Shift Oth Shift Shift OT #1.5C OT #2.0C RATE "
            "DEDUCTION");
  EXPECT_EQ(line("E00003"), "E00003 Cy 10.00 2.00 0.00 0.00 0.00 1.50 0.00 0.00 1.00");
  EXPECT_EQ(line("E00001 Ann 20.25"), "E00001 Ann 20.25 0.00 3.00 0.00 0.00 2.00 0.00 1.00 0.00");
  // Group footers: the worksheet name and its sums; then the grand sums.
  EXPECT_EQ(line("Week1 "), "Week1 30.25 2.00 3.00 0.00 0.00 3.50 0.00 1.00 1.00");
  EXPECT_EQ(line("Week2 "), "Week2 1.00 0.00 0.00 1.00 2.00 0.00 4.00 0.00 0.00");
  EXPECT_EQ(lines.back(), "Grand Total : 31.25 2.00 3.00 1.00 2.00 3.50 4.00 1.00 1.00");
}

// The fonts of the audit report: title Arial 14, headings bold 8, lines Arial 9, sheet bold 10.
TEST(TransferAuditReportTest, FontsOfTheAuditReport) {
  const report::ReportDefinition def = TransferAuditReport(true);
  auto font = [](const report::Band& band, const std::string& name) {
    for (const report::Element& e : band.elements) {
      if (e.name == name) return e.font;
    }
    ADD_FAILURE() << "no element " << name;
    return report::Font{};
  };
  struct Case {
    const report::Band& band;
    const char* element;
    double size;
    bool bold;
  };
  ASSERT_EQ(def.groups.size(), 1u);
  const Case cases[] = {
      {def.pageHeader, "Title", 14, false},
      {def.groups[0].header, "HeadingEMP_CODE", 8, true},
      {def.groups[0].header, "HeadingCOL_VAL10", 8, true},
      {def.groups[0].header, "HeaderSheet", 10, true},
      {def.detail, "COL_VAL1", 9, false},
      {def.groups[0].footer, "FooterSheet", 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    const report::Font f = font(c.band, c.element);
    EXPECT_EQ(f.family, "Arial");
    EXPECT_EQ(f.sizePt, c.size);
    EXPECT_EQ(f.bold, c.bold);
  }
}

TEST_F(TransferReportsTest, SummaryShowsOnlyTheSums) {
  importSmallRun();
  // The run itself showed the chosen report.
  ASSERT_FALSE(ui_.reportTexts.empty());
  const std::string summary = text(TransferReport::Summary);
  // The same pages apart from the print date in the first line.
  const std::string shown = ui_.reportTexts.back();
  EXPECT_EQ(shown.substr(shown.find('\n')), summary.substr(summary.find('\n')));
  EXPECT_FALSE(has(summary, "E00001"));
  EXPECT_FALSE(has(summary, "WorkSheet :"));
  EXPECT_TRUE(has(summary, "Week1 30.25 2.00 3.00 0.00 0.00 3.50 0.00 1.00 1.00\n"));
  EXPECT_TRUE(has(summary, "Week2 1.00 0.00 0.00 1.00 2.00 0.00 4.00 0.00 0.00\n"));
  EXPECT_TRUE(has(summary, "Grand Total : 31.25 2.00 3.00 1.00 2.00 3.50 4.00 1.00 1.00\n"));
  // The column headings tell the figures apart; the worksheet names stand under their own.
  EXPECT_TRUE(has(summary,
                  "WorkSheet Day/Hours Day Shift Shift Oth Shift Shift OT #1.5C OT #2.0C "
                  "RATE DEDUCTION\n"));
  EXPECT_FALSE(has(summary, "Emp No"));
}

TEST_F(TransferReportsTest, ExceptionReportListsRepeatedEmployeesByNumber) {
  importSmallRun();
  const report::Document doc =
      LayOutTransferReport(*conn_, TransferReport::Exception, DateTime::fromYmd(2015, 3, 31));
  EXPECT_EQ(doc.title(), "Transfer Exception Report");
  EXPECT_GT(doc.pageWidthMm(), doc.pageHeightMm());
  const std::string all = doc.plainText();
  EXPECT_TRUE(has(all,
                  "Emp No Emp Name Pay Day/Hours Day Shift Night Shift Oth Shift "
                  "Permanent Shift OT #1.5C OT #2.0C 1 Day Rate Deduction WorkSheet\n"));
  EXPECT_TRUE(has(all,
                  "E00001 Ann 20.25 0.00 3.00 0.00 0.00 2.00 0.00 1.00 0.00 Week1\n"
                  "E00001 Ann 1.00 0.00 0.00 1.00 2.00 0.00 4.00 0.00 0.00 Week2\n"));
  EXPECT_FALSE(has(all, "E00003"));
}

TEST_F(TransferReportsTest, ClearCacheAsksAndEmptiesTheAuditTable) {
  importSmallRun();
  ui_.yesAnswer = false;
  EXPECT_FALSE(ClearCache(*conn_, ui_));
  EXPECT_EQ(auditRows().size(), 3u);
  ui_.yesAnswer = true;
  EXPECT_TRUE(ClearCache(*conn_, ui_));
  EXPECT_EQ(ui_.texts("ask"), (std::vector<std::string>{"Clear Cache?", "Clear Cache?"}));
  EXPECT_TRUE(auditRows().empty());
  // Only the headings and zero totals remain.
  const std::string details = text(TransferReport::Details);
  EXPECT_FALSE(has(details, "E0000"));
  EXPECT_TRUE(has(details, "0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00\n"));
  EXPECT_FALSE(has(text(TransferReport::Exception), "E0000"));
}

}  // namespace
}  // namespace kalvo::app::importtest

namespace kalvo::app {
namespace {

using report::FieldValue;

// Audit rows that push every column to its limits: the longest codes and names, figures from
// 0 to beyond what prints at full width, worksheet names with and without blanks.
report::RowTable wideAuditRows() {
  report::RowTable rows({"EMP_CODE", "EMP_NAME", "COL_DESC13", "COL_VAL1", "COL_VAL2", "COL_VAL3",
                         "COL_VAL4", "COL_VAL5", "COL_VAL6", "COL_VAL7", "COL_VAL8", "COL_VAL9",
                         "COL_VAL10"});
  const std::string sheets[] = {"Week1", std::string(30, 'W'), "Mmmmmmmm Mmmmmmmmm Mmmmmmm Mmmm",
                                "Sheet 3"};
  const char* figures[] = {"0", "99999.99", "31.5", "1234567.89", "88888.88"};
  int n = 0;
  for (const std::string& sheet : sheets) {
    for (int i = 0; i < 30; ++i, ++n) {
      std::vector<FieldValue> values = {
          FieldValue::text(i % 2 ? std::string(12, 'W') : "E" + std::to_string(n)),
          FieldValue::text(i % 3 ? std::string(40, 'M') : "Tan Ah Kow"), FieldValue::text(sheet)};
      for (int c = 0; c < 10; ++c) {
        values.push_back(FieldValue::amount(Amount::parse(figures[(i + c) % 5])));
      }
      rows.addRow(std::move(values));
    }
  }
  return rows;
}

// Every report of the program, over rows of the audit table's shape or of the error log's.
struct ReportCase {
  const char* name;
  report::ReportDefinition def;
  report::RowTable& rows;
};
std::vector<ReportCase> everyReport(report::RowTable& audit, report::RowTable& log) {
  std::vector<ReportCase> cases;
  cases.push_back({"audit details", TransferAuditReport(true), audit});
  cases.push_back({"audit summary", TransferAuditReport(false), audit});
  cases.push_back({"exception", TransferExceptionReport(), audit});
  cases.push_back({"checking listing", engine::CheckingListingReport(), log});
  return cases;
}

// Every report of the program lays out with no text over another and every text inside the
// printable width, with its widest data.
TEST(ReportLayout, EveryReportKeepsItsTextsApartAndInsideThePage) {
  report::RowTable audit = wideAuditRows();
  report::RowTable log({"MSG"});
  log.addRow({FieldValue::text(std::string(300, 'W'))});
  log.addRow(
      {FieldValue::text("EMPLOYEE [E00001] has no CPF rate row for 201503, age 55 and "
                        "scheme A; the contribution was not computed.")});
  for (ReportCase& c : everyReport(audit, log)) {
    SCOPED_TRACE(c.name);
    const report::Document doc = report::layOut(c.def, c.rows, DateTime::fromYmd(2015, 3, 31));
    ASSERT_GT(doc.pageCount(), 0);
    const std::vector<std::string> faults = report::layoutFaults(doc);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
  }
}

// The summary form heads every page with the column headings, once, clear of the sums under
// them, and labels its grand totals: over enough worksheets to fill several pages.
TEST(ReportLayout, SummaryHeadsEveryPageAndLabelsItsGrandTotal) {
  std::vector<std::string> columns = {"EMP_CODE", "EMP_NAME", "COL_DESC13"};
  for (int c = 1; c <= 10; ++c) columns.push_back("COL_VAL" + std::to_string(c));
  report::RowTable rows(columns);
  for (int i = 0; i < 150; ++i) {
    std::vector<FieldValue> values = {FieldValue::text("E" + std::to_string(i)),
                                      FieldValue::text("Tan Ah Kow"),
                                      FieldValue::text("Sheet " + std::to_string(i))};
    for (int c = 1; c <= 10; ++c) {
      values.push_back(FieldValue::amount(Amount::parse(c == 1    ? "99999.99"
                                                        : c == 10 ? "1"
                                                                  : "0")));
    }
    rows.addRow(std::move(values));
  }
  const report::Document doc =
      report::layOut(TransferAuditReport(false), rows, DateTime::fromYmd(2015, 3, 31));
  ASSERT_GT(doc.pageCount(), 1);
  for (int page = 0; page < doc.pageCount(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    const std::vector<std::string> lines = doc.pageLines(page);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Pay Night Perm 1 DAY");
    EXPECT_EQ(lines[3],
              "WorkSheet Day/Hours Day Shift Shift Oth Shift Shift OT #1.5C OT #2.0C RATE "
              "DEDUCTION");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("WorkSheet", 0) == 0; }),
              1);
  }
  const std::vector<std::string> last = doc.pageLines(doc.pageCount() - 1);
  EXPECT_EQ(last.back(), "Grand Total : 14999998.50 0.00 0.00 0.00 0.00 0.00 0.00 0.00 150.00");
  const std::vector<std::string> faults = report::layoutFaults(doc);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
}

// The details form carries the worksheet and the column headings atop every page, and a page
// that continues a worksheet says so: a short worksheet, then one of several pages.
TEST(ReportLayout, DetailsHeadEveryPageOfALongWorksheet) {
  std::vector<std::string> columns = {"EMP_CODE", "EMP_NAME", "COL_DESC13"};
  for (int c = 1; c <= 10; ++c) columns.push_back("COL_VAL" + std::to_string(c));
  report::RowTable rows(columns);
  for (int i = 0; i < 160; ++i) {
    std::vector<FieldValue> values = {FieldValue::text("E" + std::to_string(10000 + i)),
                                      FieldValue::text("Tan Ah Kow"),
                                      FieldValue::text(i < 10 ? "Team 1" : "Team 2")};
    for (int c = 1; c <= 10; ++c) values.push_back(FieldValue::amount(Amount::fromUnits(1)));
    rows.addRow(std::move(values));
  }
  const report::Document doc =
      report::layOut(TransferAuditReport(true), rows, DateTime::fromYmd(2015, 3, 31));
  ASSERT_GT(doc.pageCount(), 2);
  auto count = [](const std::vector<std::string>& lines, const std::string& start) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  for (int page = 0; page < doc.pageCount(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    const std::vector<std::string> lines = doc.pageLines(page);
    const bool first = page == 0;
    EXPECT_EQ(count(lines, "WorkSheet : Team 1"), first ? 1 : 0);
    EXPECT_EQ(count(lines, "WorkSheet : Team 2 (continued)"), first ? 0 : 1);
    EXPECT_EQ(count(lines, "Emp No Emp Name Day/Hours"), first ? 2 : 1);
  }
  EXPECT_EQ(count(doc.pageLines(doc.pageCount() - 1), "Team 2 150.00"), 1);
  const std::vector<std::string> faults = report::layoutFaults(doc);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
}

// A long report keeps where its pages start, not its pages: every page of each report laid out
// alone, in any order, equals that page of one sweep through the report.
TEST(ReportLayout, LongReportsLaidOutPageByPageEqualOneSweep) {
  std::vector<std::string> columns = {"EMP_CODE", "EMP_NAME", "COL_DESC13", "COL_VAL7"};
  for (int c : {1, 2, 3, 4, 5, 6, 8, 9, 10}) columns.push_back("COL_VAL" + std::to_string(c));
  report::RowTable audit(columns);
  report::RowTable log({"MSG"});
  for (int i = 0; i < 700; ++i) {
    // Worksheets of 1 to 60 rows, so that groups end, split and move to the next page.
    const int sheet = i < 400 ? i / 60 : 7 + (i % 300) / ((i % 7) + 1);
    std::vector<FieldValue> values = {FieldValue::text("E" + std::to_string(10000 + i)),
                                      FieldValue::text(i % 4 ? "Tan Ah Kow" : std::string(40, 'M')),
                                      FieldValue::text("Week " + std::to_string(sheet)),
                                      FieldValue::amount(Amount::fromRaw(1))};
    for (int c = 0; c < 9; ++c) values.push_back(FieldValue::amount(Amount::fromRaw(i * 97 + c)));
    audit.addRow(std::move(values));
    log.addRow({FieldValue::text("Employee# E" + std::to_string(i) +
                                 std::string(static_cast<size_t>(i % 3) * 90, 'w'))});
  }
  for (ReportCase& c : everyReport(audit, log)) {
    SCOPED_TRACE(c.name);
    const report::Document doc = report::layOut(c.def, c.rows, DateTime::fromYmd(2015, 3, 31));
    std::vector<report::DocumentPage> pages;
    doc.forEachPage([&](int, const report::DocumentPage& page) { pages.push_back(page); });
    ASSERT_EQ(doc.pageCount(), static_cast<int>(pages.size()));
    ASSERT_GT(pages.size(), 2u);
    for (int p = doc.pageCount() - 1; p >= 0; --p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      EXPECT_EQ(doc.page(p), pages[static_cast<size_t>(p)]);
    }
  }
}

}  // namespace
}  // namespace kalvo::app
