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

const DocumentPage& Document::page(int index) const {
  if (index < 0 || index >= pageCount()) {
    throw Error("The report has no page " + std::to_string(index + 1) + ".");
  }
  return pages_[static_cast<size_t>(index)];
}

std::vector<std::string> Document::pageTexts(int index) const {
  std::vector<std::string> out;
  for (const PageItem& item : page(index).items) {
    if (item.kind == PageItem::Kind::Text) out.push_back(item.text);
  }
  return out;
}

std::vector<std::string> Document::pageLines(int index) const {
  std::vector<std::string> out;
  int line = -1;
  for (const PageItem& item : page(index).items) {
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

std::string Document::plainText() const {
  std::string out;
  for (int p = 0; p < pageCount(); ++p) {
    if (p > 0) out += "\f\n";
    for (const std::string& line : pageLines(p)) {
      out += line;
      out += '\n';
    }
  }
  return out;
}

}  // namespace kalvo::report
