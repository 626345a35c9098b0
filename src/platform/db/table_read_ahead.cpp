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

void Table::Impl::read(const std::string& text, std::vector<TableRow>& out,
                       const std::vector<int>* depends) {
  // Answers are kept only inside transactions: the outside epoch is checked when one begins.
  if (!conn.inTransaction()) {
    fetch(text, out);
    return;
  }
  ReadMemo& memo = cs.readMemo();
  const uint64_t g = gen();
  const uint64_t epoch = cs.outsideEpoch();
  const uint64_t number = textNumber(text);
  if (const std::vector<TableRow>* rows = memo.find(shape.name, number, params, g, epoch)) {
    out.insert(out.end(), rows->begin(), rows->end());
    return;
  }
  const size_t start = out.size();
  fetch(text, out);
  std::vector<TableRow> rows(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
  if (depends == nullptr) {
    memo.keep(shape.name, number, params, g, epoch, std::move(rows), keyCols);
    return;
  }
  std::vector<int> columns = keyCols;
  columns.insert(columns.end(), depends->begin(), depends->end());
  memo.keep(shape.name, number, params, g, epoch, std::move(rows), columns);
}

int64_t Table::Impl::run(const std::string& text) {
  Statement& st = be.prepare(text);
  StatementReset guard(st);
  for (size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i), params[i]);
  int64_t value = 0;
  if (st.step()) value = st.column(0, ColumnType::Integer).toInt();
  return text.rfind("SELECT", 0) == 0 ? value : st.changes();
}

void Table::Impl::write(const std::string& text, const std::string& missing) {
  Statement& st = be.prepare(text);
  for (size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i), params[i]);
  be.write(st, missing);
}

TableRow Table::Impl::insert(const std::string& text) {
  Statement& st = be.prepare(text);
  StatementReset guard(st);
  for (size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i), params[i]);
  TableRow r;
  if (st.step()) {
    const size_t n = shape.columns.size();
    r.values.reserve(n);
    for (size_t i = 0; i < n; ++i)
      r.values.push_back(st.column(static_cast<int>(i), shape.columns[i].type));
    r.rowId = st.column(static_cast<int>(n), ColumnType::Integer).toInt();
  }
  while (st.step()) {
  }
  return r;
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
    read(forward ? sql.after() : sql.before(), out);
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
    read(sql.branch(forward, k), out);
    atEnd = static_cast<int64_t>(out.size() - before) < ask;
  }
  return atEnd;
}

// A seek with read-ahead, for a cursor that walks on from the rows it finds. SQLite reads the
// rows from `key` on whose leading key.size()-1 fields equal the key's; PostgreSQL the rows from
// the first whose leading key.size() fields are >= the key on, which brings the rows after the
// key's group with it (where a walk from the found row stops) and answers the lookups of the
// group's other values (see rememberLookups). With `exact` the first must have the key
// (findKey), else it is the row found (findNearest). Returns 1 when a row was found (the cursor
// stands on it, the rows after it read ahead), 0 when there is none (at or beyond the key
// within those fields on SQLite), -1 when the first row read does not decide it (SQLite).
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
  read(pg ? sql.ahead(key.size()) : sql.seekAhead(key.size()), rows);
  if (pg) {
    // The rows are in index order from the key on: unless the first has the key, none has.
    const size_t last = key.size() - 1;
    size_t group = 0;  // the leading rows of the key's group (its leading fields equal)
    while (group < rows.size()) {
      bool same = true;
      for (size_t i = 0; same && i < last; ++i) same = storedKey(rows[group], i) == key[i];
      if (!same) break;
      ++group;
    }
    const bool found = group > 0 && storedKey(rows[0], last) == key[last];
    rememberLookups(key, std::vector<TableRow>(rows.begin(), rows.begin() + group),
                    exact && !found);
    if (rows.empty() || (exact && !found)) return 0;
  } else {
    if (rows.empty()) return 0;
    if (exact && !(storedKey(rows[0], key.size() - 1) == key.back())) return -1;
  }
  invalidate();
  walkBatch = kSeekWalkBatch;
  sought = true;
  stepsSinceSeek = 0;
  const bool groupEnds = static_cast<int64_t>(rows.size()) < limit && key.size() > 1 && !pg;
  aheadEndRowId = groupEnds ? rows.back().rowId : 0;
  aheadPrefix = key.size() - 1;
  // PostgreSQL read every row from the key on when it read fewer than it asked for.
  const bool allRead = pg && static_cast<int64_t>(rows.size()) < limit;
  setCurrent(std::move(rows[0]));
  buf.assign(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end()));
  bufPos = 0;
  bufForward = true;
  bufEnd = allRead;  // else rows beyond those read may follow
  bufGen = gen();
  aheadGen = bufGen;
  t.setEof(false);
  t.setBof(false);
  notifyDetails();
  return 1;
}

