// A cached connection answers every read as a plain one does, over random runs that reach what it
// keeps: three tables (pay headers, pay lines, items) walked in nine orders of multi-column
// indexes, two detail links, ranges, seeks of every length, walks both ways, edits that move rows
// within an order, runs of edits, appends (some with their row ids taken ahead), removals and
// statements of its own, in writing and reading transactions, in write batches, in walks that
// span transactions and outside any; and between this user's transactions, between
// its steps and while it reads, another user appends, updates, deletes and moves rows (in
// transactions that tell what they wrote, and by statements that name nothing).
//
// Each side (cached, plain) has a database of its own holding the same rows; every operation runs
// on both and what it read must be equal, and so must the tables as the other user reads them.
// On a server both databases are companies of one server: the plain side's other user writes
// after the cached side's step, so between two of the cached side's steps another company
// writes too, which must drop nothing the cached side needs to read again and hide nothing.
// KALVO_TEST_SEED=<seed> runs one seed, KALVO_TEST_SEEDS=<n> runs n; a failure prints its seed
// and the operations that led to it. KALVO_TEST_SHRINK=1 shrinks a failing run to the fewest
// operations that still fail and prints them; KALVO_TEST_INSIDE=1 keeps this user's reads and
// writes inside transactions, KALVO_TEST_STEPS=<n> runs n operations a seed (100 unless set),
// KALVO_TEST_TRACE=1 prints every operation and what the cached side read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "db_test_support.h"
#include "platform/base/amount.h"
#include "platform/base/date_time.h"
#include "platform/db/query.h"
#include "platform/db/schema.h"

