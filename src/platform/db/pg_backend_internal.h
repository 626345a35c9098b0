// PostgreSQL backend internals: the statement, the backend and the commit watch, shared by the
// pg_*.cpp files of platform/db only.
#pragma once

#include <libpq-fe.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/db/connection_internal.h"
#include "platform/db/pg_stored_text.h"

namespace kalvo::db::pg {

inline const char* const kRunText = "The company database could not run a request.";
// What the writes sent in the pipeline return beside their own answer: the id of the transaction
// (which their write gave it), so that the commit need not ask for it.
inline const std::string kXidColumn = "pg_current_xact_id_if_assigned()::text AS kalvo_xid";
inline const char* const kSnapshotSql = "SELECT pg_current_snapshot()::text";
// The function of the trigger that records a table's writes in the change table (see FeedLook),
// as SQL: a regproc, NULL where the database has no change table.
inline const std::string kChangeTriggerFunction =
    "to_regproc(quote_ident(current_schema()) || '.kalvo_note_change')";
// Whether the table of the catalogue row `c` (pg_class) has that trigger, for every write and
// enabled, as SQL.
inline const std::string kHasChangeTrigger =
    "EXISTS (SELECT 1 FROM pg_trigger g WHERE g.tgrelid = c.oid AND g.tgfoid = " +
    kChangeTriggerFunction + " AND g.tgtype & 63 = 60 AND g.tgenabled IN ('O', 'A'))";

// Type oids of the built-in types we read.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700,
              kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kNumeric = 1700;

// The column type of a result column of type `oid` that comes from no table column
// (pg_shapes.cpp).
ColumnType typeFromOid(Oid oid);

// Tells from the server's snapshots which transactions may have ended since the last look. A
// snapshot (pg_current_snapshot) names the next transaction id to be given and the ids still
// running; every transaction that writes gets an id, one that only reads gets none. A
// transaction that was running at the last look or got its id after it, and is no longer
// running now, may have committed. The snapshot is the server's, for all its databases: which of
// those transactions wrote this one the change table tells (FeedLook). (pg_transactions.cpp)
class CommitWatch {
 public:
  // `snapshot` as the server prints it ("xmin:xmax:running,..."); `own` is the id of this
  // connection's transaction that ended since the last look (0: none or unknown). Whether any
  // other transaction may have ended since; the first look always counts as one.
  bool changedSince(const std::string& snapshot, uint64_t own);
  bool seen() const { return seen_; }
  // Of the last look: the next id to be given and the ids running.
  uint64_t xmax() const { return xmax_; }
  const std::vector<uint64_t>& running() const { return running_; }
  // Whether a transaction may still be among those a later look finds ended: running at the
  // last look, or not yet begun then.
  bool mayEndLater(uint64_t id) const {
    return id >= xmax_ || std::binary_search(running_.begin(), running_.end(), id);
  }
  // Whether the transaction whose 32-bit id a row carries (its xmin) ended between the last look
  // and the snapshot `now`: it may end later at the last look and runs no longer now.
  bool endedSinceLook(const std::string& now, uint32_t rowXid) const;
  static bool parse(const std::string& text, uint64_t& xmax, std::vector<uint64_t>& running);

 private:
  bool seen_ = false;
  uint64_t xmax_ = 0;
  std::vector<uint64_t> running_;
};

// What a transaction that wrote tells of its writes (its told text) and how another reads it.
// For each table: either that any row may have changed, or the rows (see TableWrites): the ids of
// the rows it updated or deleted, the columns its updates set, and the row id and key values
// (every column of the table's indexes) of each row it inserted. Writes whose tables it cannot
// name (a statement, a table with triggers or rules) tell nothing: the change table then says
// only that the transaction wrote. (pg_changes.cpp)
class ToldWrites {
 public:
  // The text a transaction that wrote `writes` tells ("" for nothing, "*" when it cannot name
  // its tables). `shapeOf` gives the shape of a table (canonical name) whose writes touch no
  // other table, else nullptr. A text is at most limits().toldBytes long: a longer one tells
  // tables written whole instead of their rows, the largest first.
  static std::string text(const TransactionWrites& writes,
                          const std::function<const TableShape*(const std::string&)>& shapeOf);
  // Reads a told text into `tables`, merged with what is there; false for "*" or a text not
  // understood.
  static bool read(std::string_view text, std::vector<OutsideTableChange>& tables);
};

// What one look at the company database found other transactions wrote since the look before
// (see the db README, "Other users' writes"). The look reads, in one statement and so in one
// state of the database: the server's snapshot, the change table's floor, and the rows of the
// change table of every transaction that may have ended since the look before. (pg_changes.cpp)
struct FeedLook {
  std::string snapshot;
  bool all = true;   // any table may have changed
  bool any = false;  // some table changed (`tables` says which, unless `all`)
  std::vector<OutsideTableChange> tables;
  // What the look's text found, judged against the watch's last look, which it then moves on;
  // `fed`: the look read the change table (else its text is the snapshot alone, and any ended
  // transaction counts as a change of every table). `own`: this connection's transaction that
  // ended since the last look (0: none).
  static FeedLook take(const std::string& text, bool fed, CommitWatch& watch, uint64_t own);

