// Connection: one open company database (SQLite file or PostgreSQL database).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/value.h"

namespace kalvo::db {

enum class Dialect { Sqlite, Postgres };

// What a connection has asked of the database: statements run, and the round trips they took
// (a server answers several statements sent together in one round trip; an embedded database
// counts one per statement).
struct DbTraffic {
  uint64_t statements = 0;
  uint64_t roundTrips = 0;
};

// The engine-specific part and the change counters of a connection, internal to platform/db.
class ConnectionState;

// How a connection is opened.
struct OpenOptions {
  // Whether the layer may answer reads from what it keeps (answers, rows read ahead, stretches)
  // and send writes without waiting for each answer. A plain connection (false) asks the
  // database on every read and waits for every write; it reads and writes the same rows. Unset:
  // kept unless the environment variable KALVO_DB_CACHE is "off".
  std::optional<bool> cached;
  // Whether a cached connection checks what it keeps: each answer it gives from what it kept is
  // read again the plain way in the same transaction, and a difference stops the program with a
  // message naming the table, the key and both rows (cacheCheckFailed). Writes are made once.
  // Unset: when the environment variable KALVO_DB_CACHE is "check". No effect on a plain
  // connection.
  std::optional<bool> checked = std::nullopt;
};

// Stops the program: a kept answer differed from what the database holds (check mode). The
// message goes to standard error first.
[[noreturn]] void cacheCheckFailed(const std::string& message);

class Connection {
 public:
  // Opens "sqlite:/path/file" (created when missing only if `create` is set) or a PostgreSQL
  // connection string ("postgresql://..." or "host=... dbname=..."). SQLite runs in WAL mode with a
  // busy timeout. Throws kalvo::DbError with a message naming the database, never the password.
  static std::unique_ptr<Connection> open(const std::string& target, bool create = false,
                                          const OpenOptions& options = {});
  // Whether KALVO_DB_CACHE asks for plain connections ("off"): the default of OpenOptions.
  static bool cachedByDefault();
  // Whether KALVO_DB_CACHE asks for checked connections ("check"): the default of
  // OpenOptions::checked.
  static bool checkedByDefault();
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
  // begin(), then lockUntilEnd(lockName) first thing in the transaction, in one round trip on a
  // server. When the lock fails the transaction is rolled back and the failure thrown.
  void beginLocked(std::string_view lockName);
  void commit();
  void rollback();
  // begin() for a transaction that only reads: it sees one state of the database throughout,
  // so that reads it repeats are answered from what the connection keeps, and on SQLite it
  // takes no write lock (another user may write meanwhile; this one must not).
  void beginReading();
  bool inTransaction() const;
  // Whether this connection keeps what it read (see OpenOptions::cached).
  bool cached() const;
  // Whether this connection checks each kept answer against a plain read (see
  // OpenOptions::checked). Callers that keep values of their own check them too when it is set.
  bool checking() const;
  // A mark of what this connection knows of other connections' changes, for
  // changedOutsideSince().
  uint64_t outsideMark() const;
  // Whether another connection (another user or process) may have changed the database since
  // `mark` was taken, as far as this connection has looked (when a transaction begins and after
  // a lock): what a caller kept of its reads since then must be read again. Always true on a
  // plain connection, so a caller's own kept values are read again too.
  bool changedOutsideSince(uint64_t mark) const;
  // The same for the rows of one table (any letter case, with or without ".ADT"): the mark moves
  // only with another connection's change that may have touched that table.
  uint64_t outsideMark(std::string_view table);
  bool changedOutsideSince(uint64_t mark, std::string_view table);
  // Holds a lock named `name` until the transaction ends; another connection that asks for the
  // same name waits until then. Taken first in a transaction, it makes the transactions of two
  // users about one thing run one after the other, each seeing what the other committed. On
  // SQLite a transaction already holds the database's write lock, so nothing more is taken.
  // What another user committed while this one waited counts as their change since the
  // transaction began (changedOutsideSince() says so): nothing read before the wait is answered
  // again from memory. Throws outside a transaction.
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

  // Whether a write sent in a WriteBatch of the open transaction failed: every statement
  // throws that failure until the rollback.
  bool batchFailed() const;

  // Statements and round trips since the connection opened (for benchmarks and diagnostics).
  DbTraffic traffic() const;

  // How long an embedded database waits for another user's write before it reports the
  // database as busy (10 seconds unless set; no effect on a server).
  void setBusyTimeout(int milliseconds);

 private:
  friend ConnectionState& connectionState(Connection& conn);
  friend class WriteBatch;
  explicit Connection(std::unique_ptr<ConnectionState> state);
  std::unique_ptr<ConnectionState> state_;
};

// While a WriteBatch lives, the updates and deletes of the connection's cursors are sent to a
// server without waiting for each answer (PostgreSQL's pipeline): the answers come back with
// the next read, at end() and before a commit, and the first failure (a failed statement, or a
// row another user deleted) is thrown there rather than by the post() that wrote it; it stays
// with the transaction (every later statement and the commit throw it again) until a rollback.
// Meant for a run of writes whose failures all end the same way (the row's transaction rolled
// back). Only inside a transaction; no effect on SQLite.
class WriteBatch {
 public:
  explicit WriteBatch(Connection& conn);
  // Ends the batch without throwing: a failure among the answers still outstanding is thrown
  // by the connection's next statement or commit instead.
  ~WriteBatch();
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;
  // Ends the batch: reads the answers still outstanding and throws the first failure.
  void end();
  // Ends the batch without reading the answers still outstanding: they come back with the
  // connection's next statement (or its commit), which throws a failure among them.
  void close();
  // Whether a write sent in this batch failed, as far as the answers have been read (on a
  // server; on SQLite a failed write throws at once and this stays false).
  bool failed() const;

 private:
  Connection& conn_;
  bool open_ = false;
  uint64_t serial_ = 0;  // the backend's number of the outermost batch this one is part of
};

// Rolls back on destruction unless committed.
class Transaction {
 public:
  enum class Kind { Writing, Reading };
  // A reading transaction (see Connection::beginReading) must not write.
  explicit Transaction(Connection& conn, Kind kind = Kind::Writing) : conn_(conn) {
    if (kind == Kind::Reading) {
      conn_.beginReading();
    } else {
      conn_.begin();
    }
  }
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