namespace kalvo::db::testing {
namespace {

const char* const kCodes[] = {"ADJU", "BONUS", "CDAC", "MEAL", "UNION", "ZZ", "CDAC1"};
const char* const kPeriods[] = {"201501", "201502", "2015", "201503"};
const char* const kCycles[] = {"1", "2", "0", "3"};

// Items: a table of this test's own, with a unique key and orders over a date and a number.
const TableDef kItems{
    "X_ITEM",
    {{"ID", ColumnType::Integer},
     {"KIND", ColumnType::String, 8},
     {"DAY", ColumnType::Date},
     {"QTY", ColumnType::Integer},
     {"NOTE", ColumnType::String, 8}},
    {{"PRIMARY", "ID", true}, {"KINDDAY", "KIND;DAY", false}, {"KINDQTY", "KIND;QTY", false}}};

// The columns each table's rows are made with, kept in a copy the runs start from.
struct Stock {
  const char* table;
  const char* copy;
  std::vector<ColumnDef> columns;
};
const std::vector<Stock>& stocks() {
  static const std::vector<Stock> s = {
      {"P_HTRX",
       "S_HTRX",
       {{"PERIOD", ColumnType::String, 6},
        {"CYCLE", ColumnType::String, 1},
        {"EMPCODE", ColumnType::String, 10},
        {"PAYDAY", ColumnType::Float},
        {"BASIC", ColumnType::Currency}}},
      {"P_DTRXAW",
       "S_DTRXAW",
       {{"PERIOD", ColumnType::String, 6},
        {"CYCLE", ColumnType::String, 1},
        {"EMPCODE", ColumnType::String, 10},
        {"ALLW_DED_CODE", ColumnType::String, 8},
        {"NO", ColumnType::Integer},
        {"AMOUNT", ColumnType::Currency},
        {"RATE", ColumnType::Currency}}},
      {"X_ITEM", "S_ITEM", kItems.columns},
  };
  return s;
}

// The value a draw `r` gives a column (a key of a seek, range or locate, or a value written):
// mostly values the rows hold, some that no row holds.
Value valueOf(const std::string& column, int r) {
  if (column == "PERIOD") return kPeriods[r % 7 < 6 ? r % 2 : 2 + r % 2];
  if (column == "CYCLE") return kCycles[r % 7 < 6 ? r % 2 : 2 + r % 2];
  if (column == "EMPCODE") return "E" + std::to_string(1 + r % 7);
  if (column == "ALLW_DED_CODE" || column == "KIND") return kCodes[r % 7];
  if (column == "NO") return r % 5 == 0 ? Value() : Value(int64_t{r % 4});
  if (column == "RATE") {
    const int64_t raw[] = {0, 15000, 20000};
    return r % 4 == 3 ? Value() : Value(Amount::fromRaw(raw[r % 4]));
  }
  if (column == "DAY") return Value(DateTime::fromYmd(2015, 1, 1 + r % 9));
  if (column == "QTY") return Value(int64_t{r % 6});
  if (column == "ID") return Value(int64_t{1 + r % 70});
  if (column == "PAYDAY") {
    const double d[] = {0, 10.5, 20, 15};
    return Value(d[r % 4]);
  }
  if (column == "AMOUNT" || column == "BASIC") return Value(Amount::fromUnits(r % 40 - 10));
  if (column == "NOTE") return "n" + std::to_string(r % 9);
  return Value();
}

// The cursors of this user: table, index, master (by number) and link.
struct CursorDef {
  const char* name;
  const char* table;
  const char* index;
  int master;
  const char* link;
};
const CursorDef kCursors[] = {
    {"H", "P_HTRX", "PRIMARY", -1, nullptr},
    {"L", "P_DTRXAW", "PRIMARY", 0, "PERIOD;CYCLE;EMPCODE"},
    {"A", "P_DTRXAW", "PRIMARY", -1, nullptr},
    {"M", "P_DTRXAW", "MODINDEX2", -1, nullptr},
    {"R", "P_DTRXAW", "MODINDEX3", -1, nullptr},
    {"K", "X_ITEM", "KIND;DAY", -1, nullptr},
    {"D", "P_DTRXAW", "ALLW1", 5, "KIND"},
    {"Q", "X_ITEM", "KIND;QTY", -1, nullptr},
    {"E", "P_HTRX", "HTRX1", -1, nullptr},
    {"N", "X_ITEM", "ID", -1, nullptr},
};
constexpr int kCursorCount = sizeof(kCursors) / sizeof(kCursors[0]);

// The fields of a list "A;B;C".
std::vector<std::string> splitFields(const std::string& list) {
  std::vector<std::string> out;
  std::string f;
  for (char ch : list + ";") {
    if (ch == ';') {
      out.push_back(f);
      f.clear();
    } else {
      f += ch;
    }
  }
  return out;
}

// The index fields of a cursor.
std::vector<std::string> indexFieldsOf(const CursorDef& c) {
  const std::string named = indexFieldsByName(c.table, c.index);
  return splitFields(named.empty() ? std::string(c.index) : named);
}

// What a cursor shows: eof/bof and the row's values (not its row id, which each database numbers
// itself).
std::string shows(Table& t) {
  std::string s = t.eof() ? "eof " : "";
  if (t.bof()) s += "bof ";
  if (t.rowId() == 0) return s + "none";
  for (size_t i = 0; i < t.fieldCount(); ++i) s += t.fieldAt(i).value().toString() + "|";
  return s;
}

// Every row of a table as a plain reader sees it, in the order of its values.
std::string dump(Connection& conn, const Stock& stock) {
  std::string columns;
  for (const ColumnDef& c : stock.columns) columns += (columns.empty() ? "" : ", ") + c.name;
  Query q(conn, "SELECT " + columns + " FROM " + stock.table + " ORDER BY " + columns);
  q.open();
  std::string s = std::string(stock.table) + ":";
  for (; !q.eof(); q.next()) {
    s += " ";
    for (size_t i = 0; i < q.fieldCount(); ++i) s += q.fieldAt(i).value().toString() + "|";
  }
  return s;
}

// One operation, drawn from the seed alone (so that a run can be replayed, and shrunk, on any
// state): its kind, cursor, count and values.
struct Op {
  int kind = 0;
  int cursor = 0;
  int n = 0;
  int r[6] = {};
};

enum Kind {
  kBegin,
  kBeginReading,
  kBeginLocked,
  kCommit,
  kRollback,
  kBatchEnd,
  kFindKey,
  kFindNearest,
  kLocate,
  kFirst,
  kLast,
  kNext,
  kPrior,
  kRange,
  kCancelRange,
  kRefresh,
  kCount,
  kBookmark,
  kGotoBookmark,
  kWalkAll,
  kEdit,
  kMove,
  kAppend,
  kRemove,
  kEditCancel,
  kOther,
  kDump,
  kBetween,
  kBulkEdit,
  kQuery,
  kOtherOrder,
  kKinds
};
// How often each kind is drawn.
const int kWeights[kKinds] = {4, 1, 1, 3, 1, 1, 10, 5, 2, 2, 2, 16, 4, 2, 1, 2,
                              1, 1, 1, 1, 5, 3, 3,  2, 1, 6, 1, 10, 1, 2, 2};

// Most operations go on with the cursor of the one before (a seek, then a walk from it).
Op drawOp(std::mt19937& rnd, int previousCursor, const std::vector<int>& cursors) {
  static const int total = [] {
    int t = 0;
    for (int w : kWeights) t += w;
    return t;
  }();
  Op op;
  int w = static_cast<int>(rnd() % static_cast<uint32_t>(total));
  while (w >= kWeights[op.kind]) w -= kWeights[op.kind++];
  op.cursor = cursors[rnd() % cursors.size()];
  if (rnd() % 4 != 0) op.cursor = previousCursor;
  op.n = static_cast<int>(rnd() % 8);
  for (int& r : op.r) r = static_cast<int>(rnd() % 1000);
  return op;
}

// The steps of a walk: mostly one or two.
int steps(const Op& op) { return op.n < 5 ? 1 + op.n % 2 : 1 + op.n * 2; }

// Another order of the cursor's table, which a seek may switch to for a while.
const char* otherOrderOf(const CursorDef& c) {
  const std::string table = c.table;
  if (table == "P_DTRXAW") return "EMPCODE;PERIOD;ALLW_DED_CODE";
  if (table == "X_ITEM") return "QTY;KIND";
  return std::string(c.index) == "PRIMARY" ? "HTRX1" : "PRIMARY";
}

// The key of a seek or range in the order of `fields`: its first 1 + n % fields values.
std::vector<Value> keyOf(const std::vector<std::string>& fields, int n, const int* r) {
  std::vector<Value> key;
  const size_t length = 1 + static_cast<size_t>(n) % fields.size();
  for (size_t i = 0; i < length; ++i) {
    key.push_back(valueOf(fields[i], r[i % 6] + static_cast<int>(i)));
  }
  return key;
}

// The same in the order of the cursor's index.
std::vector<Value> keyOf(const CursorDef& c, int n, const int* r) {
  return keyOf(indexFieldsOf(c), n, r);
}

std::string keyText(const std::vector<Value>& key) {
  std::string s = "(";
  for (size_t i = 0; i < key.size(); ++i) s += (i ? "," : "") + key[i].toString();
  return s + ")";
}

// The columns a locate looks at, by table.
std::vector<std::string> locateColumns(const std::string& table, int r) {
  if (table == "P_DTRXAW") {
    const std::vector<std::vector<std::string>> c = {
        {"ALLW_DED_CODE", "EMPCODE"}, {"AMOUNT"}, {"EMPCODE"}, {"NO", "PERIOD"}};
    return c[static_cast<size_t>(r) % c.size()];
  }
  if (table == "X_ITEM") {
    const std::vector<std::vector<std::string>> c = {{"KIND", "QTY"}, {"NOTE"}, {"DAY"}};
    return c[static_cast<size_t>(r) % c.size()];
  }
  return r % 2 ? std::vector<std::string>{"EMPCODE"} : std::vector<std::string>{"PAYDAY"};
}

// A column of a row that is no key of any order (edited in place), and the key columns an edit
// may move a row by (never one of a unique key).
const char* plainColumnOf(const std::string& table) {
  if (table == "P_DTRXAW") return "AMOUNT";
  if (table == "X_ITEM") return "NOTE";
  return "BASIC";
}
const char* movedColumnOf(const std::string& table, int r) {
  if (table == "P_DTRXAW") {
    const char* c[] = {"ALLW_DED_CODE", "NO", "RATE", "EMPCODE", "PERIOD"};
    return c[r % 5];
  }
  if (table == "X_ITEM") {
    const char* c[] = {"KIND", "DAY", "QTY"};
    return c[r % 3];
  }
  return "PAYDAY";
}

// The key by which the other user finds the row it writes (the line's code, whatever its
// number; an item's id; a header's key).
std::vector<Value> otherKey(int table, int r) {
  std::vector<std::string> fields = {"PERIOD", "CYCLE", "EMPCODE"};
  if (table == 0) fields.push_back("ALLW_DED_CODE");
  if (table == 1) fields = {"ID"};
  std::vector<Value> key;
  for (const std::string& f : fields) key.push_back(valueOf(f, r + static_cast<int>(key.size())));
  return key;
}

// Whether a seek takes the leading values of its key from the row the cursor shows (a seek
// near where the cursor stands, as a caller seeks within an employee's lines).
bool nearSeek(const Op& op) { return (op.r[4] / 20) % 2 == 0; }

// Whether a seek takes the id of the cursor's next new row (not in a reading transaction).
bool takesRowId(const Op& op) { return (op.r[3] / 11) % 3 == 0; }

std::string describe(const Op& op) {
  static const char* const names[kKinds] = {
      "begin",        "beginReading", "beginLocked", "commit",  "rollback",    "batchEnd",
      "findKey",      "findNearest",  "locate",      "first",   "last",        "next",
      "prior",        "setRange",     "cancelRange", "refresh", "recordCount", "bookmark",
      "gotoBookmark", "walkAll",      "edit",        "move",    "append",      "remove",
      "editCancel",   "other",        "dump",        "between", "bulkEdit",    "query",
      "otherOrder"};
  const CursorDef& c = kCursors[op.cursor];
  std::string s = names[op.kind];
  switch (op.kind) {
    case kBegin:
      return s + (op.n % 3 == 0 ? " with a write batch" : "");
    case kBatchEnd:
      return s + (op.n % 2 ? " (close)" : " (end)");
    case kBeginReading:
    case kBeginLocked:
    case kCommit:
    case kRollback:
    case kDump:
      return s;
    case kFindKey:
    case kFindNearest: {
      std::vector<Value> key = keyOf(c, op.n, op.r);
      std::string text = keyText(key);
      if (nearSeek(op)) {
        // "=": the value of the row the cursor shows
        text = "(";
        for (size_t i = 0; i + 1 < key.size(); ++i) text += "=,";
        text += key.back().toString() + ")";
      }
      return std::string(c.name) + "." + s + text +
             (op.r[5] % 2 == 0 ? " walk " + std::to_string(op.r[4] % 20) : "") +
             (takesRowId(op) ? " taking a row id" : "");
    }
    case kRange:
      return std::string(c.name) + "." + s + keyText(keyOf(c, op.n, op.r)) +
             keyText(keyOf(c, op.n / 2, op.r + 2));
    case kLocate: {
      const std::vector<std::string> cols = locateColumns(c.table, op.r[5]);
      std::vector<Value> v;
      for (size_t i = 0; i < cols.size(); ++i) v.push_back(valueOf(cols[i], op.r[i]));
      return std::string(c.name) + ".locate" + keyText(v) + (op.n % 4 == 0 ? " caseless" : "");
    }
    case kNext:
    case kPrior:
      return std::string(c.name) + "." + s + " x" + std::to_string(steps(op));
    case kEdit:
      return std::string(c.name) + ".edit " + plainColumnOf(c.table) + "=" +
             valueOf(plainColumnOf(c.table), op.r[0]).toString();
    case kMove: {
      const char* col = movedColumnOf(c.table, op.r[1]);
      return std::string(c.name) + ".edit " + col + "=" + valueOf(col, op.r[0]).toString();
    }
    case kOther:
    case kOtherOrder: {
      const std::string order = otherOrderOf(c);
      const std::string named = indexFieldsByName(c.table, order);
      return std::string(c.name) + ".setIndex(" + order + "), findKey" +
             keyText(keyOf(splitFields(named.empty() ? order : named), op.n, op.r)) +
             ", setIndex(" + c.index + ")";
    }
    case kQuery:
      return (op.n % 2 ? "statement: raise the amounts of " : "query: sum the amounts of ") +
             valueOf("EMPCODE", op.r[0]).toString();
    case kBetween: {
      std::string o = op.kind == kBetween
                          ? std::string(op.n % 4 == 0 ? "rollback" : "commit") +
                                (op.n % 5 == 0 ? ", beginReading" : ", begin") + " around "
                          : "";
      o += "other user" +
           std::string(op.n % 4 == 1 ? " in a transaction with a write batch"
                       : op.n % 2    ? " in a transaction"
                                     : "") +
           ":";
      for (int w = 0; w <= op.n % 3; ++w) {
        const int table = op.r[w] % 8, action = op.r[w + 1] % 4;
        const char* t[] = {"P_DTRXAW", "X_ITEM", "P_HTRX"};
        const char* a[] = {"update", "move", "delete", "append"};
        const int r = op.r[w + 2];
        if (table >= 4) {
          const char* near[] = {"update", "move", "delete", "append a copy of"};
          o += std::string(" ") + near[action] + " the row " + c.name + " shows";
        } else if (table == 3 && action == 2 && r % 4 == 0) {
          o += " updates every line of " + valueOf("PERIOD", r).toString() + " through a cursor";
        } else if (table == 3) {
          o += action % 2 ? " a statement raises the amounts of " + valueOf("EMPCODE", r).toString()
                          : " a statement deletes the items of QTY " + std::to_string(r % 6);
        } else {
          o += std::string(" ") + a[action] + " " + t[table] + keyText(otherKey(table, r));
        }
      }
      return o;
    }
    default:
      return std::string(c.name) + "." + s;
  }
}

// One side of the comparison: a database of its own, the connection under test, its cursors and
// another user.
struct Side {
  // On the cached side another user is cached too (what it tells of its writes comes from the
  // cached writes' paths), a connection of this run's own; on the plain side the plain one given.
  Side(TestDb& db, Connection& plainOther, bool cached)
      : ownOther(cached ? Connection::open(db.target(), false, OpenOptions{true}) : nullptr),
        other(ownOther ? *ownOther : plainOther) {
    conn = Connection::open(db.target(), false, OpenOptions{cached});
    for (const CursorDef& c : kCursors) {
      cursors.push_back(std::make_unique<Table>(*conn, c.table));
      Table& t = *cursors.back();
      t.setIndex(c.index);
      if (c.master >= 0) t.setMaster(cursors[static_cast<size_t>(c.master)].get(), c.link);
      t.open();
    }
    bookmarks.resize(kCursorCount);
  }
  ~Side() {
    batch.reset();
    cursors.clear();
  }

