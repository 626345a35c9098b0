// Table: a live keyset cursor over one table in index order, with ranges, detail links and edits.
#include "platform/db/table.h"

#include <algorithm>
#include <utility>

#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/connection_internal.h"
#include "platform/db/schema.h"

namespace kalvo::db {

namespace {

constexpr int64_t kFirstBatch = 16;  // rows read ahead by first()/last()
constexpr int64_t kWalkBatch = 64;   // rows read ahead by next()/prior()
// After a seek (findKey, locate, ...) the first walk reads fewer rows, doubling up to kWalkBatch:
// a walk from a found row often ends a few rows on (the next key), and reading the full batch
// there reads rows of keys nobody visits.
constexpr int64_t kSeekWalkBatch = 16;

struct Row {
  std::vector<Value> values;
  int64_t rowId = 0;
};

}  // namespace

struct Table::Impl {
  Table& t;
  Connection& conn;
  Backend& be;
  const bool pg;
  TableShape shape;
  std::string indexSpec;
  std::vector<int> keyCols;
  std::vector<std::string> keyExprs;

  // Detail link.
  Table* master = nullptr;
  std::vector<std::string> linkNames;
  std::vector<Value> linkValues;  // as key values
  std::vector<Value> linkRaw;     // as stored, for appends
  bool linkEmpty = false;
  bool masterDirty = false;
  std::vector<Table*> details;

  // Range on leading index fields.
  std::vector<Value> rangeFrom, rangeTo;

  // SQL built when the index, range or link changes.
  int filterParams = 0;
  std::string sqlFirst, sqlLast, sqlAfter, sqlBefore, sqlCount, sqlByRowId, sqlDelete;
  std::string selectPart, orderAsc;
  std::vector<std::string> sqlFindKey, sqlNearest, sqlAfterK, sqlBeforeK, sqlSeekAhead;
  std::unordered_map<size_t, std::string> sqlNearestK;
  std::unordered_map<std::string, std::string> sqlUpdate, sqlInsert, sqlLocate;

  // Read-ahead in one direction, valid while the connection's generation stays.
  std::vector<Row> buf;
  size_t bufPos = 0;
  bool bufForward = true;
  bool bufEnd = false;
  uint64_t bufGen = ~uint64_t{0};

  uint64_t rowGen = 0;          // generation at which the current row was read
  std::vector<Value> original;  // row before edit()
  Row saved;                    // position before append()
  bool savedEof = true, savedBof = true;

  std::vector<Value> params;       // reused parameter list
  int64_t walkBatch = kWalkBatch;  // rows the next read-ahead of a walk asks for
  bool sought = false;             // the cursor was put on a row by a seek and has not walked
  // The cursor was walked on from a row that a seek found: its exact seeks read the rows that
  // follow the found one as well (SQLite), so that the walk starts from read-ahead.
  bool walksAfterSeek = false;
  // Rows stepped since the last seek, and the most any walk from a found row has stepped (up to
  // a full batch): the read-ahead of such seeks covers that walk.
  // After a seek's read-ahead that ended short: past row aheadEndRowId (the last row read ahead)
  // no row shares its first aheadPrefix index fields, while the generation stays aheadGen.
  int64_t aheadEndRowId = 0;
  size_t aheadPrefix = 0;
  uint64_t aheadGen = 0;
  int64_t expectedWalk = 0;  // rows the caller expects to walk after its next seek
  int64_t stepsSinceSeek = 0;
  int64_t longestWalkAfterSeek = 0;

  // Seeks answered inside transactions on SQLite, where the write lock is held: while this
  // connection wrote nothing to the table and no one else changed the database (the same outside
  // epoch), the same seek with the same values finds the same row (or none) again. A few
  // entries, replaced in turn; dropped when the SQL is built again.
  struct SeekMemo {
    const std::string* sql = nullptr;
    std::vector<Value> params;
    bool found = false;
    Row row;
    uint64_t gen = 0;
    uint64_t epoch = 0;
  };
  static constexpr size_t kSeekMemos = 16;
  std::vector<SeekMemo> seekMemos;
  size_t nextSeekMemo = 0;

  // The cursor stands where first() put it, at generation freshGen and outside epoch freshEpoch,
  // with the link and filter it read them with: while nothing was written, by this connection
  // or another, first() again would read the same rows.
  bool freshFirst = false;
  uint64_t freshGen = 0;
  uint64_t freshEpoch = 0;

  Impl(Table& table, Connection& c)
      : t(table), conn(c), be(c.backend()), pg(c.dialect() == Dialect::Postgres) {}

  // Moves whenever this table's rows may have changed through the connection.
  const uint64_t* writes = nullptr;
  uint64_t gen() const { return writes ? conn.tableGeneration(*writes) : conn.generation(); }

  std::string ph(int n) const { return (pg ? "$" : "?") + std::to_string(n); }

  // ---- SQL ----

