// Backend: the engine-specific part of a connection (SQLite or PostgreSQL), internal to
// platform/db.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/read_memo_internal.h"
#include "platform/db/value.h"

namespace kalvo::db {

// One column of a table as the database reports it.
struct ColumnInfo {
  std::string name;    // upper case
  std::string real;    // the name as the database has it
  std::string quoted;  // the real name, quoted for SQL
  ColumnType type = ColumnType::Memo;
  int width = 0;  // String only
};

// The shape of one table as the database has it; cached by the backend.
struct TableShape {
  bool exists = false;
  std::string name;    // canonical (upper case, without ".ADT")
  std::string real;    // the table name as the database has it
  std::string quoted;  // the real table name, quoted for SQL
  std::vector<ColumnInfo> columns;
  std::vector<std::string> columnNames;  // upper case, table order
  std::unordered_map<std::string, size_t> byName;
  std::string rowIdReal;    // the row id column as the database names it ("" for SQLite's rowid)
  std::string rowIdQuoted;  // "KALVO_ROWID" or SQLite's own rowid
  // PostgreSQL: for each unique index whose every part is a column's key expression (see
  // keyExpr), those key expressions: rows never tie on them, so an order by all of them needs
  // no row id to break ties.
  std::vector<std::vector<std::string>> uniqueKeyExprs;
  int find(std::string_view upperName) const {
    auto it = byName.find(std::string(upperName));
    return it == byName.end() ? -1 : static_cast<int>(it->second);
  }
};

// What a cursor's write statement does, as structure: a backend that sends a write in another
// form (several updates as one, an update that must change its row, an insert given its row id)
// builds that form from this, never from the statement's text.
struct RowWrite {
  enum class Kind { Update, Insert };
  Kind kind = Kind::Update;
  std::string table;      // canonical name
  std::string tableReal;  // as the database names it
  std::string rowIdReal;  // the row id column as the database names it
  // The columns the parameters give, in order, as the database names them: an update's SET
  // columns (the row id its last parameter), an insert's columns given.
  std::vector<std::string> given;
  // An insert returns every column of the table (these, in table order) and the row id after
  // them.
  std::vector<std::string> returned;
};

// What a transaction wrote to one table, and, where its rows are known, which: the rows its
// cursors updated (by row id, with the columns they set) or deleted, and those they inserted.
struct TableWrites {
  // Past this many rows a table is told as written whole.
  bool rowsKnown = false;                // false: any row may have changed
  std::set<std::string> updatedColumns;  // canonical names of the columns updates set
  std::vector<int64_t> changedRows;      // rows updated or deleted
  std::vector<TableRow> inserted;        // rows inserted, as stored (in the table's order)
  // Any row may have changed.
  void whole() {
    rowsKnown = false;
    updatedColumns.clear();
    changedRows.clear();
    inserted.clear();
  }
  // Whether another row fits the limit; turns whole when it does not.
  bool room() {
    if (rowsKnown && changedRows.size() + inserted.size() >= limits().toldRows) whole();
    return rowsKnown;
  }
};

// What a transaction wrote: the tables its cursors wrote (canonical names), and whether it also
// ran writes whose tables are not known (a query's statement, DDL).
struct TransactionWrites {
  bool unknown = false;
  std::map<std::string, TableWrites> tables;
  bool empty() const { return !unknown && tables.empty(); }
};

// Another connection's committed change of one table (canonical name), as it told it: any row,
// or only the rows given (see TableWrites), the inserted ones with the values of `keyColumns`.
struct OutsideTableChange {
  std::string table;
  bool rowsKnown = false;
  std::set<std::string> updatedColumns;
  std::vector<int64_t> changedRows;
  std::vector<std::string> keyColumns;  // canonical names
  struct Inserted {
    int64_t rowId = 0;
    std::vector<Value> keys;  // by keyColumns
  };
  std::vector<Inserted> inserted;
};

// A read as structure: which of its parameters (0-based) is the number of rows it reads at most,
// when it has one (its LIMIT, the text's last part), else -1, and where that parameter's
// placeholder begins in the text.
struct ReadShape {
  int limitParam = -1;
  size_t limitAt = 0;
};

// A prepared statement with positional parameters (0-based here). A statement is used by one
// caller at a time: bind, step through all rows wanted, reset. A bound value may be read where
// it lies (SQLite takes texts without a copy): it stays unchanged until the reset, and every
// use binds all of the statement's parameters again.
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
  // Appends columns columns[i] of the current row, read as types[i], to `out`.
  virtual void readColumns(const std::vector<int>& columns, const std::vector<ColumnType>& types,
                           std::vector<Value>& out) {
    for (size_t i = 0; i < columns.size(); ++i) out.push_back(column(columns[i], types[i]));
  }
  // Reads a table's row: its columns (0 to columns.size()-1, as their types) and the row id after
  // them.
  virtual void readRow(const std::vector<ColumnInfo>& columns, TableRow& out) {
    out.values.reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
      out.values.push_back(column(static_cast<int>(i), columns[i].type));
    }
    out.rowId = column(static_cast<int>(columns.size()), ColumnType::Integer).toInt();
  }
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

  // The statement for the SQL text, prepared once and cached by its text. It lives as long as
  // the backend: callers may keep the reference.
  virtual Statement& prepare(const std::string& sql) = 0;
  // The same for a read whose shape the caller knows (a server may plan it once per limit).
  virtual Statement& prepareRead(const std::string& sql, const ReadShape& shape) {
    (void)shape;
    return prepare(sql);
  }
  // The same for a cursor's write of one row, with what it does.
  virtual Statement& prepareWrite(const std::string& sql, const RowWrite& write) {
    (void)write;
    return prepare(sql);
  }
  // Runs SQL text without parameters and rows.
  virtual void exec(const std::string& sql) = 0;
  virtual void begin() = 0;
  // A transaction that only reads (see Connection::beginReading).
  virtual void beginReading() { begin(); }
  // begin() and then the lock named (see Connection::lockUntilEnd); on a failure nothing is
  // left open.
  virtual void beginLocked(const std::string& name) {
    begin();
    lock(name);
  }
  // Takes the transaction-scoped lock named; the data version is looked at again after it.
  virtual void lock(const std::string& name) { (void)name; }
  virtual void commit() { exec("COMMIT"); }
  // Told just before commit() what the transaction wrote, for a backend that tells other
  // connections (see changedTables).
  virtual void tellWrites(const TransactionWrites& writes) { (void)writes; }
  // Also drops the answers of a batch still outstanding, and any failure among them.
  virtual void rollback() { exec("ROLLBACK"); }

  // Runs a write (UPDATE or DELETE) bound on `st`. Inside a batch a server may send it without
  // waiting for its answer; the answer is then read with the next statement's, at the batch's
  // end or before COMMIT, and a failure is thrown there. Throws DbError `missing` (when given)
  // for a write that changed no row. The statement is reset either way.
  virtual void write(Statement& st, const std::string& missing);
  // Batches nest; the outermost end reads every answer still outstanding and throws the first
  // failure (`quiet`: leaves them to the next statement, which throws it). A failure among a
  // batch's answers stays with the transaction: every later statement and the commit throw it
  // again, until a rollback.
  // Returns a number of the outermost batch open (0 where writes run at once).
  virtual uint64_t openBatch() { return 0; }
  virtual void closeBatch(bool quiet) { (void)quiet; }
  // Whether a failure among a batch's answers is kept for the transaction; with `serial`, only
  // one among the writes of that outermost batch.
  virtual bool batchFailed() const { return false; }
  virtual bool batchFailed(uint64_t serial) const {
    (void)serial;
    return false;
  }
  // The statement of the cursor's insert `insert` (prepared by prepareWrite) that also sets the
  // columns `takeRowId` (as the database names them, left out of the insert) to the new row's
  // id, in the same statement: bound and stepped as the insert would be, it returns the row as
  // stored. Null where the engine cannot (the columns are then set by an update after the
  // insert).
  virtual Statement* insertTakingRowId(Statement& insert,
                                       const std::vector<std::string>& takeRowId) {
    (void)insert;
    (void)takeRowId;
    return nullptr;
  }
  // Takes the row id of the next row appended to the table with the next round trip, for the
  // transaction's next insert into the table inside a batch (see Table::takeRowIdAhead).
  // Nothing where the engine has no such insert.
  virtual void takeRowIdAhead(const TableShape& table) { (void)table; }
  // Runs the reads (each prepared and bound) in one round trip; each then steps through its rows
  // as after its own step(). False when the engine runs reads one by one: nothing was run.
  virtual bool readTogether(const std::vector<Statement*>& reads) {
    (void)reads;
    return false;
  }
  // A number that changes when another connection commits a change to the database; -1 when the
  // engine cannot tell (every call then counts as a change). Asked right after begin().
  virtual int64_t dataVersion() { return -1; }
  // Asked when the data version moved: when every commit that moved it is known to have written
  // only certain tables, what each told of them goes into `tables` and it returns true; false
  // when any table may have changed.
  virtual bool changedTables(std::vector<OutsideTableChange>& tables) {
    (void)tables;
    return false;
  }
  // Whether the backend tells other connections the rows a transaction wrote (tellWrites), so
  // that the connection keeps them.
  virtual bool tellsRows() const { return false; }
  // Whether another connection committed since this one last looked (when its transaction
  // began or took a lock): inside a transaction a plain read then may see what it committed,
  // which what this connection kept does not (the check mode asks before it calls a difference
  // a fault). An embedded database's transaction holds the write lock or reads one state
  // throughout: nobody commits meanwhile.
  virtual bool othersCommittedSinceLook() { return false; }
  // The same for some rows of one table: whether one of them is gone or was last written by a
  // transaction that ended since the look (on a server that holds other databases, commits
  // elsewhere do not count).
  virtual bool rowsWrittenSinceLook(const TableShape& shape, const std::vector<int64_t>& rowIds) {
    (void)shape;
    (void)rowIds;
    return false;
  }

  // Counted by the backend as it runs statements.
  DbTraffic traffic;

  // Whether the backend may send writes without waiting, read several statements together and
  // take row ids ahead (see OpenOptions::cached). Plain: every statement waits for its answer.
  void setCached(bool on) { cached_ = on; }
  bool cached() const { return cached_; }
  // Whether the backend checks the invariants of what it holds back (see OpenOptions::checked).
  void setChecking(bool on) { checking_ = on; }
  bool checking() const { return checking_; }

  // The table's shape (cached); exists=false when the table is missing.
  const TableShape& shape(std::string_view table);
  void clearShapes() { shapes_.clear(); }
  void forgetShape(const std::string& canonical) { shapes_.erase(canonical); }

 protected:
  virtual TableShape loadShape(const std::string& canonical) = 0;

 private:
  std::unordered_map<std::string, std::unique_ptr<TableShape>> shapes_;
  bool cached_ = true;
  bool checking_ = false;
};

