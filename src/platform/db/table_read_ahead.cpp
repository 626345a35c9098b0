// Table read-ahead: running the cursor's statements, the rows read ahead of a walk and the seeks
// that read ahead with them, and the seeks remembered inside a transaction.
#include <algorithm>
#include <utility>

#include "platform/base/error.h"
#include "platform/db/table_internal.h"

namespace kalvo::db {

namespace {

// Row i of rows read: moved out when nobody else holds them (they were made by std::make_shared
// as a list that is not const), else copied.
TableRow takeRow(const SharedRows& rows, size_t i) {
  if (rows.use_count() == 1) return std::move(const_cast<std::vector<TableRow>&>(*rows)[i]);
  return (*rows)[i];
}

std::shared_ptr<std::vector<TableRow>> newRows() {
  return std::make_shared<std::vector<TableRow>>();
}

}  // namespace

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

// The details of a master (the pay lines of a pay header) are mostly all read after it moves,
// each with a round trip of its own; here they go together. What is read is kept in the memo
// only, at the details' stamps, so a detail that then reads finds exactly what its own read
// would have returned, and one that never reads costs nothing but the rows sent.
void Table::Impl::readDetailsAhead() {
  if (!cached || !pg || !conn.inTransaction() || t.rowId_ == 0 || details.size() < 2) return;
  ReadMemo& memo = cs.readMemo();
  const uint64_t epoch = cs.outsideEpoch();
  // Every detail of a master that moved asks here before its own first read; the first ask
  // reads for all of them, and the others would each find every read already kept. (On a server
  // the outside epoch moves with every transaction.)
  if (detailsAheadRowId == t.rowId_ && detailsAheadGen == cs.generation() &&
      detailsAheadEpoch == epoch) {
    return;
  }
  detailsAheadRowId = t.rowId_;
  detailsAheadGen = cs.generation();
  detailsAheadEpoch = epoch;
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
    if (di.aheadOfRowId == t.rowId_ && di.aheadOfGen == di.gen() && di.aheadOfEpoch == epoch) {
      continue;
    }
    std::vector<Value> keys, raw;
    keys.reserve(di.linkNames.size() + di.rangeFrom.size() + di.rangeTo.size() + 1);
    raw.reserve(di.linkNames.size());
    if (!di.linkFromMaster(keys, raw)) continue;
    keys.insert(keys.end(), di.rangeFrom.begin(), di.rangeFrom.end());
    keys.insert(keys.end(), di.rangeTo.begin(), di.rangeTo.end());
    keys.push_back(Value(kFirstBatch));
    const std::string& text = di.sql.first();
    if (memo.find(di.shape.name, di.textNumber(text), keys, di.gen(), epoch) != nullptr ||
        di.firstInStretch(keys)) {
      di.aheadOfRowId = t.rowId_;
      di.aheadOfGen = di.gen();
      di.aheadOfEpoch = epoch;
      continue;
    }
    Statement& st = be.prepare(text);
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
    di.keepStretch({}, rows, static_cast<int64_t>(rows.size()) < kFirstBatch);
    memo.keep(di.shape.name, di.textNumber(di.sql.first()), p.params, di.gen(), epoch,
              std::move(rows), di.keyCols);
    di.aheadOfRowId = t.rowId_;
    di.aheadOfGen = di.gen();
    di.aheadOfEpoch = epoch;
  }
}