 private:
  void read(const std::string& text, const CommitWatch& last, uint64_t own);
};

class PgBackend;

// A statement prepared on the server (pg_statement.cpp).
class PgStatement final : public Statement {
 public:
  PgStatement(PgBackend& owner, std::string name, std::string sql, PGresult* desc);
  ~PgStatement() override {
    if (res_) PQclear(res_);
    if (desc_) PQclear(desc_);
  }

  void bind(int index, const Value& v) override;
  bool step() override;
  // Queues the statement with its bound values in the connection's pipeline (no answer read).
  bool send();
  // Takes the values bound on `other`, a statement with the same parameters.
  void copyBindings(const PgStatement& other);
  // The values bound, as sent (NULL where `isNull`), and the type the server gave each.
  const std::vector<std::string>& params() const { return params_; }
  const std::vector<char>& nulls() const { return isNull_; }
  void bindText(size_t i, const std::string& text, bool null) {
    params_[i] = text;
    isNull_[i] = null ? 1 : 0;
    if (static_cast<int>(i) == limitAt_) chooseLimited();
  }
  Oid paramType(int i) const { return PQparamtype(desc_, i); }
  // Takes `r` as the answer of a run sent in the pipeline.
  void adopt(PGresult* r);
  const std::string& sql() const { return sql_; }
  int columnCount() override { return PQnfields(desc_); }
  std::string columnName(int i) override { return PQfname(desc_, i); }
  ColumnType columnType(int i) override;
  Value column(int i, ColumnType type) override;
  void readRow(const std::vector<ColumnInfo>& columns, TableRow& out) override;

  void reset() override {
    if (res_) PQclear(res_);
    res_ = nullptr;
    row_ = -1;
    local_.on = false;
  }
  int64_t changes() override { return local_.on ? 1 : changes_; }

  // The row an insert sent without waiting for its answer gives back (see
  // PgBackend::sendInsert): the texts the server would have returned and their types.
  struct LocalRow {
    bool on = false;
    std::vector<std::string> texts;
    std::vector<char> nulls;
    const std::vector<Oid>* types = nullptr;
  };
  LocalRow& localRow() { return local_; }
  bool isInsert() const { return insert_; }
  // Whether the last column of the statement's answer is the transaction's id (kalvo_xid).
  bool tellsXid() const { return tellsXid_; }
  // The statement's description by the server (parameters and result columns).
  const PGresult* description() const { return desc_; }

  // What the statement writes, when it is a cursor's write of one row (null otherwise), and for
  // an insert made to give the row id to columns of its own, those columns.
  const RowWrite* rowWrite() const { return write_.get(); }
  const std::vector<std::string>& takingId() const { return takingId_; }
  void setRowWrite(const RowWrite& write, std::vector<std::string> takingId = {}) {
    write_ = std::make_unique<RowWrite>(write);
    takingId_ = std::move(takingId);
    insert_ = write.kind == RowWrite::Kind::Insert;
  }
  // The read's limit (see ReadShape): set once, when the statement is first prepared as a read.
  void setReadShape(const ReadShape& shape);

