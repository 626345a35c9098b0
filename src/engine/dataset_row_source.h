// DatasetRowSource: a report row source over the rows of a database dataset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/report/row_source.h"

namespace kalvo::db {
class Dataset;
}

namespace kalvo::engine {

// Hands a report the rows of `dataset` from its first row to its end, in the dataset's order;
// every column of the dataset is a column of the rows. The dataset must be open and outlive the
// row source; reading moves its cursor.
class DatasetRowSource : public report::RowSource {
 public:
  explicit DatasetRowSource(db::Dataset& dataset);

  std::vector<std::string> columns() const override;
  void rewind() override;
  bool next() override;
  // The value by the column's type: texts, numbers, amounts, dates; a null is empty.
  report::FieldValue value(std::string_view column) const override;

 private:
  db::Dataset& dataset_;
  bool started_ = false;
};

}  // namespace kalvo::engine