  std::unique_ptr<Connection> ownOther;
  Connection& other;  // another user
  std::unique_ptr<Connection> conn;
  std::vector<std::unique_ptr<Table>> cursors;
  std::vector<Bookmark> bookmarks;
  std::unique_ptr<WriteBatch> batch;
  bool reading = false;  // the transaction open is a reading one
  int appended = 0;      // rows this user appended (their ids and codes)
  int otherAppended = 0;
};

// Fills the copies the runs start from (once per database).
void makeStock(Connection& conn) {
  createTable(conn, *findTableDef("P_HTRX"));
  createTable(conn, *findTableDef("P_DTRXAW"));
  createTable(conn, kItems);
  for (const Stock& s : stocks()) createTable(conn, TableDef{s.copy, s.columns, {}});
  std::mt19937 rnd(20150101);
  auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<uint32_t>(n)); };
  Transaction tx(conn);
  Table header(conn, "S_HTRX"), line(conn, "S_DTRXAW"), item(conn, "S_ITEM");
  header.open();
  line.open();
  item.open();
  for (int p = 0; p < 2; ++p) {
    for (int c = 0; c < 2; ++c) {
      for (int e = 0; e < 6; ++e) {
        auto key = [&](Table& t) {
          t.append();
          t.field("PERIOD").setValue(valueOf("PERIOD", p));
          t.field("CYCLE").setValue(valueOf("CYCLE", c));
          t.field("EMPCODE").setValue(valueOf("EMPCODE", e));
        };
        if (pick(5) > 0) {
          key(header);
          header.field("PAYDAY").setValue(valueOf("PAYDAY", pick(4)));
          header.field("BASIC").setValue(valueOf("BASIC", pick(40)));
          header.post();
        }
        for (int code = 0; code < 6; ++code) {
          const int counts[] = {0, 1, 1, 2, 3};
          for (int k = counts[pick(5)]; k > 0; --k) {
            key(line);
            line.field("ALLW_DED_CODE").setValue(valueOf("ALLW_DED_CODE", code));
            line.field("NO").setValue(valueOf("NO", pick(5)));
            line.field("AMOUNT").setValue(valueOf("AMOUNT", pick(40)));
            line.field("RATE").setValue(valueOf("RATE", pick(4)));
            line.post();
          }
        }
      }
    }
  }
  for (int id = 1; id <= 60; ++id) {
    item.append();
    item.field("ID").setInt(id);
    item.field("KIND").setValue(valueOf("KIND", pick(6)));
    item.field("DAY").setValue(valueOf("DAY", pick(9)));
    item.field("QTY").setValue(valueOf("QTY", pick(6)));
    item.field("NOTE").setValue(valueOf("NOTE", pick(9)));
    item.post();
  }
  tx.commit();
}

