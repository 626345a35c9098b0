// Row helpers of the suites: append, change, look up and count rows of a table by column names.
#pragma once

#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/value.h"

namespace kalvo::test {

// Sets the named columns of the dataset's current row (in edit or insert state).
void setColumns(db::Dataset& row, const std::vector<std::string>& columns,
                const std::vector<db::Value>& values);
// Appends one row to `table`, setting the named columns.
void insertRow(db::Connection& conn, const std::string& table,
               const std::vector<std::string>& columns, const std::vector<db::Value>& values);
// Sets the named columns of the first row whose `keyColumn` equals `key`; false when there is no
// such row.
bool updateRow(db::Connection& conn, const std::string& table, const std::string& keyColumn,
               const db::Value& key, const std::vector<std::string>& columns,
               const std::vector<db::Value>& values);
// The named column of the first row whose `keyColumn` equals `key` (null when none).
db::Value lookupValue(db::Connection& conn, const std::string& table, const std::string& keyColumn,
                      const db::Value& key, const std::string& column);
// Number of rows of `table` whose `column` equals `value` (all rows when `column` is empty).
int countRows(db::Connection& conn, const std::string& table, const std::string& column = {},
              const db::Value& value = {});
// The MSG column of every ERRORLOG row, in table order.
std::vector<std::string> errorLogMessages(db::Connection& conn);

}  // namespace kalvo::test
