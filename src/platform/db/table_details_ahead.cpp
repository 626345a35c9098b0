// Table details read ahead: the first rows of every detail of a master that moved, read in one
// round trip on a server and kept as the details' own answers.
#include <algorithm>
#include <utility>

#include "platform/base/error.h"
#include "platform/db/table_internal.h"

namespace kalvo::db {

// The details of a master (the pay lines of a pay header) are mostly all read after it moves,
// each with a round trip of its own; here they go together. What is read is kept in the memo
// only, at the details' stamps, so a detail that then reads finds exactly what its own read
// would have returned, and one that never reads costs nothing but the rows sent.
void Table::Impl::readDetailsAhead() {
  if (!keeps() || !pg || t.rowId_ == 0 || details.size() < 2) return;
  ReadMemo& memo = cs.readMemo();
  const Stamp now{cs.generation(), cs.outsideEpoch()};
  // Every detail of a master that moved asks here before its own first read; the first ask
  // reads for all of them, and the others would each find every read already kept. (The
  // connection's own epoch moves with any other user's change, of whichever table: each
  // detail's own stamp decides below.)
  if (detailsAheadRowId == t.rowId_ && detailsAheadStamp == now) return;
  detailsAheadRowId = t.rowId_;
  detailsAheadStamp = now;
  struct Pending {
    Impl* detail;
    Statement* st;
    std::vector<Value> params;
  };
  std::vector<Pending> pending;
  std::vector<Statement*> reads;
  for (Table* d : details) {
    Impl& di = *d->impl_;
    if (!d->open_ || !di.masterDirty || di.linkNames.empty() ||
        di.t.state() != DatasetState::Browse) {
      continue;
    }
    // Its first rows of this master row were read ahead or found kept, and nothing written to
    // its table since: they are still kept.
    if (di.aheadOfRowId == t.rowId_ && di.holds(di.aheadOfStamp)) {
      continue;
    }
    std::vector<Value> keys, raw;
    keys.reserve(di.linkNames.size() + di.rangeFrom.size() + di.rangeTo.size() + 1);
    raw.reserve(di.linkNames.size());
    if (!di.linkFromMaster(keys, raw)) continue;
    keys.insert(keys.end(), di.rangeFrom.begin(), di.rangeFrom.end());
    keys.insert(keys.end(), di.rangeTo.begin(), di.rangeTo.end());
    keys.emplace_back(firstBatch());
    const std::string& text = di.sql.first();
    if (memo.find(di.shape.name, di.textNumber(text), keys, di.stamp()) != nullptr ||
        di.firstInStretch(keys)) {
      di.aheadOfRowId = t.rowId_;
      di.aheadOfStamp = di.stamp();
      continue;
    }
    Statement& st = di.statement(text);
    if (std::find(reads.begin(), reads.end(), &st) != reads.end()) continue;
    pending.push_back(Pending{&di, &st, std::move(keys)});
    reads.push_back(&st);
  }
  if (reads.size() < 2) return;
  for (Pending& p : pending) {
    p.detail->params = p.params;
    p.detail->bindParams(*p.st);
  }
  if (!be.readTogether(reads)) return;
  for (Pending& p : pending) {
    Impl& di = *p.detail;
    StatementReset guard(*p.st);
    std::vector<TableRow> rows;
    di.collect(*p.st, rows);
    di.params = p.params;
    di.keepStretch({}, rows, static_cast<int64_t>(rows.size()) < firstBatch());
    memo.keep(di.shape.name, di.textNumber(di.sql.first()), p.params, di.stamp(), std::move(rows),
              di.keyCols);
    di.aheadOfRowId = t.rowId_;
    di.aheadOfStamp = di.stamp();
  }
}

}  // namespace kalvo::db