// Puts the tables back to the copies' rows (in the copies' order).
void restock(Connection& conn) {
  Transaction tx(conn);
  for (const Stock& s : stocks()) {
    std::string columns;
    for (const ColumnDef& c : s.columns) columns += (columns.empty() ? "" : ", ") + c.name;
    Query(conn, std::string("DELETE FROM ") + s.table).execute();
    Query(conn, std::string("INSERT INTO ") + s.table + " (" + columns + ") SELECT " + columns +
                    " FROM " + s.copy + " ORDER BY KALVO_ROWID")
        .execute();
  }
  tx.commit();
}

// Whether the environment variable `name` is "1": KALVO_TEST_INSIDE (this user reads and writes
// only inside transactions, another user still writing between them, which sets apart the faults
// of what is kept inside transactions), KALVO_TEST_TRACE (every operation and what the cached side
// read is printed), KALVO_TEST_SHRINK.
bool switchedOn(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v == '1';
}

// Runs operations on one side; each gives what it read.
class Runner {
 public:
  explicit Runner(Side& side) : s_(side) {}

  std::string apply(const Op& op) {
    try {
      return run(op);
    } catch (const std::exception& e) {
      // Both sides must fail alike; the transaction is given up on.
      s_.batch.reset();
      if (s_.conn->inTransaction()) s_.conn->rollback();
      s_.reading = false;
      return std::string("threw: ") + e.what();
    }
  }

