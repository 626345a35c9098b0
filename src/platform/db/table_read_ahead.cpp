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
  Statement& st = statement(text);
  StatementReset guard(st);
  bindParams(st);
  collect(st, out);
}

void Table::Impl::bindParams(Statement& st) const {
  for (size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i), params[i]);
}

void Table::Impl::collect(Statement& st, std::vector<TableRow>& out) const {
  while (st.step()) {
    TableRow r;
    st.readRow(shape.columns, r);
    out.push_back(std::move(r));
  }
}

void Table::Impl::read(const std::string& text, std::vector<TableRow>& out,
                       const std::vector<int>* depends) {
  if (!conn.inTransaction()) {
    fetch(text, out);
    return;
  }
  const SharedRows rows = readShared(text, depends);
  out.insert(out.end(), rows->begin(), rows->end());
}

SharedRows Table::Impl::readShared(const std::string& text, const std::vector<int>* depends) {
  // Answers are kept only inside transactions: the outside epoch is checked when one begins.
  if (!keeps()) {
    auto rows = newRows();
    fetch(text, *rows);
    return rows;
  }
  ReadMemo& memo = cs.readMemo();
  const Stamp at = stamp();
  const uint64_t number = textNumber(text);
  if (SharedRows rows = memo.findShared(shape.name, number, params, at)) return rows;
  auto rows = newRows();
  fetch(text, *rows);
  if (depends == nullptr) {
    memo.keep(shape.name, number, params, at, rows, keyCols);
    return rows;
  }
  std::vector<int> columns = keyCols;
  columns.insert(columns.end(), depends->begin(), depends->end());
  memo.keep(shape.name, number, params, at, rows, columns);
  return rows;
}

int64_t Table::Impl::run(const std::string& text) {
  Statement& st = be.prepare(text);
  StatementReset guard(st);
  for (size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i), params[i]);
  int64_t value = 0;
  if (st.step()) value = st.column(0, ColumnType::Integer).toInt();
  return text.rfind("SELECT", 0) == 0 ? value : st.changes();
}

void Table::Impl::write(Statement& st, const std::string& missing) {
  for (size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i), params[i]);
  be.write(st, missing);
}

Statement& Table::Impl::writeStatement(const std::string& text, RowWrite::Kind kind,
                                       const std::vector<size_t>& columns) {
  auto it = statements.find(&text);
  if (it != statements.end()) return *it->second;
  RowWrite w;
  w.kind = kind;
  w.table = shape.name;
  w.tableReal = shape.real;
  w.rowIdReal = shape.rowIdReal;
  for (size_t c : columns) w.given.push_back(shape.columns[c].real);
  if (kind == RowWrite::Kind::Insert) {
    for (const ColumnInfo& c : shape.columns) w.returned.push_back(c.real);
  }
  return *statements.emplace(&text, &be.prepareWrite(text, w)).first->second;
}

TableRow Table::Impl::insert(Statement& st) {
  StatementReset guard(st);
  for (size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i), params[i]);
  TableRow r;
  if (st.step()) st.readRow(shape.columns, r);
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
    bool complete = false;
    if (forward) {
      const std::vector<Value> at(params.begin() + sql.filterParams(), params.end() - 2);
      if (fromStretches(at, &rowId, out, complete, static_cast<size_t>(limit))) return complete;
    }
    read(forward ? sql.after() : sql.before(), out);
    complete = static_cast<int64_t>(out.size() - start) < limit;
    if (forward) {
      extendStretch(
          rowId, std::vector<TableRow>(out.begin() + static_cast<std::ptrdiff_t>(start), out.end()),
          complete);
    }
    return complete;
  }
  SharedRows rows;
  const bool atEnd = fetchShared(forward, row, rowId, limit, rows, outerLimit, deepest);
  out.insert(out.end(), rows->begin(), rows->end());
  return atEnd;
}

