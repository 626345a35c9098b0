// The transfer reports over the audit table P_HIST3 and its clearing ("Clear Cache").
#include "app/transfer_reports.h"

#include "engine/dataset_row_source.h"
#include "engine/ui.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/report/layout.h"

namespace kalvo::app {

namespace {

using report::Align;
using report::Band;
using report::Element;
using report::Font;
using report::Format;
using report::SystemValue;

const Font kTitleFont{"Arial", 14, false, false};
const Font kHeadFont{"Arial", 7, true, false};
const Font kGroupHeadFont{"Arial", 8, true, false};  // the audit report's column headings
const Font kBodyFont{"Arial", 9, false, false};
const Font kSheetFont{"Arial", 10, true, false};
const Font kLabelFont{"Arial", 9, false, false};

// One printed column of the audit rows.
struct Column {
  const char* heading;
  const char* column;
  bool amount;
};

// The audit report's columns, left to right.
const Column kAuditColumns[] = {
    {"Emp No", "EMP_CODE", false},       {"Emp Name", "EMP_NAME", false},
    {"Pay Day/Hours", "COL_VAL1", true}, {"Day Shift ", "COL_VAL2", true},
    {"Night Shift ", "COL_VAL3", true},  {"Oth Shift", "COL_VAL9", true},
    {"Perm Shift ", "COL_VAL4", true},   {"OT #1.5C ", "COL_VAL5", true},
    {"OT #2.0C", "COL_VAL6", true},      {"1 DAY RATE", "COL_VAL8", true},
    {"DEDUCTION", "COL_VAL10", true},
};

// The exception report's columns, left to right.
const Column kExceptionColumns[] = {
    {"Emp No", "EMP_CODE", false},          {"Emp Name", "EMP_NAME", false},
    {"Pay Day/Hours", "COL_VAL1", true},    {"Day Shift ", "COL_VAL2", true},
    {"Night Shift ", "COL_VAL3", true},     {"Oth Shift", "COL_VAL9", true},
    {"Permanent Shift ", "COL_VAL4", true}, {"OT #1.5C ", "COL_VAL5", true},
    {"OT #2.0C", "COL_VAL6", true},         {"1 Day Rate", "COL_VAL8", true},
    {"Deduction", "COL_VAL10", true},       {"WorkSheet ", "COL_DESC13", false},
};

// Where each column prints: employee number, name, then equal amount columns, then texts.
struct Placement {
  double left;
  double width;
};

constexpr double kCodeWidth = 22;
constexpr double kNameWidth = 44;

template <size_t N>
std::vector<Placement> place(const Column (&columns)[N], double amountWidth, double textWidth) {
  std::vector<Placement> out;
  double left = 0;
  for (size_t i = 0; i < N; ++i) {
    const double w = i == 0              ? kCodeWidth
                     : i == 1            ? kNameWidth
                     : columns[i].amount ? amountWidth
                                         : textWidth;
    out.push_back({left, w});
    left += w;
  }
  return out;
}

const Format kAmountFormat = Format::number("0.00");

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

template <size_t N>
void addHeadings(Band& band, const Column (&columns)[N], const std::vector<Placement>& at,
                 double top, const Font& font = kHeadFont) {
  for (size_t i = 0; i < N; ++i) {
    band.elements.push_back(Element::label(columns[i].heading, at[i].left, top, at[i].width, font,
                                           columns[i].amount ? Align::Right : Align::Left)
                                .named(std::string("Heading") + columns[i].column));
  }
}

template <size_t N>
void addFields(Band& band, const Column (&columns)[N], const std::vector<Placement>& at) {
  for (size_t i = 0; i < N; ++i) {
    if (columns[i].amount) {
      band.elements.push_back(Element::field(columns[i].column, at[i].left, 0.5, at[i].width,
                                             kBodyFont, Align::Right, kAmountFormat)
                                  .named(columns[i].column));
    } else {
      band.elements.push_back(
          Element::field(columns[i].column, at[i].left, 0.5, at[i].width, kBodyFont)
              .named(columns[i].column)
              .withOverflow(report::Overflow::Clip));
    }
  }
}

// The sums of every amount column, in a line at `top`; `prefix` names the elements.
template <size_t N>
void addSums(Band& band, const Column (&columns)[N], const std::vector<Placement>& at, double top,
             const std::string& prefix) {
  for (size_t i = 0; i < N; ++i) {
    if (!columns[i].amount) continue;
    band.elements.push_back(
        Element::sum(columns[i].column, at[i].left, top, at[i].width, kAmountFormat, kSheetFont)
            .named(prefix + columns[i].column));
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
  const std::vector<Placement> at = place(kAuditColumns, 15, 0);

  def.pageHeader.heightMm = 12;
  addPageTitle(def.pageHeader, def.title, width);

  report::Group sheet;
  sheet.name = "WorkSheet";
  sheet.keyColumn = "COL_DESC13";
  sheet.keepTogether = true;
  sheet.header.heightMm = 12;
  sheet.header.visible = details;
  sheet.header.elements.push_back(Element::label("WorkSheet :", 0, 0.5, 24, kSheetFont));
  sheet.header.elements.push_back(
      Element::field("COL_DESC13", 24, 0.5, 80, kSheetFont).named("HeaderSheet"));
  addHeadings(sheet.header, kAuditColumns, at, 6, kGroupHeadFont);
  sheet.header.elements.push_back(Element::rule(0, 10.5, width));

  // The rules above a group's sums print in the details form only.
  sheet.footer.heightMm = 8;
  Element rule1 = Element::rule(0, 0.5, width);
  Element rule2 = Element::rule(0, 1.2, width);
  rule1.visible = details;
  rule2.visible = details;
  sheet.footer.elements.push_back(rule1);
  sheet.footer.elements.push_back(rule2);
  sheet.footer.elements.push_back(
      Element::field("COL_DESC13", 0, 2.5, kCodeWidth + kNameWidth, kSheetFont)
          .named("FooterSheet"));
  addSums(sheet.footer, kAuditColumns, at, 2.5, "GroupSum");
  def.groups.push_back(std::move(sheet));

  def.detail.heightMm = 4.5;
  def.detail.visible = details;
  addFields(def.detail, kAuditColumns, at);

  def.summary.heightMm = 10;
  def.summary.elements.push_back(Element::rule(0, 0.5, width));
  def.summary.elements.push_back(Element::rule(0, 1.2, width));
  addSums(def.summary, kAuditColumns, at, 2.5, "TotalSum");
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
  const std::vector<Placement> at = place(kExceptionColumns, 18, 50);

  def.pageHeader.heightMm = 18;
  addPageTitle(def.pageHeader, def.title, width);
  addHeadings(def.pageHeader, kExceptionColumns, at, 12);
  def.pageHeader.elements.push_back(Element::rule(0, 16.5, width));

  def.detail.heightMm = 4.5;
  addFields(def.detail, kExceptionColumns, at);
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
  db::Table audit(conn, "P_HIST3");  // no index: the rows in the order they were written
  audit.open();
  engine::DatasetRowSource rows(audit);
  return report::layOut(TransferAuditReport(which == TransferReport::Details), rows, printedAt);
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
