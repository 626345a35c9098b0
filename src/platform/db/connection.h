// Connection: one open company database (SQLite file or PostgreSQL database).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/value.h"

namespace kalvo::db {

enum class Dialect { Sqlite, Postgres };

// The engine-specific part and the change counters of a connection, internal to platform/db.
class ConnectionState;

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
  // write lock, what was read in transactions of one epoch stays as it was unless this
  // connection wrote it.
  uint64_t outsideEpoch() const;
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

 private:
  friend ConnectionState& connectionState(Connection& conn);
  explicit Connection(std::unique_ptr<ConnectionState> state);
  std::unique_ptr<ConnectionState> state_;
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