bool Table::Impl::fetchShared(bool forward, const std::vector<Value>& row, int64_t rowId,
                              int64_t limit, SharedRows& out, int64_t outerLimit, size_t deepest) {
  if (pg || linkEmpty) {
    auto rows = newRows();
    const bool atEnd = fetchFrom(forward, row, rowId, limit, *rows, outerLimit, deepest);
    out = std::move(rows);
    return atEnd;
  }
  out = nullptr;
  int64_t have = 0;
  std::vector<Value> key;
  for (int c : keyCols)
    key.push_back(keyValue(row[static_cast<size_t>(c)], shape.columns[static_cast<size_t>(c)]));
  key.push_back(Value(rowId));
  const size_t fixed = std::min(linkNames.size(), keyExprs.size());
  bool atEnd = true;
  for (size_t k = std::min(keyExprs.size(), deepest) + 1; k-- > fixed;) {
    const int64_t want = limit - have;
    if (want <= 0) {
      atEnd = false;
      break;
    }
    const int64_t ask =
        outerLimit > 0 && k == 0 && keyExprs.size() > 1 ? std::min(want, outerLimit) : want;
    pushFilterParams();
    for (size_t i = 0; i <= k; ++i) params.push_back(key[i]);
    params.push_back(Value(ask));
    const SharedRows got = readShared(sql.branch(forward, k));
    const int64_t count = static_cast<int64_t>(got->size());
    if (!out || out->empty()) {
      out = got;
    } else if (count > 0) {
      // Rows of a shallower branch follow: the walk's rows become a list of their own.
      auto joined = std::make_shared<std::vector<TableRow>>(*out);
      joined->insert(joined->end(), got->begin(), got->end());
      out = std::move(joined);
    }
    have += count;
    atEnd = count < ask;
  }
  if (!out) out = newRows();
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
  int64_t limit = expected > 0
                      ? std::min(expected + 1, walkBatchSize())
                      : std::clamp(longestWalkAfterSeek + 2, seekWalkBatch(), walkBatchSize());
  // On a server a round trip costs far more than rows: inside a transaction a seek reads a
  // full batch, which is kept as a stretch that answers the seeks that follow into it.
  const int64_t walk = limit;  // the rows taken from a stretch that answers the seek
  if (pg && conn.inTransaction()) limit = walkBatchSize();
  params.push_back(Value(limit));
  std::vector<TableRow> rows;  // PostgreSQL's
  SharedRows found;
  // PostgreSQL read every row from the key on when it read fewer than it asked for.
  bool allRead = false;
  if (!pg) {
    found = readShared(sql.seekAhead(key.size()));
  } else if (!fromStretches(key, nullptr, rows, allRead, static_cast<size_t>(walk)) &&
             !(expected > 0 && 4 * expected <= walkBatchSize() &&
               readAround(key, limit, 4 * expected, rows, allRead))) {
    read(sql.ahead(key.size()), rows);
    allRead = static_cast<int64_t>(rows.size()) < limit;
    keepStretch(key, rows, allRead);
  }
  if (pg) {
    // The rows are in index order from the key on: unless the first has the key, none has.
    const size_t last = key.size() - 1;
    size_t group = 0;  // the leading rows of the key's group (its leading fields equal)
    while (group < rows.size()) {
      bool same = true;
      for (size_t i = 0; same && i < last; ++i) {
        Value scratch;
        same = storedColumn(rows[group], keyCols[i], scratch) == key[i];
      }
      if (!same) break;
      ++group;
    }
    const bool hasKey = group > 0 && storedKey(rows[0], last) == key[last];
    rememberLookups(key, rows, group, exact && !hasKey);
    if (rows.empty() || (exact && !hasKey)) return 0;
    found = std::make_shared<std::vector<TableRow>>(std::move(rows));
  } else {
    if (found->empty()) return 0;
    if (exact && !(storedKey(found->front(), key.size() - 1) == key.back())) return -1;
  }
  const bool groupEnds = static_cast<int64_t>(found->size()) < limit && key.size() > 1 && !pg;
  aheadEndRowId = groupEnds ? found->back().rowId : 0;
  aheadPrefix = key.size() - 1;
  standOnAhead(std::move(found), 0, allRead);  // else rows beyond those read may follow
  return 1;
}

