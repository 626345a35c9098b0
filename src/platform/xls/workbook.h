// Reading .xls workbooks (BIFF8 of Excel 97-2003 and BIFF5 of Excel 5.0/95): worksheets in
// order with their names, and each cell's value by address.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/xls/cell_value.h"
#include "platform/xls/xls_error.h"

namespace kalvo::xls {

// One open workbook. open() reads the workbook stream into memory and its global part (sheet
// list, shared strings, cell formats); each worksheet's cells are read and indexed on the first
// access to that worksheet. Not thread-safe; movable, not copyable.
class Workbook {
 public:
  // Opens the workbook file at `path`. Throws XlsError naming the file when it does not exist,
  // cannot be read, is not an .xls workbook (another format, or older than Excel 5.0), is
  // protected with a password, or is damaged.
  static Workbook open(const std::string& path);

  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();

  const std::string& path() const;

  // The worksheets, counted from 0 in the order of the workbook's tabs. Hidden worksheets count;
  // chart sheets, dialog sheets, macro sheets and modules do not.
  std::size_t sheetCount() const;
  // Throws XlsError for an index not below sheetCount().
  const std::string& sheetName(std::size_t sheet) const;

  // Reads the worksheet's records when that has not been done yet. Throws XlsError naming the
  // workbook file and the worksheet when they are damaged (every cell() of it would fail alike),
  // or for a sheet index out of range.
  void checkSheet(std::size_t sheet) const;

  // The value of the cell at `address` ("D12", letters in any case) of a worksheet; an Empty
  // value for a blank cell or one beyond the data. Throws XlsError for an address that is not a
  // cell address, a sheet index out of range, or a worksheet whose records are damaged.
  CellValue cell(std::size_t sheet, std::string_view address) const;
  // The same by position (row and column from 0).
  CellValue cell(std::size_t sheet, CellAddress address) const;

  // True for a BIFF5 (Excel 5.0/95) workbook, false for BIFF8.
  bool isBiff5() const;

 private:
  struct Impl;
  explicit Workbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kalvo::xls
