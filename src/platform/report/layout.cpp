// The page layout of banded reports.
#include "platform/report/layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "platform/base/error.h"
#include "platform/report/field_format.h"
#include "platform/report/text_metrics.h"

namespace kalvo::report {
namespace {

constexpr double kEpsilonMm = 1e-6;
// Texts whose tops lie closer than this share a line of the plain-text reading.
constexpr double kSameLineMm = 0.5;

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

void replaceAll(std::string& s, std::string_view from, const std::string& to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

// How much narrower a Fit text prints so that it stays in a box `widthMm` wide.
double fitScale(const std::string& text, double widthMm, const Font& font) {
  const double w = textWidthMm(text, font);
  return w > widthMm && w > 0 ? widthMm / w : 1.0;
}

// A running sum of one column. Amounts (and numbers that are exact four-decimal values) add up
// exactly; once a value with more decimals comes in, the sum is kept as a double.
struct SumCell {
  Amount exact;
  long double inexact = 0;
  bool isExact = true;

  void add(const FieldValue& v) {
    if (v.isNull()) return;
    if (v.kind() == FieldValue::Kind::Amount) {
      exact += v.asAmount();
      inexact += v.asAmount().toDouble();
      return;
    }
    const double d = v.asNumber();
    inexact += d;
    if (isExact) {
      const Amount a = std::abs(d) < 9e14 ? Amount::fromDouble(d) : Amount();
      if (std::abs(d) < 9e14 && a.toDouble() == d) {
        exact += a;
      } else {
        isExact = false;
      }
    }
  }
  FieldValue value() const {
    return isExact ? FieldValue::amount(exact) : FieldValue::number(static_cast<double>(inexact));
  }
};

// What a band prints, relative to the band's top-left corner, before it is placed.
struct BandImage {
  double height = 0;
  std::vector<PageItem> items;
  std::vector<std::pair<size_t, const Element*>> deferred;  // page count items
};

struct Deferred {
  size_t page;
  size_t item;
  const Element* element;
  const Record* row;
};

class Layout {
 public:
  Layout(const ReportDefinition& definition, DateTime printedAt)
      : def_(definition), printedAt_(printedAt) {
    pageWidth_ = def_.pageWidthMm();
    pageHeight_ = def_.pageHeightMm();
    contentWidth_ = pageWidth_ - def_.margins.leftMm - def_.margins.rightMm;
    groupCount_ = static_cast<int>(def_.groups.size());
    if (contentWidth_ <= 0 || pageHeight_ - def_.margins.topMm - def_.margins.bottomMm <= 0) {
      throw Error("The report \"" + def_.title + "\" has margins wider than its paper.");
    }
  }

  Document run(RowSource& source) {
    readRows(source);
    computeGroupBreaks();
    sums_.assign(static_cast<size_t>(groupCount_) + 1, std::vector<SumCell>(sumColumns_.size()));
    footerHeight_ = render(def_.pageFooter, nullptr, grandScope(), 1, true).height;
    bodyBottom_ = pageHeight_ - def_.margins.bottomMm - footerHeight_;

    // The title and the first page header see the first row, as the first detail does.
    currentRow_ = records_.empty() ? nullptr : &records_.front();
    startPage();
    const size_t n = records_.size();
    for (size_t i = 0; i < n; ++i) {
      const Record* row = &records_[i];
      const int changed = i == 0 ? 0 : firstChanged_[i];
      if (i > 0) printFooters(changed, &records_[i - 1]);
      currentRow_ = row;
      for (int g = changed; g < groupCount_; ++g) startGroup(g, i);
      openDepth_ = groupCount_;
      for (size_t c = 0; c < sumColumns_.size(); ++c) {
        const FieldValue& v = row->values()[sumIndexes_[c]];
        for (auto& scope : sums_) {
          try {
            scope[c].add(v);
          } catch (const Error&) {
            throw Error("The report \"" + def_.title + "\" cannot add up '" + v.asText() +
                        "' in column " + sumColumns_[c] + ": it is not a number.");
          }
        }
      }
      printFlowBand(def_.detail, row, grandScope());
    }
    if (n > 0) printFooters(0, &records_[n - 1]);
    openDepth_ = 0;
    printFlowBand(def_.summary, currentRow_, grandScope());
    finishPage();
    resolveDeferred();
    for (DocumentPage& page : pages_) sortReadingOrder(page);
    return Document(def_.title, pageWidth_, pageHeight_, def_.margins, std::move(pages_));
  }

 private:
  int grandScope() const { return groupCount_; }

  // Every band with the scope its sums use, for checks over the whole definition.
  std::vector<const Band*> allBands() const {
    std::vector<const Band*> bands = {&def_.titleBand, &def_.pageHeader, &def_.detail,
                                      &def_.summary, &def_.pageFooter};
    for (const Group& g : def_.groups) {
      bands.push_back(&g.header);
      bands.push_back(&g.footer);
    }
    return bands;
  }

  void readRows(RowSource& source) {
    columns_ = std::make_shared<const std::vector<std::string>>(source.columns());
    const Record probe(columns_, std::vector<FieldValue>(columns_->size()));
    auto needColumn = [&](const std::string& column) {
      const long i = probe.columnIndex(column);
      if (i < 0) {
        throw Error("The report \"" + def_.title + "\" needs the column " + column +
                    ", which its rows do not have.");
      }
      return static_cast<size_t>(i);
    };
    for (const Band* band : allBands()) {
      for (const Element& e : band->elements) {
        if (e.kind == ElementKind::Field) fieldColumn_[&e] = needColumn(e.column);
        if (e.kind == ElementKind::Sum) {
          const size_t column = needColumn(e.column);
          const std::string key = upper(e.column);
          auto it = std::find(sumColumns_.begin(), sumColumns_.end(), key);
          if (it == sumColumns_.end()) {
            sumColumns_.push_back(key);
            sumIndexes_.push_back(column);
            it = sumColumns_.end() - 1;
          }
          sumSlot_[&e] = static_cast<size_t>(it - sumColumns_.begin());
        }
      }
    }
    for (const Group& g : def_.groups) {
      if (!g.keyOf) keyColumns_.push_back(needColumn(g.keyColumn));
    }
    source.rewind();
    while (source.next()) {
      std::vector<FieldValue> values;
      values.reserve(columns_->size());
      for (const std::string& c : *columns_) values.push_back(source.value(c));
      records_.emplace_back(columns_, std::move(values));
    }
  }

  // firstChanged_[i]: the outermost group whose key changes between rows i-1 and i
  // (groupCount_ when none does).
  void computeGroupBreaks() {
    firstChanged_.assign(records_.size(), 0);
    std::vector<std::string> previous;
    for (size_t i = 0; i < records_.size(); ++i) {
      std::vector<std::string> keys;
      keys.reserve(def_.groups.size());
      size_t keyColumn = 0;
      for (const Group& g : def_.groups) {
        keys.push_back(g.keyOf ? g.keyOf(records_[i])
                               : records_[i].values()[keyColumns_[keyColumn++]].asText());
      }
      int changed = 0;
      if (i > 0) {
        while (changed < groupCount_ &&
               keys[static_cast<size_t>(changed)] == previous[static_cast<size_t>(changed)]) {
          ++changed;
        }
      }
      firstChanged_[i] = changed;
      previous = std::move(keys);
    }
  }

  // Whether group g's block ends with row k.
  bool groupEndsAt(size_t k, int g) const {
    return k + 1 >= records_.size() || firstChanged_[k + 1] <= g;
  }

  void startGroup(int g, size_t i) {
    const Group& group = def_.groups[static_cast<size_t>(g)];
    openDepth_ = g;
    for (SumCell& cell : sums_[static_cast<size_t>(g)]) cell = SumCell();
    if (!pageFresh_) {
      if (i > 0 && group.newPage) {
        newPage();
      } else if (group.keepTogether) {
        const double block = measureGroup(i, g);
        const double freshRoom = bodyBottom_ - freshTop(g);
        if (block > bodyBottom_ - y_ + kEpsilonMm && block <= freshRoom + kEpsilonMm) newPage();
      }
    }
    printFlowBand(group.header, &records_[i], g);
  }

  void printFooters(int downTo, const Record* lastRow) {
    for (int g = groupCount_ - 1; g >= downTo; --g) {
      openDepth_ = g + 1;
      printFlowBand(def_.groups[static_cast<size_t>(g)].footer, lastRow, g);
    }
    openDepth_ = downTo;
  }

  // The height of group g's block from row i: its header, the rows with their inner groups'
  // headers and footers, and its footer. Texts are measured without the text hook.
  double measureGroup(size_t i, int g) {
    double h = 0;
    for (size_t k = i; k < records_.size(); ++k) {
      const int from = k == i ? g : std::max(g, firstChanged_[k]);
      for (int h2 = from; h2 < groupCount_; ++h2) {
        h += measure(def_.groups[static_cast<size_t>(h2)].header, &records_[k]);
      }
      h += measure(def_.detail, &records_[k]);
      for (int h2 = groupCount_ - 1; h2 >= g; --h2) {
        if (groupEndsAt(k, h2))
          h += measure(def_.groups[static_cast<size_t>(h2)].footer, &records_[k]);
      }
      if (groupEndsAt(k, g)) break;
    }
    return h;
  }

  double measure(const Band& band, const Record* row) {
    const bool wraps = std::any_of(band.elements.begin(), band.elements.end(),
                                   [](const Element& e) { return e.overflow == Overflow::Wrap; });
    if (!wraps) {
      auto it = staticHeights_.find(&band);
      if (it != staticHeights_.end()) return it->second;
      const double h = render(band, row, grandScope(), 1, true).height;
      staticHeights_[&band] = h;
      return h;
    }
    return render(band, row, grandScope(), 1, true).height;
  }

  // Where the first flow band starts on a page that continues group g's parents.
  double freshTop(int g) {
    double top = def_.margins.topMm + measure(def_.pageHeader, currentRow_);
    for (int k = 0; k < g; ++k) {
      const Group& group = def_.groups[static_cast<size_t>(k)];
      if (group.reprintHeaderOnNewPage) top += measure(group.header, currentRow_);
    }
    return top;
  }

  std::string elementText(const Element& e, const Record* row, int scope, int page) const {
    switch (e.kind) {
      case ElementKind::Label:
        return e.text;
      case ElementKind::Field: {
        if (row == nullptr) return {};
        const FieldValue& v = row->values()[fieldColumn_.at(&e)];
        try {
          return formatValue(v, e.format);
        } catch (const Error&) {
          throw Error("The report \"" + def_.title + "\" cannot print '" + v.asText() +
                      "' of column " + e.column + " in the format '" + e.format.pattern + "'.");
        }
      }
      case ElementKind::Sum: {
        return formatValue(sums_[static_cast<size_t>(scope)][sumSlot_.at(&e)].value(), e.format);
      }
      case ElementKind::System:
        switch (e.system) {
          case SystemValue::PrintDate:
            return printedAt_.format(e.format.pattern.empty() ? "dd/mm/yyyy" : e.format.pattern);
          case SystemValue::PrintTime:
            return printedAt_.format(e.format.pattern.empty() ? "hh:nn:ss" : e.format.pattern);
          case SystemValue::PageNumber:
            return std::to_string(page);
          case SystemValue::PageCount:
          case SystemValue::PageNOfM:
            return {};  // resolved when every page is known
        }
        return {};
      case ElementKind::Rule:
        return {};
    }
    return {};
  }

  // What `band` prints for `row`. A band grows to hold its elements (wrapped texts included).
  // `measuring` skips the text hook, which may have effects of its own.
  // When measuring, only the height is wanted: the image then holds no items.
  BandImage render(const Band& band, const Record* row, int scope, int page, bool measuring) {
    BandImage img;
    if (!band.visible) return img;
    img.height = band.heightMm;
    if (!measuring) img.items.reserve(band.elements.size());
    for (const Element& e : band.elements) {
      if (!e.visible) continue;
      const double width = std::max(0.0, std::min(e.widthMm, contentWidth_ - e.leftMm));
      PageItem item;
      item.leftMm = e.leftMm;
      item.topMm = e.topMm;
      item.widthMm = width;
      item.colour = e.colour;
      if (!measuring) item.name = e.name;
      if (e.kind == ElementKind::Rule) {
        item.kind = PageItem::Kind::Rule;
        item.thicknessMm = e.thicknessMm;
        if (!measuring) img.items.push_back(std::move(item));
        img.height = std::max(img.height, e.topMm + e.thicknessMm);
        continue;
      }
      item.kind = PageItem::Kind::Text;
      item.font = e.font;
      item.align = e.align;
      const double lineHeight = e.heightMm > 0 ? e.heightMm : e.font.lineHeightMm();
      item.heightMm = lineHeight;
      img.height = std::max(img.height, e.topMm + lineHeight);
      if (e.kind == ElementKind::System &&
          (e.system == SystemValue::PageCount || e.system == SystemValue::PageNOfM)) {
        if (!measuring) {
          img.deferred.emplace_back(img.items.size(), &e);
          img.items.push_back(std::move(item));
        }
        continue;
      }
      if (measuring && e.overflow != Overflow::Wrap) continue;
      std::string text = elementText(e, row, scope, page);
      if (!measuring && def_.textHook) def_.textHook(e, row, text);
      item.scaleX = 1;
      if (e.overflow != Overflow::Wrap) {
        // One line: Clip cuts it at the box's edge, Fit prints it narrower.
        if (e.overflow == Overflow::Clip) {
          const size_t fits = charsThatFit(text, width, e.font);
          if (fits < text.size()) text.resize(fits);
        } else if (e.overflow == Overflow::Fit) {
          item.scaleX = fitScale(text, width, e.font);
        }
        if (!text.empty()) {  // an empty text prints nothing
          item.text = std::move(text);
          img.items.push_back(std::move(item));
        }
        continue;
      }
      std::vector<std::string> lines = wrapText(text, width, e.font);
      for (size_t l = 0; !measuring && l < lines.size(); ++l) {
        if (lines[l].empty()) continue;  // an empty text prints nothing
        item.text = std::move(lines[l]);
        item.topMm = e.topMm + static_cast<double>(l) * lineHeight;
        if (l + 1 == lines.size()) {
          img.items.push_back(std::move(item));  // the element's last line: item is done
        } else {
          img.items.push_back(item);
        }
      }
      img.height = std::max(img.height, e.topMm + static_cast<double>(lines.size()) * lineHeight);
    }
    return img;
  }

  void place(BandImage& img) {
    DocumentPage& page = pages_.back();
    for (const auto& [index, element] : img.deferred) {
      deferred_.push_back({pages_.size() - 1, page.items.size() + index, element, currentRow_});
    }
    for (PageItem& item : img.items) {
      item.leftMm += def_.margins.leftMm;
      item.topMm += y_;
      page.items.push_back(std::move(item));
    }
    y_ += img.height;
  }

  [[noreturn]] void tooTall() const {
    throw Error("The report \"" + def_.title + "\" has a band too tall for its page.");
  }

  // Places a band that every page (or the first) carries; it must fit.
  void placeFixed(const Band& band, const Record* row, int scope) {
    BandImage img = render(band, row, scope, pageNumber(), false);
    if (y_ + img.height > bodyBottom_ + kEpsilonMm) tooTall();
    place(img);
  }

  // Places a band of the report's flow, on a new page when it does not fit on this one.
  void printFlowBand(const Band& band, const Record* row, int scope) {
    if (!band.visible) return;
    BandImage img = render(band, row, scope, pageNumber(), false);
    if (img.height <= 0 && img.items.empty()) return;
    if (y_ + img.height > bodyBottom_ + kEpsilonMm && !pageFresh_) {
      newPage();
      img = render(band, row, scope, pageNumber(), false);
    }
    const double room = bodyBottom_ - y_;
    if (img.height > room + kEpsilonMm) {
      // Only a band whose wrapped texts outgrow a whole page gets here: it keeps the lines
      // that fit. A band that is taller by definition is a fault of the definition.
      if (band.heightMm > room + kEpsilonMm) tooTall();
      std::vector<PageItem> kept;
      for (PageItem& item : img.items) {
        if (item.topMm + std::max(item.heightMm, item.thicknessMm) <= room + kEpsilonMm) {
          kept.push_back(std::move(item));
        }
      }
      if (!img.deferred.empty()) tooTall();
      img.items = std::move(kept);
      img.height = room;
    }
    place(img);
    pageFresh_ = false;
  }

  int pageNumber() const { return static_cast<int>(pages_.size()); }

  void startPage() {
    pages_.emplace_back();
    y_ = def_.margins.topMm;
    const bool first = pages_.size() == 1;
    if (first && def_.titleAbovePageHeader) placeFixed(def_.titleBand, currentRow_, grandScope());
    placeFixed(def_.pageHeader, currentRow_, grandScope());
    if (first && !def_.titleAbovePageHeader) placeFixed(def_.titleBand, currentRow_, grandScope());
    for (int g = 0; !first && g < openDepth_; ++g) {
      const Group& group = def_.groups[static_cast<size_t>(g)];
      if (group.reprintHeaderOnNewPage) placeFixed(group.header, currentRow_, g);
    }
    pageFresh_ = true;
  }

  void finishPage() {
    BandImage img = render(def_.pageFooter, currentRow_, grandScope(), pageNumber(), false);
    y_ = pageHeight_ - def_.margins.bottomMm - std::max(img.height, footerHeight_);
    place(img);
  }

  void newPage() {
    finishPage();
    startPage();
  }

  void resolveDeferred() {
    const std::string pages = std::to_string(pages_.size());
    for (const Deferred& d : deferred_) {
      const Element& e = *d.element;
      std::string text;
      if (e.system == SystemValue::PageCount) {
        text = pages;
      } else {
        text = e.text;
        replaceAll(text, "{page}", std::to_string(d.page + 1));
        replaceAll(text, "{pages}", pages);
      }
      if (def_.textHook) def_.textHook(e, d.row, text);
      PageItem& item = pages_[d.page].items[d.item];
      if (e.overflow == Overflow::Clip) {
        text = text.substr(0, charsThatFit(text, item.widthMm, e.font));
      } else if (e.overflow == Overflow::Fit) {
        item.scaleX = fitScale(text, item.widthMm, e.font);
      }
      item.text = std::move(text);
    }
    // An empty text prints nothing.
    for (DocumentPage& page : pages_) {
      std::erase_if(page.items, [](const PageItem& item) {
        return item.kind == PageItem::Kind::Text && item.text.empty();
      });
    }
  }

  // Orders a page's items for reading: texts whose tops lie together form a line, lines from
  // the top, each from left to right; rules where they stand.
  static void sortReadingOrder(DocumentPage& page) {
    std::vector<size_t> byTop(page.items.size());
    for (size_t i = 0; i < byTop.size(); ++i) byTop[i] = i;
    std::stable_sort(byTop.begin(), byTop.end(),
                     [&](size_t a, size_t b) { return page.items[a].topMm < page.items[b].topMm; });
    std::vector<double> lineTop(page.items.size());
    double currentTop = -1e9;
    for (size_t i : byTop) {
      PageItem& item = page.items[i];
      if (item.kind == PageItem::Kind::Rule) {
        lineTop[i] = item.topMm;
        continue;
      }
      if (item.topMm - currentTop > kSameLineMm) currentTop = item.topMm;
      lineTop[i] = currentTop;
    }
    std::vector<size_t> order = byTop;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const PageItem& x = page.items[a];
      const PageItem& y = page.items[b];
      const int kx = x.kind == PageItem::Kind::Rule ? 0 : 1;
      const int ky = y.kind == PageItem::Kind::Rule ? 0 : 1;
      return std::tie(lineTop[a], kx, x.leftMm) < std::tie(lineTop[b], ky, y.leftMm);
    });
    std::vector<PageItem> sorted;
    sorted.reserve(order.size());
    int line = -1;
    double lastTop = -1e9;
    for (size_t i : order) {
      PageItem item = std::move(page.items[i]);
      if (item.kind == PageItem::Kind::Text) {
        if (line < 0 || lineTop[i] != lastTop) {
          ++line;
          lastTop = lineTop[i];
        }
        item.line = line;
      } else {
        item.line = -1;
      }
      sorted.push_back(std::move(item));
    }
    page.items = std::move(sorted);
  }

