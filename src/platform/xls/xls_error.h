// The error of the workbook layer: a file that cannot be read, or a cell whose value is an error.
#pragma once

#include <string>

#include "platform/base/error.h"

namespace kalvo::xls {

// A workbook that cannot be opened or read (missing, damaged, foreign, protected), an invalid cell
// address, or a read of a cell that holds an error value. what() is the user's message; sheet()
// and cell() name the worksheet and the address when the failure concerns one cell.
class XlsError : public kalvo::Error {
 public:
  explicit XlsError(const std::string& message, std::string detail = {}, std::string sheet = {},
                    std::string cell = {})
      : kalvo::Error(message, std::move(detail)),
        sheet_(std::move(sheet)),
        cell_(std::move(cell)) {}

  const std::string& sheet() const noexcept { return sheet_; }
  const std::string& cell() const noexcept { return cell_; }

 private:
  std::string sheet_;
  std::string cell_;
};

}  // namespace kalvo::xls
