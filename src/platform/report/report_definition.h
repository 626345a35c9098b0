// ReportDefinition: a banded report as data (paper, margins, bands, groups, elements).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/report/row_source.h"

namespace kalvo::report {

// Paper size in portrait, in millimetres.
struct Paper {
  std::string name;
  double widthMm = 0;
  double heightMm = 0;

  static Paper letter() { return {"8 1/2x11", 215.9, 279.4}; }
  static Paper a4() { return {"A4", 210.0, 297.0}; }
};

enum class Orientation { Portrait, Landscape };

struct Margins {
  double topMm = 6.35;
  double bottomMm = 6.35;
  double leftMm = 6.35;
  double rightMm = 6.35;
};

struct Font {
  std::string family = "Arial";
  double sizePt = 10;
  bool bold = false;
  bool italic = false;

  // The height of one line of this font in mm (1.2 x the size). Widths: text_metrics.h.
  double lineHeightMm() const;

  bool operator==(const Font&) const = default;
};

enum class Align { Left, Centre, Right };

enum class Colour { Black, Navy, Grey };

// How a text wider than its box prints: whole (it runs on past its box), cut to the characters
// that fit, wrapped onto further lines at blanks (the band grows to hold them), or printed
// narrower so that it fills its box and no more (for figures, which must never be cut).
enum class Overflow { Keep, Clip, Wrap, Fit };

// How a field or a sum turns its value into text.
struct Format {
  enum class Kind {
    Auto,    // FieldValue::asText
    Text,    // the value's text as it stands
    Number,  // pattern of '#', '0' and '.' ("0.00", "#0.00"); amounts print exactly
    Date     // DateTime::format pattern: "dd/mm/yyyy"
  };
  Kind kind = Kind::Auto;
  std::string pattern;

  static Format number(std::string pattern) { return {Kind::Number, std::move(pattern)}; }
  static Format date(std::string pattern) { return {Kind::Date, std::move(pattern)}; }
  static Format text() { return {Kind::Text, {}}; }
};

// Values the layout supplies itself.
enum class SystemValue {
  PrintDate,   // the print date in the element's date pattern ("dd/mm/yyyy" when empty)
  PrintTime,   // the print time in the element's date pattern ("hh:nn:ss" when empty)
  PageNumber,  // "1"
  PageCount,   // "2"
  PageNOfM     // the element's text with "{page}" and "{pages}" replaced ("Page 1 of 2")
};

enum class ElementKind { Label, Field, Rule, System, Sum };

// One thing printed in a band. Positions are in mm from the band's top-left corner (which is
// at the left margin). Text elements are one line high unless heightMm is set.
struct Element {
  ElementKind kind = ElementKind::Label;
  std::string name;  // optional; lets the text hook and tests find the element
  double leftMm = 0;
  double topMm = 0;
  double widthMm = 0;
  double heightMm = 0;  // 0: one line of the font; rules: unused
  std::string text;     // Label: the text; System PageNOfM: the pattern
  std::string column;   // Field, Sum: the row source's column
  Format format;        // Field, Sum; System PrintDate/PrintTime: format.pattern
  SystemValue system = SystemValue::PageNumber;
  Font font;
  Align align = Align::Left;
  Overflow overflow = Overflow::Keep;
  Colour colour = Colour::Black;
  double thicknessMm = 0.26;  // Rule
  bool visible = true;

  static Element label(std::string text, double leftMm, double topMm, double widthMm,
                       Font font = {}, Align align = Align::Left);
  static Element field(std::string column, double leftMm, double topMm, double widthMm,
                       Font font = {}, Align align = Align::Left, Format format = {});
  static Element rule(double leftMm, double topMm, double widthMm, Colour colour = Colour::Black,
                      double thicknessMm = 0.26);
  static Element systemValue(SystemValue value, double leftMm, double topMm, double widthMm,
                             Font font = {}, Align align = Align::Left, std::string pattern = {});
  // A sum of a numeric column. In a group footer or header it sums the group's rows printed
  // so far (the whole group in its footer); elsewhere the rows of the whole report printed so
  // far (the grand total in the summary). Amount columns sum exactly.
  static Element sum(std::string column, double leftMm, double topMm, double widthMm, Format format,
                     Font font = {}, Align align = Align::Right);

  // Chainable tweaks for the factories above.
  Element& named(std::string n) {
    name = std::move(n);
    return *this;
  }
  Element& withOverflow(Overflow o) {
    overflow = o;
    return *this;
  }
  Element& withHeight(double mm) {
    heightMm = mm;
    return *this;
  }
};

struct Band {
  double heightMm = 0;
  std::vector<Element> elements;
  bool visible = true;

  bool empty() const { return elements.empty() && heightMm == 0; }
};

// A group: consecutive rows with the same key. Groups nest in the order they are listed (the
// first is the outermost).
struct Group {
  std::string name;
  std::string keyColumn;                            // the key is this column's text...
  std::function<std::string(const Record&)> keyOf;  // ...or this callback's result, when set
  Band header;
  Band footer;
  bool reprintHeaderOnNewPage = false;  // the header prints again atop each continued page...
  Band continuedHeader;                 // ...or this band there, when it is not empty()
  bool newPage = false;                 // each group after the first starts a new page
  bool keepTogether = false;            // a group that fits on one page does not split
};

// Called for every label, field, sum and system value just before it prints; it may change
// the text. `row` is the current row (null where none, as in an empty report).
using TextHook = std::function<void(const Element& element, const Record* row, std::string& text)>;

struct ReportDefinition {
  std::string title;  // the report's name (the preview's caption; not printed by itself)
  Paper paper = Paper::a4();
  Orientation orientation = Orientation::Portrait;
  Margins margins;

  Band titleBand;                    // printed once, at the top of the first page
  bool titleAbovePageHeader = true;  // false: the page header comes first on page 1
  Band pageHeader;                   // atop every page
  std::vector<Group> groups;
  Band detail;      // once per row
  Band summary;     // once after the last row (also when there is no row)
  Band pageFooter;  // at the foot of every page

  TextHook textHook;

  // Page width and height in mm after the orientation.
  double pageWidthMm() const;
  double pageHeightMm() const;
};

}  // namespace kalvo::report