  std::string filterSql(int& n) const {
    std::vector<std::string> conds;
    for (size_t i = 0; i < linkNames.size(); ++i) conds.push_back(keyExprs[i] + " = " + ph(++n));
    auto rowCmp = [&](size_t count, const char* op) {
      std::string l = "(", r = "(";
      for (size_t i = 0; i < count; ++i) {
        l += (i ? "," : "") + keyExprs[i];
        r += (i ? "," : "") + ph(++n);
      }
      conds.push_back(l + ") " + op + " " + r + ")");
    };
    if (!rangeFrom.empty()) rowCmp(rangeFrom.size(), ">=");
    if (!rangeTo.empty()) rowCmp(rangeTo.size(), "<=");
    std::string s;
    for (size_t i = 0; i < conds.size(); ++i) s += (i ? " AND " : "") + conds[i];
    return s;
  }

  static std::string where(const std::string& a, const std::string& b) {
    if (a.empty() && b.empty()) return {};
    if (a.empty()) return " WHERE " + b;
    if (b.empty()) return " WHERE " + a;
    return " WHERE " + a + " AND " + b;
  }

  // PostgreSQL seeks on a row-value comparison over the index expressions and the row id.
  std::string positionCmp(int& n, const char* op) const {
    std::string l = "(", r = "(";
    for (const auto& e : keyExprs) {
      l += e + ",";
      r += ph(++n) + ",";
    }
    return l + shape.rowIdQuoted + ") " + op + " " + r + ph(++n) + ")";
  }

  // SQLite does not seek on a row-value comparison of expressions, so a step past a position is
  // asked as branches: the first k key parts equal and part k beyond, for k from the deepest up.
  // Each branch is an index seek; together, in that order, they give the rows in index order.
  // " ORDER BY" the key expressions from field k on and the row id, ascending or descending.
  std::string orderFrom(size_t k, bool forward = true) const {
    const char* dir = forward ? "" : " DESC";
    std::string order = " ORDER BY ";
    for (size_t i = k; i < keyExprs.size(); ++i) order += keyExprs[i] + dir + ",";
    return order + shape.rowIdQuoted + dir;
  }

  const std::string& branchSql(bool forward, size_t k) {
    std::vector<std::string>& cache = forward ? sqlAfterK : sqlBeforeK;
    if (cache.size() != keyExprs.size() + 1) cache.assign(keyExprs.size() + 1, std::string());
    std::string& s = cache[k];
    if (s.empty()) {
      int n = 0;
      const std::string filter = filterSql(n);
      std::string conds;
      for (size_t i = 0; i < k; ++i) conds += keyExprs[i] + " = " + ph(++n) + " AND ";
      const std::string& e = k < keyExprs.size() ? keyExprs[k] : shape.rowIdQuoted;
      conds += e + (forward ? " > " : " < ") + ph(++n);
      s = selectPart + where(filter, conds) + orderFrom(k, forward) + " LIMIT " + ph(n + 1);
    }
    return s;
  }

  // Reads up to `limit` rows after (or before) the position into `out`.
  // Returns whether the rows read are all there are in that direction. With `outerLimit` set,
  // at most that many rows are read from beyond the current value of the first index field
  // (when the index has more than one): a walk from a found row mostly stops at the next value.
  // `deepest` (SQLite) is the deepest branch worth asking: one whose leading fields are known to
  // have no rows after the position is skipped.
  bool fetchFrom(bool forward, const std::vector<Value>& row, int64_t rowId, int64_t limit,
                 std::vector<Row>& out, int64_t outerLimit = 0, size_t deepest = SIZE_MAX) {
    if (linkEmpty) return true;
    const size_t start = out.size();
    if (pg) {
      pushFilterParams();
      pushPosition(row, rowId);
      params.push_back(Value(limit));
      fetch(forward ? sqlAfter : sqlBefore, out);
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
      fetch(branchSql(forward, k), out);
      atEnd = static_cast<int64_t>(out.size() - before) < ask;
    }
    return atEnd;
  }

  void buildSql() {
    const std::string& rid = shape.rowIdQuoted;
    std::string cols;
    for (const auto& c : shape.columns) cols += c.quoted + ",";
    selectPart = "SELECT " + cols + rid + " FROM " + shape.quoted;
    std::string asc, desc;
    for (const auto& e : keyExprs) {
      asc += e + ",";
      desc += e + " DESC,";
    }
    orderAsc = " ORDER BY " + asc + rid;
    const std::string orderDesc = " ORDER BY " + desc + rid + " DESC";
    int n = 0;
    const std::string filter = filterSql(n);
    filterParams = n;
    sqlFirst = selectPart + where(filter, "") + orderAsc + " LIMIT " + ph(n + 1);
    sqlLast = selectPart + where(filter, "") + orderDesc + " LIMIT " + ph(n + 1);
    int m = n;
    const std::string after = positionCmp(m, ">");
    sqlAfter = selectPart + where(filter, after) + orderAsc + " LIMIT " + ph(m + 1);
    m = n;
    const std::string before = positionCmp(m, "<");
    sqlBefore = selectPart + where(filter, before) + orderDesc + " LIMIT " + ph(m + 1);
    sqlCount = "SELECT COUNT(*) FROM " + shape.quoted + where(filter, "");
    sqlByRowId = selectPart + " WHERE " + rid + " = " + ph(1);
    sqlDelete = "DELETE FROM " + shape.quoted + " WHERE " + rid + " = " + ph(1);
    sqlFindKey.assign(keyExprs.size() + 1, std::string());
    sqlNearest.assign(keyExprs.size() + 1, std::string());
    sqlSeekAhead.assign(keyExprs.size() + 1, std::string());
    sqlLocate.clear();
    sqlAfterK.clear();
    sqlBeforeK.clear();
    sqlNearestK.clear();
    seekMemos.clear();
    nextSeekMemo = 0;
    aheadEndRowId = 0;
    invalidate();
  }