void Table::Impl::standOnAhead(SharedRows rows, size_t from, bool complete) {
  invalidate();
  walkBatch = seekWalkBatch();
  sought = true;
  stepsSinceSeek = 0;
  standOnRead(std::move(rows), from);
  bufForward = true;
  bufEnd = complete;
  bufStamp = stamp();
  aheadStamp = bufStamp;
  t.setEof(false);
  t.setBof(false);
  notifyDetails();
}

// A caller that walks from what it seeks mostly seeks again a little before (the span before
// the one it walked, a few times its length at most): with the rows from `key` on (up to `limit`,
// bound in params as seekAhead binds them) the `back` rows before it are read in the same round
// trip, and the stretch kept starts with them. False when the engine cannot read them together:
// nothing was read. Only short walks read back (four times the walk within a batch): a caller
// with spans of a month or more reads them all in one walk from the first (the working days of
// this period and the one before), so the rows before it would be read for nothing, one batch on
// every seek.
bool Table::Impl::readAround(const std::vector<Value>& key, int64_t limit, int64_t back,
                             std::vector<TableRow>& rows, bool& allRead) {
  if (!cached || !pg || !conn.inTransaction() || linkEmpty) return false;
  const size_t m = key.size();
  std::vector<Value> behindParams(params.begin(), params.end() - 1);
  behindParams.push_back(Value(back));
  Statement& ahead = statement(sql.ahead(m));
  Statement& behind = statement(sql.behind(m));
  StatementReset aheadGuard(ahead);
  StatementReset behindGuard(behind);
  bindParams(ahead);
  for (size_t i = 0; i < behindParams.size(); ++i) {
    behind.bind(static_cast<int>(i), behindParams[i]);
  }
  if (!be.readTogether({&ahead, &behind})) return false;
  collect(ahead, rows);
  std::vector<TableRow> before;
  collect(behind, before);
  allRead = static_cast<int64_t>(rows.size()) < limit;
  cs.readMemo().keep(shape.name, textNumber(sql.ahead(m)), params, stamp(), rows, keyCols);
  // The rows before, in index order. When the read stopped at `back` rows, more rows of the
  // first one's leading parts may lie before it: those of its leading parts are left out, so
  // that the stretch holds every row from its start on.
  std::reverse(before.begin(), before.end());
  auto samePrefix = [&](const TableRow& a, const TableRow& b) {
    for (size_t i = 0; i < m; ++i) {
      Value x, y;
      if (!(storedColumn(a, keyCols[i], x) == storedColumn(b, keyCols[i], y))) return false;
    }
    return true;
  };
  size_t from = 0;
  if (static_cast<int64_t>(before.size()) >= back) {
    while (from < before.size() && samePrefix(before[from], before.front())) ++from;
  }
  if (from == before.size()) {
    keepStretch(key, rows, allRead);
    return true;
  }
  std::vector<Value> start;
  for (size_t i = 0; i < m; ++i) start.push_back(storedKey(before[from], i));
  auto stretch = newRows();
  stretch->reserve(before.size() - from + rows.size());
  stretch->insert(stretch->end(),
                  std::make_move_iterator(before.begin() + static_cast<std::ptrdiff_t>(from)),
                  std::make_move_iterator(before.end()));
  stretch->insert(stretch->end(), rows.begin(), rows.end());
  keepStretch(start, std::move(stretch), allRead);
  return true;
}

// Nothing was written through this connection since first() read the row it shows, and no one
// else changed the database since before that read (the outside epoch is checked when a
// transaction begins).
bool Table::Impl::firstStillShown() const { return freshFirst && holds(freshStamp); }