  const ReportDefinition& def_;
  DateTime printedAt_;
  double pageWidth_ = 0;
  double pageHeight_ = 0;
  double contentWidth_ = 0;
  double bodyBottom_ = 0;
  double footerHeight_ = 0;
  int groupCount_ = 0;

  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<Record> records_;
  std::vector<int> firstChanged_;
  std::vector<std::string> sumColumns_;  // upper case
  std::vector<size_t> sumIndexes_;       // each sum column's index in the rows
  // Columns resolved once, before any row is read: a field element's index in the rows, a sum
  // element's place in sumColumns_, each name-keyed group's key column's index.
  std::unordered_map<const Element*, size_t> fieldColumn_;
  std::unordered_map<const Element*, size_t> sumSlot_;
  std::vector<size_t> keyColumns_;
  std::vector<std::vector<SumCell>> sums_;  // per group, then the whole report
  std::map<const Band*, double> staticHeights_;

  std::vector<DocumentPage> pages_;
  std::vector<Deferred> deferred_;
  const Record* currentRow_ = nullptr;
  int openDepth_ = 0;  // groups whose headers have printed and whose footers have not
  double y_ = 0;
  bool pageFresh_ = true;
};

}  // namespace

Document layOut(const ReportDefinition& definition, RowSource& rows, DateTime printedAt) {
  return Layout(definition, printedAt).run(rows);
}

}  // namespace kalvo::report
