// RowWriter: appends many rows of one table through one cursor.
#include "row_writer.h"

#include "platform/base/error.h"

namespace kalvo::demo {

// Opens the table once and resolves each named column to a Field pointer, in the given order. Both
// add overloads go through addRange. addRange first rejects a value count that differs from the
// column count, before touching the table. It then appends, sets the fields by position, posts and
// counts the row.
RowWriter::RowWriter(db::Connection& conn, std::string_view table, std::vector<std::string> columns)
    : table_(conn, table) {
  table_.open();
  fields_.reserve(columns.size());
  for (const std::string& c : columns) fields_.push_back(&table_.field(c));
}

void RowWriter::add(std::initializer_list<db::Value> values) {
  addRange(values.begin(), values.end());
}

void RowWriter::add(const std::vector<db::Value>& values) {
  addRange(values.begin(), values.end());
}

template <typename It>
void RowWriter::addRange(It begin, It end) {
  if (static_cast<size_t>(end - begin) != fields_.size()) {
    throw Error("Table " + table_.tableName() + ": " + std::to_string(end - begin) +
                " values given for " + std::to_string(fields_.size()) + " columns.");
  }
  table_.append();
  size_t i = 0;
  for (It it = begin; it != end; ++it, ++i) fields_[i]->setValue(*it);
  table_.post();
  ++count_;
}

}  // namespace kalvo::demo
