// Table internals: the cursor's state, the SQL text it runs and its read-ahead, shared by the
// table_*.cpp files of platform/db only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/connection_internal.h"
#include "platform/db/table.h"

namespace kalvo::db {

// The batches of a cursor's reads (see Limits). After a seek (findKey, locate, ...) the first
// walk reads fewer rows, doubling up to a walk's batch: a walk from a found row often ends a few
// rows on (the next key), and reading the full batch there reads rows of keys nobody visits.
inline int64_t firstBatch() { return limits().firstBatch; }
inline int64_t walkBatchSize() { return limits().walkBatch; }
inline int64_t seekWalkBatch() { return limits().seekWalkBatch; }

// The SQL text a cursor runs, built from the table's shape, the key expressions of its index
// and the parameters its link and range take. Each statement's text is built once, on first
// use, and kept (the backend prepares it once by that text) until build() starts again. The
// filter's parameters (link values, range from, range to) come first in every statement that
// reads rows of the cursor; placeholders are numbered from 1 ("?n" on SQLite, "$n" on
// PostgreSQL).
class TableSql {
 public:
  explicit TableSql(bool pg) : pg_(pg) {}
  // The table the text is for (kept by reference): drops every text built before.
  void setShape(const TableShape& shape);
  // Starts again for a new index, link or range: the texts that read rows are built anew.
  void build(const std::vector<std::string>& keyExprs, size_t linkFields, size_t rangeFromFields,
             size_t rangeToFields);

  // The number of parameters the filter takes.
  int filterParams() const { return filterParams_; }
  // A placeholder for parameter n (1-based).
  std::string ph(int n) const { return (pg_ ? "$" : "?") + std::to_string(n); }

  // Filter, limit: the first or last rows in index order.
  const std::string& first() const { return first_; }
  const std::string& last() const { return last_; }
  // Filter, the position (key parts, row id), limit: the rows after or before the position in
  // one row-value comparison (PostgreSQL).
  const std::string& after() const { return after_; }
  const std::string& before() const { return before_; }
  // Filter: the number of rows the cursor shows.
  const std::string& count() const { return count_; }
  // Row id: one row.
  const std::string& byRowId() const { return byRowId_; }
  const std::string& deleteRow() const { return delete_; }

  // SQLite's branches of a step past a position: filter, the first k key parts (equal), part k
  // (or the row id when k is the key's length) beyond, limit.
  const std::string& branch(bool forward, size_t k);
  // Filter, the first j key parts: the first row whose leading j parts equal them.
  const std::string& findKey(size_t j);
  // Filter, the first j key parts: the first row whose leading j parts are >= them (PostgreSQL).
  const std::string& nearest(size_t j);
  // Filter, the first k key parts (equal), part k at or (not `inclusive`) beyond: the first such
  // row (SQLite's branches of findNearest).
  const std::string& nearestBranch(size_t k, bool inclusive);
  // Filter, the first j key parts, limit: the rows whose first j-1 parts equal the key's and
  // whose part j is at or beyond it, in index order (SQLite's seek with read-ahead).
  const std::string& seekAhead(size_t j);
  // Filter, the first j key parts, limit: the rows from the first whose leading j parts are >=
  // them on, in index order (PostgreSQL's seek with read-ahead).
  const std::string& ahead(size_t j);
  // The rows whose leading j parts are before `key`'s, nearest first (the rows ahead() follows
  // on from, read backwards).
  const std::string& behind(size_t j);
  // Filter, one value per column: the first row in index order whose columns equal the values;
  // `cacheKey` names the column list and the letter-case rule.
  const std::string& locate(const std::string& cacheKey, const std::vector<int>& columns,
                            bool caseInsensitive);
  // The changed columns' values, the row id: an update of those columns.
  const std::string& update(const std::vector<bool>& changed);
  // The changed columns' values: an insert that returns the new row as stored (columns, row id).
  const std::string& insert(const std::vector<bool>& changed);
  // Row id: sets the column to the row id (auto-increment columns left empty).
  std::string setToRowId(size_t column) const;
  // The shape of one of the texts above as a read (which parameter is its limit).
  ReadShape readShape(const std::string& text) const;

