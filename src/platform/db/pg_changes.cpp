// PostgreSQL change notices: each transaction that wrote tells the others which tables it wrote,
// so that their kept answers of other tables stay.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/db/pg_backend_internal.h"

namespace kalvo::db::pg {

namespace {

// The notice of the transaction that runs it: its id and the tables it wrote (the parameter),
// with the id again as the write's own answer (kalvo_xid), so that the commit need not ask for it.
const char* const kNoticeSql =
    "SELECT pg_notify('kalvo_changes', pg_current_xact_id()::text || ' ' || $1::text), "
    "pg_current_xact_id()::text AS kalvo_xid";

}  // namespace

void ChangeNotices::take(PGconn* conn) {
  PQconsumeInput(conn);
  while (PGnotify* n = PQnotifies(conn)) {
    if (std::strcmp(n->relname, kChannel) == 0 && n->extra != nullptr) {
      const std::string text = n->extra;
      const size_t space = text.find(' ');
      if (space != std::string::npos) {
        const uint64_t id = std::strtoull(text.c_str(), nullptr, 10);
        if (id != 0) told_[id] = text.substr(space + 1);
      }
    }
    PQfreemem(n);
  }
}

bool ChangeNotices::tablesOf(const CommitWatch& watch, std::vector<std::string>& tables) {
  bool named = watch.listed();
  for (uint64_t id : watch.ended()) {
    auto it = told_.find(id);
    if (it == told_.end() || it->second == "*") {
      named = false;
      continue;
    }
    for (size_t p = 0; p <= it->second.size();) {
      size_t e = it->second.find(',', p);
      if (e == std::string::npos) e = it->second.size();
      if (e > p) tables.push_back(it->second.substr(p, e - p));
      p = e + 1;
    }
  }
  for (auto it = told_.begin(); it != told_.end();) {
    it = watch.mayEndLater(it->first) ? std::next(it) : told_.erase(it);
  }
  return named;
}

void PgBackend::listen() {
  if (listening_ || !cached()) return;
  runBatch("LISTEN kalvo_changes", 1);
  listening_ = true;
}

void PgBackend::noteLook(bool changed) {
  notices_.take(conn_);
  if (!changed) return;
  ++version_;
  changedTables_.clear();
  changesNamed_ = listening_ && notices_.tablesOf(watch_, changedTables_);
}

bool PgBackend::changedTables(std::vector<std::string>& tables) {
  if (!changesNamed_) return false;
  tables = changedTables_;
  return true;
}

void PgBackend::tellWrites(const TransactionWrites& writes) {
  // A table whose writes may touch others (triggers, rules, row security) is told as "*".
  notice_ = ChangeNotices::notice(writes, [&](const std::string& canonical) {
    const TableShape& s = shape(canonical);
    return s.exists && tableFacts(s.real).plain;
  });
}

void PgBackend::sendNotice() {
  if (notice_.empty()) return;
  PgStatement& notice = prepareTyped(kNoticeSql, {});
  notice.bindText(0, notice_, false);
  notice_.clear();
  sendWrite(notice, {}, 0);
}

}  // namespace kalvo::db::pg