 private:
  Table& cursor(const Op& op) { return *s_.cursors[static_cast<size_t>(op.cursor)]; }

  // Whether this user may write now (not in a reading transaction).
  bool mayWrite() const { return !s_.reading; }

  std::string run(const Op& op) {
    Connection& conn = *s_.conn;
    const CursorDef& c = kCursors[op.cursor];
    Table& t = cursor(op);
    if (switchedOn("KALVO_TEST_INSIDE") && !conn.inTransaction() && op.kind >= kFindKey &&
        op.kind < kOther) {
      return "outside";
    }
    switch (op.kind) {
      case kBegin:
      case kBeginReading:
      case kBeginLocked:
        if (conn.inTransaction()) return "in a transaction";
        if (op.kind == kBeginReading) {
          conn.beginReading();
        } else if (op.kind == kBeginLocked) {
          conn.beginLocked("random");
        } else {
          conn.begin();
          if (op.n % 3 == 0) s_.batch = std::make_unique<WriteBatch>(conn);
        }
        s_.reading = op.kind == kBeginReading;
        return "begun";
      case kCommit:
      case kRollback:
        if (!conn.inTransaction()) return "no transaction";
        s_.batch.reset();
        s_.reading = false;
        if (op.kind == kCommit) {
          conn.commit();
        } else {
          conn.rollback();
        }
        return "ended";
      case kBatchEnd:
        if (!s_.batch) return "no batch";
        if (op.n % 2) {
          s_.batch->close();
        } else {
          s_.batch->end();
        }
        s_.batch.reset();
        return "batch ended";
      case kFindKey:
      case kFindNearest: {
        SeekOptions seek{.walk = op.r[5] % 2 == 0 ? op.r[4] % 20 : 0};
        // The id of the row an append that follows takes, taken with the seek.
        if (takesRowId(op) && mayWrite()) seek.takeRowIdOf = &t;
        std::vector<Value> key = keyOf(c, op.n, op.r);
        if (nearSeek(op) && t.rowId() != 0) {
          const std::vector<std::string> fields = indexFieldsOf(c);
          for (size_t i = 0; i + 1 < key.size(); ++i) key[i] = t.field(fields[i]).value();
        }
        const bool found = op.kind == kFindKey ? t.findKey(key, seek) : t.findNearest(key, seek);
        return std::to_string(found) + " " + shows(t);
      }
      case kLocate: {
        const std::vector<std::string> cols = locateColumns(c.table, op.r[5]);
        std::vector<Value> v;
        for (size_t i = 0; i < cols.size(); ++i) {
          v.push_back(valueOf(cols[i], op.r[i]));
          if (op.n % 4 == 0 && std::holds_alternative<std::string>(v.back().storage()))
            v.back() = Value(lower(v.back().toString()));
        }
        const bool found = t.locate(cols, v, op.n % 4 == 0);
        return std::to_string(found) + " " + shows(t);
      }
      case kFirst:
        t.first();
        return shows(t);
      case kLast:
        t.last();
        return shows(t);
      case kNext:
      case kPrior: {
        std::string read;
        for (int i = 0; i < steps(op); ++i) {
          if (op.kind == kNext) {
            t.next();
          } else {
            t.prior();
          }
          read += shows(t) + "; ";
          if (t.eof() || t.bof()) break;
        }
        return read;
      }
      case kRange:
        if (c.master >= 0) return "a detail";
        t.setRange(keyOf(c, op.n, op.r), keyOf(c, op.n / 2, op.r + 2));
        return shows(t);
      case kCancelRange:
        t.cancelRange();
        return shows(t);
      case kRefresh:
        if (t.rowId() == 0) return "no row";
        t.refresh();
        return shows(t);
      case kCount:
        return std::to_string(t.recordCount()) + " " + shows(t);
      case kBookmark:
        s_.bookmarks[static_cast<size_t>(op.cursor)] = t.bookmark();
        return shows(t);
      case kGotoBookmark: {
        const Bookmark& b = s_.bookmarks[static_cast<size_t>(op.cursor)];
        if (!b.valid()) return "no bookmark";
        const bool found = t.gotoBookmark(b);  // before the row is shown
        return std::to_string(found) + " " + shows(t);
      }
      case kWalkAll: {
        std::string read;
        for (t.first(); !t.eof(); t.next()) read += shows(t) + "; ";
        return read;
      }
      case kEdit:
      case kMove:
      case kEditCancel: {
        if (!mayWrite()) return "reading";
        if (t.eof() || t.rowId() == 0) return "no row";
        const char* col =
            op.kind == kMove ? movedColumnOf(c.table, op.r[1]) : plainColumnOf(c.table);
        t.edit();
        const std::string before = shows(t);
        t.field(col).setValue(valueOf(col, op.r[0]));
        if (op.kind == kEditCancel) {
          t.cancel();
        } else {
          t.post();
        }
        return before + " -> " + shows(t);
      }
      case kAppend: {
        if (!mayWrite()) return "reading";
        const std::string table = c.table;
        const int n = ++s_.appended;
        t.append();
        auto set = [&](const char* col, Value v) {
          // A detail takes its link's fields from its master.
          if (c.link != nullptr &&
              (std::string(c.link) + ";").find(std::string(col) + ";") != std::string::npos) {
            return;
          }
          if (c.link != nullptr && std::string(c.link) == "KIND" &&
              std::string(col) == "ALLW_DED_CODE") {
            return;
          }
          t.field(col).setValue(std::move(v));
        };
        if (table == "P_DTRXAW") {
          for (const char* col :
               {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "NO", "AMOUNT", "RATE"}) {
            set(col, valueOf(col, op.r[n % 3] + static_cast<int>(col[0]) * op.r[3]));
          }
        } else if (table == "X_ITEM") {
          t.field("ID").setInt(1000 + n);
          for (const char* col : {"KIND", "DAY", "QTY", "NOTE"}) {
            t.field(col).setValue(valueOf(col, op.r[0] + static_cast<int>(col[0]) * op.r[1]));
          }
        } else {
          t.field("PERIOD").setValue(valueOf("PERIOD", op.r[0] % 2));
          t.field("CYCLE").setValue(valueOf("CYCLE", op.r[1] % 2));
          t.field("EMPCODE").setString("F" + std::to_string(n));
          t.field("PAYDAY").setValue(valueOf("PAYDAY", op.r[2]));
        }
        t.post();
        return shows(t);
      }
      case kRemove:
        if (!mayWrite()) return "reading";
        if (t.eof() || t.rowId() == 0) return "no row";
        t.remove();
        return shows(t);
      case kOther:
        return otherUser(op);
      case kOtherOrder: {
        // A seek in another order of the table, and back (a detail keeps its own).
        if (c.master >= 0) return "a detail";
        const std::string order = otherOrderOf(c);
        t.setIndex(order);
        const std::vector<Value> key = keyOf(t.indexFields(), op.n, op.r);
        const bool found = t.findKey(key);  // before the row is shown
        const std::string read = std::to_string(found) + " " + shows(t);
        t.next();
        const std::string after = shows(t);
        t.setIndex(c.index);
        return read + "; " + after + "; " + shows(t);
      }
      case kQuery: {
        // This user's own statements: a read the layer does not keep, a write it cannot name.
        const std::string emp = valueOf("EMPCODE", op.r[0]).toString();
        if (op.n % 2) {
          if (!mayWrite()) return "reading";
          return std::to_string(
              Query(conn, "UPDATE P_DTRXAW SET AMOUNT = AMOUNT + 1 WHERE EMPCODE = '" + emp + "'")
                  .execute());
        }
        Query q(conn, "SELECT COUNT(*) AS N, SUM(AMOUNT) AS S FROM P_DTRXAW WHERE EMPCODE = '" +
                          emp + "'");
        q.setFieldType("S", ColumnType::Currency);
        q.open();
        return q.field("N").value().toString() + " " + q.field("S").value().toString();
      }
      case kBulkEdit: {
        // Many rows edited in one go (in a write batch, more than one group of updates).
        if (!mayWrite()) return "reading";
        std::string read;
        for (int i = 0; i < 40 && !t.eof() && t.rowId() != 0; ++i, t.next()) {
          const char* col = plainColumnOf(c.table);
          t.edit();
          t.field(col).setValue(valueOf(col, op.r[0] + i));
          t.post();
          read += shows(t) + "; ";
        }
        return read;
      }
      case kBetween: {
        // This user's transaction ends, another user writes, this user's next one begins.
        std::string read = conn.inTransaction() ? "ended, " : "";
        s_.batch.reset();
        if (conn.inTransaction() && op.n % 4 == 0) conn.rollback();
        if (conn.inTransaction()) conn.commit();
        s_.reading = false;
        read += otherUser(op);
        if (op.n % 5 == 0) {
          conn.beginReading();
        } else {
          conn.begin();
        }
        s_.reading = op.n % 5 == 0;
        return read;
      }
      default: {
        std::string s;
        for (const Stock& st : stocks()) s += dump(s_.other, st) + "\n";
        return s;
      }
    }
  }

