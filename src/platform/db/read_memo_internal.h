// ReadMemo: the rows a connection read inside transactions, kept by statement and parameters so
// that the same read is answered again without the database. Internal to platform/db.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/value.h"

namespace kalvo::db {

// The layer's maps keyed by texts (table names, statement texts) hash them with hashText.
struct TextHash {
  size_t operator()(const std::string& text) const { return hashText(text); }
};

// What a kept fact was read at: the generation of its table (this connection's writes to it)
// and the table's outside epoch (other connections' commits seen) together, taken inside a
// transaction of a cached connection. A fact holds while the stamp taken now equals the one it
// was kept at (Table::Impl::holds, ReadMemo's tables); a stamp taken outside a transaction, where
// another user may commit between any two reads, is `never` and holds nothing.
struct Stamp {
  static constexpr uint64_t kNever = ~uint64_t{0};
  uint64_t gen = kNever;
  uint64_t epoch = 0;
  bool valid() const { return gen != kNever; }
  bool operator==(const Stamp&) const = default;
};

// The sizes the layer's machinery works to. The test-only setting KALVO_DB_LIMITS=small shrinks
// each to a few rows, so that every limit's path (a walk past its batch, a stretch full, the memo
// out of room, a group sent, a notice past its rows or bytes, ids taken block after block) is
// taken by ordinary tests. Read once, the first time asked.
struct Limits {
  int64_t firstBatch = 16;     // rows read ahead by first()/last()
  int64_t walkBatch = 64;      // rows read ahead by next()/prior()
  int64_t seekWalkBatch = 16;  // the first read-ahead of a walk after a seek (doubling)
  size_t stretchRows = 512;    // the most rows a stretch grows to as a walk reads on
  size_t memoRows = 10000;     // rows the read memo keeps
  size_t memoStretches = 16;   // stretches kept per table
  int linkReadPause = 32;      // link reads skipped after one that filled its batch (SQLite)
  size_t postTexts = 8;        // update and insert texts a cursor keeps
  size_t toldRows = 64;        // rows of one table a transaction tells; past them "any row"
  size_t toldBytes = 7800;     // the most bytes a transaction tells of its writes
  size_t groupRows = 32;       // updates of single rows sent as one statement
  uint64_t listedIds = 4096;   // transaction ids begun since the last look that are listed
  size_t feedRows = 256;       // rows of the change table a look reads; past them all changed
  int pruneSeconds = 10;       // how long the change table keeps rows at least
  int pruneEvery = 256;        // commits that told between two prunings asked by a connection
  int64_t idBlock = 8;         // row ids a first fetch takes ahead (doubling up to idBlockMost)
  int64_t idBlockMost = 256;
};
const Limits& limits();

// One row as read: the column values in table order and the hidden row id.
struct TableRow {
  std::vector<Value> values;
  int64_t rowId = 0;
};

// The rows of one read, shared by the read memo and the cursors that read them: nobody changes
// them while they are shared (the memo copies an answer before it updates a shared one).
using SharedRows = std::shared_ptr<const std::vector<TableRow>>;

// Answers of reads of cursors, per table. A read of a table gives the same rows again while the
// table's generation (writes through this connection) and the outside epoch (changes by anyone
// else, checked when a transaction begins) stay as they were when it was read; the answers of
// a table are dropped as soon as either moves. An update through a cursor of this connection
// that changes no column an answer depends on (its filter and order) keeps the answer, with the
// updated row's new values: rowUpdated() applies it. Bounded: past limits().memoRows rows kept, the
// answers not used in this transaction or the one before go (all of them when that is not
// enough), so what every row of an import asks for stays and what one row read goes. A
// statement whose answers are hardly ever asked for again (a pass over many rows, each read
// once) is not kept for a while: keeping costs more than it saves there.
class ReadMemo {
 public:
  // A memo switched off keeps nothing and finds nothing (a plain connection's).
  explicit ReadMemo(bool enabled = true) : enabled_(enabled) {}
  bool enabled() const { return enabled_; }

  // A transaction begins: answers used from now on are this transaction's.
  void nextTransaction() { ++tick_; }

  // The number that stands for a statement's text in find() and keep() (kept for good).
  uint64_t textNumber(const std::string& sql);
  // The rows kept for the read (statement `sql`, see textNumber, with `params`) of `table` at
  // the stamp, or nullptr.
  const std::vector<TableRow>* find(const std::string& table, uint64_t sql,
                                    const std::vector<Value>& params, const Stamp& at);
  // The same, shared: the rows stay as they are for as long as the caller holds them.
  SharedRows findShared(const std::string& table, uint64_t sql, const std::vector<Value>& params,
                        const Stamp& at);
  // Row `rowId` of the table as an answer or a stretch kept at the stamp holds it, or nullptr.
  const TableRow* findRow(const std::string& table, int64_t rowId, const Stamp& at);
  // Keeps the rows of a read made at the stamp; `depends` are the columns its filter and order
  // use (by position in the table's columns).
  void keep(const std::string& table, uint64_t sql, const std::vector<Value>& params,
            const Stamp& at, std::vector<TableRow> rows, const std::vector<int>& depends);
  // The same without a copy: `rows` (made by std::make_shared) are shared with the memo.
  void keep(const std::string& table, uint64_t sql, const std::vector<Value>& params,
            const Stamp& at, std::shared_ptr<std::vector<TableRow>> rows,
            const std::vector<int>& depends);
  // This connection updated the `changed` columns (their places in the table) of row `rowId` of
  // the table to `values` (the whole row, as it stood at `before` but for those columns), moving
  // the table's generation from `before` to `after`: answers made at `before` that depend on none
  // of the changed columns stay, with the row's new values.
  void rowUpdated(const std::string& table, int64_t rowId, const std::vector<size_t>& changed,
                  const std::vector<Value>& values, uint64_t before, uint64_t after);
  void clear();