// Nothing was written through this connection since first() read the row it shows, and no one
// else changed the database since before that read (the outside epoch is checked when a
// transaction begins).
bool Table::Impl::firstStillShown() const {
  return freshFirst && conn.inTransaction() && freshGen == gen() && freshEpoch == cs.outsideEpoch();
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
  read(forward ? sql.first() : sql.last(), rows);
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

uint64_t Table::Impl::textNumber(const std::string& text) {
  auto it = textNumbers.find(&text);
  if (it == textNumbers.end()) {
    it = textNumbers.emplace(&text, cs.readMemo().textNumber(text)).first;
  }
  return it->second;
}

int Table::Impl::seekFromMemo(const std::string& text) {
  if (!conn.inTransaction()) return -1;
  const std::vector<TableRow>* rows =
      cs.readMemo().find(shape.name, textNumber(text), params, gen(), cs.outsideEpoch());
  if (rows == nullptr) return -1;
  if (rows->empty()) return 0;
  standOnSought(TableRow(rows->front()));
  return 1;
}

// Keeps what a seek with read-ahead read as the answers of exact lookups: for each value of the
// key's last field among `rows` (in index order), its first row is what findKey of the key with
// that value finds; `missing` is known to have no row.
void Table::Impl::rememberLookups(const std::vector<Value>& key, const std::vector<TableRow>& rows,
                                  bool missing) {
  if (!conn.inTransaction()) return;
  const size_t last = key.size() - 1;
  const uint64_t text = textNumber(sql.findKey(key.size()));
  std::vector<Value> p = params;  // the filter's values and the key's, as the seek bound them
  p.resize(static_cast<size_t>(sql.filterParams()) + key.size());
  const uint64_t g = gen();
  const uint64_t epoch = cs.outsideEpoch();
  ReadMemo& memo = cs.readMemo();
  if (missing) {
    memo.keep(shape.name, text, p, g, epoch, {}, keyCols);
    return;
  }
  Value previous;
  bool first = true;
  for (const TableRow& row : rows) {
    Value v = storedKey(row, last);
    if (!first && v == previous) continue;
    first = false;
    previous = v;
    p.back() = std::move(v);
    memo.keep(shape.name, text, p, g, epoch, {row}, keyCols);
  }
}

Value Table::Impl::storedKey(const TableRow& row, size_t part) const {
  const size_t c = static_cast<size_t>(keyCols[part]);
  const ColumnInfo& col = shape.columns[c];
  const Value& stored = row.values[c];
  if (stored.isNull()) return lowestKey(col.type);
  return col.type == ColumnType::Date ? Value(stored.toDate().serial()) : stored;
}

void Table::Impl::standOnSought(TableRow&& row) {
  invalidate();
  walkBatch = kSeekWalkBatch;
  sought = true;
  stepsSinceSeek = 0;
  setCurrent(std::move(row));
  t.setEof(false);
  t.setBof(false);
  notifyDetails();
}

bool Table::Impl::seekOne(const std::string& text, const std::vector<int>* depends) {
  std::vector<TableRow> rows;
  read(text, rows, depends);
  if (rows.empty()) return false;
  standOnSought(std::move(rows[0]));
  return true;
}

bool Table::Impl::readByRowId(int64_t rowId, TableRow& out, bool fresh) {
  if (!fresh && conn.inTransaction()) {
    // The row as a read kept in the memo holds it now.
    if (const TableRow* row = cs.readMemo().findRow(shape.name, rowId, gen(), cs.outsideEpoch())) {
      out = *row;
      return true;
    }
  }
  params.clear();
  params.push_back(Value(rowId));
  std::vector<TableRow> rows;
  if (fresh) {
    fetch(sql.byRowId(), rows);
  } else {
    read(sql.byRowId(), rows);
  }
  if (rows.empty()) return false;
  out = std::move(rows[0]);
  return true;
}

}  // namespace kalvo::db
