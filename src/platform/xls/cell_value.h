// One cell's value as read from a workbook, and its text as spreadsheet automation gives it.
#pragma once

#include <string>

#include "platform/base/date_time.h"
#include "platform/xls/cell_address.h"

namespace kalvo::xls {

enum class CellKind { Empty, Number, Text, Boolean, Error, Date };

// The value of one cell: a copy, independent of the workbook it came from. Formula cells carry
// the result the spreadsheet program stored with them.
class CellValue {
 public:
  CellValue() = default;

  static CellValue fromNumber(double value);
  static CellValue fromText(std::string value);
  static CellValue fromBoolean(bool value);
  // An error value by its BIFF code (0x07 is #DIV/0!).
  static CellValue fromError(int code);
  // A number shown with a date format; `serial` counts days from 30 December 1899.
  static CellValue fromDate(double serial);

  // Records which worksheet and cell the value was read from, for error messages.
  CellValue& at(std::string sheet, CellAddress address);

  CellKind kind() const { return kind_; }
  bool isEmpty() const { return kind_ == CellKind::Empty; }
  // The number of a Number or Date cell (a date as days since 30 December 1899), 1 or 0 for a
  // Boolean, otherwise 0.
  double numberValue() const { return number_; }
  // The date of a Date cell; an empty DateTime for any other kind.
  DateTime dateValue() const;
  // The text of a Text cell; "" for any other kind.
  const std::string& textValue() const;
  bool booleanValue() const { return kind_ == CellKind::Boolean && number_ != 0.0; }
  // "#DIV/0!", "#N/A", ... for an Error cell; "" otherwise.
  const std::string& errorText() const;

  // The value as text, as spreadsheet automation gives it: numbers in general format with up to
  // 15 significant digits and '.' (an exponent without "+" or leading zeros: "1E20", "1E-7"), texts
  // as they are, "True"/"False", "" for an empty cell, and a date as "d/m/yyyy" followed by "
  // h:nn:ss" when it has a time of day (a time alone, below one day, is "h:nn:ss"). Throws XlsError
  // naming the worksheet and cell for an Error cell.
  std::string text() const;

  const std::string& sheetName() const { return sheet_; }
  CellAddress address() const { return address_; }

 private:
  CellKind kind_ = CellKind::Empty;
  double number_ = 0.0;
  std::string string_;  // the text of a Text cell, the error text of an Error cell
  std::string sheet_;
  CellAddress address_;
};

// The text of a date serial in the form text() uses; the general number text for a negative
// serial or one past 31 December 9999, which no spreadsheet shows as a date.
std::string formatDateText(double serial);

// The text of a BIFF error code ("#DIV/0!" for 0x07); "#ERROR" for an unknown code.
std::string errorCodeText(int code);

}  // namespace kalvo::xls