 private:
  // A text that ends in "LIMIT $n", its last parameter, runs as the same text with the limit
  // bound written in (prepared once for each of a few limits): the server plans a statement
  // once for all its runs only when the plan it would make for any values costs no more than
  // those it makes for the values given, and for a limit it cannot see it reckons with a tenth
  // of the table. With the limit written in it plans once; else it plans again on every run.
  static constexpr size_t kLimitedTexts = 8;
  void chooseLimited();
  // The name and number of parameters the statement runs as with the values bound.
  const std::string& runName() const { return limited_ != nullptr ? limited_->name_ : name_; }
  int runParams() const { return static_cast<int>(params_.size()) - (limited_ != nullptr ? 1 : 0); }

  PgBackend& owner_;
  std::string name_;
  std::string sql_;
  PGresult* desc_;
  PGresult* res_ = nullptr;
  int row_ = -1;
  int64_t changes_ = 0;
  std::vector<std::string> params_;
  std::vector<char> isNull_;
  std::vector<const char*> ptrs_;
  LocalRow local_;
  bool insert_ = false;  // a cursor's INSERT that returns the new row
  bool tellsXid_ = false;
  std::unique_ptr<RowWrite> write_;
  std::vector<std::string> takingId_;
  bool shapeSet_ = false;
  int limitAt_ = -1;      // the parameter of a text that ends in "LIMIT $n"
  size_t limitText_ = 0;  // where its placeholder begins
  std::vector<std::pair<std::string, PgStatement*>> limitedTexts_;  // by the limit's text
  PgStatement* limited_ = nullptr;  // the text with the limit bound written in, when it runs so
};

// The PostgreSQL backend: server statements prepared once (PQprepare) and run with bound
// parameters; writes of a batch sent through libpq's pipeline without waiting.
class PgBackend : public Backend {
 public:
  PgBackend(PGconn* conn, std::string display) : conn_(conn), display_(std::move(display)) {}
  ~PgBackend() override {
    cache_.clear();
    PQfinish(conn_);
  }

  // The connection, its statements and their errors (pg_backend.cpp).
  Dialect dialect() const override { return Dialect::Postgres; }
  const std::string& displayName() const override { return display_; }
  bool isLocalServer() const override;
  Statement& prepare(const std::string& sql) override { return prepareTyped(sql, {}); }
  Statement& prepareRead(const std::string& sql, const ReadShape& shape) override;
  Statement& prepareWrite(const std::string& sql, const RowWrite& write) override;
  PgStatement& prepareTyped(const std::string& sql, const std::vector<Oid>& types);
  void exec(const std::string& sql) override;
  void check(PGresult* r, const std::string& sql);
  PGconn* conn() { return conn_; }

  // Write batches, grouped updates and reads sent together (pg_pipeline.cpp).
  void write(Statement& st, const std::string& missing) override;
  void sendWrite(PgStatement& w, const std::string& missing, uint64_t batch,
                 std::string* capture = nullptr);
  PgStatement& mustChange(PgStatement& write);
  bool joinGroup(PgStatement& write, const std::string& missing);
  void flushGroup();
  static bool isRowUpdate(const PgStatement& st);
  PgStatement& groupStatement(const PgStatement& single, size_t rows);
  uint64_t openBatch() override;
  bool batchFailed() const override { return kept_ != nullptr; }
  bool batchFailed(uint64_t serial) const override {
    return kept_ != nullptr && keptBatch_ == serial;
  }
  void closeBatch(bool quiet) override;
  bool sync(PgStatement* read = nullptr);
  bool readTogether(const std::vector<Statement*>& reads) override;
  bool syncReads(std::vector<PgStatement*> reads);

  // Transactions, locks and the commit detection (pg_transactions.cpp).
  void rollback() override;
  void begin() override;
  void beginReading() override;
  void beginLocked(const std::string& name) override;
  void lock(const std::string& name) override;
  // `values`, when given, takes the first value of each result with rows, in order (a
  // statement prepared on its first run answers its preparing too, with no rows).
  std::string runPipelined(
      const std::vector<std::pair<const char*, std::vector<std::string>>>& statements,
      std::vector<std::string>* values = nullptr);
  void commit() override;
  int64_t dataVersion() override { return version_; }
  bool othersCommittedSinceLook() override;
  bool rowsWrittenSinceLook(const TableShape& shape, const std::vector<int64_t>& rowIds) override;
  // Check mode: nothing of an earlier transaction still waits to be sent or answered when a
  // transaction begins or has committed (a held group, a write in the pipeline).
  void checkNothingWaits(const char* when) const;

