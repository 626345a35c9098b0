// One cell's value and its automation text.
#include "platform/xls/cell_value.h"

#include <cmath>

#include "platform/base/format.h"
#include "platform/xls/xls_error.h"

namespace kalvo::xls {

namespace {

// textValue() and errorText() return this by reference for every other kind, so neither accessor
// ever hands out a reference to a temporary.
const std::string kNoText;

// Pads 0 to 9 with a leading zero, so 7 becomes "07". Only minutes and seconds come here, and both
// lie between 0 and 59.
std::string twoDigits(long long n) {
  std::string s = std::to_string(n);
  return n < 10 ? "0" + s : s;
}

// A number as automation writes it: general format, and an exponent with neither "+" nor
// leading zeros ("1E20", "1E-7").
std::string numberText(double value) {
  std::string s = formatGeneral(value);
  const std::size_t e = s.find('E');
  // Only a '+' directly after 'E' is dropped, so "1E+20" becomes "1E20" while "1E-7" keeps its
  // sign. Text with no 'E' comes back unchanged.
  if (e != std::string::npos && e + 1 < s.size() && s[e + 1] == '+') s.erase(e + 1, 1);
  return s;
}

}  // namespace

CellValue CellValue::fromNumber(double value) {
  CellValue v;
  v.kind_ = CellKind::Number;
  v.number_ = value;
  return v;
}

CellValue CellValue::fromText(std::string value) {
  CellValue v;
  v.kind_ = CellKind::Text;
  v.string_ = std::move(value);
  return v;
}

CellValue CellValue::fromBoolean(bool value) {
  CellValue v;
  v.kind_ = CellKind::Boolean;
  v.number_ = value ? 1.0 : 0.0;
  return v;
}

CellValue CellValue::fromError(int code) {
  CellValue v;
  v.kind_ = CellKind::Error;
  v.number_ = code;
  // The text is fixed here once, so errorText() and the message thrown by text() need no later
  // lookup.
  v.string_ = errorCodeText(code);
  return v;
}

CellValue CellValue::fromDate(double serial) {
  CellValue v;
  v.kind_ = CellKind::Date;
  v.number_ = serial;
  return v;
}

CellValue& CellValue::at(std::string sheet, CellAddress address) {
  sheet_ = std::move(sheet);
  address_ = address;
  return *this;
}

DateTime CellValue::dateValue() const {
  return kind_ == CellKind::Date ? DateTime(number_) : DateTime();
}

const std::string& CellValue::textValue() const {
  return kind_ == CellKind::Text ? string_ : kNoText;
}

const std::string& CellValue::errorText() const {
  return kind_ == CellKind::Error ? string_ : kNoText;
}

std::string CellValue::text() const {
  switch (kind_) {
    case CellKind::Empty:
      return {};
    case CellKind::Number:
      return numberText(number_);
    case CellKind::Text:
      return string_;
    case CellKind::Boolean:
      return number_ != 0.0 ? "True" : "False";
    case CellKind::Date:
      return formatDateText(number_);
    case CellKind::Error:
      break;
  }
  // Only an Error cell gets here. The sheet and cell come from at(), so a value that never passed
  // through at() names cell "A1" of a worksheet with an empty name.
  std::string cell = formatCellAddress(address_);
  throw XlsError(
      "Cell " + cell + " of worksheet '" + sheet_ + "' holds the error value " + string_ + ".", {},
      sheet_, cell);
}

std::string formatDateText(double serial) {
  // DateTime covers 1 January 0100 (-657434) to 31 December 9999 (2958465); spreadsheets keep
  // no dates before 1900, so a negative serial stays a number.
  if (!std::isfinite(serial) || serial < 0.0 || serial >= 2958466.0) return numberText(serial);
  // Whole seconds, rounded to nearest, so that 08:30 stored as 0.35416666... does not read
  // 08:29:59.
  long long seconds = std::llround(serial * 86400.0);
  // Example: serial 1.5 gives 129600 seconds, so days is 1 and timeOfDay is 43200. That prints
  // "12:00:00" after the date of day 1.
  long long days = seconds / 86400;
  long long timeOfDay = seconds % 86400;
  // Hours are not padded, so a serial of 0.35416666... reads "8:30:00".
  std::string time = std::to_string(timeOfDay / 3600) + ":" + twoDigits(timeOfDay / 60 % 60) + ":" +
                     twoDigits(timeOfDay % 60);
  // A serial below one day gives the time alone. A whole day with timeOfDay 0 gives the date
  // alone.
  if (days == 0) return time;
  std::string date = DateTime(static_cast<double>(days)).format("d/m/yyyy");
  return timeOfDay == 0 ? date : date + " " + time;
}

std::string errorCodeText(int code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    case 0x2B:
      return "#GETTING_DATA";
    default:
      return "#ERROR";
  }
}

}  // namespace kalvo::xls
