// Text widths of the report fonts.
#include "platform/report/text_metrics.h"

#include <algorithm>
#include <array>

namespace kalvo::report {
namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
constexpr double kEpsilonMm = 1e-6;

// Advance widths of the printable ASCII characters (space to '~') in thousandths of the font
// size: Arial regular and Arial bold.
// clang-format off
constexpr std::array<short, 95> kRegular = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // space-/
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556,                                // 0-9
    278, 278, 584, 584, 584, 556, 1015,                                              // :;<=>?@
    667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,                 // A-M
    722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,                 // N-Z
    278, 278, 278, 469, 556, 333,                                                    // [\]^_`
    556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,                 // a-m
    556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500,                 // n-z
    334, 260, 334, 584};                                                             // {|}~
constexpr std::array<short, 95> kBold = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,  // space-/
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556,                                // 0-9
    333, 333, 584, 584, 584, 611, 975,                                               // :;<=>?@
    722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833,                 // A-M
    722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,                 // N-Z
    333, 278, 333, 584, 556, 333,                                                    // [\]^_`
    556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889,                 // a-m
    611, 611, 611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500,                 // n-z
    389, 280, 389, 584};                                                             // {|}~
// clang-format on
// Control characters and bytes outside ASCII.
constexpr int kWide = 1000;

double charWidthMm(unsigned char c, const Font& font) {
  int units = kWide;
  if (c >= 32 && c <= 126) units = (font.bold ? kBold : kRegular)[c - 32];
  return units / 1000.0 * font.sizePt * kMmPerPoint;
}

}  // namespace

double textWidthMm(std::string_view text, const Font& font) {
  double w = 0;
  for (char c : text) w += charWidthMm(static_cast<unsigned char>(c), font);
  return w;
}

size_t charsThatFit(std::string_view text, double widthMm, const Font& font) {
  double w = 0;
  size_t n = 0;
  while (n < text.size()) {
    w += charWidthMm(static_cast<unsigned char>(text[n]), font);
    if (w > widthMm + kEpsilonMm) break;
    ++n;
  }
  return text.empty() ? 0 : std::max<size_t>(n, 1);
}

std::vector<std::string> wrapText(const std::string& text, double widthMm, const Font& font) {
  std::vector<std::string> lines;
  std::string_view rest = text;
  // What fits is measured from the line's start only as far as it fits (the whole rest is
  // wider exactly when not all of it fits): a long text costs its length, not its length times
  // its lines.
  for (size_t fit = charsThatFit(rest, widthMm, font); fit < rest.size();
       fit = charsThatFit(rest, widthMm, font)) {
    // The last blank that the line can hold, counting a blank right after the fitting part.
    size_t cut = rest.rfind(' ', fit);
    if (cut == std::string_view::npos || cut == 0) {
      lines.emplace_back(rest.substr(0, fit));
      rest.remove_prefix(fit);
    } else {
      lines.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(cut + 1);
    }
  }
  // A text that ended in the breaking blank has nothing left for a further line.
  if (!rest.empty() || lines.empty()) lines.emplace_back(rest);
  return lines;
}

double wrappedWidthMm(const std::string& text, const Font& font, int maxLines) {
  // Candidate widths are the widths of runs of whole words; the least that wraps into
  // maxLines lines wins. Headings are short, so trying each candidate is cheap.
  std::vector<double> candidates;
  for (size_t start = 0; start <= text.size();) {
    for (size_t end = text.find(' ', start);; end = text.find(' ', end + 1)) {
      const size_t stop = end == std::string::npos ? text.size() : end;
      candidates.push_back(textWidthMm(std::string_view(text).substr(start, stop - start), font));
      if (end == std::string::npos) break;
    }
    const size_t next = text.find(' ', start);
    if (next == std::string::npos) break;
    start = next + 1;
  }
  std::sort(candidates.begin(), candidates.end());
  for (double w : candidates) {
    if (static_cast<int>(wrapText(text, w, font).size()) <= std::max(1, maxLines)) return w;
  }
  return textWidthMm(text, font);
}

}  // namespace kalvo::report
