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
#include "platform/report/row_store.h"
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

// A row's position in the report's rows; kNoRow where there is none (an empty report).
constexpr size_t kNoRow = static_cast<size_t>(-1);

// A page count item of the page being laid out, resolved when the page is done.
struct Deferred {
  size_t item;
  const Element* element;
  size_t row;
};

// Where the layout of a page resumes: the layout's state at the start of the step (one row, or
// the report's end) in which the page began. Page 1 begins with the report.
struct PageStart {
  bool atReportStart = true;
  size_t step = 0;
  int openPage = 0;  // the page (0-based) open when the step began
  size_t currentRow = kNoRow;
  double y = 0;
  bool pageFresh = true;
  int openDepth = 0;
  std::vector<SumCell> sums;
};

// What the layout works out once: the report's own copy of the definition, its rows kept
// compactly, where the groups break and where each page starts. Every page is laid out again
// from it when it is asked for.
class ReportPlan final : public PageSource {
 public:
  ReportPlan(const ReportDefinition& definition, DateTime printed)
      : def(definition), printedAt(printed), rows({}) {
    pageWidth = def.pageWidthMm();
    pageHeight = def.pageHeightMm();
    contentWidth = pageWidth - def.margins.leftMm - def.margins.rightMm;
    groupCount = static_cast<int>(def.groups.size());
    if (contentWidth <= 0 || pageHeight - def.margins.topMm - def.margins.bottomMm <= 0) {
      throw Error("The report \"" + def.title + "\" has margins wider than its paper.");
    }
  }
  ReportPlan(const ReportPlan&) = delete;
  ReportPlan& operator=(const ReportPlan&) = delete;

  // Reads the rows (only the columns the report prints, sums or groups by, unless a callback of
  // the definition may read any) and where the groups break.
  void readRows(RowSource& source);

  int pageCount() const override { return static_cast<int>(pageStarts.size()); }
  DocumentPage page(int index) const override;
  void forEachPage(const std::function<void(int, const DocumentPage&)>& visit) const override;

  // Every band, for checks over the whole definition.
  std::vector<const Band*> allBands() const {
    std::vector<const Band*> bands = {&def.titleBand, &def.pageHeader, &def.detail, &def.summary,
                                      &def.pageFooter};
    for (const Group& g : def.groups) {
      bands.push_back(&g.header);
      bands.push_back(&g.continuedHeader);
      bands.push_back(&g.footer);
    }
    return bands;
  }

  const ReportDefinition def;  // the elements' addresses key the maps below
  const DateTime printedAt;
  double pageWidth = 0;
  double pageHeight = 0;
  double contentWidth = 0;
  double bodyBottom = 0;
  double footerHeight = 0;
  int groupCount = 0;

  RowStore rows;
  std::vector<int> firstChanged;        // per row: the outermost group whose key changes there
  std::vector<std::string> sumColumns;  // upper case
  std::vector<size_t> sumIndexes;       // each sum column's index in the rows
  // Columns resolved once, before any row is read: a field element's index in the rows, a sum
  // element's place in sumColumns, each name-keyed group's key column's index.
  std::unordered_map<const Element*, size_t> fieldColumn;
  std::unordered_map<const Element*, size_t> sumSlot;
  std::vector<size_t> keyColumns;
  std::vector<PageStart> pageStarts;  // one per page
};

