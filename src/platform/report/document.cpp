// Document: pages of a laid-out report and their texts.
#include "platform/report/document.h"

#include "platform/base/error.h"

namespace kalvo::report {

Document::Document(std::string title, double pageWidthMm, double pageHeightMm, Margins margins,
                   std::vector<DocumentPage> pages)
    : title_(std::move(title)),
      pageWidthMm_(pageWidthMm),
      pageHeightMm_(pageHeightMm),
      margins_(margins),
      pages_(std::move(pages)) {}

Document::Document(std::string title, double pageWidthMm, double pageHeightMm, Margins margins,
                   std::shared_ptr<const PageSource> source)
    : title_(std::move(title)),
      pageWidthMm_(pageWidthMm),
      pageHeightMm_(pageHeightMm),
      margins_(margins),
      source_(std::move(source)) {}

int Document::pageCount() const {
  // A source, when set, is asked every time; otherwise the count is the pages given. A
  // default-constructed document has neither and so has 0 pages.
  return source_ ? source_->pageCount() : static_cast<int>(pages_.size());
}

DocumentPage Document::page(int index) const {
  if (index < 0 || index >= pageCount()) {
    // The message counts pages from 1: index 4 reports "no page 5".
    throw Error("The report has no page " + std::to_string(index + 1) + ".");
  }
  // Returned by value: a source's page is laid out anew on each call.
  return source_ ? source_->page(index) : pages_[static_cast<size_t>(index)];
}

void Document::forEachPage(const std::function<void(int, const DocumentPage&)>& visit) const {
  if (source_) {
    // With a source, its own sweep runs, so a long report's pages are laid out one by one and
    // never all held.
    source_->forEachPage(visit);
    return;
  }
  for (size_t i = 0; i < pages_.size(); ++i) visit(static_cast<int>(i), pages_[i]);
}

std::vector<std::string> Document::pageTexts(int index) const {
  std::vector<std::string> out;
  // page(index) returns a temporary that lives for the whole loop, so moving texts out of its
  // items is allowed.
  for (PageItem& item : page(index).items) {
    if (item.kind == PageItem::Kind::Text) out.push_back(std::move(item.text));
  }
  return out;
}

namespace {

// A page's text lines: the texts of each line joined by one blank.
std::vector<std::string> linesOf(const DocumentPage& page) {
  std::vector<std::string> out;
  int line = -1;
  for (const PageItem& item : page.items) {
    if (item.kind != PageItem::Kind::Text) continue;
    if (out.empty() || item.line != line) {
      out.push_back(item.text);
      line = item.line;
    } else {
      out.back() += ' ';
      out.back() += item.text;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> Document::pageLines(int index) const { return linesOf(page(index)); }

std::string Document::plainText() const {
  std::string out;
  forEachPage([&out](int index, const DocumentPage& page) {
    // Each page but the first is preceded by "\f\n", so "\f" stands on a line of its own after the
    // previous page's last '\n'; a one-page report has no "\f".
    if (index > 0) out += "\f\n";
    for (const std::string& line : linesOf(page)) {
      out += line;
      out += '\n';
    }
  });
  return out;
}

}  // namespace kalvo::report
