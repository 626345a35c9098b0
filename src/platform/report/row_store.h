// RowStore: a report's rows kept compactly, so that a long report costs tens of bytes a row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/row_source.h"

namespace kalvo::report {

// Rows of values appended once and read back by their position. Each value is packed into a
// few bytes (a kind byte, then a text's length and bytes, an amount's ten-thousandths in as few
// bytes as they need, or a number's or date's eight bytes); a row read back equals the row
// appended, value for value.
class RowStore {
 public:
  explicit RowStore(std::vector<std::string> columns);

  // Appends a row whose values follow columns(). Throws kalvo::Error when the number of values
  // differs from the number of columns.
  void append(const std::vector<FieldValue>& values);
  // Gives back what the growth of the store kept spare, once the last row is in.
  void shrinkToFit();

  size_t size() const { return starts_.size(); }
  // The column names, shared by every record read back.
  const std::shared_ptr<const std::vector<std::string>>& columns() const { return columns_; }
  // Row `index` (0-based, below size()) as a record over columns().
  Record record(size_t index) const;
  // The bytes the rows take (their values and where each row starts).
  size_t bytes() const { return data_.capacity() + starts_.capacity() * sizeof(size_t); }

 private:
  std::shared_ptr<const std::vector<std::string>> columns_;
  std::string data_;
  std::vector<size_t> starts_;  // where each row's values begin in data_
};

}  // namespace kalvo::report
