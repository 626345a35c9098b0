// StrUtil: trimming, substrings by position, padding and the previous pay period.
#include "engine/str_util.h"

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/db/dataset.h"

namespace kalvo::engine {

std::string PrevPeriod(std::string_view period) {
  const std::string_view yearText = period.substr(0, std::min<size_t>(4, period.size()));
  const std::string_view monthText = period.size() > 4 ? period.substr(4, 2) : std::string_view();
  const long long month = parseInt(monthText);
  const long long year = parseInt(yearText);
  // A month outside 1..12 would give a period such as "2015-1" that matches no row.
  if (month < 1 || month > 12) {
    throw Error("'" + std::string(period) + "' is not a valid pay period");
  }
  if (month == 1) return std::to_string(year - 1) + "12";
  const long long prev = month - 1;
  // Pads the month to two digits: "202411" gives prev 10 and "202410", and "202403" gives "2024" +
  // "0" + "2".
  return std::string(yearText) + (prev < 10 ? "0" : "") + std::to_string(prev);
}

std::string BlankTrimLeft(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  // npos means the text is empty or all blanks; both give an empty string.
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string BlankTrimRight(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string BlankTrim(std::string_view s) { return BlankTrimLeft(BlankTrimRight(s)); }

// Position 0 or below counts as 1, and substr clips `len` at the end, so CopyAt("ABCDE", 4, 10)
// gives "DE". The guard returns empty before substr, which would throw for a start past the end.
std::string CopyAt(std::string_view s, int pos, int len) {
  if (pos < 1) pos = 1;
  if (len <= 0 || static_cast<size_t>(pos) > s.size()) return {};
  return std::string(s.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(len)));
}

std::string_view FieldText(const db::Field& field, std::string& scratch) {
  // No copy when the value is stored as text. Otherwise `scratch` owns the text, so the view lives
  // as long as `scratch` is left unchanged.
  if (const auto* text = std::get_if<std::string>(&field.value().storage())) return *text;
  scratch = field.asString();
  return scratch;
}

bool FieldTextIs(const db::Field& field, std::string_view text) {
  // Compares the stored text in place, without building a string.
  if (const auto* own = std::get_if<std::string>(&field.value().storage())) return *own == text;
  return field.asString() == text;
}

}  // namespace kalvo::engine