  static std::string lower(std::string s) {
    for (char& ch : s) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return s;
  }

  // Another user writes: only while this user holds no writing transaction (on SQLite it would
  // wait for it; on PostgreSQL a transaction that writes takes the lock of what it changes, so
  // that nobody else changes those rows until it ends).
  std::string otherUser(const Op& op) {
    if (s_.conn->inTransaction() && !s_.reading) return "busy";
    Connection& o = s_.other;
    std::unique_ptr<Transaction> tx;
    std::unique_ptr<WriteBatch> batch;
    if (op.n % 2) tx = std::make_unique<Transaction>(o);
    if (op.n % 4 == 1) batch = std::make_unique<WriteBatch>(o);
    std::string did;
    for (int w = 0; w <= op.n % 3; ++w) {
      const int table = op.r[w] % 8, action = op.r[w + 1] % 4, r = op.r[w + 2];
      if (table >= 4) {
        did += nearCursor(op, action, r);
        continue;
      }
      if (table == 3 && action == 2 && r % 4 == 0) {
        // More rows of one table than a notice tells: the table is told whole.
        Table t(o, "P_DTRXAW");
        t.setIndex("PRIMARY");
        t.open();
        const Value period = valueOf("PERIOD", r);
        t.setRange({period}, {period});
        int n = 0;
        for (t.first(); !t.eof(); t.next(), ++n) {
          t.edit();
          t.field("AMOUNT").setAmount(t.field("AMOUNT").asAmount() + Amount::fromUnits(1));
          t.post();
        }
        did += std::to_string(n) + " lines updated; ";
        continue;
      }
      if (table == 3) {
        // A statement: no rows told, nothing named.
        const std::string emp = valueOf("EMPCODE", r).toString();
        did += std::to_string(
                   Query(o, action % 2 ? "UPDATE P_DTRXAW SET AMOUNT = AMOUNT + 1 "
                                         "WHERE EMPCODE = '" +
                                             emp + "'"
                                       : "DELETE FROM X_ITEM WHERE QTY = " + std::to_string(r % 6))
                       .execute()) +
               " by statement; ";
        continue;
      }
      const char* name = table == 0 ? "P_DTRXAW" : table == 1 ? "X_ITEM" : "P_HTRX";
      Table t(o, name);
      t.setIndex(table == 1 ? "ID" : "PRIMARY");
      t.open();
      const std::vector<Value> key = otherKey(table, r);
      const bool found = action != 3 && t.findKey(key);
      if (!found) {
        const int n = ++s_.otherAppended;
        t.append();
        for (size_t i = 0; i < t.indexFields().size(); ++i) {
          t.field(t.indexFields()[i])
              .setValue(i < key.size() ? key[i] : valueOf(t.indexFields()[i], r));
        }
        if (table == 1) t.field("ID").setInt(5000 + n);
        if (table == 2) t.field("EMPCODE").setString("G" + std::to_string(n));
        t.field(plainColumnOf(name)).setValue(valueOf(plainColumnOf(name), r));
        t.post();
        did += "appended " + shows(t) + "; ";
      } else if (action == 2) {
        did += "deleted " + shows(t) + "; ";
        t.remove();
      } else {
        const char* col = action == 1 ? movedColumnOf(name, r) : plainColumnOf(name);
        t.edit();
        t.field(col).setValue(valueOf(col, r / 7));
        t.post();
        did += "updated " + shows(t) + "; ";
      }
    }
    if (batch) batch->end();
    if (tx) tx->commit();
    return did;
  }