  const std::string& findKeySql(size_t j) {
    std::string& s = sqlFindKey[j];
    if (s.empty()) {
      int n = 0;
      const std::string filter = filterSql(n);
      std::string conds;
      for (size_t i = 0; i < j; ++i) conds += (i ? " AND " : "") + keyExprs[i] + " = " + ph(++n);
      // The leading fields are all equal: only the rest orders the matches.
      s = selectPart + where(filter, conds) + orderFrom(j) + " LIMIT 1";
    }
    return s;
  }

  const std::string& nearestSql(size_t j) {
    std::string& s = sqlNearest[j];
    if (s.empty()) {
      int n = 0;
      const std::string filter = filterSql(n);
      std::string l = "(", r = "(";
      for (size_t i = 0; i < j; ++i) {
        l += (i ? "," : "") + keyExprs[i];
        r += (i ? "," : "") + ph(++n);
      }
      s = selectPart + where(filter, l + ") >= " + r + ")") + orderAsc + " LIMIT 1";
    }
    return s;
  }

  const std::string& nearestBranchSql(size_t k, bool inclusive) {
    std::string& s = sqlNearestK[k * 2 + (inclusive ? 1 : 0)];
    if (s.empty()) {
      int n = 0;
      const std::string filter = filterSql(n);
      std::string conds;
      for (size_t i = 0; i < k; ++i) conds += keyExprs[i] + " = " + ph(++n) + " AND ";
      conds += keyExprs[k] + (inclusive ? " >= " : " > ") + ph(++n);
      s = selectPart + where(filter, conds) + orderFrom(k) + " LIMIT 1";
    }
    return s;
  }

  // The rows from the key on within its leading j-1 fields (SQLite): the first j-1 fields equal
  // and field j at or beyond, in index order, up to a limit.
  const std::string& seekAheadSql(size_t j) {
    std::string& s = sqlSeekAhead[j];
    if (s.empty()) {
      int n = 0;
      const std::string filter = filterSql(n);
      std::string conds;
      for (size_t i = 0; i + 1 < j; ++i) conds += keyExprs[i] + " = " + ph(++n) + " AND ";
      conds += keyExprs[j - 1] + " >= " + ph(++n);
      s = selectPart + where(filter, conds) + orderFrom(j - 1) + " LIMIT " + ph(n + 1);
    }
    return s;
  }

  // A seek with read-ahead (SQLite), for a cursor that walks on from the rows it finds: reads
  // the rows from `key` on whose leading key.size()-1 fields equal the key's. With `exact` the
  // first must have the key (findKey), else it is the row found (findNearest). Returns 1 when a
  // row was found (the cursor stands on it, the rows after it read ahead), 0 when there is none
  // at or beyond the key within those fields, -1 when the first row read does not decide it.
  int seekAhead(const std::vector<Value>& key, bool exact, int64_t expected) {
    pushFilterParams();
    for (const Value& v : key) params.push_back(v);
    // The found row and the rows the caller expects to walk to; else those the longest walk
    // went on to and the one that ended it.
    const int64_t limit = expected > 0
                              ? std::min(expected + 1, kWalkBatch)
                              : std::clamp(longestWalkAfterSeek + 2, kSeekWalkBatch, kWalkBatch);
    params.push_back(Value(limit));
    std::vector<Row> rows;
    fetch(seekAheadSql(key.size()), rows);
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

  // ---- running statements ----

  void pushFilterParams() {
    params.clear();
    for (const auto& v : linkValues) params.push_back(v);
    for (const auto& v : rangeFrom) params.push_back(v);
    for (const auto& v : rangeTo) params.push_back(v);
  }

  void pushPosition(const std::vector<Value>& row, int64_t rowId) {
    for (int c : keyCols)
      params.push_back(
          keyValue(row[static_cast<size_t>(c)], shape.columns[static_cast<size_t>(c)]));
    params.push_back(Value(rowId));
  }

  // Runs the SQL with `params` and appends its rows to `out`.
  void fetch(const std::string& sql, std::vector<Row>& out) {
    Statement& st = be.prepare(sql);
    struct Reset {
      Statement& s;
      ~Reset() { s.reset(); }
    } guard{st};
    for (size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i), params[i]);
    const size_t n = shape.columns.size();
    while (st.step()) {
      Row r;
      r.values.reserve(n);
      for (size_t i = 0; i < n; ++i)
        r.values.push_back(st.column(static_cast<int>(i), shape.columns[i].type));
      r.rowId = st.column(static_cast<int>(n), ColumnType::Integer).toInt();
      out.push_back(std::move(r));
    }
  }

  int64_t run(const std::string& sql) {
    Statement& st = be.prepare(sql);
    struct Reset {
      Statement& s;
      ~Reset() { s.reset(); }
    } guard{st};
    for (size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i), params[i]);
    int64_t value = 0;
    if (st.step()) value = st.column(0, ColumnType::Integer).toInt();
    return sql.rfind("SELECT", 0) == 0 ? value : st.changes();
  }