  // Other users' writes read from the change table at each look, this connection's own told
  // there (pg_changes.cpp).
  void tellWrites(const TransactionWrites& writes) override;
  bool changedTables(std::vector<OutsideTableChange>& tables) override;
  bool tellsRows() const override { return true; }
  // Whether the change table can be read and told to (see Feed), asked when not known: at the
  // first look and after DDL through this connection.
  void checkFeed();
  // Appends the look at the database to `statements`: the snapshot alone, or with the change
  // table's rows since the last look when the feed is read (then it returns true), but for
  // those of this connection's transaction `own` (0: none). The look's text comes back as the
  // statement's value.
  bool addLook(std::vector<std::pair<const char*, std::vector<std::string>>>& statements,
               uint64_t own);
  // After a look: moves the data version when another transaction may have changed this
  // database since the look before, and names the tables changed when the change table tells
  // them (see FeedLook::take).
  void noteLook(const std::string& text, bool fed, uint64_t own);
  // Sends what this transaction tells of its writes, and now and then the pruning of the
  // change table, ahead of its COMMIT in the pipeline.
  void sendTold();
  std::string runBatch(const char* sql, int statements);
  // Runs the text that begins a transaction and looks at the snapshot (begin, beginReading).
  void beginWith(const char* sql);

  // Inserts sent without waiting, inserts that give the row id to columns of their own, ids
  // taken ahead (pg_inserts.cpp).
  bool sendInsert(PgStatement& st);
  Statement* insertTakingRowId(Statement& insert,
                               const std::vector<std::string>& takeRowId) override;
  void takeRowIdAhead(const TableShape& shape) override;
  // Row ids are taken anew in each transaction (see takeRowId): appends to `statements` the
  // fetch of a block for each table that took ids in the transaction before, to run in the
  // round trip that begins the new one (after its lock), and forgets the others' ids; returns
  // the tables fetched for, in order. takeRenewedIds takes the blocks from the statements'
  // values, from `first` on.
  std::vector<std::string> renewIdBlocks(
      std::vector<std::pair<const char*, std::vector<std::string>>>& statements);
  void takeRenewedIds(const std::vector<std::string>& tables,
                      const std::vector<std::string>& values, size_t first);

  // Table shapes and column types (pg_shapes.cpp).
  ColumnType sourceColumnType(Oid table, int attnum, Oid fallback);
  void forgetSourceTypes() { sourceTypes_.clear(); }

 protected:
  TableShape loadShape(const std::string& canonical) override;
  void loadUniqueKeys(int64_t oid, const std::map<int64_t, std::pair<std::string, size_t>>& printed,
                      TableShape& s);
  static bool isKeyExprText(const std::string& text, const std::string& name, ColumnType type);

 private:
  PGconn* conn_;
  std::string display_;
  // Writes sent in the pipeline whose answers are not read yet.
  struct Queued {
    const std::string* sql;
    std::string missing;
    std::string* capture;  // takes the first value of the answer, when given
    uint64_t batch;        // the outermost batch the write was sent in (0: none)
    bool xid = false;      // the answer's last value is the transaction's id
  };

  static bool isDivisionByZero(const PGresult* r) {
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    return state != nullptr && std::strcmp(state, "22012") == 0;
  }

  // Throws a failure that a quiet end of a batch kept.
  void throwKept() {
    if (kept_) throw DbError(*kept_);
  }

  // Updates held to be sent as one statement (see joinGroup): the values bound on each.
  struct GroupRow {
    std::vector<std::string> values;
    std::vector<char> nulls;
  };
  struct Group {
    PgStatement* single = nullptr;
    std::string missing;
    uint64_t batch = 0;
    std::vector<GroupRow> rows;
  };

