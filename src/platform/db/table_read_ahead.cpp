// Table read-ahead: running the cursor's statements, the rows read ahead of a walk and the seeks
// that read ahead with them, and the seeks remembered inside a transaction.
#include <algorithm>
#include <utility>

#include "platform/base/error.h"
#include "platform/db/table_internal.h"

namespace kalvo::db {

void Table::Impl::pushFilterParams() {
  params.clear();
  for (const auto& v : linkValues) params.push_back(v);
  for (const auto& v : rangeFrom) params.push_back(v);
  for (const auto& v : rangeTo) params.push_back(v);
}

void Table::Impl::pushPosition(const std::vector<Value>& row, int64_t rowId) {
  for (int c : keyCols)
    params.push_back(keyValue(row[static_cast<size_t>(c)], shape.columns[static_cast<size_t>(c)]));
  params.push_back(Value(rowId));
}

void Table::Impl::fetch(const std::string& text, std::vector<TableRow>& out) {
  Statement& st = be.prepare(text);
  StatementReset guard(st);
  for (size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i), params[i]);
  const size_t n = shape.columns.size();
  while (st.step()) {
    TableRow r;
    r.values.reserve(n);
    for (size_t i = 0; i < n; ++i)
      r.values.push_back(st.column(static_cast<int>(i), shape.columns[i].type));
    r.rowId = st.column(static_cast<int>(n), ColumnType::Integer).toInt();
    out.push_back(std::move(r));
  }
}

int64_t Table::Impl::run(const std::string& text) {
  Statement& st = be.prepare(text);
  StatementReset guard(st);
  for (size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i), params[i]);
  int64_t value = 0;
  if (st.step()) value = st.column(0, ColumnType::Integer).toInt();
  return text.rfind("SELECT", 0) == 0 ? value : st.changes();
}

int64_t Table::Impl::insert(const std::string& text) {
  Statement& st = be.prepare(text);
  StatementReset guard(st);
  for (size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i), params[i]);
  const int64_t id = st.step() ? st.column(0, ColumnType::Integer).toInt() : 0;
  while (st.step()) {
  }
  return id;
}

// Reads up to `limit` rows after (or before) the position into `out`.
// Returns whether the rows read are all there are in that direction. With `outerLimit` set,
// at most that many rows are read from beyond the current value of the first index field
// (when the index has more than one): a walk from a found row mostly stops at the next value.
// `deepest` (SQLite) is the deepest branch worth asking: one whose leading fields are known to
// have no rows after the position is skipped.
bool Table::Impl::fetchFrom(bool forward, const std::vector<Value>& row, int64_t rowId,
                            int64_t limit, std::vector<TableRow>& out, int64_t outerLimit,
                            size_t deepest) {
  if (linkEmpty) return true;
  const size_t start = out.size();
  if (pg) {
    pushFilterParams();
    pushPosition(row, rowId);
    params.push_back(Value(limit));
    fetch(forward ? sql.after() : sql.before(), out);
    return static_cast<int64_t>(out.size() - start) < limit;
  }
  std::vector<Value> key;
  for (int c : keyCols)
    key.push_back(keyValue(row[static_cast<size_t>(c)], shape.columns[static_cast<size_t>(c)]));
  key.push_back(Value(rowId));
  const size_t fixed = std::min(linkNames.size(), keyExprs.size());
  bool atEnd = true;
  for (size_t k = std::min(keyExprs.size(), deepest) + 1; k-- > fixed;) {
    const int64_t want = limit - static_cast<int64_t>(out.size() - start);
    if (want <= 0) {
      atEnd = false;
      break;
    }
    const int64_t ask =
        outerLimit > 0 && k == 0 && keyExprs.size() > 1 ? std::min(want, outerLimit) : want;
    pushFilterParams();
    for (size_t i = 0; i <= k; ++i) params.push_back(key[i]);
    params.push_back(Value(ask));
    const size_t before = out.size();
    fetch(sql.branch(forward, k), out);
    atEnd = static_cast<int64_t>(out.size() - before) < ask;
  }
  return atEnd;
}

// A seek with read-ahead (SQLite), for a cursor that walks on from the rows it finds: reads
// the rows from `key` on whose leading key.size()-1 fields equal the key's. With `exact` the
// first must have the key (findKey), else it is the row found (findNearest). Returns 1 when a
// row was found (the cursor stands on it, the rows after it read ahead), 0 when there is none
// at or beyond the key within those fields, -1 when the first row read does not decide it.
int Table::Impl::seekAhead(const std::vector<Value>& key, bool exact, int64_t expected) {
  pushFilterParams();
  for (const Value& v : key) params.push_back(v);
  // The found row and the rows the caller expects to walk to; else those the longest walk
  // went on to and the one that ended it.
  const int64_t limit = expected > 0
                            ? std::min(expected + 1, kWalkBatch)
                            : std::clamp(longestWalkAfterSeek + 2, kSeekWalkBatch, kWalkBatch);
  params.push_back(Value(limit));
  std::vector<TableRow> rows;
  fetch(sql.seekAhead(key.size()), rows);
  if (rows.empty()) return 0;
  if (exact) {
    const size_t last = key.size() - 1;
    const size_t c = static_cast<size_t>(keyCols[last]);
    Value found;
    try {
      found = keyValue(rows[0].values[c], shape.columns[c]);
    } catch (const Error&) {
      return -1;
    }
    if (!(found == key[last])) return -1;
  }
  invalidate();
  walkBatch = kSeekWalkBatch;
  sought = true;
  stepsSinceSeek = 0;
  const bool groupEnds = static_cast<int64_t>(rows.size()) < limit && key.size() > 1;
  aheadEndRowId = groupEnds ? rows.back().rowId : 0;
  aheadPrefix = key.size() - 1;
  setCurrent(std::move(rows[0]));
  buf.assign(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end()));
  bufPos = 0;
  bufForward = true;
  bufEnd = false;  // rows beyond the leading fields may follow
  bufGen = gen();
  aheadGen = bufGen;
  t.setEof(false);
  t.setBof(false);
  notifyDetails();
  return 1;
}