void ReportPlan::readRows(RowSource& source) {
  const std::vector<std::string> all = source.columns();
  const Record probe(std::make_shared<const std::vector<std::string>>(all),
                     std::vector<FieldValue>(all.size()));
  bool callbacks = static_cast<bool>(def.textHook);
  for (const Group& g : def.groups) callbacks = callbacks || static_cast<bool>(g.keyOf);
  // The source's index of each kept column; a callback sees every column.
  std::vector<size_t> kept;
  if (callbacks) {
    for (size_t i = 0; i < all.size(); ++i) kept.push_back(i);
  }
  auto needColumn = [&](const std::string& column) {
    const long i = probe.columnIndex(column);
    if (i < 0) {
      throw Error("The report \"" + def.title + "\" needs the column " + column +
                  ", which its rows do not have.");
    }
    auto at = std::find(kept.begin(), kept.end(), static_cast<size_t>(i));
    if (at == kept.end()) at = kept.insert(kept.end(), static_cast<size_t>(i));
    return static_cast<size_t>(at - kept.begin());
  };
  for (const Band* band : allBands()) {
    for (const Element& e : band->elements) {
      if (e.kind == ElementKind::Field) fieldColumn[&e] = needColumn(e.column);
      if (e.kind == ElementKind::Sum) {
        const size_t column = needColumn(e.column);
        const std::string key = upper(e.column);
        auto it = std::find(sumColumns.begin(), sumColumns.end(), key);
        if (it == sumColumns.end()) {
          sumColumns.push_back(key);
          sumIndexes.push_back(column);
          it = sumColumns.end() - 1;
        }
        sumSlot[&e] = static_cast<size_t>(it - sumColumns.begin());
      }
    }
  }
  for (const Group& g : def.groups) {
    if (!g.keyOf) keyColumns.push_back(needColumn(g.keyColumn));
  }
  std::vector<std::string> names;
  for (size_t i : kept) names.push_back(all[i]);
  rows = RowStore(std::move(names));

  std::vector<std::string> previous;
  std::vector<std::string> keys;
  std::vector<FieldValue> values(kept.size());
  source.rewind();
  while (source.next()) {
    for (size_t c = 0; c < kept.size(); ++c) values[c] = source.value(all[kept[c]]);
    keys.clear();
    size_t keyColumn = 0;
    for (const Group& g : def.groups) {
      keys.push_back(g.keyOf ? g.keyOf(Record(rows.columns(), values))
                             : values[keyColumns[keyColumn++]].asText());
    }
    int changed = 0;
    if (!firstChanged.empty()) {
      while (changed < groupCount &&
             keys[static_cast<size_t>(changed)] == previous[static_cast<size_t>(changed)]) {
        ++changed;
      }
    }
    firstChanged.push_back(changed);
    std::swap(previous, keys);
    rows.append(values);
  }
  rows.shrinkToFit();
  firstChanged.shrink_to_fit();
}

// The handler of each page laid out in a sweep over every page.
using PageVisitor = std::function<void(int, const DocumentPage&)>;

// The layout of pages. The pass that finds the pages walks every row and keeps no page, only
// where each starts; a page is laid out again by resuming from where it starts and keeping only
// that page, and a sweep lays out every page from the report's start, keeping one at a time.
// All run the same steps, so a page laid out again is the page the pass found.
class Layout {
 public:
  // The pass that finds the pages: fills plan.pageStarts.
  explicit Layout(ReportPlan& plan) : plan_(plan), def_(plan.def), recording_(&plan) {}
  // Lays out page `target` again.
  Layout(const ReportPlan& plan, int target) : plan_(plan), def_(plan.def), target_(target) {}
  // Lays out every page, handing each to `visit`.
  Layout(const ReportPlan& plan, const PageVisitor& visit)
      : plan_(plan), def_(plan.def), visit_(&visit) {}

  void findPages() {
    const size_t n = plan_.rows.size();
    sums_.assign((static_cast<size_t>(groupCount()) + 1) * plan_.sumColumns.size(), SumCell());
    recording_->footerHeight = render(def_.pageFooter, kNoRow, grandScope(), 1, true).height;
    recording_->bodyBottom = plan_.pageHeight - def_.margins.bottomMm - recording_->footerHeight;
    begin();
    for (size_t i = 0; i < n; ++i) {
      rememberStep(i);
      step(i);
    }
    rememberStep(n);
    end();
  }

  void sweep() {
    begin();
    for (size_t i = 0; i < rowCount(); ++i) step(i);
    end();
  }

  DocumentPage layOutTarget() {
    const size_t n = plan_.rows.size();
    const PageStart& start = plan_.pageStarts[static_cast<size_t>(target_)];
    size_t i = 0;
    if (start.atReportStart) {
      begin();
    } else {
      restore(start);
      i = start.step;
    }
    for (; i < n && !done_; ++i) step(i);
    if (!done_) end();
    return std::move(page_);
  }

 private:
  int grandScope() const { return plan_.groupCount; }
  int groupCount() const { return plan_.groupCount; }
  size_t rowCount() const { return plan_.rows.size(); }

  // The sum of column slot `c` in `scope` (a group, or grandScope()).
  SumCell& sum(int scope, size_t c) {
    return sums_[static_cast<size_t>(scope) * plan_.sumColumns.size() + c];
  }