  // A stretch of a table in one cursor order, read at one stamp: every row that the cursor's
  // filter lets through from the first whose leading start.size() key parts are at or beyond
  // `start` on, in index order, up to the last row held (to the end when `complete`). A read of
  // the rows at or after any key from `start` on is answered from it as far as it reaches:
  // what one seek read ahead answers the next seeks of a walk through the table (the next
  // employee's rows, or that there are none).
  struct Stretch {
    uint64_t order = 0;         // names the cursor's filter and order (its first read's number)
    std::vector<Value> filter;  // the filter's values
    size_t filterHash = 0;      // hashOf(filter)
    std::vector<Value> start;
    // Never null; shared with the cursors that read ahead from them, which keep them as they
    // were read: own() copies them before a change while a cursor holds them.
    std::shared_ptr<std::vector<TableRow>> rows = std::make_shared<std::vector<TableRow>>();
    bool complete = false;
    std::vector<int> depends;  // the key columns: an update of one of them drops the stretch
    // How the filter's values divide: link fields (equal), range from (>=), range to (<=).
    size_t linkCount = 0, fromCount = 0, toCount = 0;

    // The rows, to be changed.
    std::vector<TableRow>& own() {
      if (rows.use_count() > 1) rows = std::make_shared<std::vector<TableRow>>(*rows);
      return *rows;
    }
  };
  // A hash of the first `count` values.
  static size_t hashOf(const std::vector<Value>& values, size_t count);
  // Keeps a stretch read at the stamp.
  void keepStretch(const std::string& table, const Stamp& at, Stretch stretch);
  // The stretches of the table kept at the stamp (oldest first), or nullptr.
  std::vector<Stretch>* stretches(const std::string& table, const Stamp& at);
  // This connection inserted or deleted a row of the table, moving its generation from `before`
  // to `after`, and brought the stretches kept at `before` up to date: they stay (at `after`),
  // the other answers of the table go.
  void rowsChangedStretchesKept(const std::string& table, uint64_t before, uint64_t after);
  // Another connection changed rows of the table, moving its outside epoch from `before` to
  // `after`: the stretches kept at `before` stay (at `after`) as `take` leaves them, the other
  // answers of the table go. `take` is called only when there are stretches.
  template <class Take>
  void outsideRowsChanged(const std::string& table, uint64_t before, uint64_t after, Take&& take) {
    auto t = tables_.find(table);
    if (t == tables_.end() || t->second.at.epoch != before) return;
    for (Group& g : t->second.groups) clearGroup(g);
    t->second.groups.clear();
    if (!t->second.stretches.empty()) take(t->second.stretches);
    t->second.at.epoch = after;
  }

 private:
  // Keys carry their hash, worked out once: a lookup asks every group of a table, and a read
  // that is kept is looked up first.
  struct Key {
    uint64_t sql = 0;  // the statement text's number (texts are kept once)
    std::vector<Value> params;
    size_t hash = 0;
  };
  // A key looked up without copying its values.
  struct KeyView {
    uint64_t sql = 0;
    const std::vector<Value>* params = nullptr;
    size_t hash = 0;
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(const Key& k) const { return k.hash; }
    size_t operator()(const KeyView& k) const { return k.hash; }
    static size_t hash(uint64_t sql, const std::vector<Value>& params);
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(const Key& a, const Key& b) const {
      return a.hash == b.hash && a.sql == b.sql && a.params == b.params;
    }
    bool operator()(const KeyView& a, const Key& b) const {
      return a.hash == b.hash && a.sql == b.sql && *a.params == b.params;
    }
    bool operator()(const Key& a, const KeyView& b) const { return (*this)(b, a); }
  };
  struct Entry {
    // Never null; copied before an update while a cursor still holds the rows.
    std::shared_ptr<std::vector<TableRow>> rows = std::make_shared<std::vector<TableRow>>();
    uint64_t used = 0;  // the transaction that last used it
  };
  // The answers that depend on the same columns, with the answers holding each row.
  struct Group {
    std::vector<int> depends;
    std::unordered_map<Key, Entry, KeyHash, KeyEqual> entries;
    std::unordered_multimap<int64_t, Entry*> byRow;
  };
  struct TableAnswers {
    Stamp at;
    std::list<Group> groups;  // a few: one per kind of read
    std::vector<Stretch> stretches;
  };

  // The table's answers, emptied first when they were made at another stamp.
  TableAnswers& answersAt(const std::string& table, const Stamp& at);
  // The entry found for the read, or nullptr.
  Entry* findEntry(const std::string& table, uint64_t sql, const std::vector<Value>& params,
                   const Stamp& at);
  // Forgets an answer's rows in its group's row index and in the count.
  void unlink(Group& group, Entry& entry);
  void clearGroup(Group& group);
  // Makes room for `more` rows.
  void makeRoom(size_t more);

  // Per statement number: answers kept and answers found again since the last look.
  struct Use {
    uint32_t kept = 0, found = 0, skipped = 0;
  };
  // Whether an answer of the statement is worth keeping now.
  bool worthKeeping(uint64_t sql);

  std::unordered_map<std::string, uint64_t, TextHash> texts_;
  std::vector<Use> uses_;  // by statement number
  std::unordered_map<std::string, TableAnswers, TextHash> tables_;
  size_t rows_ = 0;
  uint64_t tick_ = 0;
  const bool enabled_;
};

}  // namespace kalvo::db