 private:
  // `text` with a LIMIT of parameter n, noted as the limit of the text kept at `place`.
  std::string limited(const std::string& text, int n, const std::string& place);
  // The filter's conditions; `n` counts the placeholders.
  std::string filter(int& n) const;
  // " WHERE" both conditions (either may be empty).
  static std::string where(const std::string& a, const std::string& b);
  // The leading j key parts compared (`op`) with the next j parameters, numbered on from `n`,
  // as one row value.
  std::string leadingCmp(size_t j, const char* op, int& n) const;
  // The row-value comparison of the key and row id with the position's parameters.
  std::string positionCmp(int& n, const char* op) const;
  // " ORDER BY" the key expressions from part k on and the row id, ascending or descending
  // (without the row id where rows never tie on the key, and then nothing at all where no part
  // is left).
  std::string orderFrom(size_t k, bool forward = true) const;

  const TableShape* shape_ = nullptr;
  std::vector<std::string> keyExprs_;
  size_t linkFields_ = 0, rangeFromFields_ = 0, rangeToFields_ = 0;
  const bool pg_;
  bool keyUnique_ = false;  // rows never tie on the key (PostgreSQL; see TableShape)
  int filterParams_ = 0;
  std::string selectPart_, orderAsc_, orderDesc_;
  std::string first_, last_, after_, before_, count_, byRowId_, delete_;
  std::vector<std::string> findKey_, nearest_, afterK_, beforeK_, seekAhead_, ahead_, behind_;
  std::unordered_map<size_t, std::string> nearestK_;
  std::unordered_map<std::string, std::string> update_, insert_, locate_;
  // The limit parameter of each text that has one, by the text's place (kept until build()).
  std::unordered_map<const std::string*, ReadShape> limits_;
};

// Row i of rows read: moved out when nobody else holds them (they were made by std::make_shared
// as a list that is not const), else copied.
inline TableRow takeRow(const SharedRows& rows, size_t i) {
  if (rows.use_count() == 1) return std::move(const_cast<std::vector<TableRow>&>(*rows)[i]);
  return (*rows)[i];
}

// A new list of rows, to be shared once read.
inline std::shared_ptr<std::vector<TableRow>> newRows() {
  return std::make_shared<std::vector<TableRow>>();
}

// A statement text of a post (one of `TableSql`'s) by the columns it writes.
struct PostText {
  std::vector<size_t> columns;
  const std::string* text = nullptr;
};

// Column `column` of a row of the table as it takes part in a key comparison (a NULL as the
// lowest value of its type, a date as its day serial); `scratch` holds what is made.
const Value& storedKeyColumn(const TableShape& shape, const TableRow& row, int column,
                             Value& scratch);

// The state of one cursor. The public Table keeps what its header shows (name, index fields,
// position); the rest lives here.
struct Table::Impl {
  Table& t;
  Connection& conn;
  ConnectionState& cs;
  Backend& be;
  const bool pg;
  // Whether reads may be answered from rows read ahead or kept (see OpenOptions::cached). A
  // plain cursor reads one row per step and asks the database on every seek and edit.
  // (Set aside for a moment by the check mode, which reads each answer again the plain way.)
  bool cached;
  TableShape shape;
  std::string indexSpec;
  std::vector<int> keyCols;
  std::vector<std::string> keyExprs;
  TableSql sql;

  // Detail link.
  Table* master = nullptr;
  std::vector<std::string> linkNames;
  std::vector<Value> linkValues;    // as key values
  std::vector<Value> linkRaw;       // as stored, for appends
  std::vector<Value> previousLink;  // readLink's: the link values before it read them again
  bool linkEmpty = false;
  bool masterDirty = false;
  std::vector<Table*> details;

  // Range on leading index fields.
  std::vector<Value> rangeFrom, rangeTo;

  // Read-ahead in one direction, valid while the table's generation stays: the rows from
  // bufPos on (shared with the read memo, which keeps the same read; a row is copied when the
  // cursor stands on it).
  SharedRows buf;
  size_t bufPos = 0;
  bool bufForward = true;
  bool bufEnd = false;
  Stamp bufStamp;  // when buf was read