// What a connection keeps beyond its public face: the backend, and the counters by which cursors
// and queries tell whether rows they read earlier may have changed since.
class ConnectionState {
 public:
  ConnectionState(std::unique_ptr<Backend> backend, bool cached, bool checking = false)
      : backend_(std::move(backend)),
        cached_(cached),
        checking_(cached && checking),
        tellsRows_(backend_->tellsRows()),
        readMemo_(cached) {}

  // Whether reads may be answered from what the connection keeps (see OpenOptions::cached).
  bool cached() const { return cached_; }
  // Whether each kept answer is checked against a plain read (see OpenOptions::checked).
  bool checking() const { return checking_; }

  Backend& backend() { return *backend_; }
  // Rows read by this connection's cursors inside transactions (see ReadMemo).
  ReadMemo& readMemo() { return readMemo_; }
  bool inTransaction() const { return inTransaction_; }
  void setInTransaction(bool on) { inTransaction_ = on; }

  // Counter bumped by every write and rollback through this connection; cursors drop their
  // read-ahead when it moves.
  uint64_t generation() const { return generation_; }
  // A write whose tables are not known (a statement, a rollback, DDL): any table may have changed.
  void bumpGeneration() {
    ++generation_;
    ++untargetedWrites_;
  }
  // A write to one table (canonical name) through a cursor or a query of that table, of rows
  // not told.
  void bumpTableGeneration(const std::string& canonical) {
    ++generation_;
    ++tableWrites_[canonical];
    if (inTransaction_) transactionWrites_.tables[canonical].whole();
  }
  // A cursor's update of row `rowId` setting `columns` (positions in the shape), its insert of
  // `row` (as stored, after every column was set), or its delete of row `rowId`: the table's
  // generation moves, and the transaction keeps the row for its notice (see tellsRows).
  void rowUpdated(const TableShape& shape, int64_t rowId, const std::vector<size_t>& columns) {
    if (TableWrites* w = rowWritten(shape.name)) {
      w->changedRows.push_back(rowId);
      for (size_t c : columns) w->updatedColumns.insert(shape.columnNames[c]);
    }
  }
  void rowInserted(const std::string& canonical, const TableRow& row) {
    if (TableWrites* w = rowWritten(canonical)) w->inserted.push_back(row);
  }
  void rowDeleted(const std::string& canonical, int64_t rowId) {
    if (TableWrites* w = rowWritten(canonical)) w->changedRows.push_back(rowId);
  }
  // A write whose tables are not known (a query's statement, DDL).
  void noteUnknownWrite() {
    bumpGeneration();
    if (inTransaction_) transactionWrites_.unknown = true;
  }
  // What the open transaction wrote so far; emptied when a transaction begins or ends.
  const TransactionWrites& transactionWrites() const { return transactionWrites_; }
  void forgetTransactionWrites() { transactionWrites_ = TransactionWrites(); }
  // The counter of writes to one table (canonical name); it lives as long as the connection.
  const uint64_t& tableWriteCounter(const std::string& canonical) {
    return tableWrites_[canonical];
  }
  // Moves whenever the rows of the table of `tableCounter` may have changed through this
  // connection: a write to it, or a write to tables not known.
  uint64_t tableGeneration(const uint64_t& tableCounter) const {
    return untargetedWrites_ + tableCounter;
  }
  // Moves when a transaction begins (or a lock is granted) after another connection (another
  // user or process) changed the database. On SQLite, where a transaction holds the write lock,
  // rows read in transactions of one epoch stay as they were unless this connection wrote them
  // (see tableGeneration).
  uint64_t outsideEpoch() const { return outsideEpoch_; }
  // The counter of other connections' changes to one table (canonical name), known to have
  // touched that table alone among those they wrote; it lives as long as the connection.
  const uint64_t& tableOutsideCounter(const std::string& canonical) {
    return tableOutside_[canonical];
  }
  // Moves whenever another connection may have changed the rows of the table of
  // `tableCounter`: a commit known to have written it, or one whose tables are not known.
  uint64_t tableEpoch(const uint64_t& tableCounter) const {
    return anyTableOutside_ + tableCounter;
  }
  // Called by begin(): moves the outside epoch when the backend's data version moved.
  void noteTransactionBegun() {
    transactionWrites_ = TransactionWrites();
    readMemo_.nextTransaction();
    noteDataVersion();
  }
  // Moves the outside epoch when the backend's data version moved since the last look. A table
  // whose changed rows were told keeps the stretches those rows leave alone (cut short before
  // the first row they may touch).
  void noteDataVersion();