  // Row `i` as a record (null for kNoRow). The record stays valid until the next call.
  const Record* row(size_t i) {
    if (i == kNoRow) return nullptr;
    if (i != cachedIndex_) {
      cached_ = plan_.rows.record(i);
      cachedIndex_ = i;
    }
    return &cached_;
  }

  void begin() {
    sums_.assign((static_cast<size_t>(groupCount()) + 1) * plan_.sumColumns.size(), SumCell());
    // The title and the first page header see the first row, as the first detail does.
    currentRow_ = rowCount() == 0 ? kNoRow : 0;
    startPage();
  }

  // One row: the footers of the groups it closes, the headers of those it opens, its detail.
  void step(size_t i) {
    const int changed = i == 0 ? 0 : plan_.firstChanged[i];
    if (i > 0) printFooters(changed, i - 1);
    currentRow_ = i;
    for (int g = changed; g < groupCount(); ++g) startGroup(g, i);
    openDepth_ = groupCount();
    const Record& record = *row(i);
    for (size_t c = 0; c < plan_.sumColumns.size(); ++c) {
      const FieldValue& v = record.values()[plan_.sumIndexes[c]];
      for (int scope = 0; scope <= grandScope(); ++scope) {
        try {
          sum(scope, c).add(v);
        } catch (const Error&) {
          throw Error("The report \"" + def_.title + "\" cannot add up '" + v.asText() +
                      "' in column " + plan_.sumColumns[c] + ": it is not a number.");
        }
      }
    }
    printFlowBand(def_.detail, i, grandScope());
  }

  // After the last row: the last footers, the summary and the last page's footer.
  void end() {
    if (rowCount() > 0) printFooters(0, rowCount() - 1);
    openDepth_ = 0;
    printFlowBand(def_.summary, currentRow_, grandScope());
    finishPage();
  }

  // The pass keeps the state at the start of each step for the pages that begin in it.
  void rememberStep(size_t i) {
    stepStart_.atReportStart = false;
    stepStart_.step = i;
    stepStart_.openPage = pageIndex_;
    stepStart_.currentRow = currentRow_;
    stepStart_.y = y_;
    stepStart_.pageFresh = pageFresh_;
    stepStart_.openDepth = openDepth_;
    stepStart_.sums = sums_;
  }

  void restore(const PageStart& start) {
    pageIndex_ = start.openPage;
    currentRow_ = start.currentRow;
    y_ = start.y;
    pageFresh_ = start.pageFresh;
    openDepth_ = start.openDepth;
    sums_ = start.sums;
  }

  // Whether group g's block ends with row k.
  bool groupEndsAt(size_t k, int g) const {
    return k + 1 >= rowCount() || plan_.firstChanged[k + 1] <= g;
  }

  void startGroup(int g, size_t i) {
    const Group& group = def_.groups[static_cast<size_t>(g)];
    openDepth_ = g;
    for (size_t c = 0; c < plan_.sumColumns.size(); ++c) sum(g, c) = SumCell();
    if (!pageFresh_) {
      if (i > 0 && group.newPage) {
        newPage();
      } else if (group.keepTogether) {
        const double block = measureGroup(i, g);
        const double freshRoom = plan_.bodyBottom - freshTop(g);
        if (block > plan_.bodyBottom - y_ + kEpsilonMm && block <= freshRoom + kEpsilonMm) {
          newPage();
        }
      }
    }
    printFlowBand(group.header, i, g);
  }

  void printFooters(int downTo, size_t lastRow) {
    for (int g = groupCount() - 1; g >= downTo; --g) {
      openDepth_ = g + 1;
      printFlowBand(def_.groups[static_cast<size_t>(g)].footer, lastRow, g);
    }
    openDepth_ = downTo;
  }

  // The height of group g's block from row i: its header, the rows with their inner groups'
  // headers and footers, and its footer. Texts are measured without the text hook.
  double measureGroup(size_t i, int g) {
    double h = 0;
    for (size_t k = i; k < rowCount(); ++k) {
      const int from = k == i ? g : std::max(g, plan_.firstChanged[k]);
      for (int h2 = from; h2 < groupCount(); ++h2) {
        h += measure(def_.groups[static_cast<size_t>(h2)].header, k);
      }
      h += measure(def_.detail, k);
      for (int h2 = groupCount() - 1; h2 >= g; --h2) {
        if (groupEndsAt(k, h2)) h += measure(def_.groups[static_cast<size_t>(h2)].footer, k);
      }
      if (groupEndsAt(k, g)) break;
    }
    return h;
  }

