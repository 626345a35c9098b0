// Backend: the engine-specific part of a connection (SQLite or PostgreSQL), internal to
// platform/db.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/value.h"

namespace kalvo::db {

// One column of a table as the database reports it.
struct ColumnInfo {
  std::string name;    // upper case
  std::string quoted;  // the real name, quoted for SQL
  ColumnType type = ColumnType::Memo;
  int width = 0;  // String only
};

// The shape of one table as the database has it; cached by the backend.
struct TableShape {
  bool exists = false;
  std::string name;    // canonical (upper case, without ".ADT")
  std::string quoted;  // the real table name, quoted for SQL
  std::vector<ColumnInfo> columns;
  std::vector<std::string> columnNames;  // upper case, table order
  std::unordered_map<std::string, size_t> byName;
  std::string rowIdQuoted;  // "KALVO_ROWID" or SQLite's own rowid
  int find(std::string_view upperName) const {
    auto it = byName.find(std::string(upperName));
    return it == byName.end() ? -1 : static_cast<int>(it->second);
  }
};

// A prepared statement with positional parameters (0-based here). A statement is used by one
// caller at a time: bind, step through all rows wanted, reset.
class Statement {
 public:
  virtual ~Statement() = default;
  virtual void bind(int index, const Value& v) = 0;
  // Runs the statement on the first call after reset; true while a row is available.
  virtual bool step() = 0;
  virtual int columnCount() = 0;
  virtual std::string columnName(int i) = 0;
  // The column's type as the database knows it (declared type or type of the source column).
  virtual ColumnType columnType(int i) = 0;
  // Reads column i of the current row as a value of the given column type.
  virtual Value column(int i, ColumnType type) = 0;
  virtual void reset() = 0;
  // Rows changed by the last run.
  virtual int64_t changes() = 0;
};

// Resets a statement when the scope ends, so a cached statement is ready for its next use even
// after an error.
class StatementReset {
 public:
  explicit StatementReset(Statement& s) : s_(s) {}
  ~StatementReset() { s_.reset(); }
  StatementReset(const StatementReset&) = delete;
  StatementReset& operator=(const StatementReset&) = delete;

 private:
  Statement& s_;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Dialect dialect() const = 0;
  virtual const std::string& displayName() const = 0;
  virtual bool isLocalServer() const = 0;

  // The statement for the SQL text, prepared once and cached by its text.
  virtual Statement& prepare(const std::string& sql) = 0;
  // Runs SQL text without parameters and rows.
  virtual void exec(const std::string& sql) = 0;
  virtual void begin() = 0;
  // A number that changes when another connection commits a change to the database; -1 when the
  // engine cannot tell (every call then counts as a change).
  virtual int64_t dataVersion() { return -1; }

  // The table's shape (cached); exists=false when the table is missing.
  const TableShape& shape(std::string_view table);
  void clearShapes() { shapes_.clear(); }
  void forgetShape(const std::string& canonical) { shapes_.erase(canonical); }

 protected:
  virtual TableShape loadShape(const std::string& canonical) = 0;

 private:
  std::unordered_map<std::string, std::unique_ptr<TableShape>> shapes_;
};

std::unique_ptr<Backend> openSqliteBackend(const std::string& path, bool create);
std::unique_ptr<Backend> openPgBackend(const std::string& conninfo);
// A PostgreSQL connection string without its password (for messages).
std::string pgDisplayName(const std::string& conninfo);
// How long SQLite waits for a busy database (no effect on PostgreSQL).
void setSqliteBusyTimeout(Backend& backend, int milliseconds);

// Quotes an identifier for SQL ("NAME", inner quotes doubled).
std::string quoteIdent(std::string_view name);
std::string upperAscii(std::string_view s);
// The fields of a list "A;B;C", upper case, blanks trimmed, empty entries dropped.
std::vector<std::string> splitFieldList(std::string_view list);

// The SQL expression by which a column takes part in a key: a NULL reads as the lowest value of
// its type, so an empty key value sorts first on both engines and row-value comparisons work.
std::string keyExpr(const ColumnInfo& col, Dialect dialect);
// The bound value that stands for an empty key part of the type (the same lowest value).
Value lowestKey(ColumnType type);
// A value converted to the column's type as it is stored: texts right-trimmed and cut to the
// width, the empty date as NULL. Throws kalvo::Error when it does not convert.
Value coerceValue(const Value& v, ColumnType type, int width);
// The value as it takes part in a key comparison (NULL -> lowest value of the type).
Value keyValue(const Value& v, const ColumnInfo& col);

}  // namespace kalvo::db
