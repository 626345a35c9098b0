// DatasetRowSource: a report row source over the rows of a database dataset.
#include "engine/dataset_row_source.h"

#include "platform/db/dataset.h"

namespace kalvo::engine {

// Holds only a reference to the dataset; its cursor is not moved until the first call to next().
DatasetRowSource::DatasetRowSource(db::Dataset& dataset) : dataset_(dataset) {}

std::vector<std::string> DatasetRowSource::columns() const {
  std::vector<std::string> names;
  names.reserve(dataset_.fieldCount());
  for (size_t i = 0; i < dataset_.fieldCount(); ++i) names.push_back(dataset_.fieldAt(i).name());
  return names;
}

// Moves no cursor; the next call to next() goes back to the first row, so a second pass starts
// from the top.
void DatasetRowSource::rewind() { started_ = false; }

bool DatasetRowSource::next() {
  // The first call goes to the first row; later calls step forward unless already at the end, so
  // calls past the end keep returning false.
  if (!started_) {
    started_ = true;
    dataset_.first();
  } else if (!dataset_.eof()) {
    dataset_.next();
  }
  return !dataset_.eof();
}

report::FieldValue DatasetRowSource::value(std::string_view column) const {
  const db::Field& field = dataset_.field(column);
  // A null field gives the empty value whatever its type.
  if (field.isNull()) return {};
  switch (field.type()) {
    case db::ColumnType::Currency:
      return report::FieldValue::amount(field.asAmount());
    case db::ColumnType::Float:
    case db::ColumnType::Integer:
    case db::ColumnType::SmallInt:
    case db::ColumnType::AutoInc:
    // Logical fields are reported as numbers through asDouble.
    case db::ColumnType::Logical:
      return report::FieldValue::number(field.asDouble());
    case db::ColumnType::Date:
      return report::FieldValue::date(field.asDate());
    case db::ColumnType::String:
    case db::ColumnType::Memo:
      break;
  }
  // Strings, memos and any type that leaves the switch without returning are given as text.
  return report::FieldValue::text(field.asString());
}

}  // namespace kalvo::engine