  // Another user's write of the row this user's cursor shows, or a copy of it appended (which
  // sorts right after it in its orders).
  std::string nearCursor(const Op& op, int action, int r) {
    Table& mine = cursor(op);
    if (mine.rowId() == 0 || mine.eof()) return "no row shown; ";
    const CursorDef& c = kCursors[op.cursor];
    Table t(s_.other, c.table);
    t.setIndex(c.index);
    t.open();
    if (!t.gotoBookmark(mine.bookmark())) return "gone; ";
    const std::string table = c.table;
    if (action == 3) {
      std::vector<Value> values;
      for (size_t i = 0; i < t.fieldCount(); ++i) values.push_back(t.fieldAt(i).value());
      t.append();
      for (size_t i = 0; i < t.fieldCount(); ++i) t.fieldAt(i).setValue(values[i]);
      if (table == "X_ITEM") t.field("ID").setInt(5000 + ++s_.otherAppended);
      if (table == "P_HTRX") t.field("EMPCODE").setString(t.field("EMPCODE").asString() + "X");
      t.post();
      return "appended " + shows(t) + "; ";
    }
    if (action == 2) {
      const std::string was = shows(t);
      t.remove();
      return "deleted " + was + "; ";
    }
    const char* col = action == 1 ? movedColumnOf(table, r) : plainColumnOf(table);
    t.edit();
    t.field(col).setValue(valueOf(col, r / 7));
    t.post();
    return "updated " + shows(t) + "; ";
  }

