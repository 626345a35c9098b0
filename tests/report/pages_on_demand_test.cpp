// Pages laid out when they are asked for: each page laid out alone equals the same page of one
// sweep through the report, the layout reads only the columns the report uses, and the rows it
// keeps read back as they were given.
#include <gtest/gtest.h>

#include <set>

#include "platform/base/error.h"
#include "platform/report/layout.h"
#include "platform/report/row_store.h"

namespace kalvo::report {
namespace {

const DateTime kPrinted = DateTime::fromYmdHms(2024, 3, 5, 14, 7, 9);

// Every page of the document as one sweep lays it out.
std::vector<DocumentPage> sweep(const Document& doc) {
  std::vector<DocumentPage> pages;
  doc.forEachPage([&](int index, const DocumentPage& page) {
    EXPECT_EQ(index, static_cast<int>(pages.size()));
    pages.push_back(page);
  });
  return pages;
}

// A small page (a 70 mm body) over FILE and SHEET groups with their sums, wrapped names, "page
// n of m" at the foot and the grand sums at the end, so that a few hundred rows fill many pages
// and break them inside groups, between them and inside a wrapped line's band.
ReportDefinition nested(bool reprint, bool keepTogether, bool newPage) {
  ReportDefinition d;
  d.title = "nested";
  d.paper = {"card", 120, 90};
  d.margins = {5, 5, 5, 5};
  d.titleBand.heightMm = 6;
  d.titleBand.elements = {Element::label("Listing", 0, 0, 40)};
  d.pageHeader.heightMm = 5;
  d.pageHeader.elements = {Element::label("Head", 0, 0, 20),
                           Element::systemValue(SystemValue::PageNumber, 80, 0, 20)};
  Group file;
  file.keyColumn = "FILE";
  file.reprintHeaderOnNewPage = reprint;
  file.newPage = newPage;
  file.header.heightMm = 5;
  file.header.elements = {Element::label("File", 0, 0, 20), Element::field("FILE", 20, 0, 30)};
  file.footer.heightMm = 5;
  file.footer.elements = {Element::label("File total", 0, 0, 30),
                          Element::sum("N", 60, 0, 20, Format::number("0")),
                          Element::sum("AMT", 80, 0, 25, Format::number("0.00"))};
  Group sheet;
  sheet.keyColumn = "SHEET";
  sheet.keepTogether = keepTogether;
  sheet.header.heightMm = 5;
  sheet.header.elements = {Element::field("SHEET", 0, 0, 40).withOverflow(Overflow::Wrap)};
  sheet.footer.heightMm = 5;
  sheet.footer.elements = {Element::field("SHEET", 0, 0, 40),
                           Element::sum("AMT", 80, 0, 25, Format::number("0.00"))};
  d.groups = {file, sheet};
  d.detail.heightMm = 4;
  d.detail.elements = {
      Element::field("NAME", 0, 0, 50).withOverflow(Overflow::Wrap),
      Element::field("N", 60, 0, 20, Font{}, Align::Right),
      Element::field("AMT", 80, 0, 25, Font{}, Align::Right, Format::number("0.00"))
          .withOverflow(Overflow::Fit)};
  d.summary.heightMm = 5;
  d.summary.elements = {Element::label("Grand total", 0, 0, 30),
                        Element::sum("AMT", 80, 0, 25, Format::number("0.00"))};
  d.pageFooter.heightMm = 5;
  d.pageFooter.elements = {Element::systemValue(SystemValue::PageNOfM, 50, 0, 50, Font{},
                                                Align::Right, "page {page} of {pages}")};
  return d;
}

RowTable nestedRows() {
  RowTable rows({"FILE", "SHEET", "NAME", "N", "AMT", "UNUSED"});
  int n = 0;
  for (int file = 0; file < 4; ++file) {
    for (int sheet = 0; sheet < 9; ++sheet) {
      // Groups of 1 to 17 rows; every fifth name wraps onto two or three lines.
      const int count = 1 + (file * 7 + sheet * 5) % 17;
      for (int i = 0; i < count; ++i, ++n) {
        const std::string name =
            n % 5 == 0 ? "Tan Ah Kow bin Abdullah anak Lim Siew Ching " + std::to_string(n)
                       : "Name " + std::to_string(n);
        rows.addRow({FieldValue::text("file" + std::to_string(file)),
                     FieldValue::text("Sheet " + std::to_string(sheet) + " of the file " +
                                      std::to_string(file) + " with a long name"),
                     FieldValue::text(name), FieldValue::number(n),
                     FieldValue::amount(Amount::fromRaw(n * 12345 - 300000)),
                     FieldValue::text("never printed")});
      }
    }
  }
  return rows;
}

TEST(PagesOnDemand, EachPageLaidOutAloneEqualsThatPageOfOneSweep) {
  struct Case {
    const char* name;
    bool reprint, keepTogether, newPage;
    bool hook;
  };
  const Case cases[] = {
      {"groups run on across pages", false, false, false, false},
      {"headers reprinted and groups kept together", true, true, false, false},
      {"each file on a new page, with a text hook", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportDefinition d = nested(c.reprint, c.keepTogether, c.newPage);
    if (c.hook) {
      d.textHook = [](const Element& e, const Record* row, std::string& text) {
        if (e.kind == ElementKind::Field && e.column == "NAME")
          text += " / " + row->value("N").asText();
        if (e.kind == ElementKind::System) text = "[" + text + "]";
      };
    }
    RowTable rows = nestedRows();
    const Document doc = layOut(d, rows, kPrinted);
    const std::vector<DocumentPage> pages = sweep(doc);
    ASSERT_GT(pages.size(), 15u);
    ASSERT_EQ(doc.pageCount(), static_cast<int>(pages.size()));
    // Backwards, so that no page follows the one before it.
    for (int p = doc.pageCount() - 1; p >= 0; --p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      EXPECT_EQ(doc.page(p), pages[static_cast<size_t>(p)]);
    }
    EXPECT_EQ(
        doc.pageLines(doc.pageCount() - 1).back(),
        c.hook
            ? "[page " + std::to_string(pages.size()) + " of " + std::to_string(pages.size()) + "]"
            : "page " + std::to_string(pages.size()) + " of " + std::to_string(pages.size()));
  }
}

// A row table that notes the columns read from it.
class CountingRows : public RowTable {
 public:
  using RowTable::RowTable;
  FieldValue value(std::string_view column) const override {
    read.insert(std::string(column));
    return RowTable::value(column);
  }
  mutable std::set<std::string> read;
};

// The layout keeps of each row only what the report prints, sums or groups by; a text hook
// may read any column of a row, so with one every column is kept.
TEST(PagesOnDemand, OnlyTheColumnsTheReportUsesAreRead) {
  for (bool hook : {false, true}) {
    SCOPED_TRACE(hook ? "with a text hook" : "without callbacks");
    ReportDefinition d = nested(false, false, false);
    if (hook) d.textHook = [](const Element&, const Record*, std::string&) {};
    CountingRows rows({"FILE", "SHEET", "NAME", "N", "AMT", "UNUSED"});
    rows.addRow({FieldValue::text("f"), FieldValue::text("s"), FieldValue::text("n"),
                 FieldValue::number(1), FieldValue::amount(Amount::fromUnits(2)),
                 FieldValue::text("x")});
    const Document doc = layOut(d, rows, kPrinted);
    EXPECT_EQ(rows.read.count("UNUSED"), hook ? 1u : 0u);
    EXPECT_EQ(rows.read.size(), hook ? 6u : 5u);
    EXPECT_EQ(doc.pageLines(0)[4], "n 1 2.00");
  }
}

TEST(RowStore, RowsReadBackAsTheyWereAppended) {
  const std::vector<std::vector<FieldValue>> rows = {
      {FieldValue(), FieldValue::text(""), FieldValue::number(0), FieldValue::amount(Amount()),
       FieldValue::date(DateTime())},
      {FieldValue::text(std::string(300, 'x')), FieldValue::number(-0.1),
       FieldValue::amount(Amount::largest()), FieldValue::amount(Amount::smallest()),
       FieldValue::date(DateTime::fromYmdHms(2015, 3, 31, 23, 59, 59))},
      {FieldValue::text("E00001"), FieldValue::number(1e300),
       FieldValue::amount(Amount::fromRaw(-1)), FieldValue::amount(Amount::fromRaw(64)),
       FieldValue::text(std::string("a\0b", 3))},
  };
  RowStore store({"A", "B", "C", "D", "E"});
  for (const auto& row : rows) store.append(row);
  ASSERT_EQ(store.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const Record record = store.record(i);
    EXPECT_EQ(record.values(), rows[i]);
    EXPECT_EQ(record.value("e"), rows[i][4]);
  }
  EXPECT_THROW(store.append({FieldValue()}), Error);
}

// A row of the audit report's shape (number, name, worksheet, nine small amounts) takes tens of
// bytes, not the kilobytes of its values held one by one.
TEST(RowStore, AnAuditRowTakesTensOfBytes) {
  std::vector<std::string> columns = {"EMP_CODE", "EMP_NAME", "COL_DESC13"};
  for (int c = 1; c <= 9; ++c) columns.push_back("COL_VAL" + std::to_string(c));
  RowStore store(columns);
  for (int i = 0; i < 1000; ++i) {
    std::vector<FieldValue> row = {FieldValue::text("E" + std::to_string(10000 + i)),
                                   FieldValue::text("Tan Ah Kow"), FieldValue::text("Week1")};
    for (int c = 1; c <= 9; ++c) row.push_back(FieldValue::amount(Amount::fromRaw(c * 52500)));
    store.append(row);
  }
  store.shrinkToFit();
  EXPECT_LT(store.bytes() / store.size(), 80u);
}

}  // namespace
}  // namespace kalvo::report
