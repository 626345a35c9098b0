// Connection: opening a company database, transactions and the table shapes it reports.
#include "platform/db/connection.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/error.h"
#include "platform/db/connection_internal.h"

namespace kalvo::db {

const TableShape& Backend::shape(std::string_view table) {
  const std::string canonical = canonicalTableName(table);
  auto it = shapes_.find(canonical);
  if (it == shapes_.end()) {
    it = shapes_.emplace(canonical, std::make_unique<TableShape>(loadShape(canonical))).first;
  }
  return *it->second;
}

// Steps until the statement yields no more rows. The guard resets the statement even when step()
// or the check throws, so the cached statement is ready for its next use. When `missing` is empty,
// a write that changed no row is accepted.
void Backend::write(Statement& st, const std::string& missing) {
  StatementReset guard(st);
  while (st.step()) {
  }
  if (!missing.empty() && st.changes() == 0) throw DbError(missing);
}

// Trims blanks and tabs, then upper-cases, then strips a trailing ".ADT" only when something
// precedes it. For example " cust.adt " becomes "CUST", while ".adt" stays ".ADT" because its size
// is not above 4.
std::string canonicalTableName(std::string_view name) {
  size_t b = 0, e = name.size();
  while (b < e && (name[b] == ' ' || name[b] == '\t')) ++b;
  while (e > b && (name[e - 1] == ' ' || name[e - 1] == '\t')) --e;
  std::string u = upperAscii(name.substr(b, e - b));
  if (u.size() > 4 && u.compare(u.size() - 4, 4, ".ADT") == 0) u.resize(u.size() - 4);
  return u;
}

// Caching stays on unless KALVO_DB_CACHE is "off" in any letter case. A value of "check" therefore
// keeps caching on, and also turns checking on through checkedByDefault.
bool Connection::cachedByDefault() {
  const char* setting = std::getenv("KALVO_DB_CACHE");
  if (setting == nullptr) return true;
  return upperAscii(setting) != "OFF";
}

bool Connection::checkedByDefault() {
  const char* setting = std::getenv("KALVO_DB_CACHE");
  return setting != nullptr && upperAscii(setting) == "CHECK";
}

// Flushes standard error before abort() so the message is not lost with the process.
void cacheCheckFailed(const std::string& message) {
  std::fprintf(stderr, "kalvo: a kept database answer differs from the database: %s\n",
               message.c_str());
  std::fflush(stderr);
  std::abort();
}

// Options given explicitly win over the environment defaults. A "sqlite:" prefix is cut off (7
// characters) and the rest is the file path; any other target goes to PostgreSQL. Checking is
// passed as `cached && checked`, so a plain connection never checks.
std::unique_ptr<Connection> Connection::open(const std::string& target, bool create,
                                             const OpenOptions& options) {
  const bool cached = options.cached.value_or(cachedByDefault());
  const bool checked = options.checked.value_or(checkedByDefault());
  std::unique_ptr<Backend> backend;
  if (target.rfind("sqlite:", 0) == 0) {
    backend = openSqliteBackend(target.substr(7), create);
  } else {
    backend = openPgBackend(target);
  }
  backend->setCached(cached);
  backend->setChecking(cached && checked);
  return std::unique_ptr<Connection>(
      new Connection(std::make_unique<ConnectionState>(std::move(backend), cached, checked)));
}

Connection::Connection(std::unique_ptr<ConnectionState> state) : state_(std::move(state)) {}

// Rolls back a transaction left open and swallows any failure, since a destructor must not throw.
Connection::~Connection() {
  if (state_->inTransaction()) {
    try {
      state_->backend().rollback();
    } catch (...) {
      // Closing: the server drops the transaction with the connection anyway.
    }
  }
}

Dialect Connection::dialect() const { return state_->backend().dialect(); }
const std::string& Connection::displayName() const { return state_->backend().displayName(); }
bool Connection::isLocalServer() const { return state_->backend().isLocalServer(); }

// The flag is set only after the backend's begin succeeded, so a throwing begin leaves the
// connection outside a transaction. noteTransactionBegun then empties the write log, moves the
// read memo on and compares data versions.
void Connection::begin() {
  if (state_->inTransaction()) throw Error("A database transaction is already active.");
  state_->backend().begin();
  state_->setInTransaction(true);
  state_->noteTransactionBegun();
}

void Connection::beginReading() {
  if (state_->inTransaction()) throw Error("A database transaction is already active.");
  state_->backend().beginReading();
  state_->setInTransaction(true);
  state_->noteTransactionBegun();
}

void Connection::beginLocked(std::string_view lockName) {
  if (state_->inTransaction()) throw Error("A database transaction is already active.");
  state_->backend().beginLocked(std::string(lockName));
  state_->setInTransaction(true);
  state_->noteTransactionBegun();
}

bool Connection::cached() const { return state_->cached(); }
bool Connection::checking() const { return state_->checking(); }

// A version of -1 counts as a change on every look. When the backend names the changed tables,
// each table's counter moves and its kept stretches are cut or dropped. Otherwise anyTableOutside_
// moves, shifting every table's epoch at once. For example, with anyTableOutside_=2 and a counter
// of 3, the epoch goes from 5 to 6.
void ConnectionState::noteDataVersion() {
  const int64_t version = backend_->dataVersion();
  if (version < 0 || version != lastDataVersion_) {
    ++outsideEpoch_;
    std::vector<OutsideTableChange> tables;
    if (version >= 0 && backend_->changedTables(tables)) {
      for (const OutsideTableChange& t : tables) {
        uint64_t& counter = tableOutside_[t.table];
        const uint64_t before = tableEpoch(counter);
        ++counter;
        if (!t.rowsKnown) continue;
        readMemo_.outsideRowsChanged(t.table, before, tableEpoch(counter),
                                     [&](std::vector<ReadMemo::Stretch>& stretches) {
                                       const TableShape& shape = backend_->shape(t.table);
                                       if (shape.exists) {
                                         takeOutsideChange(shape, stretches, t);
                                       } else {
                                         stretches.clear();
                                       }
                                     });
      }
    } else {
      ++anyTableOutside_;
    }
  }
  lastDataVersion_ = version;
}

uint64_t Connection::outsideMark() const { return state_->outsideEpoch(); }

bool Connection::changedOutsideSince(uint64_t mark) const {
  // A plain connection keeps nothing, so every mark counts as stale.
  return !state_->cached() || mark != state_->outsideEpoch();
}

uint64_t Connection::outsideMark(std::string_view table) {
  // Asking creates the table's counter at 0 if it was absent.
  return state_->tableEpoch(state_->tableOutsideCounter(canonicalTableName(table)));
}

bool Connection::changedOutsideSince(uint64_t mark, std::string_view table) {
  return !state_->cached() || mark != outsideMark(table);
}

void Connection::lockUntilEnd(std::string_view name) {
  if (!state_->inTransaction()) throw Error("A lock needs an open database transaction.");
  state_->backend().lock(std::string(name));
  // Commits that another connection made while this one waited for the lock must count as outside
  // changes, so the data version is read again.
  state_->noteDataVersion();
}

// Writes are told before COMMIT. On failure, the in-transaction flag is cleared before the
// rollback so that a failing rollback still leaves the connection outside a transaction. The
// generation bump makes cursors drop their read-ahead, and the original exception is rethrown.
void Connection::commit() {
  if (!state_->inTransaction()) throw Error("No database transaction is active.");
  try {
    state_->backend().tellWrites(state_->transactionWrites());
    state_->backend().commit();
    state_->forgetTransactionWrites();
  } catch (...) {
    state_->forgetTransactionWrites();
    // A failed commit leaves nothing half-written: roll back what is left.
    state_->setInTransaction(false);
    try {
      state_->backend().rollback();
    } catch (...) {
    }
    state_->bumpGeneration();
    throw;
  }
  state_->setInTransaction(false);
}

// State is updated before the backend rollback, so it stays consistent even if the rollback
// throws.
void Connection::rollback() {
  if (!state_->inTransaction()) throw Error("No database transaction is active.");
  state_->setInTransaction(false);
  state_->forgetTransactionWrites();
  state_->bumpGeneration();
  state_->backend().rollback();
}

bool Connection::inTransaction() const { return state_->inTransaction(); }

bool Connection::tableExists(std::string_view table) {
  return state_->backend().shape(table).exists;
}

void Connection::dropTable(std::string_view table) {
  const TableShape& s = state_->backend().shape(table);
  if (!s.exists) return;
  // The SQL text is built before clearSchemaCache(), which destroys the TableShape that `s` refers
  // to.
  const std::string sql = "DROP TABLE " + s.quoted;
  clearSchemaCache();
  state_->backend().exec(sql);
  state_->noteUnknownWrite();
}

const std::vector<std::string>& Connection::columns(std::string_view table) {
  return state_->backend().shape(table).columnNames;
}

bool Connection::hasColumn(std::string_view table, std::string_view column) {
  return state_->backend().shape(table).find(upperAscii(column)) >= 0;
}

void Connection::clearSchemaCache() { state_->backend().clearShapes(); }

// Shapes are forgotten after the DDL runs, so the next shape() reloads the table as it now is.
void Connection::executeDdl(const std::string& sql) {
  state_->backend().exec(sql);
  clearSchemaCache();
  state_->noteUnknownWrite();
}

bool Connection::batchFailed() const { return state_->backend().batchFailed(); }

DbTraffic Connection::traffic() const { return state_->backend().traffic; }

void Connection::setBusyTimeout(int milliseconds) {
  setSqliteBusyTimeout(state_->backend(), milliseconds);
}

WriteBatch::WriteBatch(Connection& conn) : conn_(conn) {
  // Outside a transaction each write is its own: it is run at once.
  if (conn_.inTransaction() && conn_.state_->cached()) {
    serial_ = conn_.state_->backend().openBatch();
    open_ = true;
  }
}

WriteBatch::~WriteBatch() { close(); }

void WriteBatch::close() {
  if (!open_) return;
  // open_ is cleared first so that a closeBatch that throws is not repeated by the destructor.
  open_ = false;
  conn_.state_->backend().closeBatch(true);
}

bool WriteBatch::failed() const {
  return serial_ != 0 && conn_.state_->backend().batchFailed(serial_);
}

void WriteBatch::end() {
  if (!open_) return;
  open_ = false;
  // Passing false makes the outermost end read the outstanding answers and throw the first
  // failure.
  conn_.state_->backend().closeBatch(false);
}

Transaction::~Transaction() {
  if (!done_ && conn_.inTransaction()) {
    try {
      conn_.rollback();
    } catch (...) {
      // A destructor must not throw; the transaction ends with the connection.
    }
  }
}

void Transaction::commit() {
  // done_ is set before commit, because a failed commit has already rolled back; the destructor
  // then does not roll back a second time.
  done_ = true;
  conn_.commit();
}

}  // namespace kalvo::db
