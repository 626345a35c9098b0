// Record and RowTable.
#include "platform/report/row_source.h"

#include "platform/base/error.h"

namespace kalvo::report {
namespace {

// Only ASCII a–z are folded to upper case, so "amount" matches "AMOUNT"; any other bytes must
// match exactly.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The first match wins, so of two columns whose names differ only in letter case, the earlier is
// always found.
long findColumn(const std::vector<std::string>& columns, std::string_view name) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (sameName(columns[i], name)) return static_cast<long>(i);
  }
  return -1;
}

[[noreturn]] void noSuchColumn(std::string_view name) {
  throw Error("The report's rows have no column '" + std::string(name) + "'.");
}

// The static empty list lets a default-constructed Record return a reference from columns()
// without owning a list.
const std::vector<std::string>& noColumns() {
  static const std::vector<std::string> none;
  return none;
}

}  // namespace

Record::Record(std::shared_ptr<const std::vector<std::string>> columns,
               std::vector<FieldValue> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

const std::vector<std::string>& Record::columns() const {
  return columns_ ? *columns_ : noColumns();
}

bool Record::hasColumn(std::string_view column) const { return findColumn(columns(), column) >= 0; }

long Record::columnIndex(std::string_view column) const { return findColumn(columns(), column); }

const FieldValue& Record::value(std::string_view column) const {
  const long i = findColumn(columns(), column);
  // A known column whose index lies beyond the stored values is reported as missing too, naming
  // the column.
  if (i < 0 || static_cast<size_t>(i) >= values_.size()) noSuchColumn(column);
  return values_[static_cast<size_t>(i)];
}

RowTable::RowTable(std::vector<std::string> columns) : columns_(std::move(columns)) {}

void RowTable::addRow(std::vector<FieldValue> values) {
  // Every row must carry exactly one value per column, which lets value() index rows without a
  // bounds check on the column.
  if (values.size() != columns_.size()) {
    throw Error("A report row has " + std::to_string(values.size()) + " values for " +
                std::to_string(columns_.size()) + " columns.");
  }
  rows_.push_back(std::move(values));
}

bool RowTable::next() {
  // Running past the end parks current_ at the row count, so later calls keep returning false and
  // value() reports no current row. With two rows, -1 moves to 0 and then 1, and the third call
  // sets 2 and returns false.
  if (current_ + 1 >= static_cast<long>(rows_.size())) {
    current_ = static_cast<long>(rows_.size());
    return false;
  }
  ++current_;
  return true;
}

FieldValue RowTable::value(std::string_view column) const {
  // The column is checked before the position, so an unknown column is reported even before the
  // first next().
  const long i = findColumn(columns_, column);
  if (i < 0) noSuchColumn(column);
  if (current_ < 0 || current_ >= static_cast<long>(rows_.size())) {
    throw Error("The report's rows have no current row.");
  }
  return rows_[static_cast<size_t>(current_)][static_cast<size_t>(i)];
}

}  // namespace kalvo::report
