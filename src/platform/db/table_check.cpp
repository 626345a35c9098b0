// The check mode of a cursor: each answer given from what the connection kept is read again the
// plain way in the same transaction, and a difference stops the program.
#include <string>

#include "platform/base/error.h"
#include "platform/db/db_error.h"
#include "platform/db/table_internal.h"

namespace kalvo::db {

namespace {

std::string describeRow(const std::vector<Value>& row, int64_t rowId, bool eof, bool bof) {
  std::string s = "row id " + std::to_string(rowId);
  if (eof) s += ", at the end";
  if (bof) s += ", at the start";
  s += ": ";
  for (size_t i = 0; i < row.size(); ++i) s += (i ? "|" : "") + row[i].toString();
  return s;
}

}  // namespace

Table::Impl::Shown Table::Impl::shownNow() const {
  Shown s;
  s.row = t.row();
  s.rowId = t.rowId_;
  s.eof = t.eof();
  s.bof = t.bof();
  s.buf = buf;
  s.bufPos = bufPos;
  s.bufForward = bufForward;
  s.bufEnd = bufEnd;
  s.bufStamp = bufStamp;
  s.rowStamp = rowStamp;
  s.aheadStamp = aheadStamp;
  s.freshStamp = freshStamp;
  s.walkBatch = walkBatch;
  s.aheadEndRowId = aheadEndRowId;
  s.stepsSinceSeek = stepsSinceSeek;
  s.longestWalkAfterSeek = longestWalkAfterSeek;
  s.aheadPrefix = aheadPrefix;
  s.sought = sought;
  s.walksAfterSeek = walksAfterSeek;
  s.freshFirst = freshFirst;
  s.linkReadPause = linkReadPause;
  return s;
}

void Table::Impl::putBack(const Shown& s) {
  t.row() = s.row;
  t.rowId_ = s.rowId;
  t.clearChanged();
  t.setEof(s.eof);
  t.setBof(s.bof);
  buf = s.buf;
  bufPos = s.bufPos;
  bufForward = s.bufForward;
  bufEnd = s.bufEnd;
  bufStamp = s.bufStamp;
  rowStamp = s.rowStamp;
  aheadStamp = s.aheadStamp;
  freshStamp = s.freshStamp;
  walkBatch = s.walkBatch;
  aheadEndRowId = s.aheadEndRowId;
  stepsSinceSeek = s.stepsSinceSeek;
  longestWalkAfterSeek = s.longestWalkAfterSeek;
  aheadPrefix = s.aheadPrefix;
  sought = s.sought;
  walksAfterSeek = s.walksAfterSeek;
  freshFirst = s.freshFirst;
  linkReadPause = s.linkReadPause;
}

void Table::Impl::reportDifference(const char* what, const std::vector<Value>* key,
                                   const Shown& before, const Shown& cachedShown,
                                   const Shown& plainShown, const std::string& failure,
                                   bool resultDiffers) {
  // Inside a transaction of a server's default isolation each statement sees what others
  // committed by then: what was kept before such a commit may differ from it, which the
  // locks the program takes (one employee, one clerk) keep away from the rows it works on.
  // A write sent without waiting that failed fails every later read of the transaction: the
  // program's own next statement throws that failure, as it would have without the check.
  if (be.batchFailed() || explainedByOthers(cachedShown.rowId, plainShown.rowId)) return;
  auto describe = [](const Shown& s) { return describeRow(s.row, s.rowId, s.eof, s.bof); };
  std::string m = "table " + shape.name + ", " + what;
  if (key != nullptr) {
    m += " of key ";
    for (size_t i = 0; i < key->size(); ++i) m += (i ? "|" : "") + (*key)[i].toString();
  }
  if (!linkValues.empty() || !rangeFrom.empty() || !rangeTo.empty()) {
    m += " (filter";
    for (const Value& v : linkValues) m += " " + v.toString();
    for (const Value& v : rangeFrom) m += " from " + v.toString();
    for (const Value& v : rangeTo) m += " to " + v.toString();
    m += ")";
  }
  m += "; from " + describe(before);
  if (resultDiffers) m += "; the kept answer and the plain read found differently";
  m += "; kept answer shows " + describe(cachedShown);
  m += failure.empty() ? "; plain read shows " + describe(plainShown)
                       : "; the plain read failed: " + failure;
  cacheCheckFailed(m);
}

// The rows shown, when either shows one: whether another user wrote or deleted one of them
// since the transaction looked; else whether anyone committed anything since.
bool Table::Impl::explainedByOthers(int64_t cachedRowId, int64_t plainRowId) {
  std::vector<int64_t> rows;
  if (cachedRowId != 0) rows.push_back(cachedRowId);
  if (plainRowId != 0 && plainRowId != cachedRowId) rows.push_back(plainRowId);
  return rows.empty() ? be.othersCommittedSinceLook() : be.rowsWrittenSinceLook(shape, rows);
}

void Table::Impl::checkEditRow() {
  if (!checksNow()) return;
  params.clear();
  params.emplace_back(t.rowId_);
  std::vector<TableRow> rows;
  const DbTraffic counted = be.traffic;
  try {
    fetch(sql.byRowId(), rows);
  } catch (const DbError&) {
    // A write sent without waiting failed: the program's next statement throws it.
    be.traffic = counted;
    if (be.batchFailed()) return;
    throw;
  }
  be.traffic = counted;
  if (!rows.empty() && rows[0].values == t.row()) return;
  if (be.batchFailed() || explainedByOthers(t.rowId_, rows.empty() ? 0 : rows[0].rowId)) return;
  cacheCheckFailed("table " + shape.name + ", the row an edit starts from: kept " +
                   describeRow(t.row(), t.rowId_, false, false) + "; stored " +
                   (rows.empty() ? std::string("no such row (deleted)")
                                 : describeRow(rows[0].values, rows[0].rowId, false, false)));
}

}  // namespace kalvo::db