  // ---- position ----

  void setCurrent(Row&& r) {
    freshFirst = false;
    t.row() = std::move(r.values);
    t.rowId_ = r.rowId;
    std::fill(t.changed().begin(), t.changed().end(), false);
    rowGen = gen();
  }

  void setNoRow() {
    freshFirst = false;
    for (auto& v : t.row()) v = Value();
    std::fill(t.changed().begin(), t.changed().end(), false);
    t.rowId_ = 0;
    t.setEof(true);
    t.setBof(true);
  }

  void notifyDetails() {
    for (Table* d : details) {
      d->impl_->masterDirty = true;
      d->requestSettle();
    }
  }

  void requireOpen() const {
    if (!t.open_) throw Error("Table " + t.name_ + " is not open.");
  }

  void ready() {
    if (t.settlePending()) t.settle();
    requireOpen();
  }

  // Before an operation that puts the cursor on a row of its own finding (first, last, findKey,
  // locate, ...): a detail whose master moved takes the master's new link values but does not
  // read its first row, which the operation would replace at once. Returns whether that first
  // row is still owed: it is shown when the operation finds nothing (a miss keeps the position,
  // and the position is the first row of the new link).
  bool readyToSeek() {
    if (!t.settlePending()) {
      requireOpen();
      return false;
    }
    t.settled();
    if (!t.open_ || !masterDirty) {
      requireOpen();
      return false;
    }
    masterDirty = false;
    try {
      checkBrowse();
      readLink();
    } catch (...) {
      owe();
      throw;
    }
    return true;
  }

  // Asks again for the first row after a master move (the seek that was to replace it failed).
  void owe() {
    masterDirty = true;
    t.requestSettle();
  }

  // Posts a pending edit or append before the cursor moves.
  void checkBrowse() {
    if (t.state() == DatasetState::Edit || t.state() == DatasetState::Insert) t.post();
  }

  // Whether first() may stand on the row it already shows instead of reading it again: nothing
  // was written through this connection since, no other connection has changed the database
  // since (the outside epoch stays), and inside a transaction on SQLite no one else can write
  // either (the write lock is held).
  bool firstStillShown() const {
    return freshFirst && freshGen == gen() && freshEpoch == conn.outsideEpoch() && !pg &&
           conn.inTransaction();
  }