void Table::Impl::firstOrLast(bool forward, int64_t batch) {
  checked(forward ? "first" : "last", nullptr, [&] {
    firstOrLastNow(forward, batch);
    return 0;
  });
}

void Table::Impl::firstOrLastNow(bool forward, int64_t batch) {
  if (!keeps()) batch = 1;
  if (forward && !linkEmpty && firstStillShown()) {
    walkBatch = walkBatchSize();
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
  params.push_back(Value(batch));
  SharedRows rows;
  walkBatch = walkBatchSize();
  sought = false;
  bool complete = false;
  size_t from = 0;  // the first row shown among `rows`
  if (forward && stretchAt({}, nullptr, rows, from, complete)) {
    // The whole rest of the stretch is read ahead.
  } else if (forward && !pg && keepsStretches()) {
    rows = readLinkStretch(batch, complete);
  } else {
    rows = readShared(forward ? sql.first() : sql.last());
    complete = static_cast<int64_t>(rows->size()) < batch;
    if (forward) keepStretch({}, *rows, complete);
  }
  if (from == rows->size()) {
    setNoRow();
  } else {
    const bool shortRead = static_cast<int64_t>(rows->size() - from) < batch;
    standOnRead(std::move(rows), from);
    bufForward = forward;
    bufEnd = forward ? complete : shortRead;
    bufStamp = stamp();
    t.setBof(forward);
    t.setEof(!forward);
  }
  if (forward) {
    freshFirst = true;
    freshStamp = stamp();
  }
  notifyDetails();
}

void Table::Impl::setCurrent(const SharedRows& rows, size_t i) {
  if (rows.use_count() == 1) {
    setCurrent(takeRow(rows, i));
  } else {
    setCurrent((*rows)[i]);
  }
}

void Table::Impl::standOnRead(SharedRows rows, size_t from) {
  setCurrent(rows, from);
  buf = std::move(rows);
  bufPos = from + 1;
}

void Table::Impl::invalidate() {
  freshFirst = false;
  buf = nullptr;
  bufPos = 0;
  bufEnd = false;
  bufStamp = Stamp{};
}

void Table::Impl::step(bool forward) {
  checked(forward ? "next" : "prior", nullptr, [&] {
    stepNow(forward);
    return 0;
  });
}

void Table::Impl::stepNow(bool forward) {
  if (sought && forward) walksAfterSeek = true;
  if (stepsSinceSeek < walkBatchSize() && ++stepsSinceSeek > longestWalkAfterSeek) {
    longestWalkAfterSeek = stepsSinceSeek;
  }
  if (t.rowId_ == 0) {
    firstOrLast(forward);
    return;
  }
  const bool valid = holds(bufStamp) && bufForward == forward;
  if (!valid) invalidate();
  if (bufPos >= bufSize() && !(valid && bufEnd)) {
    invalidate();
    const int64_t batch = keeps() ? walkBatch : 1;
    const int64_t outerLimit = sought ? 1 : 0;
    walkBatch = std::min(walkBatchSize(), walkBatch * 2);
    sought = false;
    size_t deepest = SIZE_MAX;
    if (forward && aheadEndRowId != 0 && aheadEndRowId == t.rowId_ && holds(aheadStamp)) {
      deepest = aheadPrefix - 1;
    }
    aheadEndRowId = 0;
    bufEnd = fetchShared(forward, t.row(), t.rowId_, batch, buf, outerLimit, deepest);
    bufPos = 0;
    bufForward = forward;
    bufStamp = stamp();
  }
  if (bufPos < bufSize()) {
    setCurrent(buf, bufPos++);
    t.setEof(false);
    t.setBof(false);
  } else if (forward) {
    t.setEof(true);
  } else {
    t.setBof(true);
  }
  notifyDetails();
}

Statement& Table::Impl::statement(const std::string& text) {
  auto it = statements.find(&text);
  if (it == statements.end()) {
    it = statements.emplace(&text, &be.prepareRead(text, sql.readShape(text))).first;
  }
  return *it->second;
}

uint64_t Table::Impl::textNumber(const std::string& text) {
  auto it = textNumbers.find(&text);
  if (it == textNumbers.end()) {
    it = textNumbers.emplace(&text, cs.readMemo().textNumber(text)).first;
  }
  return it->second;
}

int Table::Impl::seekFromMemo(const std::string& text) {
  if (!keeps()) return -1;
  const SharedRows rows = cs.readMemo().findShared(shape.name, textNumber(text), params, stamp());
  if (rows == nullptr) return -1;
  if (rows->empty()) return 0;
  standOnSought(rows);
  return 1;
}

// Keeps what a seek with read-ahead read as the answers of exact lookups: for each value of the
// key's last field among `rows` (in index order), its first row is what findKey of the key with
// that value finds; `missing` is known to have no row.
void Table::Impl::rememberLookups(const std::vector<Value>& key, const std::vector<TableRow>& rows,
                                  size_t count, bool missing) {
  if (!keeps()) return;
  const size_t last = key.size() - 1;
  const uint64_t text = textNumber(sql.findKey(key.size()));
  std::vector<Value> p = params;  // the filter's values and the key's, as the seek bound them
  p.resize(static_cast<size_t>(sql.filterParams()) + key.size());
  const Stamp at = stamp();
  ReadMemo& memo = cs.readMemo();
  if (missing) {
    memo.keep(shape.name, text, p, at, std::vector<TableRow>(), keyCols);
    return;
  }
  Value previous;
  bool first = true;
  for (size_t i = 0; i < count; ++i) {
    const TableRow& row = rows[i];
    Value v = storedKey(row, last);
    if (!first && v == previous) continue;
    first = false;
    previous = v;
    p.back() = std::move(v);
    memo.keep(shape.name, text, p, at, {row}, keyCols);
  }
}

Value Table::Impl::storedKey(const TableRow& row, size_t part) const {
  return storedColumn(row, keyCols[part]);
}

Value Table::Impl::storedColumn(const TableRow& row, int column) const {
  Value scratch;
  return storedColumn(row, column, scratch);
}

const Value& Table::Impl::storedColumn(const TableRow& row, int column, Value& scratch) const {
  return storedKeyColumn(shape, row, column, scratch);
}

const Value& storedKeyColumn(const TableShape& shape, const TableRow& row, int column,
                             Value& scratch) {
  const size_t c = static_cast<size_t>(column);
  const ColumnInfo& col = shape.columns[c];
  const Value& stored = row.values[c];
  if (stored.isNull()) return scratch = lowestKey(col.type);
  if (col.type == ColumnType::Date) return scratch = Value(stored.toDate().serial());
  return stored;
}

void Table::Impl::standOnSought(const SharedRows& rows) {
  invalidate();
  walkBatch = seekWalkBatch();
  sought = true;
  stepsSinceSeek = 0;
  setCurrent(rows, 0);
  t.setEof(false);
  t.setBof(false);
  notifyDetails();
}

bool Table::Impl::seekOne(const std::string& text, const std::vector<int>* depends) {
  const SharedRows rows = readShared(text, depends);
  if (rows->empty()) return false;
  standOnSought(rows);
  return true;
}

bool Table::Impl::readByRowId(int64_t rowId, TableRow& out, bool fresh) {
  if (!fresh && keeps()) {
    // The row as a read kept in the memo holds it now.
    if (const TableRow* row = cs.readMemo().findRow(shape.name, rowId, stamp())) {
      out = *row;
      return true;
    }
  }
  params.clear();
  params.push_back(Value(rowId));
  SharedRows rows;
  if (fresh) {
    auto fetched = newRows();
    fetch(sql.byRowId(), *fetched);
    rows = std::move(fetched);
  } else {
    rows = readShared(sql.byRowId());
  }
  if (rows->empty()) return false;
  out = takeRow(rows, 0);
  return true;
}

}  // namespace kalvo::db
