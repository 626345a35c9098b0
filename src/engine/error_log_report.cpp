// The error-log report "CHECKING LISTING": one line per ERRORLOG row of the user, column "MSG".
#include "engine/error_log_report.h"

#include "engine/dataset_row_source.h"
#include "platform/report/layout.h"

namespace kalvo::engine {

report::ReportDefinition CheckingListingReport() {
  using report::Align;
  using report::Colour;
  using report::Element;
  using report::Font;
  using report::SystemValue;

  report::ReportDefinition def;
  def.title = "CHECKING LISTING";
  def.paper = report::Paper::letter();
  def.margins = report::Margins{6.35, 6.35, 6.35, 6.35};
  // The printable width between the left and right margins; the title, rules, heading and message
  // span it, and the page number is placed against its right end.
  const double width = def.pageWidthMm() - def.margins.leftMm - def.margins.rightMm;

  const Font titleFont{"Arial", 20, true, true};
  const Font headingFont{"Arial", 10, true, false};
  const Font bodyFont{"Arial", 10, false, false};
  const Font footerFont{"Arial", 8, false, false};

  def.titleBand.heightMm = 12;
  // Centred over the full width, 1 mm below the top of the 12 mm title band.
  def.titleBand.elements.push_back(
      Element::label("CHECKING LISTING", 0, 1, width, titleFont, Align::Centre).named("Title"));

  def.pageHeader.heightMm = 8;
  // A thin navy rule near the top of the header, above the column heading at 2 mm.
  def.pageHeader.elements.push_back(Element::rule(0, 0.5, width, Colour::Navy, 0.5));
  def.pageHeader.elements.push_back(
      Element::label("MSG", 0, 2, width, headingFont).named("HeadingMsg"));

  def.detail.heightMm = 5;
  // The only detail element: the row's MSG column, one 5 mm line per row, wrapping when the
  // message is wider than the page.
  def.detail.elements.push_back(Element::field("MSG", 0, 0.5, width, bodyFont)
                                    .named("Msg")
                                    .withOverflow(report::Overflow::Wrap));

  def.pageFooter.heightMm = 8;
  def.pageFooter.elements.push_back(Element::rule(0, 0.5, width, Colour::Grey, 0.3));
  def.pageFooter.elements.push_back(
      Element::systemValue(SystemValue::PrintDate, 0, 2, 22, footerFont, Align::Left, "dd/mm/yyyy")
          .named("PrintDate"));
  def.pageFooter.elements.push_back(
      Element::systemValue(SystemValue::PrintTime, 23, 2, 20, footerFont, Align::Left, "hh:nn:ss")
          .named("PrintTime"));
  // Starts 50 mm before the right end of the width and is 50 mm wide, so the right-aligned page
  // text ends at the right margin.
  def.pageFooter.elements.push_back(Element::systemValue(SystemValue::PageNOfM, width - 50, 2, 50,
                                                         footerFont, Align::Right,
                                                         "Page {page} of {pages}")
                                        .named("PageNumber"));
  return def;
}

report::Document LayOutCheckingListing(db::Dataset& logRows, DateTime printedAt) {
  // The row source reads logRows in place, so laying out walks the dataset's cursor from its first
  // row to its end.
  DatasetRowSource rows(logRows);
  return report::layOut(CheckingListingReport(), rows, printedAt);
}

}  // namespace kalvo::engine
