// Connection: opening a company database, transactions and the table shapes it reports.
#include "platform/db/connection.h"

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

std::string canonicalTableName(std::string_view name) {
  size_t b = 0, e = name.size();
  while (b < e && (name[b] == ' ' || name[b] == '\t')) ++b;
  while (e > b && (name[e - 1] == ' ' || name[e - 1] == '\t')) --e;
  std::string u = upperAscii(name.substr(b, e - b));
  if (u.size() > 4 && u.compare(u.size() - 4, 4, ".ADT") == 0) u.resize(u.size() - 4);
  return u;
}

std::unique_ptr<Connection> Connection::open(const std::string& target, bool create) {
  std::unique_ptr<Backend> backend;
  if (target.rfind("sqlite:", 0) == 0) {
    backend = openSqliteBackend(target.substr(7), create);
  } else {
    backend = openPgBackend(target);
  }
  return std::unique_ptr<Connection>(new Connection(std::move(backend)));
}

Connection::Connection(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

Connection::~Connection() {
  if (inTransaction_) {
    try {
      backend_->exec("ROLLBACK");
    } catch (...) {
      // Closing: the server drops the transaction with the connection anyway.
    }
  }
}

Dialect Connection::dialect() const { return backend_->dialect(); }
const std::string& Connection::displayName() const { return backend_->displayName(); }
bool Connection::isLocalServer() const { return backend_->isLocalServer(); }

void Connection::begin() {
  if (inTransaction_) throw Error("A database transaction is already active.");
  backend_->begin();
  inTransaction_ = true;
  const int64_t version = backend_->dataVersion();
  if (version < 0 || version != lastDataVersion_) ++outsideEpoch_;
  lastDataVersion_ = version;
}

void Connection::lockUntilEnd(std::string_view name) {
  if (!inTransaction_) throw Error("A lock needs an open database transaction.");
  if (dialect() != Dialect::Postgres) return;
  // A transaction-scoped advisory lock on a 64-bit hash of the name; the server frees it at
  // COMMIT or ROLLBACK.
  Statement& s = backend_->prepare(
      "SELECT 1 FROM (SELECT pg_advisory_xact_lock(hashtextextended($1, 0))) AS l");
  StatementReset reset(s);
  s.bind(0, Value(std::string(name)));
  s.step();
}

void Connection::commit() {
  if (!inTransaction_) throw Error("No database transaction is active.");
  try {
    backend_->exec("COMMIT");
  } catch (...) {
    // A failed commit leaves nothing half-written: roll back what is left.
    inTransaction_ = false;
    try {
      backend_->exec("ROLLBACK");
    } catch (...) {
    }
    bumpGeneration();
    throw;
  }
  inTransaction_ = false;
}

void Connection::rollback() {
  if (!inTransaction_) throw Error("No database transaction is active.");
  inTransaction_ = false;
  bumpGeneration();
  backend_->exec("ROLLBACK");
}

bool Connection::inTransaction() const { return inTransaction_; }

bool Connection::tableExists(std::string_view table) { return backend_->shape(table).exists; }

void Connection::dropTable(std::string_view table) {
  const TableShape& s = backend_->shape(table);
  if (!s.exists) return;
  const std::string sql = "DROP TABLE " + s.quoted;
  clearSchemaCache();
  backend_->exec(sql);
  bumpGeneration();
}

const std::vector<std::string>& Connection::columns(std::string_view table) {
  return backend_->shape(table).columnNames;
}

bool Connection::hasColumn(std::string_view table, std::string_view column) {
  return backend_->shape(table).find(upperAscii(column)) >= 0;
}

void Connection::clearSchemaCache() { backend_->clearShapes(); }

void Connection::executeDdl(const std::string& sql) {
  backend_->exec(sql);
  clearSchemaCache();
  bumpGeneration();
}

void Connection::setBusyTimeout(int milliseconds) { setSqliteBusyTimeout(*backend_, milliseconds); }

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
  done_ = true;
  conn_.commit();
}

}  // namespace kalvo::db