  Side& s_;
};

// Runs `ops` on both sides; the step whose readings differ (-1 when none) and what each read.
struct Difference {
  int step = -1;
  std::string cached, plain;
};

class CachedRandomTest : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    for (auto& db : dbs_) {
      db = std::make_unique<TestDb>(GetParam());
      if (db->conn() == nullptr) GTEST_SKIP() << db->skipReason();
      makeStock(*db->conn());
    }
    for (int s = 0; s < 2; ++s) {
      others_[s] = Connection::open(dbs_[s]->target(), false, OpenOptions{false});
    }
  }

  Difference runOps(const std::vector<Op>& ops) {
    Difference d;
    std::unique_ptr<Side> sides[2];
    for (int s = 0; s < 2; ++s) {
      restock(*dbs_[s]->conn());
      sides[s] = std::make_unique<Side>(*dbs_[s], *others_[s], s == 0);
    }
    Runner cached(*sides[0]), plain(*sides[1]);
    for (size_t i = 0; i <= ops.size(); ++i) {
      // At the end: the tables as the other user reads them once this user has committed.
      Op op;
      if (i == ops.size()) {
        op.kind = kCommit;
        cached.apply(op);
        plain.apply(op);
        op.kind = kDump;
      } else {
        op = ops[i];
      }
      d.cached = cached.apply(op);
      d.plain = plain.apply(op);
      if (switchedOn("KALVO_TEST_TRACE"))
        std::printf("%zu: %s\n  %s\n", i, describe(op).c_str(), d.cached.c_str());
      if (d.cached != d.plain) {
        d.step = static_cast<int>(i);
        return d;
      }
    }
    return d;
  }

  // The fewest operations of `ops` (up to the failing step) that still fail.
  std::vector<Op> shrink(std::vector<Op> ops) {
    size_t chunk = ops.size() / 2;
    while (chunk >= 1) {
      bool removed = false;
      for (size_t at = 0; at + chunk <= ops.size();) {
        std::vector<Op> fewer(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(at));
        fewer.insert(fewer.end(), ops.begin() + static_cast<std::ptrdiff_t>(at + chunk), ops.end());
        const Difference d = runOps(fewer);
        if (d.step >= 0) {
          fewer.resize(std::min(fewer.size(), static_cast<size_t>(d.step) + 1));
          ops = std::move(fewer);
          removed = true;
        } else {
          at += chunk;
        }
      }
      if (!removed) chunk /= 2;
    }
    return ops;
  }

  static std::string listing(const std::vector<Op>& ops, size_t from) {
    std::string s;
    for (size_t i = from; i < ops.size(); ++i) {
      s += "  " + std::to_string(i) + ": " + describe(ops[i]) + "\n";
    }
    return s;
  }

  std::unique_ptr<TestDb> dbs_[2];
  std::unique_ptr<Connection> others_[2];
};

TEST_P(CachedRandomTest, EveryAnswerOfACachedConnectionIsAPlainOnes) {
  const char* stepsSet = std::getenv("KALVO_TEST_STEPS");
  const int steps = stepsSet != nullptr ? std::atoi(stepsSet) : 100;
  int failures = 0;
  // Seeds a run takes by default: each takes some 20 ms on SQLite, 150-300 ms on PostgreSQL.
  const uint32_t seeds = GetParam() == Dialect::Sqlite ? 600 : 120;
  for (uint32_t seed : testSeeds(seeds)) {
    std::mt19937 rnd(seed);
    std::vector<Op> ops;
    // The cursors a seed works with: three of them, so that their reads meet each other's writes.
    std::vector<int> cursors;
    while (cursors.size() < 3) {
      const int c = static_cast<int>(rnd() % kCursorCount);
      if (std::find(cursors.begin(), cursors.end(), c) == cursors.end()) cursors.push_back(c);
    }
    for (int i = 0; i < steps; ++i) {
      ops.push_back(drawOp(rnd, ops.empty() ? cursors[0] : ops.back().cursor, cursors));
    }
    const Difference d = runOps(ops);
    if (d.step < 0) continue;
    const size_t failing = static_cast<size_t>(d.step);
    if (++failures > 10) {
      // Past ten failing seeds, one line each.
      ADD_FAILURE() << "seed " << seed << " fails at step " << d.step;
      continue;
    }
    ops.resize(std::min(ops.size(), failing + 1));
    std::string report =
        "seed " + std::to_string(seed) + " (KALVO_TEST_SEED=" + std::to_string(seed) + "), step " +
        std::to_string(d.step) + " " + (failing < ops.size() ? describe(ops[failing]) : "dump") +
        ":\n  cached read: " + d.cached + "\n  plain read:  " + d.plain +
        "\nthe operations before it:\n" + listing(ops, ops.size() > 40 ? ops.size() - 40 : 0);
    if (switchedOn("KALVO_TEST_SHRINK")) {
      const std::vector<Op> fewest = shrink(ops);
      const Difference e = runOps(fewest);
      report += "shrunk to " + std::to_string(fewest.size()) + " operations:\n" +
                listing(fewest, 0) + "  cached read: " + e.cached + "\n  plain read:  " + e.plain +
                "\n";
    }
    ADD_FAILURE() << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, CachedRandomTest, kEngines, engineName);

}  // namespace
}  // namespace kalvo::db::testing