  // How a table takes an insert (see sendInsert), read from the catalogue once per table.
  struct ColumnFacts {
    bool told = false;  // the server's stored text of a value is told on this side
    PgColumnStore store;
    bool hasDefault = false;
    bool notNull = false;
    bool generated = false;
    bool identityAlways = false;
    bool sequence = false;  // the column takes its values from a sequence this connection may use
  };
  struct TableFacts {
    bool plain = false;  // an ordinary table without rules, row security or triggers but the
                         // change trigger (which writes no row of the table)
    std::unordered_map<std::string, ColumnFacts> columns;  // by the column's real name
  };
  // An insert statement of a cursor that sendInsert may send: for each column it returns (the
  // row id not among them) the parameter it takes (-1: none; kTheRowId: the row's id) and how
  // the column stores it.
  static constexpr int kTheRowId = -2;
  struct InsertPlan {
    PgStatement* send = nullptr;  // the insert with the row id given, returning nothing
    std::string table;            // canonical name
    std::string sequenceTable;    // the table and row id column whose sequence gives the ids
    std::string sequenceColumn;
    std::vector<int> param;
    std::vector<PgColumnStore> store;
    std::vector<char> notNull;
    std::vector<Oid> types;  // of every column returned, the row id's last
  };
  // Row ids taken from a table's sequence and not used yet.
  struct RowIds {
    std::vector<int64_t> ids;
    size_t next = 0;
    std::string sequenceTable, sequenceColumn;  // of the plan that took them
    int64_t taken = 0;                          // ids taken in the open transaction
    int64_t want = 0;                           // how many the next transaction takes ahead
    int64_t block = limits().idBlock;           // how many the next fetch takes
  };

  // The insert plans and what they are made of (pg_inserts.cpp).
  InsertPlan* insertPlan(PgStatement& st);
  std::unique_ptr<InsertPlan> makeInsertPlan(PgStatement& st);
  PgStatement* makeInsertTakingRowId(PgStatement& insert,
                                     const std::vector<std::string>& takeRowId);
  const std::string& sequenceOf(const std::string& table, const std::string& rowId);
  static bool idsFromSequence(const TableFacts& facts, const std::string& rowId);
  const TableFacts& tableFacts(const std::string& table);
  int64_t takeRowId(InsertPlan& plan);
  bool rowIdFor(InsertPlan& plan, int64_t& id);
  void forgetInserts(const std::string& canonical = {});

  int counter_ = 0;
  int batches_ = 0;
  Group group_;
  uint64_t serial_ = 0;     // of the outermost batch open or last opened
  uint64_t keptBatch_ = 0;  // the outermost batch whose write failed with kept_
  bool inPipeline_ = false;
  std::vector<Queued> queued_;
  std::unique_ptr<DbError> kept_;
  CommitWatch watch_;
  // What this connection knows of the change table: not yet asked; there is none (or this role
  // may not use it: every ended transaction then counts as a change); it is told to but not
  // read (a table of the schema has no trigger that adds to it); it is read and told to.
  enum class Feed { Unknown, None, Told, Read };
  Feed feed_ = Feed::Unknown;
  bool mayPrune_ = false;
  int toldSincePrune_ = 0;
  std::string told_;  // what the open transaction tells at its commit ("" for nothing)
  bool changesNamed_ = false;
  std::vector<OutsideTableChange> changedTables_;  // of the last look that counted a change
  int64_t version_ = 0;
  uint64_t ownId_ = 0;  // of the last transaction committed, when it wrote
  uint64_t xid_ = 0;    // of the transaction open, once a write's answer told it
  std::unordered_map<std::string, std::unique_ptr<PgStatement>> cache_;
  std::unordered_map<Oid, std::map<int, ColumnType>> sourceTypes_;
  std::unordered_map<std::string, std::unique_ptr<TableFacts>> facts_;  // by canonical name
  std::unordered_map<const PgStatement*, std::unique_ptr<InsertPlan>> plans_;
  // Row ids taken ahead in the open transaction, by canonical table name (their texts, empty
  // until the round trip that takes them has run), and the tables that ever took one.
  std::unordered_map<std::string, std::string> aheadIds_;
  std::unordered_set<std::string> inOrder_;
  std::unordered_map<std::string, RowIds> rowIds_;  // by canonical name
  // insertTakingRowId's statements by the insert's text and the columns (null where there is none).
  std::unordered_map<std::string, PgStatement*> takingTexts_;
  std::unordered_map<std::string, std::string> sequences_;  // see sequenceOf, by real name
};

}  // namespace kalvo::db::pg