  Stamp rowStamp;  // when the current row was read
  TableRow saved;  // position before append()
  bool savedEof = true, savedBof = true;

  std::vector<Value> params;            // reused parameter list
  int64_t walkBatch = walkBatchSize();  // rows the next read-ahead of a walk asks for
  bool sought = false;                  // the cursor was put on a row by a seek and has not walked
  // The cursor was walked on from a row that a seek found: its exact seeks read the rows that
  // follow the found one as well (SQLite), so that the walk starts from read-ahead.
  bool walksAfterSeek = false;
  // After a seek's read-ahead that ended short: past row aheadEndRowId (the last row read ahead)
  // no row shares its first aheadPrefix index fields, while aheadStamp holds.
  int64_t aheadEndRowId = 0;
  size_t aheadPrefix = 0;
  Stamp aheadStamp;
  // Rows stepped since the last seek, and the most any walk from a found row has stepped (up to
  // a full batch): the read-ahead of such seeks covers that walk.
  int64_t stepsSinceSeek = 0;
  int64_t longestWalkAfterSeek = 0;

  // The key's values as a read gives them order as the database orders the key: always on a
  // server; on SQLite only for text and whole-number columns (SQLite orders by what is stored,
  // which a read of a real number, date, amount or memo column may convert). Without it no
  // stretch of this cursor's order is kept.
  bool exactKeys = false;
  // SQLite: link reads of seeks (see seekInLink) skipped before one is tried again, after one
  // brought a full batch.
  int linkReadPause = 0;

  // readDetailsAhead last looked at the details with this row shown, at the connection's
  // generation and outside epoch of detailsAheadStamp: until one of them moves, looking again
  // would read nothing.
  int64_t detailsAheadRowId = 0;
  Stamp detailsAheadStamp;
  // A detail: its master's readDetailsAhead read or found its first rows of the master's row
  // aheadOfRowId, at this table's stamp aheadOfStamp.
  int64_t aheadOfRowId = 0;
  Stamp aheadOfStamp;

  // The cursor stands where first() put it, at stamp freshStamp, with the link and filter it
  // read them with: while the stamp holds, first() again would read the same rows.
  bool freshFirst = false;
  Stamp freshStamp;

  // The read memo's numbers of this cursor's statement texts (by the text's place in `sql`),
  // forgotten when the SQL is built again.
  std::unordered_map<const std::string*, uint64_t> textNumbers;
  uint64_t textNumber(const std::string& text);
  // The backend's statements for this cursor's texts (by the text's place in `sql`), so that a
  // read does not look its whole text up in the backend's cache; forgotten with textNumbers.
  std::unordered_map<const std::string*, Statement*> statements;
  Statement& statement(const std::string& text);

  // Moves whenever this table's rows may have changed through the connection.
  const uint64_t* writes = nullptr;
  // Moves when another connection's commit known to have written this table alone is seen.
  const uint64_t* outside = nullptr;

  // The update and insert texts of the latest posts by the columns they wrote (a few kinds of
  // post), forgotten when the SQL is built again, and the error of an update whose row is gone.
  std::vector<PostText> updateTexts, insertTexts;
  std::string rowGoneText;
  std::vector<size_t> postColumns;     // the columns a post writes (reused)
  std::vector<size_t> autoIncColumns;  // the table's auto-increment columns

  Impl(Table& table, Connection& c)
      : t(table),
        conn(c),
        cs(connectionState(c)),
        be(cs.backend()),
        pg(c.dialect() == Dialect::Postgres),
        cached(cs.cached()),
        sql(pg) {}

  uint64_t gen() const { return writes ? cs.tableGeneration(*writes) : cs.generation(); }
  // The table's outside epoch: moves when another connection may have changed its rows.
  uint64_t epoch() const { return outside ? cs.tableEpoch(*outside) : cs.outsideEpoch(); }
  // Whether this cursor keeps what it reads now: a cached cursor inside a transaction. Outside
  // one another user may commit between any two reads, so nothing read then is kept.
  bool keeps() const { return cached && conn.inTransaction(); }
  // The table's stamp now: never outside a transaction or on a plain cursor.
  Stamp stamp() const { return keeps() ? Stamp{gen(), epoch()} : Stamp{}; }
  // Whether a fact kept at `s` still holds: the one test every fact a cursor keeps passes.
  bool holds(const Stamp& s) const { return s.valid() && s == stamp(); }