  double measure(const Band& band, size_t rowIndex) {
    const bool wraps = std::any_of(band.elements.begin(), band.elements.end(),
                                   [](const Element& e) { return e.overflow == Overflow::Wrap; });
    if (!wraps) {
      auto it = staticHeights_.find(&band);
      if (it != staticHeights_.end()) return it->second;
      const double h = render(band, rowIndex, grandScope(), 1, true).height;
      staticHeights_[&band] = h;
      return h;
    }
    return render(band, rowIndex, grandScope(), 1, true).height;
  }

  // The band atop a page that continues a group.
  static const Band& reprinted(const Group& group) {
    return group.continuedHeader.empty() ? group.header : group.continuedHeader;
  }

  // Where the first flow band starts on a page that continues group g's parents.
  double freshTop(int g) {
    double top = def_.margins.topMm + measure(def_.pageHeader, currentRow_);
    for (int k = 0; k < g; ++k) {
      const Group& group = def_.groups[static_cast<size_t>(k)];
      if (group.reprintHeaderOnNewPage) top += measure(reprinted(group), currentRow_);
    }
    return top;
  }

  std::string elementText(const Element& e, const Record* row, int scope, int page) {
    switch (e.kind) {
      case ElementKind::Label:
        return e.text;
      case ElementKind::Field: {
        if (row == nullptr) return {};
        const FieldValue& v = row->values()[plan_.fieldColumn.at(&e)];
        try {
          return formatValue(v, e.format);
        } catch (const Error&) {
          throw Error("The report \"" + def_.title + "\" cannot print '" + v.asText() +
                      "' of column " + e.column + " in the format '" + e.format.pattern + "'.");
        }
      }
      case ElementKind::Sum: {
        return formatValue(sum(scope, plan_.sumSlot.at(&e)).value(), e.format);
      }
      case ElementKind::System:
        switch (e.system) {
          case SystemValue::PrintDate:
            return plan_.printedAt.format(e.format.pattern.empty() ? "dd/mm/yyyy"
                                                                   : e.format.pattern);
          case SystemValue::PrintTime:
            return plan_.printedAt.format(e.format.pattern.empty() ? "hh:nn:ss" : e.format.pattern);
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

  // What `band` prints for row `rowIndex`. A band grows to hold its elements (wrapped texts
  // included). `measuring` skips the text hook, which may have effects of its own.
  // When measuring, only the height is wanted: the image then holds no items.
  BandImage render(const Band& band, size_t rowIndex, int scope, int page, bool measuring) {
    BandImage img;
    if (!band.visible) return img;
    const Record* row = this->row(rowIndex);
    img.height = band.heightMm;
    if (!measuring) img.items.reserve(band.elements.size());
    for (const Element& e : band.elements) {
      if (!e.visible) continue;
      const double width = std::max(0.0, std::min(e.widthMm, plan_.contentWidth - e.leftMm));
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

  // Whether the open page is kept: the page laid out, or any page of a sweep.
  bool keeping() const { return visit_ != nullptr || pageIndex_ == target_; }

  // Puts a band's image at the current height: on the page being laid out, or nowhere while
  // the pages before it (and the pass that finds the pages) go by.
  void place(BandImage& img) {
    if (keeping()) {
      for (const auto& [index, element] : img.deferred) {
        deferred_.push_back({page_.items.size() + index, element, currentRow_});
      }
      for (PageItem& item : img.items) {
        item.leftMm += def_.margins.leftMm;
        item.topMm += y_;
        page_.items.push_back(std::move(item));
      }
    }
    y_ += img.height;
  }

  [[noreturn]] void tooTall() const {
    throw Error("The report \"" + def_.title + "\" has a band too tall for its page.");
  }

  // Places a band that every page (or the first) carries; it must fit.
  void placeFixed(const Band& band, size_t rowIndex, int scope) {
    BandImage img = render(band, rowIndex, scope, pageNumber(), false);
    if (y_ + img.height > plan_.bodyBottom + kEpsilonMm) tooTall();
    place(img);
  }

  // Places a band of the report's flow, on a new page when it does not fit on this one.
  void printFlowBand(const Band& band, size_t rowIndex, int scope) {
    if (!band.visible) return;
    BandImage img = render(band, rowIndex, scope, pageNumber(), false);
    if (img.height <= 0 && img.items.empty()) return;
    if (y_ + img.height > plan_.bodyBottom + kEpsilonMm && !pageFresh_) {
      newPage();
      img = render(band, rowIndex, scope, pageNumber(), false);
    }
    const double room = plan_.bodyBottom - y_;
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

  int pageNumber() const { return pageIndex_ + 1; }

  void startPage() {
    const bool first = pageIndex_ < 0;
    ++pageIndex_;
    if (recording_ != nullptr) {
      recording_->pageStarts.push_back(first ? PageStart() : stepStart_);
    }
    y_ = def_.margins.topMm;
    if (first && def_.titleAbovePageHeader) placeFixed(def_.titleBand, currentRow_, grandScope());
    placeFixed(def_.pageHeader, currentRow_, grandScope());
    if (first && !def_.titleAbovePageHeader) placeFixed(def_.titleBand, currentRow_, grandScope());
    for (int g = 0; !first && g < openDepth_; ++g) {
      const Group& group = def_.groups[static_cast<size_t>(g)];
      if (group.reprintHeaderOnNewPage) placeFixed(reprinted(group), currentRow_, g);
    }
    pageFresh_ = true;
  }

  void finishPage() {
    BandImage img = render(def_.pageFooter, currentRow_, grandScope(), pageNumber(), false);
    y_ = plan_.pageHeight - def_.margins.bottomMm - std::max(img.height, plan_.footerHeight);
    place(img);
    if (!keeping()) return;
    resolveDeferred();
    sortReadingOrder(page_);
    if (visit_ == nullptr) {
      done_ = true;
      return;
    }
    (*visit_)(pageIndex_, page_);
    page_.items.clear();
    deferred_.clear();
  }

  void newPage() {
    finishPage();
    startPage();
  }

  // The page count items of the page laid out; the pass has counted the pages.
  void resolveDeferred() {
    const std::string pages = std::to_string(plan_.pageCount());
    for (const Deferred& d : deferred_) {
      const Element& e = *d.element;
      std::string text;
      if (e.system == SystemValue::PageCount) {
        text = pages;
      } else {
        text = e.text;
        replaceAll(text, "{page}", std::to_string(pageNumber()));
        replaceAll(text, "{pages}", pages);
      }
      if (def_.textHook) def_.textHook(e, row(d.row), text);
      PageItem& item = page_.items[d.item];
      if (e.overflow == Overflow::Clip) {
        text = text.substr(0, charsThatFit(text, item.widthMm, e.font));
      } else if (e.overflow == Overflow::Fit) {
        item.scaleX = fitScale(text, item.widthMm, e.font);
      }
      item.text = std::move(text);
    }
    // An empty text prints nothing.
    std::erase_if(page_.items, [](const PageItem& item) {
      return item.kind == PageItem::Kind::Text && item.text.empty();
    });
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

  const ReportPlan& plan_;
  const ReportDefinition& def_;
  ReportPlan* recording_ = nullptr;     // the pass that finds the pages records into it
  int target_ = -1;                     // the page laid out (none in that pass)
  const PageVisitor* visit_ = nullptr;  // in a sweep, what each page is handed to

  std::vector<SumCell> sums_;  // per group, then the whole report: one cell per sum column
  std::map<const Band*, double> staticHeights_;
  Record cached_;
  size_t cachedIndex_ = kNoRow;

  PageStart stepStart_;
  DocumentPage page_;  // the page laid out
  std::vector<Deferred> deferred_;
  bool done_ = false;
  int pageIndex_ = -1;  // the open page, 0-based
  size_t currentRow_ = kNoRow;
  int openDepth_ = 0;  // groups whose headers have printed and whose footers have not
  double y_ = 0;
  bool pageFresh_ = true;
};

DocumentPage ReportPlan::page(int index) const { return Layout(*this, index).layOutTarget(); }

void ReportPlan::forEachPage(const PageVisitor& visit) const { Layout(*this, visit).sweep(); }

}  // namespace

Document layOut(const ReportDefinition& definition, RowSource& rows, DateTime printedAt) {
  auto plan = std::make_shared<ReportPlan>(definition, printedAt);
  plan->readRows(rows);
  Layout(*plan).findPages();
  plan->pageStarts.shrink_to_fit();
  const ReportPlan& laidOut = *plan;
  return Document(laidOut.def.title, laidOut.pageWidth, laidOut.pageHeight, laidOut.def.margins,
                  std::shared_ptr<const PageSource>(std::move(plan)));
}

}  // namespace kalvo::report
