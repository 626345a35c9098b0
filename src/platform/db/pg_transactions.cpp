// PostgreSQL transactions: BEGIN, the advisory lock, COMMIT and ROLLBACK, each in one round trip,
// and the commit detection that tells another user's commit from this connection's own.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/pg_backend_internal.h"

namespace kalvo::db::pg {

namespace {

const char* const kLockSql =
    "SELECT 1 FROM (SELECT pg_advisory_xact_lock(hashtextextended($1, 0))) AS l";
}  // namespace

bool CommitWatch::changedSince(const std::string& snapshot, uint64_t own) {
  uint64_t xmax = 0;
  std::vector<uint64_t> running;
  if (!parse(snapshot, xmax, running)) {
    seen_ = false;
    return true;
  }
  auto stillRunning = [&](uint64_t id) {
    return id == own || std::binary_search(running.begin(), running.end(), id);
  };
  // The first look; too many begun since to go through (some of them surely ended).
  bool changed = !seen_ || xmax < xmax_ || xmax - xmax_ > limits().listedIds;
  for (size_t i = 0; !changed && i < running_.size(); ++i) changed = !stillRunning(running_[i]);
  for (uint64_t id = xmax_; !changed && id < xmax; ++id) changed = !stillRunning(id);
  seen_ = true;
  xmax_ = xmax;
  running_ = std::move(running);
  return changed;
}

bool CommitWatch::parse(const std::string& text, uint64_t& xmax, std::vector<uint64_t>& running) {
  const size_t a = text.find(':');
  const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
  if (b == std::string::npos) return false;
  xmax = std::strtoull(text.c_str() + a + 1, nullptr, 10);
  for (size_t p = b + 1; p < text.size();) {
    size_t e = text.find(',', p);
    if (e == std::string::npos) e = text.size();
    running.push_back(std::strtoull(text.c_str() + p, nullptr, 10));
    p = e + 1;
  }
  std::sort(running.begin(), running.end());
  return xmax != 0;
}

// BEGIN and a look at the database, in one round trip.
void PgBackend::begin() { beginWith("BEGIN"); }

// A reading transaction reads one snapshot throughout (repeatable read), so that what it keeps of
// its reads is what a read would find again.
void PgBackend::beginReading() { beginWith("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }

void PgBackend::beginWith(const char* sql) {
  checkNothingWaits("a transaction begins");
  // An id taken in an earlier transaction keeps no order in this one: another user (or this
  // connection outside a transaction) may have taken later ones since. The tables that took
  // ids in the transaction before take new ones in this round trip (a reading transaction
  // takes none).
  aheadIds_.clear();
  std::vector<std::pair<const char*, std::vector<std::string>>> statements = {{sql, {}}};
  const bool fed = addLook(statements, ownId_);
  std::vector<std::pair<const char*, std::vector<std::string>>> none;
  const bool reading = std::strcmp(sql, "BEGIN") != 0;
  const std::vector<std::string> renewed = renewIdBlocks(reading ? none : statements);
  std::vector<std::string> values;
  runPipelined(statements, &values);
  takeRenewedIds(renewed, values, 1);
  noteLook(values.empty() ? std::string() : values[0], fed, ownId_);
  ownId_ = 0;
  xid_ = 0;
}

// BEGIN, the lock and then the look at the snapshot, in one round trip: the look sees what
// another user committed while the lock waited.
void PgBackend::beginLocked(const std::string& name) {
  checkNothingWaits("a transaction begins");
  std::string look;
  bool fed = false;
  try {
    aheadIds_.clear();
    std::vector<std::pair<const char*, std::vector<std::string>>> statements = {{"BEGIN", {}},
                                                                                {kLockSql, {name}}};
    fed = addLook(statements, ownId_);
    const std::vector<std::string> renewed = renewIdBlocks(statements);
    std::vector<std::string> values;
    runPipelined(statements, &values);
    look = values.size() < 2 ? std::string() : values[1];  // after the lock's
    takeRenewedIds(renewed, values, 2);
  } catch (...) {
    try {
      exec("ROLLBACK");
    } catch (const DbError&) {
      // The connection is gone: the server dropped the transaction with it.
    }
    throw;
  }
  noteLook(look, fed, ownId_);
  ownId_ = 0;
  xid_ = 0;
}

// A transaction-scoped advisory lock on a 64-bit hash of the name (the server frees it at
// COMMIT or ROLLBACK), and a look at the snapshot after it.
void PgBackend::lock(const std::string& name) {
  std::vector<std::pair<const char*, std::vector<std::string>>> statements = {{kLockSql, {name}}};
  const bool fed = addLook(statements, 0);
  // This transaction's own id, when it has one, is still running: it never counts.
  noteLook(runPipelined(statements), fed, 0);
}

// COMMIT, with the transaction's own id (if it wrote) known, so that the next snapshot does
// not count this connection's own commit as another's: a write sent in the pipeline tells it
// with its answer, else it is asked first in the same round trip. Writes still waiting in the
// pipeline go first in the same round trip: when one fails, the server runs nothing after it
// and the failure is thrown here.
void PgBackend::commit() {
  throwKept();
  flushGroup();
  sendTold();
  static const std::string idSql = "SELECT pg_current_xact_id_if_assigned()::text";
  const bool told = xid_ != 0 || std::any_of(queued_.begin(), queued_.end(),
                                             [](const Queued& q) { return q.xid; });
  if (inPipeline_ && !queued_.empty()) {
    static const std::string commitSql = "COMMIT";
    PgStatement* idQuery = told ? nullptr : &prepareTyped(idSql, {});  // prepared once
    std::string id;
    if (inPipeline_) {
      if (idQuery != nullptr) {
        if (!idQuery->send()) check(nullptr, idSql);
        ++traffic.statements;
        queued_.push_back(Queued{&idSql, {}, &id, 0});
      }
      if (PQsendQueryParams(conn_, commitSql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) ==
          0) {
        check(nullptr, commitSql);
      }
      ++traffic.statements;
      queued_.push_back(Queued{&commitSql, {}, nullptr, 0});
      sync();
      ownId_ = xid_ != 0 ? xid_ : std::strtoull(id.c_str(), nullptr, 10);
      xid_ = 0;
      checkNothingWaits("a transaction has committed");
      return;
    }
    // Preparing it read the writes' answers: the commit goes alone.
  }
  if (xid_ != 0) {
    runBatch("COMMIT", 1);
    ownId_ = xid_;
  } else {
    const std::string id = runBatch("SELECT pg_current_xact_id_if_assigned()::text; COMMIT", 2);
    ownId_ = std::strtoull(id.c_str(), nullptr, 10);
  }
  xid_ = 0;
  checkNothingWaits("a transaction has committed");
}

void PgBackend::rollback() {
  told_.clear();
  kept_.reset();
  xid_ = 0;
  group_ = Group{};
  try {
    sync();
  } catch (const DbError&) {
    // The transaction is being undone: what failed in it no longer matters.
  }
  aheadIds_.clear();
  exec("ROLLBACK");
}

// A look now, judged on a copy of the watch: the next look still compares with the last one.
bool PgBackend::othersCommittedSinceLook() {
  std::vector<std::pair<const char*, std::vector<std::string>>> statements;
  const bool fed = addLook(statements, 0);
  CommitWatch watch = watch_;
  const FeedLook look = FeedLook::take(runPipelined(statements), fed, watch, 0);
  return look.all || look.any;
}

bool CommitWatch::endedSinceLook(const std::string& now, uint32_t rowXid) const {
  uint64_t xmax = 0;
  std::vector<uint64_t> running;
  if (!seen_ || !parse(now, xmax, running)) return true;
  // The full id: the row's 32 bits in the epoch of the ids seen now.
  uint64_t id = (xmax & ~uint64_t{0xFFFFFFFF}) | rowXid;
  if (id > xmax) id -= uint64_t{1} << 32;
  const bool runningNow = id >= xmax || std::binary_search(running.begin(), running.end(), id);
  return mayEndLater(id) && !runningNow;
}

bool PgBackend::rowsWrittenSinceLook(const TableShape& shape, const std::vector<int64_t>& rowIds) {
  const std::string now = runPipelined({{kSnapshotSql, {}}});
  Statement& q =
      prepare("SELECT xmin::text FROM " + shape.quoted + " WHERE " + shape.rowIdQuoted + " = $1");
  for (int64_t rowId : rowIds) {
    StatementReset guard(q);
    q.bind(0, Value(rowId));
    if (!q.step()) return true;  // gone
    const uint64_t xmin =
        std::strtoull(q.column(0, ColumnType::Memo).toString().c_str(), nullptr, 10);
    if (watch_.endedSinceLook(now, static_cast<uint32_t>(xmin))) return true;
  }
  return false;
}

void PgBackend::checkNothingWaits(const char* when) const {
  if (!checking()) return;
  if (!group_.rows.empty() || !queued_.empty() || kept_ != nullptr) {
    cacheCheckFailed(std::string("when ") + when + ", " + std::to_string(group_.rows.size()) +
                     " grouped updates and " + std::to_string(queued_.size()) +
                     " writes of the transaction before were still waiting" +
                     (kept_ != nullptr ? " and its failure was kept" : ""));
  }
}

// Runs the statements (SQL text with $n parameters) in one round trip through the pipeline;
// returns the first value of the last result with rows. Throws DbError for the first failure.
std::string PgBackend::runPipelined(
    const std::vector<std::pair<const char*, std::vector<std::string>>>& statements,
    std::vector<std::string>* values) {
  if (values != nullptr) values->clear();
  // Queries are prepared once (not parsed and planned again on every transaction); a BEGIN
  // goes as it is. One text may come several times with values of its own: each is bound as
  // it is sent.
  std::vector<PgStatement*> prepared;
  for (const auto& statement : statements) {
    prepared.push_back(std::strncmp(statement.first, "BEGIN", 5) != 0
                           ? &prepareTyped(statement.first, {})
                           : nullptr);
  }
  sync();
  if (PQenterPipelineMode(conn_) == 0) check(nullptr, statements.front().first);
  inPipeline_ = true;
  traffic.statements += statements.size();
  ++traffic.roundTrips;
  for (size_t i = 0; i < statements.size(); ++i) {
    if (prepared[i] != nullptr) {
      const std::vector<std::string>& given = statements[i].second;
      for (size_t v = 0; v < given.size(); ++v) prepared[i]->bindText(v, given[v], false);
    }
    const bool sent = prepared[i] != nullptr
                          ? prepared[i]->send()
                          : PQsendQueryParams(conn_, statements[i].first, 0, nullptr, nullptr,
                                              nullptr, nullptr, 0) != 0;
    if (!sent) break;
  }
  PQpipelineSync(conn_);
  std::string value;
  PGresult* failed = nullptr;
  const char* failedSql = statements.front().first;
  bool ended = false;
  for (size_t i = 0; !ended; ++i) {
    while (PGresult* r = PQgetResult(conn_)) {
      const ExecStatusType st = PQresultStatus(r);
      if (st == PGRES_PIPELINE_SYNC) {
        PQclear(r);
        ended = true;
        break;
      }
      if (st == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0) {
        value = PQgetisnull(r, 0, 0) ? "" : PQgetvalue(r, 0, 0);
        if (values != nullptr) values->push_back(value);
      }
      if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && st != PGRES_PIPELINE_ABORTED &&
          failed == nullptr) {
        failed = r;
        if (i < statements.size()) failedSql = statements[i].first;
      } else {
        PQclear(r);
      }
    }
    if (PQstatus(conn_) != CONNECTION_OK) break;
  }
  PQexitPipelineMode(conn_);
  inPipeline_ = false;
  if (failed != nullptr) check(failed, failedSql);
  if (!ended) check(nullptr, failedSql);
  return value;
}

// Runs SQL text of `statements` statements in one round trip; returns the first value of the
// last result with rows ("" when none). Throws DbError for the first statement that fails.
std::string PgBackend::runBatch(const char* sql, int statements) {
  sync();
  traffic.statements += static_cast<uint64_t>(statements);
  ++traffic.roundTrips;
  if (PQsendQuery(conn_, sql) == 0) check(nullptr, sql);
  std::string value;
  PGresult* failed = nullptr;
  while (PGresult* r = PQgetResult(conn_)) {
    const ExecStatusType st = PQresultStatus(r);
    if (st == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0) {
      value = PQgetisnull(r, 0, 0) ? "" : PQgetvalue(r, 0, 0);
    }
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && failed == nullptr) {
      failed = r;
    } else {
      PQclear(r);
    }
  }
  if (failed != nullptr) check(failed, sql);
  return value;
}

}  // namespace kalvo::db::pg
