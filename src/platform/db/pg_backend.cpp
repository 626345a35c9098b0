// PostgreSQL backend: the connection, server statements prepared once (PQprepare) and run with
// bound parameters, and their errors.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/conninfo_redact.h"
#include "platform/db/pg_backend_internal.h"

namespace kalvo::db {

namespace pg {

namespace {

// The message of each DbError that check raises for SQLSTATE 40P01 (deadlock detected), 55P03
// (lock not available) or 40001 (serialization failure).
const char* const kBusyText = "The company database is busy; try again.";

}  // namespace

bool PgBackend::isLocalServer() const {
  const char* h = PQhost(conn_);
  const std::string host = h ? h : "";
  // An empty host, or one starting with '/' (a Unix-domain socket directory), means libpq connects
  // on this machine, as it does for the loopback names.
  return host.empty() || host == "localhost" || host == "127.0.0.1" || host == "::1" ||
         host[0] == '/';
}

Statement& PgBackend::prepareRead(const std::string& sql, const ReadShape& shape) {
  PgStatement& st = prepareTyped(sql, {});
  st.setReadShape(shape);
  return st;
}

Statement& PgBackend::prepareWrite(const std::string& sql, const RowWrite& write) {
  PgStatement& st = prepareTyped(sql, {});
  // A cached statement keeps the RowWrite it was first given; preparing the same text again with
  // another write does not replace it.
  if (st.rowWrite() == nullptr) st.setRowWrite(write);
  return st;
}

// As prepare(), with the parameters' types given (the server infers those not given).
PgStatement& PgBackend::prepareTyped(const std::string& sql, const std::vector<Oid>& types) {
  // The cache is keyed by the SQL text alone, so a later call with other `types` gets the
  // statement prepared with the first call's types.
  auto it = cache_.find(sql);
  if (it != cache_.end()) return *it->second;
  sync();
  // Server names run "k1", "k2", … from a counter that only grows, so each text gets its own name
  // on this connection.
  const std::string name = "k" + std::to_string(++counter_);
  traffic.roundTrips += 2;  // prepare and describe
  PGresult* r = PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(types.size()),
                          types.empty() ? nullptr : types.data());
  check(r, sql);
  PQclear(r);
  // desc is passed to the PgStatement and not cleared here; PgStatement's destructor clears its
  // desc_.
  PGresult* desc = PQdescribePrepared(conn_, name.c_str());
  check(desc, sql);
  auto stmt = std::make_unique<PgStatement>(*this, name, sql, desc);
  PgStatement& ref = *stmt;
  cache_.emplace(sql, std::move(stmt));
  return ref;
}

void PgBackend::exec(const std::string& sql) {
  // Anything but a rollback may change a table's definition.
  if (sql != "ROLLBACK") {
    forgetInserts();
    feed_ = Feed::Unknown;
  }
  sync();
  ++traffic.statements;
  ++traffic.roundTrips;
  PGresult* r = PQexec(conn_, sql.c_str());
  check(r, sql);
  PQclear(r);
}

// Throws DbError (and frees r) unless r reports success.
void PgBackend::check(PGresult* r, const std::string& sql) {
  // A null result, which libpq gives when it cannot build one, counts as a fatal error, and its
  // message is then taken from the connection.
  const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return;
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const std::string code = state ? state : "";
  std::string detail = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
  detail += " in: " + sql;
  // check frees r before it throws; on success r stays the caller's to clear.
  if (r) PQclear(r);
  if (code == "40P01" || code == "55P03" || code == "40001") throw DbError(kBusyText, detail);
  // Codes other than the busy ones are told apart by the connection's state: a broken connection
  // gives the lost-connection message, anything else kRunText.
  if (PQstatus(conn_) != CONNECTION_OK) {
    throw DbError("The connection to the company database was lost.", detail);
  }
  throw DbError(kRunText, detail);
}

}  // namespace pg

namespace {

// The connection string without its password, for messages.
std::string withoutPassword(const std::string& conninfo) {
  std::string s = conninfo;
  if (s.rfind("postgresql://", 0) == 0 || s.rfind("postgres://", 0) == 0) {
    const size_t start = s.find("://") + 3;
    const size_t at = s.find('@', start);
    const size_t slash = s.find('/', start);
    // An '@' counts only before the first '/', so one in the path or query is not taken as the end
    // of the user part.
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      const size_t colon = s.find(':', start);
      if (colon != std::string::npos && colon < at) s.erase(colon, at - colon);
    }
    const size_t q = s.find("password=");
    if (q != std::string::npos) {
      size_t e = s.find('&', q);
      s.erase(q, e == std::string::npos ? std::string::npos : e - q + 1);
      while (!s.empty() && (s.back() == '&' || s.back() == '?')) s.pop_back();
    }
    return s;
  }
  // Keyword form: each pair is copied but password, e.g. "host=h password='a b' dbname=d" becomes
  // "host=h dbname=d"; a quoted value may hold spaces and backslash-escaped quotes.
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t keyEnd = s.find('=', i);
    if (keyEnd == std::string::npos) {
      out += s.substr(i);
      break;
    }
    std::string key = s.substr(i, keyEnd - i);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    size_t v = keyEnd + 1;
    while (v < s.size() && s[v] == ' ') ++v;
    size_t e = v;
    if (e < s.size() && s[e] == '\'') {
      ++e;
      while (e < s.size() && s[e] != '\'') e += (s[e] == '\\') ? 2 : 1;
      ++e;
    } else {
      while (e < s.size() && s[e] != ' ') ++e;
    }
    // The backslash step of 2 or the closing ++e can pass the end of an unterminated quoted value.
    if (e > s.size()) e = s.size();
    if (key != "password") {
      if (!out.empty()) out += ' ';
      out += s.substr(i, e - i);
    }
    i = e;
  }
  return out;
}

}  // namespace

std::unique_ptr<Backend> openPgBackend(const std::string& conninfo) {
  const std::string display = withoutPassword(conninfo);
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    std::string detail = conn ? PQerrorMessage(conn) : "out of memory";
    // libpq needs PQfinish on a failed PGconn too, to free it.
    PQfinish(conn);
    throw DbError("The company database " + redactedConninfo(conninfo) + " could not be opened.",
                  redactConnectionMessage(conninfo, detail));
  }
  auto backend = std::make_unique<pg::PgBackend>(conn, display);
  backend->exec("SET client_min_messages = warning");
  // extra_float_digits = 3 makes the server print floating-point values with enough digits to read
  // them back exactly.
  backend->exec("SET extra_float_digits = 3");
  return backend;
}

std::string pgDisplayName(const std::string& conninfo) { return withoutPassword(conninfo); }

}  // namespace kalvo::db
