// Connection: one open company database (SQLite file or PostgreSQL database).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/value.h"

namespace kalvo::db {

enum class Dialect { Sqlite, Postgres };

class Backend;  // engine-specific part, internal to platform/db

class Connection {
 public:
  // Opens "sqlite:/path/file" (created when missing only if `create` is set) or a PostgreSQL
  // connection string ("postgresql://..." or "host=... dbname=..."). SQLite runs in WAL mode with a
  // busy timeout. Throws kalvo::DbError with a message naming the database, never the password.
  static std::unique_ptr<Connection> open(const std::string& target, bool create = false);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Dialect dialect() const;
  // The target as given, with any password removed (for messages).
  const std::string& displayName() const;
  // True for an embedded file or a server on this machine.
  bool isLocalServer() const;

  // Transactions. begin() inside a transaction throws; commit/rollback outside one throw.
  void begin();
  void commit();
  void rollback();
  bool inTransaction() const;
  // Moves when a transaction begins after another connection (another user or process) changed
  // the database, and on every transaction on a server. On SQLite, where a transaction holds the
  // write lock, rows read in transactions of one epoch stay as they were unless this connection
  // wrote them (see tableGeneration).
  uint64_t outsideEpoch() const { return outsideEpoch_; }
  // Holds a lock named `name` until the transaction ends; another connection that asks for the
  // same name waits until then. Taken first in a transaction, it makes the transactions of two
  // users about one thing run one after the other, each seeing what the other committed. On
  // SQLite a transaction already holds the database's write lock, so nothing more is taken.
  // Throws outside a transaction.
  void lockUntilEnd(std::string_view name);

  // Table names in any letter case, with or without ".ADT".
  bool tableExists(std::string_view table);
  void dropTable(std::string_view table);
  // Column names of a table, upper case, in table order; empty when the table is missing.
  const std::vector<std::string>& columns(std::string_view table);
  // Whether the table has the column (any case). Cached per table.
  bool hasColumn(std::string_view table, std::string_view column);
  // Forgets cached table shapes (after DDL).
  void clearSchemaCache();

  // Runs SQL text without parameters and without rows (DDL from the schema catalogue).
  void executeDdl(const std::string& sql);

  // How long an embedded database waits for another user's write before it reports the
  // database as busy (10 seconds unless set; no effect on a server).
  void setBusyTimeout(int milliseconds);

  // Counter bumped by every write and rollback through this connection; cursors drop their
  // read-ahead when it moves.
  uint64_t generation() const { return generation_; }
  // A write whose tables are not known (a statement, a rollback, DDL): any table may have changed.
  void bumpGeneration() {
    ++generation_;
    ++untargetedWrites_;
  }
  // A write to one table (canonical name) through a cursor or a query of that table.
  void bumpTableGeneration(const std::string& canonical) {
    ++generation_;
    ++tableWrites_[canonical];
  }
  // The counter of writes to one table (canonical name); it lives as long as the connection.
  const uint64_t& tableWriteCounter(const std::string& canonical) {
    return tableWrites_[canonical];
  }
  // Moves whenever the rows of the table of `tableCounter` may have changed through this
  // connection: a write to it, or a write to tables not known.
  uint64_t tableGeneration(const uint64_t& tableCounter) const {
    return untargetedWrites_ + tableCounter;
  }

  Backend& backend() { return *backend_; }

 private:
  explicit Connection(std::unique_ptr<Backend> backend);
  std::unique_ptr<Backend> backend_;
  uint64_t generation_ = 0;
  uint64_t untargetedWrites_ = 0;
  std::unordered_map<std::string, uint64_t> tableWrites_;
  bool inTransaction_ = false;
  uint64_t outsideEpoch_ = 0;
  int64_t lastDataVersion_ = -1;
};

// Rolls back on destruction unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& conn) : conn_(conn) { conn_.begin(); }
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& conn_;
  bool done_ = false;
};

// Normalises a table name: upper case, ".ADT" removed, blanks trimmed.
std::string canonicalTableName(std::string_view name);

}  // namespace kalvo::db