  void firstOrLast(bool forward) {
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
    std::vector<Row> rows;
    walkBatch = kWalkBatch;
    sought = false;
    fetch(forward ? sqlFirst : sqlLast, rows);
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
      freshEpoch = conn.outsideEpoch();
    }
    notifyDetails();
  }

  void invalidate() {
    freshFirst = false;
    buf.clear();
    bufPos = 0;
    bufEnd = false;
    bufGen = ~uint64_t{0};
  }

  void step(bool forward) {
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

  // Positions on the one row the statement finds; false (position kept) when none.
  bool seekOne(const std::string& sql) {
    const bool memoOk = !pg && conn.inTransaction();
    SeekMemo* memo = nullptr;
    if (memoOk) {
      const uint64_t g = gen();
      const uint64_t epoch = conn.outsideEpoch();
      for (SeekMemo& m : seekMemos) {
        if (m.sql == &sql && m.gen == g && m.epoch == epoch && m.params == params) {
          memo = &m;
          break;
        }
      }
    }
    std::vector<Row> rows;
    if (memo != nullptr) {
      if (!memo->found) return false;
      rows.push_back(memo->row);
    } else {
      fetch(sql, rows);
      if (memoOk) {
        if (seekMemos.size() < kSeekMemos) seekMemos.emplace_back();
        SeekMemo& m = seekMemos[nextSeekMemo];
        nextSeekMemo = (nextSeekMemo + 1) % kSeekMemos;
        m.sql = &sql;
        m.params = params;
        m.found = !rows.empty();
        m.row = m.found ? rows[0] : Row();
        m.gen = gen();
        m.epoch = conn.outsideEpoch();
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

  // The first row owed by readyToSeek(): shown by pay() when the seek found nothing, asked for
  // again when the seek failed with an error.
  struct OwedFirst {
    Impl& impl;
    bool owed;
    ~OwedFirst() {
      if (owed) impl.owe();
    }
    void found() { owed = false; }
    void pay() {
      if (!owed) return;
      impl.firstOrLast(true);
      owed = false;
    }
  };

  bool readByRowId(int64_t rowId, Row& out) {
    params.clear();
    params.push_back(Value(rowId));
    std::vector<Row> rows;
    fetch(sqlByRowId, rows);
    if (rows.empty()) return false;
    out = std::move(rows[0]);
    return true;
  }

  // ---- shape ----

  void resolveIndex() {
    keyCols.clear();
    keyExprs.clear();
    std::vector<std::string> fields;
    if (!indexSpec.empty()) {
      const std::string named = indexFieldsByName(t.name_, indexSpec);
      fields = splitFieldList(named.empty() ? indexSpec : named);
    }
    for (const auto& f : fields) {
      const int c = shape.find(f);
      if (c < 0) {
        throw DbError("The index field " + f + " was not found in table " + t.name_ + ".");
      }
      keyCols.push_back(c);
      keyExprs.push_back(keyExpr(shape.columns[static_cast<size_t>(c)], conn.dialect()));
    }
    t.indexFields_ = fields;
    if (linkNames.size() > keyCols.size()) {
      throw DbError("The index of table " + t.name_ + " does not start with the link fields " +
                    "of its master table.");
    }
  }

  void readLink() {
    aheadEndRowId = 0;
    // The rows shown stay those of the link when the master's link values did not change.
    std::vector<Value> oldValues = std::move(linkValues);
    const bool oldEmpty = linkEmpty;
    readLinkValues();
    if (linkEmpty != oldEmpty || linkValues != oldValues) freshFirst = false;
  }

  void readLinkValues() {
    linkValues.clear();
    linkRaw.clear();
    linkEmpty = false;
    if (!master) return;
    if (!master->isOpen() || master->rowId() == 0 || master->eof()) {
      linkEmpty = true;
      linkValues.assign(linkNames.size(), Value());
      linkRaw.assign(linkNames.size(), Value());
      return;
    }
    for (size_t i = 0; i < linkNames.size(); ++i) {
      const ColumnInfo& c = shape.columns[static_cast<size_t>(keyCols[i])];
      const Value& v = master->field(linkNames[i]).value();
      linkRaw.push_back(coerceValue(v, c.type, c.width));
      linkValues.push_back(keyValue(v, c));
    }
  }
};

Table::Table(Connection& conn, std::string_view tableName)
    : conn_(conn), impl_(std::make_unique<Impl>(*this, conn)) {
  name_ = canonicalTableName(tableName);
}

Table::~Table() {
  if (impl_->master) {
    auto& d = impl_->master->impl_->details;
    d.erase(std::remove(d.begin(), d.end(), this), d.end());
  }
  for (Table* d : impl_->details) {
    d->impl_->master = nullptr;
    d->impl_->masterDirty = true;
    d->requestSettle();
  }
}

void Table::setTableName(std::string_view name) {
  close();
  name_ = canonicalTableName(name);
}

void Table::open() {
  if (open_) return;
  const TableShape& s = impl_->be.shape(name_);
  if (!s.exists) throw DbError("Table " + name_ + " not found.");
  if (s.rowIdQuoted.empty()) {
    throw DbError("Table " + name_ + " cannot be opened: it has no row id column.");
  }
  impl_->shape = s;
  impl_->writes = &conn_.tableWriteCounter(s.name);
  impl_->resolveIndex();
  std::vector<std::unique_ptr<Field>> fields;
  for (size_t i = 0; i < s.columns.size(); ++i) {
    fields.push_back(std::make_unique<Field>(*this, i, s.columns[i].name, s.columns[i].type,
                                             s.columns[i].width));
  }
  setFields(std::move(fields));
  impl_->readLink();
  impl_->buildSql();
  open_ = true;
  setState(DatasetState::Browse);
  settled();
  impl_->masterDirty = false;
  impl_->firstOrLast(true);
}

void Table::close() {
  if (!open_) return;
  if (state() == DatasetState::Edit || state() == DatasetState::Insert) cancel();
  open_ = false;
  rowId_ = 0;
  setEof(true);
  setBof(true);
  setState(DatasetState::Inactive);
  clearFields();
  impl_->invalidate();
  impl_->rangeFrom.clear();
  impl_->rangeTo.clear();
  impl_->notifyDetails();
}

void Table::settle() {
  settled();
  if (!open_ || !impl_->masterDirty) return;
  impl_->masterDirty = false;
  impl_->checkBrowse();
  impl_->readLink();
  impl_->firstOrLast(true);
}

void Table::setIndex(std::string_view fieldsOrIndexName) {
  if (open_ && settlePending()) settle();
  if (open_) impl_->checkBrowse();
  impl_->indexSpec = std::string(fieldsOrIndexName);
  if (!open_) {
    const std::string named = indexFieldsByName(name_, impl_->indexSpec);
    indexFields_ = splitFieldList(named.empty() ? impl_->indexSpec : named);
    return;
  }
  impl_->rangeFrom.clear();
  impl_->rangeTo.clear();
  impl_->resolveIndex();
  impl_->readLink();
  impl_->buildSql();
  impl_->firstOrLast(true);
}

bool Table::findKey(const std::vector<Value>& key) {
  const int64_t expected = std::exchange(impl_->expectedWalk, 0);
  Impl::OwedFirst owed{*impl_, impl_->readyToSeek()};
  impl_->checkBrowse();
  if (key.empty() || key.size() > impl_->keyCols.size()) {
    throw Error("The key for table " + name_ + " has " + std::to_string(key.size()) +
                " values but its index has " + std::to_string(impl_->keyCols.size()) + " fields.");
  }
  if (impl_->linkEmpty) {
    owed.pay();
    return false;
  }
  std::vector<Value> k;
  k.reserve(key.size());
  for (size_t i = 0; i < key.size(); ++i) {
    k.push_back(keyValue(key[i], impl_->shape.columns[static_cast<size_t>(impl_->keyCols[i])]));
  }
  if ((impl_->walksAfterSeek || expected > 0) && !impl_->pg) {
    const int ahead = impl_->seekAhead(k, true, expected);
    if (ahead == 1) {
      owed.found();
      return true;
    }
    if (ahead == 0) {
      owed.pay();
      return false;
    }
  }
  impl_->pushFilterParams();
  for (const Value& v : k) impl_->params.push_back(v);
  if (impl_->seekOne(impl_->findKeySql(key.size()))) {
    owed.found();
    return true;
  }
  owed.pay();
  return false;
}

void Table::expectWalk(int64_t rows) { impl_->expectedWalk = std::max<int64_t>(rows, 0); }

void Table::findNearest(const std::vector<Value>& key) {
  // Always repositions: a first row owed after a master move is never shown.
  const int64_t expected = std::exchange(impl_->expectedWalk, 0);
  Impl::OwedFirst owed{*impl_, impl_->readyToSeek()};
  impl_->checkBrowse();
  if (key.empty() || key.size() > impl_->keyCols.size()) {
    throw Error("The key for table " + name_ + " has " + std::to_string(key.size()) +
                " values but its index has " + std::to_string(impl_->keyCols.size()) + " fields.");
  }
  if (!impl_->linkEmpty) {
    std::vector<Value> k;
    for (size_t i = 0; i < key.size(); ++i) {
      k.push_back(keyValue(key[i], impl_->shape.columns[static_cast<size_t>(impl_->keyCols[i])]));
    }
    if (conn_.dialect() == Dialect::Postgres) {
      impl_->pushFilterParams();
      for (const Value& v : k) impl_->params.push_back(v);
      if (impl_->seekOne(impl_->nearestSql(key.size()))) {
        owed.found();
        return;
      }
    } else {
      // As for walks: the first j-1 parts equal and part j at or beyond, then shorter prefixes.
      size_t j = key.size();
      if (impl_->walksAfterSeek || expected > 0) {
        if (impl_->seekAhead(k, false, expected) == 1) {
          owed.found();
          return;
        }
        --j;  // nothing at or beyond the key within its leading fields
      }
      while (j-- > 0) {
        impl_->pushFilterParams();
        for (size_t i = 0; i < j; ++i) impl_->params.push_back(k[i]);
        impl_->params.push_back(k[j]);
        if (impl_->seekOne(impl_->nearestBranchSql(j, j + 1 == key.size()))) {
          owed.found();
          return;
        }
      }
    }
  }
  // Nothing at or after the key: the cursor is at the end.
  impl_->firstOrLast(false);
  owed.found();
  setEof(true);
}

void Table::setRange(const std::vector<Value>& from, const std::vector<Value>& to) {
  impl_->ready();
  impl_->checkBrowse();
  if (from.size() > impl_->keyCols.size() || to.size() > impl_->keyCols.size()) {
    throw Error("The range for table " + name_ + " has more values than its index has fields.");
  }
  impl_->rangeFrom.clear();
  impl_->rangeTo.clear();
  for (size_t i = 0; i < from.size(); ++i) {
    impl_->rangeFrom.push_back(
        keyValue(from[i], impl_->shape.columns[static_cast<size_t>(impl_->keyCols[i])]));
  }
  for (size_t i = 0; i < to.size(); ++i) {
    impl_->rangeTo.push_back(
        keyValue(to[i], impl_->shape.columns[static_cast<size_t>(impl_->keyCols[i])]));
  }
  impl_->buildSql();
  impl_->firstOrLast(true);
}

void Table::cancelRange() {
  impl_->ready();
  impl_->checkBrowse();
  impl_->rangeFrom.clear();
  impl_->rangeTo.clear();
  impl_->buildSql();
  impl_->firstOrLast(true);
}

void Table::setMaster(Table* master, std::string_view linkFields) {
  // The cursor goes to the first row of the (new) link in any case.
  Impl::OwedFirst owed{*impl_, open_ && impl_->readyToSeek()};
  if (open_) impl_->checkBrowse();
  if (impl_->master) {
    auto& d = impl_->master->impl_->details;
    d.erase(std::remove(d.begin(), d.end(), this), d.end());
  }
  for (Table* m = master; m; m = m->impl_->master) {
    if (m == this) throw Error("Table " + name_ + " cannot be its own master.");
  }
  std::vector<std::string> names = master ? splitFieldList(linkFields) : std::vector<std::string>{};
  // Linking again to the same master by the same fields keeps the index and the SQL built.
  const bool sameLink = master == impl_->master && names == impl_->linkNames;
  impl_->master = master;
  impl_->linkNames = std::move(names);
  if (master) master->impl_->details.push_back(this);
  if (open_) {
    if (!sameLink) impl_->resolveIndex();
    impl_->readLink();
    if (!sameLink) impl_->buildSql();
    impl_->masterDirty = false;
    impl_->firstOrLast(true);
  }
  owed.found();
}

void Table::first() {
  Impl::OwedFirst owed{*impl_, impl_->readyToSeek()};
  impl_->checkBrowse();
  impl_->firstOrLast(true);
  owed.found();
}

void Table::last() {
  Impl::OwedFirst owed{*impl_, impl_->readyToSeek()};
  impl_->checkBrowse();
  impl_->firstOrLast(false);
  owed.found();
}

void Table::next() {
  impl_->ready();
  impl_->checkBrowse();
  impl_->step(true);
}

void Table::prior() {
  impl_->ready();
  impl_->checkBrowse();
  impl_->step(false);
}

bool Table::locate(const std::vector<std::string>& columns, const std::vector<Value>& values,
                   bool caseInsensitive) {
  Impl::OwedFirst owed{*impl_, impl_->readyToSeek()};
  impl_->checkBrowse();
  if (columns.size() != values.size() || columns.empty()) {
    throw Error("A search in table " + name_ + " needs one value for each column.");
  }
  if (impl_->linkEmpty) {
    owed.pay();
    return false;
  }
  std::string cacheKey = caseInsensitive ? "i" : "s";
  std::vector<int> cols;
  for (const auto& c : columns) {
    const std::string u = upperAscii(c);
    const int i = impl_->shape.find(u);
    if (i < 0) throw Error("Field '" + c + "' not found");
    cols.push_back(i);
    cacheKey += ";" + u;
  }
  std::string& sql = impl_->sqlLocate[cacheKey];
  if (sql.empty()) {
    int n = 0;
    const std::string filter = impl_->filterSql(n);
    std::string conds;
    for (size_t i = 0; i < cols.size(); ++i) {
      const ColumnInfo& c = impl_->shape.columns[static_cast<size_t>(cols[i])];
      const std::string e = keyExpr(c, conn_.dialect());
      const bool text = c.type == ColumnType::String || c.type == ColumnType::Memo;
      conds += i ? " AND " : "";
      conds += (caseInsensitive && text) ? "UPPER(" + e + ") = UPPER(" + impl_->ph(++n) + ")"
                                         : e + " = " + impl_->ph(++n);
    }
    sql = impl_->selectPart + Impl::where(filter, conds) + impl_->orderAsc + " LIMIT 1";
  }
  impl_->pushFilterParams();
  for (size_t i = 0; i < cols.size(); ++i) {
    impl_->params.push_back(
        keyValue(values[i], impl_->shape.columns[static_cast<size_t>(cols[i])]));
  }
  if (impl_->seekOne(sql)) {
    owed.found();
    return true;
  }
  owed.pay();
  return false;
}

Bookmark Table::bookmark() const {
  Bookmark b;
  b.rowId = rowId_;
  if (rowId_ != 0) {
    for (int c : impl_->keyCols) b.key.push_back(currentValue(static_cast<size_t>(c)));
  }
  return b;
}

bool Table::gotoBookmark(const Bookmark& b) {
  impl_->ready();
  impl_->checkBrowse();
  if (!b.valid()) return false;
  Row r;
  if (!impl_->readByRowId(b.rowId, r)) return false;
  impl_->invalidate();
  impl_->setCurrent(std::move(r));
  setEof(false);
  setBof(false);
  impl_->notifyDetails();
  return true;
}

void Table::refresh() {
  impl_->ready();
  if (state() != DatasetState::Browse || rowId_ == 0) return;
  Row r;
  if (impl_->readByRowId(rowId_, r)) {
    impl_->setCurrent(std::move(r));
  } else {
    // The row is gone: stand on the one that follows it.
    impl_->invalidate();
    impl_->step(true);
    return;
  }
  impl_->notifyDetails();
}

int64_t Table::recordCount() {
  impl_->ready();
  if (impl_->linkEmpty) return 0;
  impl_->pushFilterParams();
  return impl_->run(impl_->sqlCount);
}

void Table::edit() {
  impl_->ready();
  if (state() == DatasetState::Edit || state() == DatasetState::Insert) return;
  if (rowId_ == 0) {
    append();
    return;
  }
  if (impl_->rowGen != impl_->gen()) {
    // Someone wrote since the row was read: edit what the database holds now.
    Row r;
    if (!impl_->readByRowId(rowId_, r)) {
      throw DbError("The row of table " + name_ + " was deleted by another user.");
    }
    impl_->setCurrent(std::move(r));
  }
  impl_->original = row();
  std::fill(changed().begin(), changed().end(), false);
  setState(DatasetState::Edit);
}

void Table::append() {
  impl_->ready();
  impl_->checkBrowse();
  impl_->saved.values = row();
  impl_->saved.rowId = rowId_;
  impl_->savedEof = eof();
  impl_->savedBof = bof();
  for (auto& v : row()) v = Value();
  std::fill(changed().begin(), changed().end(), false);
  for (size_t i = 0; i < impl_->linkRaw.size(); ++i) {
    const size_t c = static_cast<size_t>(impl_->keyCols[i]);
    row()[c] = impl_->linkRaw[i];
    changed()[c] = true;
  }
  setState(DatasetState::Insert);
}

void Table::post() {
  if (settlePending()) settle();
  if (state() == DatasetState::Edit) {
    const auto& ch = changed();
    std::string mask(ch.size(), '0');
    bool any = false;
    bool keyChanged = false;
    for (size_t i = 0; i < ch.size(); ++i) {
      if (ch[i]) {
        mask[i] = '1';
        any = true;
      }
    }
    if (!any) {
      setState(DatasetState::Browse);
      return;
    }
    for (int c : impl_->keyCols) keyChanged = keyChanged || ch[static_cast<size_t>(c)];
    std::string& sql = impl_->sqlUpdate[mask];
    if (sql.empty()) {
      int n = 0;
      sql = "UPDATE " + impl_->shape.quoted + " SET ";
      for (size_t i = 0; i < ch.size(); ++i) {
        if (!ch[i]) continue;
        sql += (n ? "," : "") + impl_->shape.columns[i].quoted + " = " + impl_->ph(n + 1);
        ++n;
      }
      sql += " WHERE " + impl_->shape.rowIdQuoted + " = " + impl_->ph(n + 1);
    }
    impl_->params.clear();
    for (size_t i = 0; i < ch.size(); ++i) {
      if (ch[i]) impl_->params.push_back(row()[i]);
    }
    impl_->params.push_back(Value(rowId_));
    const bool bufWasValid = impl_->bufGen == impl_->gen();
    const int64_t n = impl_->run(sql);
    conn_.bumpTableGeneration(impl_->shape.name);
    if (n == 0) {
      throw DbError("The row of table " + name_ + " could not be saved: another user deleted it.");
    }
    // Our own update of a row that keeps its key leaves the read-ahead in order.
    if (bufWasValid && !keyChanged)
      impl_->bufGen = impl_->gen();
    else
      impl_->invalidate();
    impl_->rowGen = impl_->gen();
    std::fill(changed().begin(), changed().end(), false);
    setState(DatasetState::Browse);
    setEof(false);
    setBof(false);
    impl_->notifyDetails();
    return;
  }
  if (state() != DatasetState::Insert) return;
  const auto& ch = changed();
  std::string mask(ch.size(), '0');
  for (size_t i = 0; i < ch.size(); ++i) mask[i] = ch[i] ? '1' : '0';
  std::string& sql = impl_->sqlInsert[mask];
  if (sql.empty()) {
    std::string cols, vals;
    int n = 0;
    for (size_t i = 0; i < ch.size(); ++i) {
      if (!ch[i]) continue;
      cols += (n ? "," : "") + impl_->shape.columns[i].quoted;
      vals += (n ? "," : "") + impl_->ph(n + 1);
      ++n;
    }
    sql = "INSERT INTO " + impl_->shape.quoted +
          (n ? " (" + cols + ") VALUES (" + vals + ")" : std::string(" DEFAULT VALUES")) +
          " RETURNING " + impl_->shape.rowIdQuoted;
  }
  impl_->params.clear();
  for (size_t i = 0; i < ch.size(); ++i) {
    if (ch[i]) impl_->params.push_back(row()[i]);
  }
  const int64_t newId = [&] {
    Statement& st = impl_->be.prepare(sql);
    struct Reset {
      Statement& s;
      ~Reset() { s.reset(); }
    } guard{st};
    for (size_t i = 0; i < impl_->params.size(); ++i)
      st.bind(static_cast<int>(i), impl_->params[i]);
    const int64_t id = st.step() ? st.column(0, ColumnType::Integer).toInt() : 0;
    while (st.step()) {
    }
    return id;
  }();
  conn_.bumpTableGeneration(impl_->shape.name);
  // Auto-increment columns left empty take the row id.
  for (size_t i = 0; i < ch.size(); ++i) {
    if (impl_->shape.columns[i].type == ColumnType::AutoInc && !ch[i]) {
      impl_->params.clear();
      impl_->params.push_back(Value(newId));
      impl_->run("UPDATE " + impl_->shape.quoted + " SET " + impl_->shape.columns[i].quoted +
                 " = " + impl_->ph(1) + " WHERE " + impl_->shape.rowIdQuoted + " = " +
                 impl_->ph(1));
    }
  }
  Row r;
  if (!impl_->readByRowId(newId, r)) {
    throw DbError("The new row of table " + name_ + " could not be read back.");
  }
  impl_->invalidate();
  impl_->setCurrent(std::move(r));
  setState(DatasetState::Browse);
  setEof(false);
  setBof(false);
  impl_->notifyDetails();
}

void Table::cancel() {
  if (state() == DatasetState::Edit) {
    row() = impl_->original;
  } else if (state() == DatasetState::Insert) {
    row() = impl_->saved.values;
    rowId_ = impl_->saved.rowId;
    setEof(impl_->savedEof);
    setBof(impl_->savedBof);
  } else {
    return;
  }
  std::fill(changed().begin(), changed().end(), false);
  setState(DatasetState::Browse);
}

void Table::remove() {
  impl_->ready();
  if (state() == DatasetState::Insert) {
    cancel();
    return;
  }
  if (state() == DatasetState::Edit) cancel();
  if (rowId_ == 0) throw Error("Table " + name_ + " has no current row to delete.");
  impl_->params.clear();
  impl_->params.push_back(Value(rowId_));
  impl_->run(impl_->sqlDelete);
  conn_.bumpTableGeneration(impl_->shape.name);
  // Stand on the row that followed the deleted one, else on the new last row.
  impl_->invalidate();
  std::vector<Row> rows;
  impl_->fetchFrom(true, row(), rowId_, 1, rows);
  if (!rows.empty()) {
    impl_->setCurrent(std::move(rows[0]));
    setEof(false);
    setBof(false);
    impl_->notifyDetails();
  } else {
    impl_->firstOrLast(false);
    if (rowId_ != 0) setEof(false);
  }
}

void Table::disableControls() { ++controlsDisabled_; }

void Table::enableControls() {
  if (controlsDisabled_ > 0 && --controlsDisabled_ == 0 && open_) first();
}

}  // namespace kalvo::db
