// Query: SQL text with named parameters; a SELECT's rows are read into a cursor.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/dataset.h"

namespace kalvo::db {

class Connection;

// Parameters are written ":NAME" in the SQL text and matched without regard to case; every
// value is bound, never pasted into the text. Table names in the SQL may carry ".ADT"; the
// layer removes it. The rows of open() are read at once; remove() deletes the row from its table
// when the query reads one table and selects its row id.
class Query : public Dataset {
 public:
  explicit Query(Connection& conn, std::string sql = {});
  ~Query() override;

  void setSql(std::string sql);
  // Appends a line (the SQL is the lines joined with line breaks).
  void addLine(std::string_view line);
  void clearSql();
  const std::string& sql() const { return sql_; }

  // Sets a parameter; names any case, without the colon.
  void setParam(std::string_view name, Value v);

  // The type of a result column whose type the database does not report (an expression such as
  // SUM(AMOUNT) over a currency column on SQLite, which comes back in ten-thousandths).
  void setFieldType(std::string_view column, ColumnType type);

  // Row filter applied while the rows are read: rows for which it returns false are left out.
  void setFilter(std::function<bool(Dataset& row)> filter);

  // Runs a SELECT and reads its rows; the cursor stands on the first. Throws kalvo::DbError.
  void open();
  void close() override;
  bool isOpen() const override { return open_; }

  // Runs a statement without rows; returns the number of rows changed.
  int64_t execute();

  void first() override;
  void last() override;
  void next() override;
  void prior() override;
  int64_t recordCount() const;
  [[nodiscard]] bool locate(const std::vector<std::string>& columns,
                            const std::vector<Value>& values,
                            bool caseInsensitive = false) override;
  // Deletes the current row from its table (a plain SELECT of one table); the cursor stands on
  // the row that followed it. Throws kalvo::Error for other queries.
  void remove() override;

 private:
  struct Impl;
  Connection& conn_;
  std::string sql_;
  bool open_ = false;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kalvo::db