  // ---- running statements and read-ahead (table_read_ahead.cpp) ----

  // Starts `params` with the filter's values.
  void pushFilterParams();
  // Appends a position's key values and row id to `params`.
  void pushPosition(const std::vector<Value>& row, int64_t rowId);
  // Runs the SQL (one of `sql`'s texts) with `params` and appends its rows to `out`.
  void fetch(const std::string& sql, std::vector<TableRow>& out);
  // Binds `params` to the statement.
  void bindParams(Statement& st) const;
  // Appends the rows of a statement that ran (a full row of the table each) to `out`.
  void collect(Statement& st, std::vector<TableRow>& out) const;
  // On a master that moved: reads the first rows of every detail that still owes them, in one
  // round trip (PostgreSQL, inside a transaction), into the read memo, where the details' own
  // reads find them.
  void readDetailsAhead();
  // As fetch, answered from the connection's read memo inside a transaction when nothing could
  // have changed the rows since the same read. `depends` are the columns the SQL filters or
  // orders by besides the index fields (a locate's columns).
  void read(const std::string& sql, std::vector<TableRow>& out,
            const std::vector<int>* depends = nullptr);
  // The same, the rows shared with the memo instead of copied (never null).
  SharedRows readShared(const std::string& sql, const std::vector<int>* depends = nullptr);
  // Runs the SQL with `params`: a SELECT's first value, else the number of rows changed.
  int64_t run(const std::string& sql);
  // Runs an update or delete with `params` (see Backend::write; `missing`: the error for a
  // write that changed no row).
  void write(Statement& st, const std::string& missing);
  // The statement of a cursor's update or insert text (one of `sql`'s) of the columns given,
  // prepared with what it writes (see RowWrite).
  Statement& writeStatement(const std::string& text, RowWrite::Kind kind,
                            const std::vector<size_t>& columns);
  // Runs an insert with `params`; returns the new row as stored (row id 0 when none came back).
  TableRow insert(Statement& st);
  // Reads up to `limit` rows after (or before) the position into `out`; see the definition.
  bool fetchFrom(bool forward, const std::vector<Value>& row, int64_t rowId, int64_t limit,
                 std::vector<TableRow>& out, int64_t outerLimit = 0, size_t deepest = SIZE_MAX);
  // The same, the rows read given as one shared list (never null).
  bool fetchShared(bool forward, const std::vector<Value>& row, int64_t rowId, int64_t limit,
                   SharedRows& out, int64_t outerLimit = 0, size_t deepest = SIZE_MAX);
  // Stands on row `from` of `rows` (a seek's or first()'s read), the rows after it read ahead.
  void standOnRead(SharedRows rows, size_t from);
  // The number of rows read ahead (from the start of buf).
  size_t bufSize() const { return buf ? buf->size() : 0; }
  // A seek with read-ahead; 1 found, 0 none, -1 undecided (see the definition).
  int seekAhead(const std::vector<Value>& key, bool exact, int64_t expected);
  // Stands on the first (last) row, reading `batch` rows ahead.
  void firstOrLast(bool forward, int64_t batch = firstBatch());
  void invalidate();
  void step(bool forward);
  // firstOrLast and step themselves, without the check mode's second read.
  void firstOrLastNow(bool forward, int64_t batch);
  void stepNow(bool forward);
  // Positions on the one row the statement finds; false (position kept) when none.
  bool seekOne(const std::string& sql, const std::vector<int>* depends = nullptr);
  // The read memo's answer to the seek `sql` with `params`: 1 found (the cursor stands on the
  // row), 0 known to find nothing, -1 not known.
  int seekFromMemo(const std::string& sql);
  // The rows of a seek with read-ahead and those just before them, in one round trip (see the
  // definition).
  bool readAround(const std::vector<Value>& key, int64_t limit, int64_t back,
                  std::vector<TableRow>& rows, bool& allRead);
  // Keeps the first `count` rows a seek with read-ahead of `key` read as the answers of findKey
  // (PostgreSQL).
  void rememberLookups(const std::vector<Value>& key, const std::vector<TableRow>& rows,
                       size_t count, bool missing);
  // ---- stretches of the table read ahead (inside transactions; see ReadMemo::Stretch): on
  // PostgreSQL of every cursor, on SQLite of details (their links' rows) ----

