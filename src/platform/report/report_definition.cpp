// Report definition helpers: element factories, fonts, page size.
#include "platform/report/report_definition.h"

namespace kalvo::report {
namespace {
// A point is 1/72 inch and an inch is 25.4 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;
}

// A 10 pt font gives 10 × 1.2 × 25.4 / 72, about 4.23 mm per line.
double Font::lineHeightMm() const { return sizePt * 1.2 * kMmPerPoint; }

Element Element::label(std::string text, double leftMm, double topMm, double widthMm, Font font,
                       Align align) {
  Element e;
  e.kind = ElementKind::Label;
  e.text = std::move(text);
  e.leftMm = leftMm;
  e.topMm = topMm;
  e.widthMm = widthMm;
  e.font = std::move(font);
  e.align = align;
  return e;
}

Element Element::field(std::string column, double leftMm, double topMm, double widthMm, Font font,
                       Align align, Format format) {
  // A field starts as a label with empty text, so position, font and alignment are set in one
  // place; only kind, column and format differ.
  Element e = label({}, leftMm, topMm, widthMm, std::move(font), align);
  e.kind = ElementKind::Field;
  e.column = std::move(column);
  e.format = std::move(format);
  return e;
}

Element Element::rule(double leftMm, double topMm, double widthMm, Colour colour,
                      double thicknessMm) {
  Element e;
  e.kind = ElementKind::Rule;
  e.leftMm = leftMm;
  e.topMm = topMm;
  e.widthMm = widthMm;
  e.colour = colour;
  e.thicknessMm = thicknessMm;
  return e;
}

Element Element::systemValue(SystemValue value, double leftMm, double topMm, double widthMm,
                             Font font, Align align, std::string pattern) {
  Element e = label({}, leftMm, topMm, widthMm, std::move(font), align);
  e.kind = ElementKind::System;
  e.system = value;
  // For PageNOfM the pattern goes into text, with a default when it is empty; for every other
  // value it goes into format.pattern, left empty when none is given.
  if (value == SystemValue::PageNOfM) {
    e.text = pattern.empty() ? "Page {page} of {pages}" : std::move(pattern);
  } else {
    e.format.pattern = std::move(pattern);
  }
  return e;
}

Element Element::sum(std::string column, double leftMm, double topMm, double widthMm, Format format,
                     Font font, Align align) {
  // Unlike field, sum takes its format before the font, so arguments are reordered when passing
  // them on; only the kind changes afterwards.
  Element e =
      field(std::move(column), leftMm, topMm, widthMm, std::move(font), align, std::move(format));
  e.kind = ElementKind::Sum;
  return e;
}

double ReportDefinition::pageWidthMm() const {
  // Landscape swaps the paper's sides, so A4 becomes 297 mm wide and 210 mm high.
  return orientation == Orientation::Portrait ? paper.widthMm : paper.heightMm;
}

double ReportDefinition::pageHeightMm() const {
  return orientation == Orientation::Portrait ? paper.heightMm : paper.widthMm;
}

}  // namespace kalvo::report