// Whether a stretch kept of the table holds the first rows of the filter in `keys` (bound as
// the first read binds them): this connection's writes since it was read are in it, so the
// first read is answered from it.
bool Table::Impl::firstInStretch(const std::vector<Value>& keys) {
  std::vector<Value> bound = std::move(params);
  params = keys;
  SharedRows rows;
  size_t first = 0;
  bool complete = false;
  const bool found = stretchAt({}, nullptr, rows, first, complete);
  params = std::move(bound);
  return found;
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
  if (!conn.inTransaction()) {
    auto rows = newRows();
    fetch(text, *rows);
    return rows;
  }
  ReadMemo& memo = cs.readMemo();
  const uint64_t g = gen();
  const uint64_t epoch = cs.outsideEpoch();
  const uint64_t number = textNumber(text);
  if (SharedRows rows = memo.findShared(shape.name, number, params, g, epoch)) return rows;
  auto rows = newRows();
  fetch(text, *rows);
  if (depends == nullptr) {
    memo.keep(shape.name, number, params, g, epoch, rows, keyCols);
    return rows;
  }
  std::vector<int> columns = keyCols;
  columns.insert(columns.end(), depends->begin(), depends->end());
  memo.keep(shape.name, number, params, g, epoch, rows, columns);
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
  int64_t limit = expected > 0 ? std::min(expected + 1, kWalkBatch)
                               : std::clamp(longestWalkAfterSeek + 2, kSeekWalkBatch, kWalkBatch);
  // On a server a round trip costs far more than rows: inside a transaction a seek reads a
  // full batch, which is kept as a stretch that answers the seeks that follow into it.
  const int64_t walk = limit;  // the rows taken from a stretch that answers the seek
  if (pg && conn.inTransaction()) limit = kWalkBatch;
  params.push_back(Value(limit));
  std::vector<TableRow> rows;  // PostgreSQL's
  SharedRows found;
  // PostgreSQL read every row from the key on when it read fewer than it asked for.
  bool allRead = false;
  if (!pg) {
    found = readShared(sql.seekAhead(key.size()));
  } else if (!fromStretches(key, nullptr, rows, allRead, static_cast<size_t>(walk)) &&
             !(expected > 0 && 4 * expected <= kWalkBatch &&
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
  walkBatch = kSeekWalkBatch;
  sought = true;
  stepsSinceSeek = 0;
  standOnRead(std::move(rows), from);
  bufForward = true;
  bufEnd = complete;
  bufGen = gen();
  aheadGen = bufGen;
  t.setEof(false);
  t.setBof(false);
  notifyDetails();
}

SharedRows Table::Impl::readLinkStretch(int64_t batch, bool& complete) {
  pushFilterParams();
  params.push_back(Value(batch));
  auto rows = newRows();
  fetch(sql.first(), *rows);
  complete = static_cast<int64_t>(rows->size()) < batch;
  keepStretch({}, rows, complete);
  return rows;
}

// A detail's rows of one link (an employee's pay lines of one kind) are few and mostly all
// looked at, by seeks of their codes and by walks, between writes of this connection to them.
// So on SQLite, inside a transaction, a seek that no stretch answers reads the link's first
// rows as first() reads them and keeps them as a stretch, which this connection's writes keep
// up to date (see stretchesTakeRow and ReadMemo::rowUpdated); the seek, the seeks that follow
// and first() are answered from it. Where the link's rows fill the read, the seek is not known
// from it and the next link reads are skipped for a while.
int Table::Impl::seekInLink(const std::vector<Value>& key, bool exact) {
  constexpr int kLinkReadPause = 32;
  if (pg || linkNames.empty() || !keepsStretches()) return -1;
  pushFilterParams();
  SharedRows rows;
  size_t first = 0;
  bool complete = false;
  if (!stretchAt(key, nullptr, rows, first, complete)) {
    if (linkReadPause > 0) {
      --linkReadPause;
      return -1;
    }
    readLinkStretch(kFirstBatch, complete);
    if (!complete) linkReadPause = kLinkReadPause;
    pushFilterParams();
    if (!stretchAt(key, nullptr, rows, first, complete)) return -1;
  }
  // The rows are those of the filter from the first at or beyond the key on, in index order:
  // unless the first has the key, none has.
  if (first == rows->size()) return 0;
  bool ok = true;
  const int c = compareKey((*rows)[first], key, key.size(), ok);
  if (!ok) return -1;
  if (exact && c != 0) return 0;
  aheadEndRowId = 0;
  standOnAhead(std::move(rows), first, complete);
  return 1;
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
  Statement& ahead = be.prepare(sql.ahead(m));
  Statement& behind = be.prepare(sql.behind(m));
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
  cs.readMemo().keep(shape.name, textNumber(sql.ahead(m)), params, gen(), cs.outsideEpoch(), rows,
                     keyCols);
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
bool Table::Impl::firstStillShown() const {
  return cached && freshFirst && conn.inTransaction() && freshGen == gen() &&
         freshEpoch == cs.outsideEpoch();
}

void Table::Impl::firstOrLast(bool forward, int64_t batch) {
  if (!cached) batch = 1;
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
  params.push_back(Value(batch));
  SharedRows rows;
  walkBatch = kWalkBatch;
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
  const bool valid = cached && bufGen == gen() && bufForward == forward;
  if (!valid) invalidate();
  if (bufPos >= bufSize() && !(valid && bufEnd)) {
    invalidate();
    const int64_t batch = cached ? walkBatch : 1;
    const int64_t outerLimit = sought ? 1 : 0;
    walkBatch = std::min(kWalkBatch, walkBatch * 2);
    sought = false;
    size_t deepest = SIZE_MAX;
    if (forward && aheadEndRowId != 0 && aheadEndRowId == t.rowId_ && aheadGen == gen()) {
      deepest = aheadPrefix - 1;
    }
    aheadEndRowId = 0;
    bufEnd = fetchShared(forward, t.row(), t.rowId_, batch, buf, outerLimit, deepest);
    bufPos = 0;
    bufForward = forward;
    bufGen = gen();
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
  if (it == statements.end()) it = statements.emplace(&text, &be.prepare(text)).first;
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
  if (!conn.inTransaction()) return -1;
  const SharedRows rows =
      cs.readMemo().findShared(shape.name, textNumber(text), params, gen(), cs.outsideEpoch());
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
  if (!conn.inTransaction()) return;
  const size_t last = key.size() - 1;
  const uint64_t text = textNumber(sql.findKey(key.size()));
  std::vector<Value> p = params;  // the filter's values and the key's, as the seek bound them
  p.resize(static_cast<size_t>(sql.filterParams()) + key.size());
  const uint64_t g = gen();
  const uint64_t epoch = cs.outsideEpoch();
  ReadMemo& memo = cs.readMemo();
  if (missing) {
    memo.keep(shape.name, text, p, g, epoch, std::vector<TableRow>(), keyCols);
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
    memo.keep(shape.name, text, p, g, epoch, {row}, keyCols);
  }
}

namespace {

// Two key parts as the index orders them: <0, 0, >0; `ok` false when they are not of one kind.
int compareKeyPart(const Value& a, const Value& b, bool& ok) {
  const auto& x = a.storage();
  const auto& y = b.storage();
  if (x.index() != y.index()) {
    ok = false;
    return 0;
  }
  auto order = [](const auto& p, const auto& q) { return p < q ? -1 : (q < p ? 1 : 0); };
  if (const auto* s = std::get_if<std::string>(&x)) {
    // Text keys compare by bytes (COLLATE "C"); char_traits compares chars as unsigned.
    const int c = s->compare(std::get<std::string>(y));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (const auto* n = std::get_if<int64_t>(&x)) return order(*n, std::get<int64_t>(y));
  if (const auto* d = std::get_if<double>(&x)) return order(*d, std::get<double>(y));
  if (const auto* m = std::get_if<Amount>(&x)) return order(m->raw(), std::get<Amount>(y).raw());
  ok = false;
  return 0;
}

}  // namespace

int Table::Impl::compareKey(const TableRow& row, const std::vector<Value>& key, size_t parts,
                            bool& ok) const {
  for (size_t i = 0; i < parts && ok; ++i) {
    Value scratch;
    const int c = compareKeyPart(storedColumn(row, keyCols[i], scratch), key[i], ok);
    if (c != 0) return c;
  }
  return 0;
}

bool Table::Impl::keepsStretches() const {
  if (!cached || !conn.inTransaction() || linkEmpty || !exactKeys) return false;
  return pg || !linkNames.empty();
}

bool Table::Impl::stretchAt(const std::vector<Value>& key, const int64_t* afterRowId,
                            SharedRows& rows, size_t& first, bool& complete) {
  if (!keepsStretches()) return false;
  std::vector<ReadMemo::Stretch>* kept =
      cs.readMemo().stretches(shape.name, gen(), cs.outsideEpoch());
  if (kept == nullptr || kept->empty()) return false;
  const uint64_t order = textNumber(sql.first());
  const size_t filterCount = static_cast<size_t>(sql.filterParams());
  const size_t filterHash = ReadMemo::hashOf(params, filterCount);
  for (auto s = kept->rbegin(); s != kept->rend(); ++s) {
    if (s->order != order || s->filterHash != filterHash || s->start.size() > key.size() ||
        !std::equal(s->filter.begin(), s->filter.end(), params.begin(),
                    params.begin() + static_cast<std::ptrdiff_t>(filterCount))) {
      continue;
    }
    // The rows wanted all lie within the stretch's when the key is at or beyond its start.
    bool ok = true;
    int from = 0;
    for (size_t i = 0; i < s->start.size() && ok && from == 0; ++i) {
      from = compareKeyPart(key[i], s->start[i], ok);
    }
    if (!ok || from < 0) continue;
    // The first row of the stretch beyond the key, found by halving: the rows are in index
    // order (key, then row id), so the rows beyond it are the last ones. A key part's values are
    // of one kind in every row; the first and last rows are asked as well, so that one of
    // another kind than the key's is seen wherever the halving lands.
    const std::vector<TableRow>& held = *s->rows;
    auto beyond = [&](const TableRow& row) {
      const int c = compareKey(row, key, key.size(), ok);
      return c > 0 || (c == 0 && (afterRowId == nullptr || row.rowId > *afterRowId));
    };
    size_t at = 0;
    if (!held.empty()) {
      beyond(held.back());
      if (ok && !beyond(held.front())) {
        size_t lo = 1, hi = held.size();  // held[lo - 1] is not beyond, held[hi] (if any) is
        while (ok && lo < hi) {
          const size_t mid = lo + (hi - lo) / 2;
          if (beyond(held[mid])) {
            hi = mid;
          } else {
            lo = mid + 1;
          }
        }
        at = lo;
      }
    }
    if (!ok) continue;
    // Rows beyond the stretch's last may follow unless it is complete.
    if (at == held.size() && !s->complete) continue;
    rows = s->rows;
    first = at;
    complete = s->complete;
    // The stretch used last goes last, so that the oldest goes first.
    if (s != kept->rbegin()) std::rotate(s.base() - 1, s.base(), kept->end());
    return true;
  }
  return false;
}

bool Table::Impl::fromStretches(const std::vector<Value>& key, const int64_t* afterRowId,
                                std::vector<TableRow>& out, bool& complete, size_t most) {
  SharedRows rows;
  size_t first = 0;
  if (!stretchAt(key, afterRowId, rows, first, complete)) return false;
  // The rows asked for, not the whole rest of the stretch: a walk past them comes back here.
  const size_t end = rows->size() - first > most ? first + most : rows->size();
  out.insert(out.end(), rows->begin() + static_cast<std::ptrdiff_t>(first),
             rows->begin() + static_cast<std::ptrdiff_t>(end));
  complete = complete && end == rows->size();
  return true;
}

void Table::Impl::keepStretch(const std::vector<Value>& start, const std::vector<TableRow>& rows,
                              bool complete) {
  if (keepsStretches()) keepStretch(start, std::make_shared<std::vector<TableRow>>(rows), complete);
}

void Table::Impl::keepStretch(const std::vector<Value>& start,
                              std::shared_ptr<std::vector<TableRow>> rows, bool complete) {
  if (!keepsStretches()) return;
  ReadMemo::Stretch s;
  s.order = textNumber(sql.first());
  s.filter.assign(params.begin(), params.begin() + sql.filterParams());
  s.filterHash = ReadMemo::hashOf(s.filter, s.filter.size());
  s.start = start;
  s.rows = std::move(rows);
  s.complete = complete;
  s.depends = keyCols;
  s.linkCount = linkValues.size();
  s.fromCount = rangeFrom.size();
  s.toCount = rangeTo.size();
  cs.readMemo().keepStretch(shape.name, gen(), cs.outsideEpoch(), std::move(s));
}

// A row this cursor inserted lies in a stretch when its filter lets it through and it falls
// between the stretch's start and its last row (or anywhere beyond the start when the stretch
// is complete): it goes in at its place in the stretch's order. A deleted row leaves every
// stretch. A stretch whose order cannot place the row is dropped.
void Table::Impl::stretchesTakeRow(const TableRow& row, bool inserted, uint64_t before) {
  ReadMemo& memo = cs.readMemo();
  std::vector<ReadMemo::Stretch>* kept =
      conn.inTransaction() ? memo.stretches(shape.name, before, cs.outsideEpoch()) : nullptr;
  if (kept == nullptr) return;
  // The stretch's key parts of a row against values, over `count` parts from `first` on.
  auto compare = [&](const ReadMemo::Stretch& s, const TableRow& r, const std::vector<Value>& v,
                     size_t first, size_t count, bool& ok) {
    for (size_t i = 0; i < count && ok; ++i) {
      Value scratch;
      const int c = compareKeyPart(storedColumn(r, s.depends[i], scratch), v[first + i], ok);
      if (c != 0) return c;
    }
    return 0;
  };
  auto place = [&](ReadMemo::Stretch& s) {  // false: the stretch cannot take the row
    bool ok = true;
    const size_t parts = s.depends.size();
    if (compare(s, row, s.filter, 0, s.linkCount, ok) != 0) return ok;
    if (s.fromCount > 0 && compare(s, row, s.filter, s.linkCount, s.fromCount, ok) < 0) return ok;
    if (s.toCount > 0 && compare(s, row, s.filter, s.linkCount + s.fromCount, s.toCount, ok) > 0) {
      return ok;
    }
    if (compare(s, row, s.start, 0, s.start.size(), ok) < 0 || !ok) return ok;
    const std::vector<TableRow>& held = *s.rows;
    size_t at = 0;
    for (; at < held.size(); ++at) {
      int c = 0;
      for (size_t i = 0; i < parts && ok && c == 0; ++i) {
        Value a, b;
        c = compareKeyPart(storedColumn(held[at], s.depends[i], a),
                           storedColumn(row, s.depends[i], b), ok);
      }
      if (!ok) return false;
      if (c > 0 || (c == 0 && held[at].rowId > row.rowId)) break;
    }
    if (at < held.size() || s.complete) {
      std::vector<TableRow>& rows = s.own();
      rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), row);
    }
    return true;
  };
  for (size_t i = 0; i < kept->size();) {
    ReadMemo::Stretch& s = (*kept)[i];
    bool keep = true;
    if (inserted) {
      keep = place(s);
    } else {
      auto gone = std::find_if(s.rows->begin(), s.rows->end(),
                               [&](const TableRow& r) { return r.rowId == row.rowId; });
      if (gone != s.rows->end()) {
        const auto at = gone - s.rows->begin();
        std::vector<TableRow>& rows = s.own();
        rows.erase(rows.begin() + at);
      }
    }
    if (keep) {
      ++i;
    } else {
      kept->erase(kept->begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  memo.rowsChangedStretchesKept(shape.name, before, gen());
}

void Table::Impl::extendStretch(int64_t lastRowId, const std::vector<TableRow>& rows,
                                bool complete) {
  if (!keepsStretches()) return;
  std::vector<ReadMemo::Stretch>* kept =
      cs.readMemo().stretches(shape.name, gen(), cs.outsideEpoch());
  if (kept == nullptr) return;
  const uint64_t order = textNumber(sql.first());
  for (ReadMemo::Stretch& s : *kept) {
    if (s.order != order || s.complete || s.rows->empty() || s.rows->back().rowId != lastRowId ||
        s.rows->size() + rows.size() > kMaxStretchRows ||
        !std::equal(s.filter.begin(), s.filter.end(), params.begin())) {
      continue;
    }
    std::vector<TableRow>& held = s.own();
    held.insert(held.end(), rows.begin(), rows.end());
    s.complete = complete;
    return;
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
  const size_t c = static_cast<size_t>(column);
  const ColumnInfo& col = shape.columns[c];
  const Value& stored = row.values[c];
  if (stored.isNull()) return scratch = lowestKey(col.type);
  if (col.type == ColumnType::Date) return scratch = Value(stored.toDate().serial());
  return stored;
}

void Table::Impl::standOnSought(const SharedRows& rows) {
  invalidate();
  walkBatch = kSeekWalkBatch;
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
  if (!fresh && conn.inTransaction()) {
    // The row as a read kept in the memo holds it now.
    if (const TableRow* row = cs.readMemo().findRow(shape.name, rowId, gen(), cs.outsideEpoch())) {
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
