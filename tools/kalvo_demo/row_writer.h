// RowWriter: appends many rows of one table through one cursor, columns named once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/table.h"

namespace kalvo::demo {

// Appends rows to one table; each add() is one insert through the same prepared statement (the
// same columns are set every time). Run it inside a transaction for speed.
class RowWriter {
 public:
  // Throws kalvo::Error when the table or a column does not exist.
  RowWriter(db::Connection& conn, std::string_view table, std::vector<std::string> columns);
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // Appends one row; `values` in the order of the columns (kalvo::Error when the count differs).
  void add(std::initializer_list<db::Value> values);
  void add(const std::vector<db::Value>& values);
  // Rows appended so far.
  long long count() const { return count_; }
  // Hidden row id of the row appended last (0 before the first).
  int64_t lastRowId() const { return table_.rowId(); }

 private:
  template <typename It>
  void addRange(It begin, It end);

  db::Table table_;
  std::vector<db::Field*> fields_;
  long long count_ = 0;
};

}  // namespace kalvo::demo
