// Document: a laid-out report, pages of positioned texts and rules in millimetres.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/report_definition.h"

namespace kalvo::report {

// One thing on a page. Positions are in mm from the page's top-left corner.
struct PageItem {
  enum class Kind { Text, Rule };
  Kind kind = Kind::Text;
  double leftMm = 0;
  double topMm = 0;
  double widthMm = 0;
  double heightMm = 0;        // Text: the box's height; Rule: 0
  std::string text;           // Text: as it prints (one line; wrapped texts give one item a line)
  Font font;                  // Text
  Align align = Align::Left;  // Text, within the box
  double scaleX = 1;          // Text: printed this much narrower (a Fit text wider than its box)
  Colour colour = Colour::Black;
  double thicknessMm = 0;  // Rule
  std::string name;        // the element's name, if it had one
  int line = 0;            // the page's text line (0-based) in reading order

  bool operator==(const PageItem&) const = default;
};

struct DocumentPage {
  std::vector<PageItem> items;  // in reading order: by line, then from left to right

  bool operator==(const DocumentPage&) const = default;
};

// Lays out the pages of a document when they are asked for: a long report keeps where each
// page starts, not its pages.
class PageSource {
 public:
  virtual ~PageSource() = default;

  virtual int pageCount() const = 0;
  // Page `index` (0 <= index < pageCount()), laid out anew at each call.
  virtual DocumentPage page(int index) const = 0;
  // Hands every page to `visit` in order, as it is laid out, keeping none.
  virtual void forEachPage(const std::function<void(int, const DocumentPage&)>& visit) const = 0;
};

// The result of the layout, handed to the preview and printing. Pages are numbered from 1 in
// the texts they print, from 0 in this interface. Copies share their page source.
class Document {
 public:
  Document() = default;
  // A document of the pages given.
  Document(std::string title, double pageWidthMm, double pageHeightMm, Margins margins,
           std::vector<DocumentPage> pages);
  // A document whose pages `source` lays out when they are asked for.
  Document(std::string title, double pageWidthMm, double pageHeightMm, Margins margins,
           std::shared_ptr<const PageSource> source);

  // The report's title (the preview's caption).
  const std::string& title() const { return title_; }
  double pageWidthMm() const { return pageWidthMm_; }
  double pageHeightMm() const { return pageHeightMm_; }
  const Margins& margins() const { return margins_; }

  int pageCount() const;
  // Page `index` (0-based). Throws kalvo::Error when there is no such page. A page of a long
  // report is laid out again at each call: take it once for all that is read from it.
  DocumentPage page(int index) const;
  // Hands every page to `visit` (its index, the page) in order; the way to go through a long
  // report, whose pages are then laid out one after another and never all kept.
  void forEachPage(const std::function<void(int, const DocumentPage&)>& visit) const;

  // The texts of page `index` in reading order.
  std::vector<std::string> pageTexts(int index) const;
  // The page's text lines: the texts of each line joined by one blank.
  std::vector<std::string> pageLines(int index) const;
  // Every page's lines, each ending in '\n', pages separated by a line holding "\f".
  std::string plainText() const;

 private:
  std::string title_;
  double pageWidthMm_ = 0;
  double pageHeightMm_ = 0;
  Margins margins_;
  std::vector<DocumentPage> pages_;           // the pages given...
  std::shared_ptr<const PageSource> source_;  // ...or what lays them out
};

}  // namespace kalvo::report