// Nothing was written through this connection since first() read the row it shows, no other
// connection has changed the database since (the outside epoch stays), and inside a transaction
// on SQLite no one else can write either (the write lock is held).
bool Table::Impl::firstStillShown() const {
  return freshFirst && freshGen == gen() && freshEpoch == cs.outsideEpoch() && !pg &&
         conn.inTransaction();
}

void Table::Impl::firstOrLast(bool forward) {
  if (forward && !linkEmpty && firstStillShown()) {
    walkBatch = kWalkBatch;
    t.setBof(true);
    t.setEof(t.rowId_ == 0);
    notifyDetails();
    return;
  }
  invalidate();
  if (linkEmpty) {
    setNoRow();
    notifyDetails();
    return;
  }
  pushFilterParams();
  params.push_back(Value(kFirstBatch));
  std::vector<TableRow> rows;
  walkBatch = kWalkBatch;
  sought = false;
  fetch(forward ? sql.first() : sql.last(), rows);
  if (rows.empty()) {
    setNoRow();
  } else {
    setCurrent(std::move(rows[0]));
    buf.assign(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end()));
    bufPos = 0;
    bufForward = forward;
    bufEnd = static_cast<int64_t>(rows.size()) < kFirstBatch;
    bufGen = gen();
    t.setBof(forward);
    t.setEof(!forward);
  }
  if (forward) {
    freshFirst = true;
    freshGen = gen();
    freshEpoch = cs.outsideEpoch();
  }
  notifyDetails();
}

void Table::Impl::invalidate() {
  freshFirst = false;
  buf.clear();
  bufPos = 0;
  bufEnd = false;
  bufGen = ~uint64_t{0};
}

void Table::Impl::step(bool forward) {
  if (sought && forward) walksAfterSeek = true;
  if (stepsSinceSeek < kWalkBatch && ++stepsSinceSeek > longestWalkAfterSeek) {
    longestWalkAfterSeek = stepsSinceSeek;
  }
  if (t.rowId_ == 0) {
    firstOrLast(forward);
    return;
  }
  const bool valid = bufGen == gen() && bufForward == forward;
  if (!valid) invalidate();
  if (bufPos >= buf.size() && !(valid && bufEnd)) {
    invalidate();
    const int64_t batch = walkBatch;
    const int64_t outerLimit = sought ? 1 : 0;
    walkBatch = std::min(kWalkBatch, walkBatch * 2);
    sought = false;
    size_t deepest = SIZE_MAX;
    if (forward && aheadEndRowId != 0 && aheadEndRowId == t.rowId_ && aheadGen == gen()) {
      deepest = aheadPrefix - 1;
    }
    aheadEndRowId = 0;
    bufEnd = fetchFrom(forward, t.row(), t.rowId_, batch, buf, outerLimit, deepest);
    bufForward = forward;
    bufGen = gen();
  }
  if (bufPos < buf.size()) {
    setCurrent(std::move(buf[bufPos++]));
    t.setEof(false);
    t.setBof(false);
  } else if (forward) {
    t.setEof(true);
  } else {
    t.setBof(true);
  }
  notifyDetails();
}

bool Table::Impl::seekOne(const std::string& text) {
  const bool memoOk = !pg && conn.inTransaction();
  SeekMemo* memo = nullptr;
  if (memoOk) {
    const uint64_t g = gen();
    const uint64_t epoch = cs.outsideEpoch();
    for (SeekMemo& m : seekMemos) {
      if (m.sql == &text && m.gen == g && m.epoch == epoch && m.params == params) {
        memo = &m;
        break;
      }
    }
  }
  std::vector<TableRow> rows;
  if (memo != nullptr) {
    if (!memo->found) return false;
    rows.push_back(memo->row);
  } else {
    fetch(text, rows);
    if (memoOk) {
      if (seekMemos.size() < kSeekMemos) seekMemos.emplace_back();
      SeekMemo& m = seekMemos[nextSeekMemo];
      nextSeekMemo = (nextSeekMemo + 1) % kSeekMemos;
      m.sql = &text;
      m.params = params;
      m.found = !rows.empty();
      m.row = m.found ? rows[0] : TableRow();
      m.gen = gen();
      m.epoch = cs.outsideEpoch();
    }
  }
  if (rows.empty()) return false;
  invalidate();
  walkBatch = kSeekWalkBatch;
  sought = true;
  stepsSinceSeek = 0;
  setCurrent(std::move(rows[0]));
  t.setEof(false);
  t.setBof(false);
  notifyDetails();
  return true;
}

bool Table::Impl::readByRowId(int64_t rowId, TableRow& out) {
  params.clear();
  params.push_back(Value(rowId));
  std::vector<TableRow> rows;
  fetch(sql.byRowId(), rows);
  if (rows.empty()) return false;
  out = std::move(rows[0]);
  return true;
}

}  // namespace kalvo::db