  // Whether this cursor's reads are kept as stretches and answered from them now.
  bool keepsStretches() const;
  // SQLite: a detail's seek answered from its link's rows (see the definition); 1 found, 0
  // none, -1 not known.
  int seekInLink(const std::vector<Value>& key, bool exact);
  // Stands on row `from` of `rows` that a seek read, the rows after it read ahead (`complete`:
  // they are all that follow).
  void standOnAhead(SharedRows rows, size_t from, bool complete);
  // SQLite: reads the first `batch` rows as first() does and keeps them as a stretch (only);
  // `complete`: they are all there are.
  SharedRows readLinkStretch(int64_t batch, bool& complete);
  // The stretch that holds the rows at or beyond `key`, as fromStretches finds it: its rows
  // (shared) and the place of the first row wanted among them; false when none reaches it.
  bool stretchAt(const std::vector<Value>& key, const int64_t* afterRowId, SharedRows& rows,
                 size_t& first, bool& complete);
  // Whether a kept stretch holds the first rows of the filter bound as `keys` (as the first
  // read binds them).
  bool firstInStretch(const std::vector<Value>& keys);

  // Answers from a kept stretch the read of the rows at or beyond `key` (leading key parts as
  // the index compares them), or with `afterRowId` the rows after the one with that (whole) key
  // and row id: false when no stretch reaches them. At most `most` rows are given; `complete`:
  // the rows given are all there are from there on.
  bool fromStretches(const std::vector<Value>& key, const int64_t* afterRowId,
                     std::vector<TableRow>& out, bool& complete, size_t most);
  // Keeps the rows read from `start` on as a stretch.
  void keepStretch(const std::vector<Value>& start, const std::vector<TableRow>& rows,
                   bool complete);
  // The same without a copy: the rows (made by std::make_shared) are shared with the stretch.
  void keepStretch(const std::vector<Value>& start, std::shared_ptr<std::vector<TableRow>> rows,
                   bool complete);
  // This cursor inserted `row` (`inserted`) or deleted it, moving the table's generation from
  // `before`: the stretches kept then take the change and stay.
  void stretchesTakeRow(const TableRow& row, bool inserted, uint64_t before);
  // Appends the rows read after row `lastRowId` to the stretch that ends with it.
  void extendStretch(int64_t lastRowId, const std::vector<TableRow>& rows, bool complete);
  // The first `parts` key parts of a row against `key`: <0, 0, >0; `ok` false when a part's
  // values are not of one kind (no answer can then be given).
  int compareKey(const TableRow& row, const std::vector<Value>& key, size_t parts, bool& ok) const;

  // Key part `part` of a row as the seeks' SQL compares it (an empty value as the lowest).
  Value storedKey(const TableRow& row, size_t part) const;
  // Column `column` of a row as a key compares it.
  Value storedColumn(const TableRow& row, int column) const;
  // The same without a copy: the row's own value, or `scratch` holding the converted one.
  const Value& storedColumn(const TableRow& row, int column, Value& scratch) const;
  // Stands on the first of the rows that a seek found.
  void standOnSought(const SharedRows& rows);
  // Reads one row; `fresh` asks the database even when the read memo has the answer.
  bool readByRowId(int64_t rowId, TableRow& out, bool fresh = false);
  // Whether first() may stand on the row it already shows instead of reading it again.
  bool firstStillShown() const;

  // ---- the check mode (table_check.cpp) ----

