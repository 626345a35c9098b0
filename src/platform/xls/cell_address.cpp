// Cell addresses in the A1 form.
#include "platform/xls/cell_address.h"

namespace kalvo::xls {

// An optional '$' may precede the column and the row, and letters may be in either case. The whole
// text must be consumed: "$b$3" gives column 1 and row 2, both zero-based, and `out` changes only
// on success.
bool parseCellAddress(std::string_view text, CellAddress& out) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  std::uint64_t column = 0;
  std::size_t letters = 0;
  for (; i < text.size(); ++i, ++letters) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
    // The column is checked after each letter, so the accumulator cannot run away.
    if (column > kMaxAddressColumns) return false;
  }
  if (letters == 0) return false;
  if (i < text.size() && text[i] == '$') ++i;
  std::uint64_t row = 0;
  std::size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    row = row * 10 + static_cast<std::uint64_t>(c - '0');
    if (row > kMaxAddressRows) return false;
  }
  // Rows are 1-based, so "A0" fails.
  if (digits == 0 || row == 0) return false;
  out.row = static_cast<std::uint32_t>(row - 1);
  out.column = static_cast<std::uint32_t>(column - 1);
  return true;
}

// Bijective base 26: 0 gives A, 25 gives Z, and 26 gives n = 27, then 'A', then n = 1, then 'A'
// again, for "AA".
std::string columnName(std::uint32_t column) {
  std::string name;
  std::uint64_t n = static_cast<std::uint64_t>(column) + 1;
  while (n > 0) {
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return name;
}

std::string formatCellAddress(CellAddress address) {
  // The row is widened before the +1 so that the largest uint32 row cannot wrap.
  return columnName(address.column) + std::to_string(static_cast<std::uint64_t>(address.row) + 1);
}

}  // namespace kalvo::xls
