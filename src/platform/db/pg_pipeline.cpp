// PostgreSQL pipeline: a batch's writes sent without waiting, updates of single rows grouped
// into one statement, writes that must change their row, and reads sent after the writes in one
// round trip.
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/pg_backend_internal.h"

namespace kalvo::db::pg {

void PgBackend::write(Statement& st, const std::string& missing) {
  if (batches_ == 0) {
    Backend::write(st, missing);
    return;
  }
  StatementReset guard(st);
  throwKept();
  PgStatement* pst = &static_cast<PgStatement&>(st);
  // Updates of single rows of one table by the same text are held and sent as one statement
  // when something else is sent (see flushGroup).
  if (!missing.empty() && joinGroup(*pst, missing)) return;
  flushGroup();
  if (!missing.empty() && joinGroup(*pst, missing)) return;
  // A write that must change a row fails on the server when it changes none, so that what is
  // sent after it in the pipeline (the COMMIT among them) is not run.
  if (!missing.empty()) pst = &mustChange(*pst);
  sendWrite(*pst, missing, batches_ > 0 ? serial_ : 0);
}

// Sends a write of outermost batch `batch` in the pipeline; its answer is read at the next
// sync, which puts its first value into `capture` when given.
void PgBackend::sendWrite(PgStatement& w, const std::string& missing, uint64_t batch,
                          std::string* capture) {
  PgStatement* pst = &w;
  if (!inPipeline_) {
    if (PQenterPipelineMode(conn_) == 0) check(nullptr, pst->sql());
    inPipeline_ = true;
  }
  if (!pst->send()) check(nullptr, pst->sql());
  // Handed to the server now rather than at the next sync: it runs the write while this
  // side goes on computing.
  PQflush(conn_);
  ++traffic.statements;
  queued_.push_back(Queued{&pst->sql(), missing, capture, batch, pst->tellsXid()});
}

// The statement run so that it fails (division by zero) when it changes no row, with the
// values bound on `write`; prepared once per text.
PgStatement& PgBackend::mustChange(PgStatement& write) {
  const std::string sql = "WITH kalvo_w AS (" + write.sql() +
                          " RETURNING 1) SELECT 1 / COUNT(*), " + kXidColumn + " FROM kalvo_w";
  auto& guarded = static_cast<PgStatement&>(prepare(sql));
  guarded.copyBindings(write);
  return guarded;
}

// Whether `write`, an update that must change its row, joins the group of updates held:
// the same text (so the same table and columns), the same message for a row that is gone,
// and a row not yet in the group. Starts a new group when none is held.
bool PgBackend::joinGroup(PgStatement& write, const std::string& missing) {
  if (!group_.rows.empty()) {
    if (group_.single != &write || group_.missing != missing ||
        group_.rows.size() >= limits().groupRows) {
      return false;
    }
    const std::string& rowId = write.params().back();
    for (const auto& r : group_.rows) {
      if (r.values.back() == rowId) return false;
    }
  } else {
    if (!isRowUpdate(write)) return false;
    group_.single = &write;
    group_.missing = missing;
    group_.batch = batches_ > 0 ? serial_ : 0;
  }
  group_.rows.push_back(GroupRow{write.params(), write.nulls()});
  return true;
}

// Sends the updates held: one alone as it was written, several as one statement that
// updates every row from a list of values and fails (as one alone would) unless it changed
// them all.
void PgBackend::flushGroup() {
  if (group_.rows.empty()) return;
  Group g = std::move(group_);
  group_ = Group{};
  PgStatement* w;
  if (g.rows.size() == 1) {
    // The held row's values go to the guarded statement alone: the single statement may be
    // bound already with the values of the write that made the group go (an update of the
    // same row, sent after this one).
    w = &mustChange(*g.single);
    for (size_t i = 0; i < g.rows[0].values.size(); ++i) {
      w->bindText(i, g.rows[0].values[i], g.rows[0].nulls[i] != 0);
    }
  } else {
    w = &groupStatement(*g.single, g.rows.size());
    const size_t per = g.rows[0].values.size();
    for (size_t r = 0; r < g.rows.size(); ++r) {
      for (size_t i = 0; i < per; ++i) {
        w->bindText(r * per + i, g.rows[r].values[i], g.rows[r].nulls[i] != 0);
      }
    }
  }
  sendWrite(*w, g.missing, g.batch);
  w->reset();
}

// Whether the statement is a cursor's update of one row by its id: its SET columns, then the
// row id, as its parameters.
bool PgBackend::isRowUpdate(const PgStatement& st) {
  const RowWrite* w = st.rowWrite();
  return w != nullptr && w->kind == RowWrite::Kind::Update && !w->given.empty() &&
         st.params().size() == w->given.size() + 1;
}

// The statement that runs `rows` updates by the text of `single` as one (see flushGroup),
// prepared once per text and number of rows, its parameters typed as the single one's.
PgStatement& PgBackend::groupStatement(const PgStatement& single, size_t rows) {
  const RowWrite& write = *single.rowWrite();
  const size_t per = single.params().size();
  // Each SET column takes the list's column c<k> of its parameter k.
  std::string assign;
  for (size_t k = 0; k < write.given.size(); ++k) {
    assign += (k ? "," : "") + quoteIdent(write.given[k]) + " = kalvo_v.c" + std::to_string(k + 1);
  }
  const std::string rowIdCol = quoteIdent(write.rowIdReal);
  std::string values, names;
  std::vector<Oid> types;
  for (size_t r = 0; r < rows; ++r) {
    values += r ? ",(" : "(";
    for (size_t i = 0; i < per; ++i) {
      values += (i ? ",$" : "$") + std::to_string(r * per + i + 1);
      types.push_back(single.paramType(static_cast<int>(i)));
    }
    values += "," + std::to_string(r + 1) + ")";
  }
  for (size_t i = 0; i < per; ++i) names += "c" + std::to_string(i + 1) + ",";
  const std::string table = quoteIdent(write.tableReal);
  const std::string id = "kalvo_v.c" + std::to_string(per);
  // The rows are locked first, in the order they were written (kalvo_o), as the single
  // updates locked them: two users who write the same rows wait for each other instead of
  // each holding a row the other wants.
  const std::string text =
      "WITH kalvo_v(" + names + "kalvo_o) AS (VALUES " + values + "), kalvo_l AS (SELECT kalvo_t." +
      rowIdCol + " AS kalvo_id FROM " + table + " AS kalvo_t JOIN kalvo_v ON kalvo_t." + rowIdCol +
      " = " + id + " ORDER BY kalvo_v.kalvo_o FOR UPDATE OF kalvo_t), kalvo_w AS (UPDATE " + table +
      " AS kalvo_t SET " + assign + " FROM kalvo_l JOIN kalvo_v ON kalvo_l.kalvo_id = " + id +
      " WHERE kalvo_t." + rowIdCol + " = kalvo_l.kalvo_id RETURNING 1) SELECT 1 / (COUNT(*) / " +
      std::to_string(rows) + "), " + kXidColumn + " FROM kalvo_w";
  return prepareTyped(text, types);
}

uint64_t PgBackend::openBatch() {
  if (batches_++ == 0) {
    flushGroup();
    ++serial_;
  }
  return serial_;
}

// A quiet end leaves the answers outstanding: they are read with the next statement's (every
// statement syncs first), which throws a failure among them.
void PgBackend::closeBatch(bool quiet) {
  if (batches_ > 0 && --batches_ > 0) return;
  if (!quiet) sync();
}

// Sends `read` (when given) after the writes waiting in the pipeline, then reads every answer
// in one round trip: the writes' (the first failure, or a write that changed no row when it
// had to, is thrown once all are read) and then the read's, which `read` takes. Without
// waiting writes it does nothing and returns false (the read is not sent).
bool PgBackend::sync(PgStatement* read) {
  std::vector<PgStatement*> reads;
  if (read != nullptr) reads.push_back(read);
  return syncReads(reads);
}

// Runs the reads (bound) after the writes waiting in the pipeline, all in one round trip, as
// sync() does one read; with more than one read the pipeline is entered for them. Returns
// false (nothing sent) when there is nothing to send or the pipeline cannot be entered.
bool PgBackend::readTogether(const std::vector<Statement*>& reads) {
  if (!cached()) return false;
  std::vector<PgStatement*> pg;
  for (Statement* st : reads) pg.push_back(static_cast<PgStatement*>(st));
  throwKept();
  if (!inPipeline_ && pg.size() > 1) {
    if (PQenterPipelineMode(conn_) == 0) return false;
    inPipeline_ = true;
  }
  return syncReads(pg);
}

bool PgBackend::syncReads(std::vector<PgStatement*> reads) {
  throwKept();
  flushGroup();
  if (!inPipeline_) return false;
  PgStatement* read = reads.empty() ? nullptr : reads.front();
  std::vector<PgStatement*> sent;
  for (PgStatement* r : reads) {
    if (!r->send()) break;
    sent.push_back(r);
    ++traffic.statements;
  }
  if (sent.empty()) read = nullptr;
  ++traffic.roundTrips;
  PQpipelineSync(conn_);
  std::vector<Queued> queued = std::move(queued_);
  queued_.clear();
  PGresult* failed = nullptr;
  const std::string* failedSql = nullptr;
  std::string missing;
  uint64_t failedBatch = 0;
  auto keepFailure = [&](PGresult* r, const std::string* sql, uint64_t batch) {
    if (failed == nullptr && missing.empty() && PQresultStatus(r) != PGRES_PIPELINE_ABORTED) {
      failed = r;
      failedSql = sql;
      failedBatch = batch;
    } else {
      PQclear(r);
    }
  };
  for (const Queued& q : queued) {
    while (PGresult* r = PQgetResult(conn_)) {
      const ExecStatusType st = PQresultStatus(r);
      if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
        if (q.capture != nullptr && PQntuples(r) > 0 && PQnfields(r) > 0) {
          *q.capture = PQgetisnull(r, 0, 0) ? "" : PQgetvalue(r, 0, 0);
        }
        const int last = PQnfields(r) - 1;
        if (q.xid && PQntuples(r) > 0 && last >= 0 && !PQgetisnull(r, 0, last)) {
          xid_ = std::strtoull(PQgetvalue(r, 0, last), nullptr, 10);
        }
        PQclear(r);
      } else if (!q.missing.empty() && failed == nullptr && missing.empty() &&
                 isDivisionByZero(r)) {
        // The write changed no row (see mustChange).
        missing = q.missing;
        failedBatch = q.batch;
        PQclear(r);
      } else {
        keepFailure(r, q.sql, q.batch);
      }
    }
  }
  std::vector<PGresult*> answers(sent.size(), nullptr);
  for (size_t i = 0; i < sent.size(); ++i) {
    while (PGresult* r = PQgetResult(conn_)) {
      const ExecStatusType st = PQresultStatus(r);
      if ((st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) && answers[i] == nullptr) {
        answers[i] = r;
      } else {
        keepFailure(r, &sent[i]->sql(), 0);
      }
    }
  }
  // The sync point's own result ends the pipeline's answers.
  while (PGresult* r = PQgetResult(conn_)) {
    const bool end = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (end) break;
  }
  PQexitPipelineMode(conn_);
  inPipeline_ = false;
  if (failed != nullptr || !missing.empty()) {
    for (PGresult* a : answers) {
      if (a != nullptr) PQclear(a);
    }
    // The failure stays until the rollback: whatever runs next in the transaction, or its
    // commit, fails with it too, even where the first throw was caught and passed over.
    try {
      if (failed != nullptr) check(failed, *failedSql);
      throw DbError(missing);
    } catch (const DbError& e) {
      kept_ = std::make_unique<DbError>(e);
      keptBatch_ = failedBatch;
      throw;
    }
  }
  for (size_t i = 0; i < sent.size(); ++i) {
    if (answers[i] == nullptr) {
      for (PGresult* a : answers) {
        if (a != nullptr) PQclear(a);
      }
      check(nullptr, sent[i]->sql());
    }
  }
  for (size_t i = 0; i < sent.size(); ++i) sent[i]->adopt(answers[i]);
  return read != nullptr;
}

}  // namespace kalvo::db::pg
