// RowSource: the rows a report prints, and RowTable, a row source held in memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/field_value.h"

namespace kalvo::report {

// Where a report's rows come from. The layout calls rewind() once, then next() until it returns
// false, reading each row's values through value(). Adapters over database datasets live with
// their callers (the engine, the application); this layer knows no database.
class RowSource {
 public:
  virtual ~RowSource() = default;

  // The column names of every row, in the source's order.
  virtual std::vector<std::string> columns() const = 0;
  // Goes back to before the first row.
  virtual void rewind() = 0;
  // Moves to the next row (the first after rewind); false when no row is left.
  virtual bool next() = 0;
  // The current row's value of `column` (any letter case). Throws kalvo::Error for a column the
  // source does not have.
  virtual FieldValue value(std::string_view column) const = 0;
};

// One row's values, copied from a source as the layout reads it; what group-key callbacks and
// the text hook see.
class Record {
 public:
  Record() = default;
  Record(std::shared_ptr<const std::vector<std::string>> columns, std::vector<FieldValue> values);

  // The value of `column` (any letter case). Throws kalvo::Error naming the column when the
  // row has no such column.
  const FieldValue& value(std::string_view column) const;
  bool hasColumn(std::string_view column) const;
  // The index of `column` (any letter case) among columns(), or -1 when there is none. A
  // caller reading one column from many rows that share these columns looks it up once.
  long columnIndex(std::string_view column) const;
  const std::vector<std::string>& columns() const;
  const std::vector<FieldValue>& values() const { return values_; }

 private:
  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<FieldValue> values_;
};

// A row source kept in memory (tests, small lists).
class RowTable : public RowSource {
 public:
  explicit RowTable(std::vector<std::string> columns);

  // Appends a row; its values follow the columns' order. Throws kalvo::Error when the number
  // of values differs from the number of columns.
  void addRow(std::vector<FieldValue> values);
  size_t rowCount() const { return rows_.size(); }

  std::vector<std::string> columns() const override { return columns_; }
  void rewind() override { current_ = -1; }
  bool next() override;
  FieldValue value(std::string_view column) const override;

 private:
  std::vector<std::string> columns_;
  std::vector<std::vector<FieldValue>> rows_;
  long current_ = -1;
};

}  // namespace kalvo::report
