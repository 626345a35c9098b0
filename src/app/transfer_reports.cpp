// The transfer reports over the audit table P_HIST3 and its clearing ("Clear Cache").
#include "app/transfer_reports.h"

#include <algorithm>
#include <optional>

#include "engine/dataset_row_source.h"
#include "engine/ui.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/report/column_layout.h"
#include "platform/report/layout.h"
#include "platform/report/text_metrics.h"

namespace kalvo::app {

namespace {

using report::Align;
using report::Band;
using report::ColumnNeed;
using report::ColumnPlace;
using report::Element;
using report::Font;
using report::Format;
using report::Overflow;
using report::SystemValue;

const Font kTitleFont{"Arial", 14, false, false};
const Font kHeadFont{"Arial", 7, true, false};       // the exception report's column headings
const Font kGroupHeadFont{"Arial", 8, true, false};  // the audit report's column headings
const Font kBodyFont{"Arial", 9, false, false};
const Font kSumFont{"Arial", 9, true, false};
const Font kSheetFont{"Arial", 10, true, false};
const Font kLabelFont{"Arial", 9, false, false};

const Format kAmountFormat = Format::number("0.00");

// What a column prints.
enum class Kind {
  Code,    // the employee number: never cut; a long one prints narrower
  Name,    // a text cut at the column's edge; the column grows to show more of it
  Amount,  // a figure "0.00", right-aligned; a figure wider than the column prints narrower
};

// One printed column of the audit rows.
struct Column {
  const char* heading;
  const char* column;
  Kind kind;
  // Texts that set the column's width: the widest figure that prints at full width, or for
  // names the text whose width the column grows to.
  const char* sample;
};

// Figures up to this print at full width in the body and sum fonts.
constexpr const char* kWidestFigure = "99999.99";

// The audit report's columns, left to right.
const Column kAuditColumns[] = {
    {"Emp No", "EMP_CODE", Kind::Code, "00000000"},
    {"Emp Name", "EMP_NAME", Kind::Name, "Abcdefghij Klmnopqrst Uvwxyzabcd Efghijklm"},
    {"Pay Day/Hours", "COL_VAL1", Kind::Amount, kWidestFigure},
    {"Day Shift ", "COL_VAL2", Kind::Amount, kWidestFigure},
    {"Night Shift ", "COL_VAL3", Kind::Amount, kWidestFigure},
    {"Oth Shift", "COL_VAL9", Kind::Amount, kWidestFigure},
    {"Perm Shift ", "COL_VAL4", Kind::Amount, kWidestFigure},
    {"OT #1.5C ", "COL_VAL5", Kind::Amount, kWidestFigure},
    {"OT #2.0C", "COL_VAL6", Kind::Amount, kWidestFigure},
    {"1 DAY RATE", "COL_VAL8", Kind::Amount, kWidestFigure},
    {"DEDUCTION", "COL_VAL10", Kind::Amount, kWidestFigure},
};

// The exception report's columns, left to right.
const Column kExceptionColumns[] = {
    {"Emp No", "EMP_CODE", Kind::Code, "00000000"},
    {"Emp Name", "EMP_NAME", Kind::Name, "Abcdefghij Klmnopqrst Uvwxyzabcd Efghijklm"},
    {"Pay Day/Hours", "COL_VAL1", Kind::Amount, kWidestFigure},
    {"Day Shift ", "COL_VAL2", Kind::Amount, kWidestFigure},
    {"Night Shift ", "COL_VAL3", Kind::Amount, kWidestFigure},
    {"Oth Shift", "COL_VAL9", Kind::Amount, kWidestFigure},
    {"Permanent Shift ", "COL_VAL4", Kind::Amount, kWidestFigure},
    {"OT #1.5C ", "COL_VAL5", Kind::Amount, kWidestFigure},
    {"OT #2.0C", "COL_VAL6", Kind::Amount, kWidestFigure},
    {"1 Day Rate", "COL_VAL8", Kind::Amount, kWidestFigure},
    {"Deduction", "COL_VAL10", Kind::Amount, kWidestFigure},
    {"WorkSheet ", "COL_DESC13", Kind::Name, "Abcdefghij Klmnopqrst Uvwxyzab"},
};

// The worksheet name atop a page that continues a worksheet.
constexpr const char* kContinuedSheet = "ContinuedSheet";

constexpr double kGapMm = 2;
// A name column shows at least this much of its names.
constexpr double kLeastNameMm = 24;

// The columns of a table laid out across the printable width, and the heading lines they use.
struct Table {
  std::vector<ColumnPlace> at;
  int headingLines = 1;
};

// Lays the columns out from what their headings and figures need: headings on one line when
// the names still get their full width, else wrapped onto two lines at their blanks.
template <size_t N>
Table layOutColumns(const Column (&columns)[N], double width, const Font& headFont,
                    const std::vector<Font>& figureFonts) {
  auto needs = [&](int headingLines) {
    std::vector<ColumnNeed> out;
    for (const Column& c : columns) {
      ColumnNeed need;
      need.minMm = report::wrappedWidthMm(c.heading, headFont, headingLines);
      if (c.kind == Kind::Name) {
        need.minMm = std::max(need.minMm, kLeastNameMm);
        need.growMm = std::max(0.0, report::textWidthMm(c.sample, kBodyFont) - need.minMm);
      } else {
        const std::vector<Font> fonts =
            c.kind == Kind::Amount ? figureFonts : std::vector<Font>{kBodyFont};
        for (const Font& f : fonts) {
          need.minMm = std::max(need.minMm, report::textWidthMm(c.sample, f));
        }
      }
      out.push_back(need);
    }
    return out;
  };
  auto fullWidth = [&](const std::vector<ColumnNeed>& n) {
    double w = kGapMm * static_cast<double>(n.size() - 1);
    for (const ColumnNeed& c : n) w += c.minMm + c.growMm;
    return w;
  };
  Table table;
  std::vector<ColumnNeed> oneLine = needs(1);
  if (fullWidth(oneLine) <= width) {
    table.at = report::spreadColumns(oneLine, width, kGapMm);
  } else {
    table.headingLines = 2;
    table.at = report::spreadColumns(needs(2), width, kGapMm);
  }
  return table;
}

// Title, print date and page number atop each page.
void addPageTitle(Band& band, const std::string& title, double width) {
  band.elements.push_back(Element::label(title, 0, 0, 120, kTitleFont).named("Title"));
  band.elements.push_back(Element::label("Date :", width - 60, 0, 14, kLabelFont));
  band.elements.push_back(Element::systemValue(SystemValue::PrintDate, width - 46, 0, 22,
                                               kLabelFont, Align::Left, "dd/mm/yyyy")
                              .named("PrintDate"));
  band.elements.push_back(Element::label("Page No :", width - 60, 5, 16, kLabelFont));
  band.elements.push_back(
      Element::systemValue(SystemValue::PageNumber, width - 42, 5, 10, kLabelFont)
          .named("PageNumber"));
}

// The column headings from `top`, each standing on the last heading line (a heading that
// takes one line stands beside the second line of a two-line one). Returns where they end.
// `from` skips the first columns' headings (the summary prints its worksheet names there).
template <size_t N>
double addHeadings(Band& band, const Column (&columns)[N], const Table& table, double top,
                   const Font& font, size_t from = 0) {
  const double line = font.lineHeightMm();
  for (size_t i = from; i < N; ++i) {
    const ColumnPlace& at = table.at[i];
    // A heading's trailing blank prints nothing; dropped, it keeps a right-aligned heading
    // flush with the figures under it.
    std::string heading = columns[i].heading;
    heading.erase(heading.find_last_not_of(' ') + 1);
    const int lines = static_cast<int>(report::wrapText(heading, at.widthMm, font).size());
    const double lineTop = top + line * static_cast<double>(table.headingLines - lines);
    band.elements.push_back(
        Element::label(heading, at.leftMm, lineTop, at.widthMm, font,
                       columns[i].kind == Kind::Amount ? Align::Right : Align::Left)
            .named(std::string("Heading") + columns[i].column)
            .withOverflow(Overflow::Wrap));
  }
  return top + line * table.headingLines;
}

template <size_t N>
void addFields(Band& band, const Column (&columns)[N], const Table& table) {
  for (size_t i = 0; i < N; ++i) {
    const ColumnPlace& at = table.at[i];
    const Column& c = columns[i];
    if (c.kind == Kind::Amount) {
      band.elements.push_back(Element::field(c.column, at.leftMm, 0.5, at.widthMm, kBodyFont,
                                             Align::Right, kAmountFormat)
                                  .named(c.column)
                                  .withOverflow(Overflow::Fit));
    } else {
      band.elements.push_back(
          Element::field(c.column, at.leftMm, 0.5, at.widthMm, kBodyFont)
              .named(c.column)
              .withOverflow(c.kind == Kind::Code ? Overflow::Fit : Overflow::Clip));
    }
  }
}

// The sums of every amount column, in a line at `top`; `prefix` names the elements.
template <size_t N>
void addSums(Band& band, const Column (&columns)[N], const Table& table, double top,
             const std::string& prefix) {
  for (size_t i = 0; i < N; ++i) {
    if (columns[i].kind != Kind::Amount) continue;
    const ColumnPlace& at = table.at[i];
    band.elements.push_back(
        Element::sum(columns[i].column, at.leftMm, top, at.widthMm, kAmountFormat, kSumFont)
            .named(prefix + columns[i].column)
            .withOverflow(Overflow::Fit));
  }
}

}  // namespace

report::ReportDefinition TransferAuditReport(bool details) {
  report::ReportDefinition def;
  def.title = "Transfer Audit Report";
  def.paper = report::Paper::a4();
  def.orientation = report::Orientation::Portrait;
  def.margins = report::Margins{6.35, 6.35, 5.08, 5.08};
  const double width = def.pageWidthMm() - def.margins.leftMm - def.margins.rightMm;
  const Table table = layOutColumns(kAuditColumns, width, kGroupHeadFont, {kBodyFont, kSumFont});

  // The worksheet name stands under the employee number and name; the sums under their
  // columns.
  const ColumnPlace& lastText = table.at[1];
  const double sheetWidth = lastText.leftMm + lastText.widthMm;

  def.pageHeader.heightMm = 12;
  addPageTitle(def.pageHeader, def.title, width);
  if (!details) {
    // Without the worksheets' headings, the summary's figures are told apart by the column
    // headings atop each page; its lines name worksheets, not employees.
    const double headingsEnd =
        addHeadings(def.pageHeader, kAuditColumns, table, 12, kGroupHeadFont, 2);
    def.pageHeader.elements.push_back(Element::label("WorkSheet", 0,
                                                     headingsEnd - kGroupHeadFont.lineHeightMm(),
                                                     sheetWidth, kGroupHeadFont)
                                          .named("HeadingSheet"));
    def.pageHeader.elements.push_back(Element::rule(0, headingsEnd + 0.5, width));
    def.pageHeader.heightMm = headingsEnd + 2;
  }

  report::Group sheet;
  sheet.name = "WorkSheet";
  sheet.keyColumn = "COL_DESC13";
  sheet.keepTogether = true;
  sheet.header.visible = details;
  sheet.header.elements.push_back(Element::label("WorkSheet :", 0, 0.5, 24, kSheetFont));
  sheet.header.elements.push_back(Element::field("COL_DESC13", 24, 0.5, width - 24, kSheetFont)
                                      .named("HeaderSheet")
                                      .withOverflow(Overflow::Wrap));
  const double headingsEnd = addHeadings(sheet.header, kAuditColumns, table, 6, kGroupHeadFont);
  sheet.header.elements.push_back(Element::rule(0, headingsEnd + 0.5, width));
  sheet.header.heightMm = headingsEnd + 1.5;
  // A worksheet longer than a page carries its name and the column headings atop each page it
  // continues on, so that no page shows figures without headings.
  sheet.reprintHeaderOnNewPage = details;
  sheet.continuedHeader = sheet.header;
  for (Element& e : sheet.continuedHeader.elements) {
    if (e.name == "HeaderSheet") e.name = kContinuedSheet;
  }
  def.textHook = [](const Element& e, const report::Record*, std::string& text) {
    if (e.name == kContinuedSheet) text += " (continued)";
  };

  // The rules above the footer's sums print in the details form only.
  sheet.footer.heightMm = 8;
  Element rule1 = Element::rule(0, 0.5, width);
  Element rule2 = Element::rule(0, 1.2, width);
  rule1.visible = details;
  rule2.visible = details;
  sheet.footer.elements.push_back(rule1);
  sheet.footer.elements.push_back(rule2);
  sheet.footer.elements.push_back(Element::field("COL_DESC13", 0, 2.5, sheetWidth, kSheetFont)
                                      .named("FooterSheet")
                                      .withOverflow(Overflow::Wrap));
  addSums(sheet.footer, kAuditColumns, table, 2.5, "GroupSum");
  def.groups.push_back(std::move(sheet));

  def.detail.heightMm = 4.5;
  def.detail.visible = details;
  addFields(def.detail, kAuditColumns, table);

  def.summary.heightMm = 10;
  def.summary.elements.push_back(Element::rule(0, 0.5, width));
  def.summary.elements.push_back(Element::rule(0, 1.2, width));
  def.summary.elements.push_back(
      Element::label("Grand Total :", 0, 2.5, sheetWidth, kSheetFont).named("GrandTotal"));
  addSums(def.summary, kAuditColumns, table, 2.5, "TotalSum");
  def.summary.elements.push_back(Element::rule(0, 8.0, width));
  def.summary.elements.push_back(Element::rule(0, 8.7, width));
  return def;
}

report::ReportDefinition TransferExceptionReport() {
  report::ReportDefinition def;
  def.title = "Transfer Exception Report";
  def.paper = report::Paper::a4();
  def.orientation = report::Orientation::Landscape;
  def.margins = report::Margins{6.35, 6.35, 6.35, 6.35};
  const double width = def.pageWidthMm() - def.margins.leftMm - def.margins.rightMm;
  const Table table = layOutColumns(kExceptionColumns, width, kHeadFont, {kBodyFont});

  addPageTitle(def.pageHeader, def.title, width);
  const double headingsEnd = addHeadings(def.pageHeader, kExceptionColumns, table, 12, kHeadFont);
  def.pageHeader.elements.push_back(Element::rule(0, headingsEnd + 1, width));
  def.pageHeader.heightMm = headingsEnd + 2;

  def.detail.heightMm = 4.5;
  addFields(def.detail, kExceptionColumns, table);
  return def;
}

report::Document LayOutTransferReport(db::Connection& conn, TransferReport which,
                                      DateTime printedAt) {
  if (which == TransferReport::Exception) {
    db::Query flagged(conn);
    flagged.addLine("select * from p_hist3");
    flagged.addLine("where col_val7 = :FLAG");
    flagged.addLine("order by emp_code");
    flagged.setParam("FLAG", Amount::fromUnits(1));
    flagged.open();
    engine::DatasetRowSource rows(flagged);
    return report::layOut(TransferExceptionReport(), rows, printedAt);
  }
  // The rows are read in a reading transaction: one state of the table throughout, however
  // another user writes meanwhile, and the walk reads them in batches (outside a transaction a
  // cursor keeps nothing it read, so each step would be a read of its own).
  std::optional<db::Transaction> reading;
  if (!conn.inTransaction()) reading.emplace(conn, db::Transaction::Kind::Reading);
  db::Table audit(conn, "P_HIST3");  // no index: the rows in the order they were written
  audit.open();
  engine::DatasetRowSource rows(audit);
  report::Document document =
      report::layOut(TransferAuditReport(which == TransferReport::Details), rows, printedAt);
  if (reading) reading->commit();
  return document;
}

void PreviewTransferReport(db::Connection& conn, engine::Ui& ui, TransferReport which) {
  ui.showReport(LayOutTransferReport(conn, which, DateTime::now()));
}

void ClearHistory(db::Connection& conn) {
  db::Transaction tx(conn);
  db::Query clear(conn, "DELETE FROM P_HIST3");
  clear.execute();
  tx.commit();
}

bool ClearCache(db::Connection& conn, engine::Ui& ui) {
  if (!ui.askYesNo("Clear Cache?")) return false;
  ClearHistory(conn);
  return true;
}

}  // namespace kalvo::app
