// Writing small .xls workbooks (BIFF8 in a compound file) for tests, benchmarks and the demo.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/xls/cell_address.h"

namespace kalvo::xls {

// One worksheet being written: cells by address, a later value replacing an earlier one.
// Addresses beyond a .xls sheet (row 65536, column IV) throw XlsError.
class WorksheetWriter {
 public:
  explicit WorksheetWriter(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }

  WorksheetWriter& setNumber(std::string_view address, double value);
  // UTF-8 text of at most 32767 characters.
  WorksheetWriter& setText(std::string_view address, std::string_view text);
  WorksheetWriter& setBoolean(std::string_view address, bool value);
  // A number shown with the date format "d/m/yyyy" (days since 30 December 1899, 1 March 1900
  // onward, as the 1900 date system counts them alike from there).
  WorksheetWriter& setDate(std::string_view address, DateTime value);
  // A formula cell whose formula is the constant `result` and whose stored result it is; readers
  // of the file see the stored result. A text result has at most 255 characters.
  WorksheetWriter& setFormulaNumber(std::string_view address, double result);
  WorksheetWriter& setFormulaText(std::string_view address, std::string_view result);

  enum class Kind : std::uint8_t { Number, Text, Boolean, Date, FormulaNumber, FormulaText };
  struct Cell {
    Kind kind;
    double number;
    std::string text;
  };
  const std::map<std::uint32_t, Cell>& cells() const { return cells_; }

 private:
  WorksheetWriter& put(std::string_view address, Cell cell);

  std::string name_;
  std::map<std::uint32_t, Cell> cells_;  // key: row << 16 | column
};

// A workbook being written. save() writes BIFF8 records (shared strings, numbers, booleans,
// formula results) into the "Workbook" stream of a compound file, as spreadsheet programs read.
class WorkbookWriter {
 public:
  // Adds a worksheet after the others. Throws XlsError for a name that a spreadsheet program
  // refuses: empty, longer than 31 characters, holding : \ / ? * [ ], or already used (in any
  // letter case). The reference stays valid as long as the writer.
  WorksheetWriter& addSheet(std::string_view name);

  // The BIFF8 workbook stream.
  std::vector<std::uint8_t> workbookStream() const;

  // Writes the workbook to `path` (through a temporary file beside it, so a failure leaves no
  // half-written workbook). Throws XlsError when the file cannot be written.
  void save(const std::string& path) const;

  // Writes `stream` as the stream `streamName` of a new compound file at `path`; tests use it to
  // build damaged or unusual workbooks. Throws XlsError when the file cannot be written.
  static void saveCompoundFile(const std::string& path, const std::string& streamName,
                               const std::vector<std::uint8_t>& stream);

 private:
  std::deque<WorksheetWriter> sheets_;
};

}  // namespace kalvo::xls