 private:
  // The start of a told row write: the generation moves; what the transaction keeps of the
  // table's rows, or nullptr when it keeps none.
  TableWrites* rowWritten(const std::string& canonical) {
    ++generation_;
    ++tableWrites_[canonical];
    if (!inTransaction_) return nullptr;
    auto [it, fresh] = transactionWrites_.tables.try_emplace(canonical);
    if (fresh) it->second.rowsKnown = tellsRows_;
    return it->second.room() ? &it->second : nullptr;
  }

  std::unique_ptr<Backend> backend_;
  const bool cached_;
  const bool checking_;
  const bool tellsRows_;
  ReadMemo readMemo_;
  bool inTransaction_ = false;
  uint64_t generation_ = 0;
  uint64_t untargetedWrites_ = 0;
  std::unordered_map<std::string, uint64_t> tableWrites_;
  TransactionWrites transactionWrites_;
  uint64_t outsideEpoch_ = 0;
  uint64_t anyTableOutside_ = 0;
  std::unordered_map<std::string, uint64_t> tableOutside_;
  int64_t lastDataVersion_ = -1;
};

// Another connection's told change of a table taken into this connection's stretches of it:
// each keeps its rows before the first the change may touch, or goes (table_stretches.cpp).
void takeOutsideChange(const TableShape& shape, std::vector<ReadMemo::Stretch>& kept,
                       const OutsideTableChange& change);

inline ConnectionState& connectionState(Connection& conn) { return *conn.state_; }
inline Backend& backendOf(Connection& conn) { return connectionState(conn).backend(); }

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
// The same, taking the value over where it is already as the column stores it.
Value coerceValue(Value&& v, ColumnType type, int width);
// The value as it takes part in a key comparison (NULL -> lowest value of the type).
Value keyValue(const Value& v, const ColumnInfo& col);
// The same for a value already converted to the column's type (coerceValue).
Value storedKeyValue(Value stored, const ColumnInfo& col);
// A hash of the value, equal for equal values (memos keyed by values).
size_t hashValue(const Value& v);

// The eight (four) bytes at `p` as one word, at any alignment.
inline uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline uint64_t load4(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

}  // namespace kalvo::db