  // What the cursor shows and what it keeps of its walk: put aside while an answer is read
  // again the plain way, and put back after.
  struct Shown {
    std::vector<Value> row;
    int64_t rowId = 0;
    bool eof = true, bof = true;
    SharedRows buf;
    size_t bufPos = 0;
    bool bufForward = true, bufEnd = false;
    Stamp bufStamp, rowStamp, aheadStamp, freshStamp;
    int64_t walkBatch = 0, aheadEndRowId = 0, stepsSinceSeek = 0, longestWalkAfterSeek = 0;
    size_t aheadPrefix = 0;
    bool sought = false, walksAfterSeek = false, freshFirst = false;
    int linkReadPause = 0;
  };
  Shown shownNow() const;
  void putBack(const Shown& s);
  // Whether the answers of this cursor are checked now: a checking connection inside a
  // transaction, and not while an answer is read again.
  bool checksNow() const { return cached && cs.checking() && conn.inTransaction(); }
  // Runs `op`, which moves the cursor and gives a result (a seek's found flag). In check mode it
  // then puts the cursor back where it stood, runs `op` again as a plain cursor (every read
  // asks the database), and stops the program when the two results, rows shown or end flags
  // differ; the cursor is left as the first run left it.
  template <class Op>
  auto checked(const char* what, const std::vector<Value>* key, Op&& op) -> decltype(op()) {
    if (!checksNow()) return op();
    const Shown before = shownNow();
    auto got = op();
    const Shown after = shownNow();
    putBack(before);
    // The second read is the check's own: the connection's traffic counts the program's.
    const DbTraffic counted = be.traffic;
    cached = false;
    std::string failure;
    decltype(op()) plain{};
    try {
      plain = op();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    cached = true;
    be.traffic = counted;
    const Shown read = shownNow();
    putBack(after);
    if (failure.empty() && plain == got && sameShown(after, read)) return got;
    reportDifference(what, key, before, after, read, failure, got != plain);
    return got;
  }
  static bool sameShown(const Shown& a, const Shown& b) {
    return a.rowId == b.rowId && a.eof == b.eof && a.bof == b.bof && a.row == b.row;
  }
  // Stops the program with the table, the operation, the key and both rows, unless another
  // user's commit since the transaction looked explains the difference (see
  // Backend::othersCommittedSinceLook).
  void reportDifference(const char* what, const std::vector<Value>* key, const Shown& before,
                        const Shown& cachedShown, const Shown& plainShown,
                        const std::string& failure, bool resultDiffers);
  // In check mode: the row an edit starts from, kept, against the row as stored now.
  void checkEditRow();
  bool explainedByOthers(int64_t cachedRowId, int64_t plainRowId);

  // ---- position and shape (table.cpp) ----

  void setCurrent(TableRow&& r);
  // Shows the row shown read again (refresh, edit): where its key changed, what was read
  // ahead of its old place goes.
  void showReadAgain(TableRow&& r);
  void setCurrent(const TableRow& r);
  // The rest of setCurrent: the row shown is row `rowId`, unchanged, read now.
  void shown(int64_t rowId);
  // Stands on row i of rows read (moved out when nobody else holds them).
  void setCurrent(const SharedRows& rows, size_t i);
  void setNoRow();
  void notifyDetails();
  void requireOpen() const;
  void ready();
  bool readyToSeek();
  void owe();
  void checkBrowse();
  void resolveIndex();
  void readLink();
  void readLinkValues();
  // The link values from the master's current row, as keys and as stored; false when the master
  // shows no row.
  bool linkFromMaster(std::vector<Value>& keys, std::vector<Value>& raw) const;
  // Builds the SQL again after the index, link or range changed; drops the read-ahead.
  void buildSql();
  // The key values converted as the index's columns compare them.
  std::vector<Value> keyValues(const std::vector<Value>& key) const;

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
  // The seeks themselves, after the cursor is ready (see Table::findKey, Table::findNearest).
  bool findKeyNow(const std::vector<Value>& key, int64_t expected, OwedFirst& owed);
  bool findNearestNow(const std::vector<Value>& key, int64_t expected, OwedFirst& owed);
  using Seek = bool (Impl::*)(const std::vector<Value>&, int64_t, OwedFirst&);
  bool checkedSeek(const char* what, const std::vector<Value>& key, const SeekOptions& options,
                   Seek seek);
};

}  // namespace kalvo::db
