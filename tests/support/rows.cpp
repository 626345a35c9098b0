// Row helpers of the suites, through the database layer's tables.
#include "support/rows.h"

#include "platform/db/table.h"

namespace kalvo::test {

// Values pair with columns by position; values.at throws std::out_of_range when there are fewer
// values than columns, and surplus values are ignored.
void setColumns(db::Dataset& row, const std::vector<std::string>& columns,
                const std::vector<db::Value>& values) {
  for (size_t i = 0; i < columns.size(); ++i) row.field(columns[i]).setValue(values.at(i));
}

void insertRow(db::Connection& conn, const std::string& table,
               const std::vector<std::string>& columns, const std::vector<db::Value>& values) {
  // Each helper opens a Table of its own, so no cursor or edit state carries over between calls.
  db::Table t(conn, table);
  t.open();
  // append puts the table in insert state, which setColumns needs; post then writes the row.
  t.append();
  setColumns(t, columns, values);
  t.post();
}

bool updateRow(db::Connection& conn, const std::string& table, const std::string& keyColumn,
               const db::Value& key, const std::vector<std::string>& columns,
               const std::vector<db::Value>& values) {
  db::Table t(conn, table);
  t.open();
  // When no row matches, nothing is edited and false is returned.
  if (!t.locate({keyColumn}, {key})) return false;
  t.edit();
  setColumns(t, columns, values);
  t.post();
  return true;
}

db::Value lookupValue(db::Connection& conn, const std::string& table, const std::string& keyColumn,
                      const db::Value& key, const std::string& column) {
  db::Table t(conn, table);
  t.open();
  // An empty db::Value stands for "no such row".
  if (!t.locate({keyColumn}, {key})) return {};
  return t.field(column).value();
}

int countRows(db::Connection& conn, const std::string& table, const std::string& column,
              const db::Value& value) {
  db::Table t(conn, table);
  t.open();
  int n = 0;
  for (t.first(); !t.eof(); t.next()) {
    // An empty column name counts every row; otherwise the field is compared with == against
    // value.
    if (column.empty() || t.field(column).value() == value) ++n;
  }
  return n;
}

std::vector<std::string> errorLogMessages(db::Connection& conn) {
  std::vector<std::string> out;
  db::Table t(conn, "ERRORLOG");
  t.open();
  // Rows are read in table order, from first to eof.
  for (t.first(); !t.eof(); t.next()) out.push_back(t.field("MSG").asString());
  return out;
}

}  // namespace kalvo::test
