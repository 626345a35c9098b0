// Cell addresses in the A1 form ("D12", "aa3"): parsing and printing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvo::xls {

// A cell position, both counted from 0 (A1 is row 0, column 0).
struct CellAddress {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
};

// The largest row and column numbers an address may name (those of the newest spreadsheet
// grids; a .xls sheet holds fewer, and cells beyond it read as empty).
inline constexpr std::uint32_t kMaxAddressRows = 1048576;
inline constexpr std::uint32_t kMaxAddressColumns = 16384;

// Reads "D12" (letters in any case, then a row number from 1, optional '$' before either part).
// Returns false for anything else: no letters, no digits, other characters, or a row or column
// beyond kMaxAddressRows / kMaxAddressColumns.
bool parseCellAddress(std::string_view text, CellAddress& out);

// "A", "Z", "AA", ... for a column counted from 0.
std::string columnName(std::uint32_t column);

// "D12" for row 11, column 3.
std::string formatCellAddress(CellAddress address);

}  // namespace kalvo::xls
