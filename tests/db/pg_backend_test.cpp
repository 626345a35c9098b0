// The PostgreSQL backend's writes sent in the pipeline (needs KALVO_TEST_PG): rows a cursor
// appends inside a write batch go without waiting for the server's answer where the row they
// return is told on this side, with the same row, row ids and failures as an insert that waits;
// the commit knows its own transaction from those answers. And the order of a cursor's reads,
// which leaves the row id out only where rows cannot tie on the key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/db_test_support.h"
#include "platform/db/connection.h"
#include "platform/db/connection_internal.h"
#include "platform/db/db_error.h"
#include "platform/db/pg_backend_internal.h"
#include "platform/db/query.h"
#include "platform/db/schema.h"
#include "platform/db/table.h"

namespace kalvo::db {
namespace {

const TableDef kTable{"X_INS",
                      {{"CODE", ColumnType::String, 4},
                       {"NAME", ColumnType::String, 4},
                       {"RATE", ColumnType::Currency},
                       {"FACTOR", ColumnType::Float},
                       {"SINCE", ColumnType::Date},
                       {"COUNT", ColumnType::Integer},
                       {"SMALL", ColumnType::SmallInt},
                       {"NOTE", ColumnType::Memo},
                       {"ACTIVE", ColumnType::Logical},
                       {"SEQ", ColumnType::AutoInc}},
                      {{"PRIMARY", "CODE", true}}};

class PgPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<testing::TestDb>(Dialect::Postgres);
    if (!db_->conn()) GTEST_SKIP() << db_->skipReason();
    createTable(conn(), kTable);
  }
  Connection& conn() { return *db_->conn(); }

  // A trigger that changes what an insert stores: NAME upper-cased.
  void upperCaseNamesOnInsert() {
    conn().executeDdl(
        "CREATE FUNCTION x_ins_name() RETURNS trigger LANGUAGE plpgsql AS "
        "$$BEGIN NEW.name := upper(NEW.name); RETURN NEW; END$$");
    conn().executeDdl(
        "CREATE TRIGGER x_ins_name BEFORE INSERT ON x_ins FOR EACH ROW EXECUTE FUNCTION "
        "x_ins_name()");
  }

  // Appends a row through `t` with the code and the values `fill` sets, in a transaction of its
  // own, inside a write batch or not; returns the round trips the post took.
  uint64_t append(Table& t, const std::string& code, bool batched,
                  const std::function<void(Table&)>& fill) {
    conn().begin();
    uint64_t trips = 0;
    {
      std::unique_ptr<WriteBatch> batch;
      if (batched) batch = std::make_unique<WriteBatch>(conn());
      t.append();
      t.field("CODE").setString(code);
      fill(t);
      const uint64_t before = conn().traffic().roundTrips;
      t.post();
      trips = conn().traffic().roundTrips - before;
      if (batch) batch->end();
    }
    conn().commit();
    return trips;
  }

  std::unique_ptr<testing::TestDb> db_;
};

// Every field of the cursor's row but the code and the row's own ids.
std::vector<std::string> fieldsOf(Table& t) {
  std::vector<std::string> out;
  for (const ColumnDef& c : kTable.columns) {
    if (c.name == "CODE" || c.name == "SEQ") continue;
    const Field& f = t.field(c.name);
    out.push_back(c.name + "=" + (f.isNull() ? "NULL" : f.asString()));
  }
  return out;
}

TEST_F(PgPipelineTest, RowsSentWithoutWaitingComeBackAsStored) {
  const DateTime day = DateTime::fromYmd(2015, 3, 31);
  const std::vector<std::function<void(Table&)>> rows = {
      [](Table&) {},  // every other column empty
      [&](Table& t) {
        t.field("NAME").setString("abcdef");
        t.field("RATE").setDouble(0.1);
        t.field("FACTOR").setDouble(0.1);
        t.field("SINCE").setDate(day);
        t.field("COUNT").setInt(-7);
        t.field("SMALL").setInt(32767);
        t.field("NOTE").setString("it's \"quoted\"  ");
        t.field("ACTIVE").setBool(true);
      },
      [](Table& t) {
        t.field("NAME").setString("a  ");
        t.field("RATE").setString("-1.23455");
        t.field("FACTOR").setDouble(1e-300);
        t.field("COUNT").setInt(0);
        t.field("NOTE").setString("");
        t.field("ACTIVE").setBool(false);
      },
  };
  Table t(conn(), "X_INS");
  t.setIndex("CODE");
  t.open();
  std::set<int64_t> seqs;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const std::string n = std::to_string(i);
    append(t, "A" + n, false, rows[i]);
    const std::vector<std::string> expected = fieldsOf(t);
    // The first batched insert of a column set may prepare its statement and read how the table
    // takes inserts; the next goes without a round trip.
    for (const std::string& code : {"B" + n, "C" + n}) {
      const uint64_t trips = append(t, code, true, rows[i]);
      if (code[0] == 'C') {
        EXPECT_EQ(trips, 0u);
      }
      EXPECT_EQ(fieldsOf(t), expected);
      // The auto-increment column took the row id, as it does when the insert waits.
      EXPECT_GT(t.field("SEQ").asInt(), 0);
      seqs.insert(t.field("SEQ").asInt());
      // What the server holds, read by another connection.
      auto other = Connection::open(db_->target());
      Table check(*other, "X_INS");
      check.setIndex("CODE");
      check.open();
      ASSERT_TRUE(check.findKey({code}));
      EXPECT_EQ(fieldsOf(check), expected);
      EXPECT_EQ(check.field("SEQ").asInt(), t.field("SEQ").asInt());
    }
  }
  EXPECT_EQ(seqs.size(), 2 * rows.size());
}

// Outside a batch an insert that leaves the auto-increment column empty sets it to the row id
// in the same statement, with the id taken as the insert runs: ids follow the order in which
// two connections inserted. A table whose inserts the server may change (a trigger) still gets
// the column set, by an update after the insert.
TEST_F(PgPipelineTest, AnAutoIncrementColumnTakesTheRowIdInTheInsertItself) {
  auto second = Connection::open(db_->target());
  Table a(conn(), "X_INS");
  Table b(*second, "X_INS");
  a.open();
  b.open();
  auto insert = [](Connection& c, Table& t, const std::string& code) {
    c.begin();
    t.append();
    t.field("CODE").setString(code);
    const uint64_t before = c.traffic().statements;
    t.post();
    const uint64_t statements = c.traffic().statements - before;
    c.commit();
    return statements;
  };
  // The first insert of each connection prepares its statements and reads how the table takes
  // inserts.
  insert(conn(), a, "P");
  insert(*second, b, "Q");
  for (int i = 0; i < 6; ++i) {
    const bool first = i % 3 != 2;
    EXPECT_EQ(insert(first ? conn() : *second, first ? a : b, "C" + std::to_string(i)), 1u);
  }
  auto order = [&] {
    std::string codes;
    Query q(conn(), "SELECT CODE, SEQ, KALVO_ROWID AS ID FROM X_INS ORDER BY SEQ");
    for (q.open(); !q.eof(); q.next()) {
      EXPECT_EQ(q.field("SEQ").asInt(), q.field("ID").asInt());
      codes += q.field("CODE").asString() + " ";
    }
    return codes;
  };
  EXPECT_EQ(order(), "P Q C0 C1 C2 C3 C4 C5 ");

  upperCaseNamesOnInsert();
  insert(conn(), a, "T");
  EXPECT_EQ(insert(conn(), a, "U"), 2u);
  EXPECT_EQ(order(), "P Q C0 C1 C2 C3 C4 C5 T U ");
}

// A row id taken ahead comes with the next round trip, and the row appended in a batch then goes
// without waiting, its auto-increment column set in the insert itself: ids keep the order in
// which they were taken among users. A table that took one never takes ids held ahead in
// blocks (without one its insert takes its own as it runs), and an id taken in a transaction
// that was rolled back is not used in the next.
TEST_F(PgPipelineTest, ARowIdTakenAheadKeepsTheOrderInWhichItWasTaken) {
  auto second = Connection::open(db_->target());
  Table a(conn(), "X_INS");
  Table b(*second, "X_INS");
  a.open();
  b.open();
  // A seek that takes `a`'s next id with it (the round trip that takes it follows).
  Table seek(conn(), "X_INS");
  seek.setIndex("CODE");
  seek.open();
  auto takeAhead = [&]() {
    (void)seek.findKey({"W"}, {.takeRowIdOf = &a});
    Query(conn(), "SELECT 1 AS X").open();  // the round trip that takes it
  };
  // Appends a row to `a` in a batch, the id taken ahead first when asked; returns the round
  // trips of the post, which sends one statement.
  auto appendA = [&](const std::string& code, bool ahead) {
    if (ahead) takeAhead();
    uint64_t trips = 0;
    {
      WriteBatch batch(conn());
      a.append();
      a.field("CODE").setString(code);
      const uint64_t before = conn().traffic().roundTrips;
      const uint64_t statements = conn().traffic().statements;
      a.post();
      trips = conn().traffic().roundTrips - before;
      if (code != "W") {
        EXPECT_EQ(conn().traffic().statements, statements + 1);
      }
      EXPECT_EQ(a.field("SEQ").asInt(), a.rowId());
    }
    return trips;
  };
  auto appendB = [&](const std::string& code) {
    second->begin();
    b.append();
    b.field("CODE").setString(code);
    b.post();
    second->commit();
  };
  auto order = [&] {
    std::string codes;
    Query q(conn(), "SELECT CODE, SEQ, KALVO_ROWID AS ID FROM X_INS ORDER BY KALVO_ROWID");
    for (q.open(); !q.eof(); q.next()) {
      EXPECT_EQ(q.field("SEQ").asInt(), q.field("ID").asInt());
      codes += q.field("CODE").asString() + " ";
    }
    return codes;
  };
  conn().begin();
  appendA("W", true);  // prepares what the appends use
  conn().commit();

  conn().begin();
  appendB("B0");
  appendA("A1", false);  // no id taken ahead: the insert takes its own as it runs
  conn().commit();
  conn().begin();
  takeAhead();
  appendB("B1");
  EXPECT_EQ(appendA("A2", false), 0u);
  appendB("B2");
  EXPECT_EQ(appendA("A3", false), 1u);
  conn().commit();
  EXPECT_EQ(order(), "W B0 A1 A2 B1 B2 A3 ");

  conn().begin();
  takeAhead();
  conn().rollback();
  conn().begin();
  appendB("B3");
  EXPECT_EQ(appendA("A4", false), 1u);
  conn().commit();
  EXPECT_EQ(order(), "W B0 A1 A2 B1 B2 A3 B3 A4 ");
}

TEST_F(PgPipelineTest, RowIdsStayUniqueAmongConnections) {
  auto second = Connection::open(db_->target());
  Table a(conn(), "X_INS");
  Table b(*second, "X_INS");
  a.open();
  b.open();
  for (int i = 0; i < 40; ++i) {
    Connection& c = i % 3 == 0 ? *second : conn();
    Table& t = i % 3 == 0 ? b : a;
    c.begin();
    {
      WriteBatch batch(c);
      t.append();
      t.field("CODE").setString("C" + std::to_string(i));
      t.post();
      batch.end();
    }
    c.commit();
  }
  Query q(conn(), "SELECT COUNT(*) AS N, COUNT(DISTINCT SEQ) AS D FROM X_INS");
  q.open();
  EXPECT_EQ(q.field("N").asInt(), 40);
  EXPECT_EQ(q.field("D").asInt(), 40);
}

// A row the server refuses fails the transaction at the batch's end (or its next statement, or
// the commit) with the system's text, and nothing of it stays.
TEST_F(PgPipelineTest, ARefusedRowFailsTheTransactionAtTheBatchsEnd) {
  Table t(conn(), "X_INS");
  t.setIndex("CODE");
  t.open();
  append(t, "DUP", true, [](Table&) {});
  const std::string text = "The company database could not run a request.";

  conn().begin();
  try {
    WriteBatch batch(conn());
    t.append();
    t.field("CODE").setString("NEW");
    t.post();
    t.append();
    t.field("CODE").setString("DUP");  // a key already there
    t.post();
    batch.end();
    ADD_FAILURE() << "no error";
  } catch (const DbError& e) {
    EXPECT_EQ(e.what(), text);
  }
  EXPECT_THROW((void)t.findKey({"NEW"}), DbError);
  conn().rollback();

  // Left to the commit, the failure comes with it.
  conn().begin();
  {
    WriteBatch batch(conn());
    t.append();
    t.field("CODE").setString("DUP");
    t.post();
  }
  EXPECT_THROW(conn().commit(), DbError);
  EXPECT_FALSE(conn().inTransaction());
  Query q(conn(), "SELECT COUNT(*) AS N FROM X_INS");
  q.open();
  EXPECT_EQ(q.field("N").asInt(), 1);

  // Outside a batch the insert fails where it is posted, as it always did.
  conn().begin();
  t.append();
  t.field("CODE").setString("DUP");
  EXPECT_THROW(t.post(), DbError);
  conn().rollback();
}

// Where the server may store something else than what was bound (a trigger, a default), the
// insert waits for the row it returns.
TEST_F(PgPipelineTest, TablesThatChangeWhatIsBoundWaitForTheirRow) {
  Table t(conn(), "X_INS");
  t.setIndex("CODE");
  t.open();
  append(t, "W", true, [](Table&) {});
  conn().executeDdl("ALTER TABLE x_ins ALTER COLUMN note SET DEFAULT 'by default'");
  append(t, "D", true, [](Table&) {});
  EXPECT_EQ(t.field("NOTE").asString(), "by default");

  conn().executeDdl("ALTER TABLE x_ins ALTER COLUMN note DROP DEFAULT");
  upperCaseNamesOnInsert();
  append(t, "T", true, [](Table& r) { r.field("NAME").setString("abc"); });
  EXPECT_EQ(t.field("NAME").asString(), "ABC");
}

// The commit knows its own transaction from the answers of the writes it sent (it asks the server
// only after writes that were not sent so), so that the next transaction does not take this
// connection's own commit for another user's change; another user's commit is still seen.
// A read that ends in "LIMIT $n" runs with its limit written in, so that the server plans it
// once for all its runs: a cursor's seeks stop being planned anew after the first few. Each of
// a few limits has its text of its own; further limits run as the text with the parameter.
TEST_F(PgPipelineTest, ALimitIsWrittenInSoThatTheServerPlansOnce) {
  // Enough rows that a tenth of them costs the server more than the rows a seek reads.
  conn().executeDdl(
      "INSERT INTO x_ins (code) SELECT lpad(i::text, 4, '0') FROM generate_series(1, 3000) i; "
      "ANALYZE x_ins");
  Table t(conn(), "X_INS");
  t.setIndex("CODE");
  t.open();
  // Seeks in transactions of their own, each read from the server.
  for (int i = 0; i < 12; ++i) {
    Transaction tx(conn());
    t.first();
    ASSERT_TRUE(t.findKey({std::to_string(1000 + 100 * i)}));
    tx.commit();
    t.close();
    t.open();
  }
  // A statement planned for the values given is planned so at most its first five runs.
  Query plans(conn(),
              "SELECT MAX(custom_plans) AS C FROM pg_prepared_statements "
              "WHERE statement LIKE '%x_ins%' AND statement LIKE '%LIMIT%'");
  plans.open();
  EXPECT_LE(plans.field("C").asInt(), 5);

  Query top(conn(), "SELECT CODE FROM X_INS ORDER BY CODE LIMIT :N");
  for (int n = 1; n <= 12; ++n) {
    top.close();
    top.setParam("N", n);
    top.open();
    int rows = 0;
    for (; !top.eof(); top.next()) ++rows;
    EXPECT_EQ(rows, n);
  }
}

// Whether a look finds another user's commit is judged by every transaction that ended on the
// server: these tests have the server to themselves (ctest runs a *SerialTest alone).
class PgPipelineSerialTest : public PgPipelineTest {};

TEST_F(PgPipelineSerialTest, OwnCommitsAreNotTakenForAnotherUsers) {
  Table t(conn(), "X_INS");
  t.setIndex("CODE");
  t.open();
  append(t, "W", true, [](Table&) {});
  auto setCount = [&](int n, bool batched) {
    ASSERT_TRUE(t.findKey({"W"}));
    std::unique_ptr<WriteBatch> batch;
    if (batched) batch = std::make_unique<WriteBatch>(conn());
    t.edit();
    t.field("COUNT").setInt(n);
    t.post();
    if (batch) batch->end();  // the answer comes before the commit
  };
  struct Write {
    const char* what;
    std::function<void(int)> write;  // inside a transaction
    // The COMMIT and, before it in the same round trip, what the transaction tells other users
    // of the tables it wrote, which also gives its id.
    uint64_t commitStatements;
  };
  const std::vector<Write> writes = {
      {"an update", [&](int n) { setCount(n, true); }, 2},
      // Its answer comes with the commit's.
      {"an insert",
       [&](int n) {
         WriteBatch batch(conn());
         t.append();
         t.field("CODE").setString("I" + std::to_string(n));
         t.post();
       },
       2},
      {"an update outside a batch", [&](int n) { setCount(n, false); }, 2},
  };
  auto other = Connection::open(db_->target());
  int n = 0;
  for (const Write& w : writes) {
    SCOPED_TRACE(w.what);
    conn().begin();
    uint64_t mark = conn().outsideMark();
    w.write(++n);
    const uint64_t before = conn().traffic().statements;
    conn().commit();
    // At shrunk limits every commit also asks for the change table to be pruned.
    if (std::getenv("KALVO_DB_LIMITS") == nullptr) {
      EXPECT_EQ(conn().traffic().statements - before, w.commitStatements);
    }
    conn().begin();
    EXPECT_FALSE(conn().changedOutsideSince(mark))
        << "this connection's own commit was taken for another's";
    mark = conn().outsideMark();
    conn().rollback();
    Query(*other, "UPDATE X_INS SET SMALL = 1").execute();
    conn().begin();
    EXPECT_TRUE(conn().changedOutsideSince(mark));
    conn().rollback();
  }
}

// A cursor's order ends with the row id only where rows may tie on its key: a unique index over
// the key expressions of every kind of column makes it needless; a unique index on a bare
// column (NULLs may repeat) or over some rows only does not, and ties there come in row id
// order as on SQLite.
TEST(PgKeyOrderTest, TheRowIdBreaksTiesUnlessAUniqueIndexRulesThemOut) {
  testing::TestDb db(Dialect::Postgres);
  if (!db.conn()) GTEST_SKIP() << db.skipReason();
  Connection& conn = *db.conn();
  createTable(conn, kTable);
  const TableDef every{"X_UNQ",
                       kTable.columns,
                       {{"PRIMARY", "CODE;NOTE;RATE;FACTOR;SINCE;COUNT;SMALL;SEQ;ACTIVE", true}}};
  createTable(conn, every);
  // No index of its own that orders ties.
  const TableDef raw{
      "X_RAW", {{"CODE", ColumnType::String, 4}, {"NAME", ColumnType::String, 8}}, {}};
  createTable(conn, raw);
  conn.executeDdl("CREATE UNIQUE INDEX x_raw_bare ON x_raw (code)");
  conn.executeDdl(
      "CREATE UNIQUE INDEX x_raw_some ON x_raw ((COALESCE(code,'') COLLATE \"C\")) "
      "WHERE name <> 'late'");

  Backend& backend = backendOf(conn);
  ASSERT_EQ(backend.shape("X_UNQ").uniqueKeyExprs.size(), 1u);
  EXPECT_EQ(backend.shape("X_UNQ").uniqueKeyExprs[0].size(), 9u);
  ASSERT_EQ(backend.shape("X_INS").uniqueKeyExprs.size(), 1u);
  EXPECT_TRUE(backend.shape("X_RAW").uniqueKeyExprs.empty());

  // Stored out of row id order, so that an order without the row id would show.
  Query(conn,
        "INSERT INTO x_raw (kalvo_rowid, code, name) VALUES (20, NULL, 'late'), "
        "(10, NULL, 'early'), (15, 'A', 'a'), (30, 'B', 'b')")
      .execute();
  Table t(conn, "X_RAW");
  t.setIndex("CODE");
  t.open();
  for (bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
    if (inTransaction) conn.begin();
    std::vector<std::string> names;
    for (t.first(); !t.eof(); t.next()) names.push_back(t.field("NAME").asString());
    EXPECT_EQ(names, (std::vector<std::string>{"early", "late", "a", "b"}));
    names.clear();
    for (t.last(); !t.bof(); t.prior()) names.push_back(t.field("NAME").asString());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "late", "early"}));
    ASSERT_TRUE(t.findKey({""}));
    EXPECT_EQ(t.field("NAME").asString(), "early");
    t.next();
    EXPECT_EQ(t.field("NAME").asString(), "late");
    if (inTransaction) conn.rollback();
  }
}

}  // namespace
}  // namespace kalvo::db

namespace kalvo::db {
namespace {

// Another user's commit through this layer names the tables it wrote: this connection's kept
// answers of the other tables stay, those of the tables written are read again. A commit that
// names none (a statement outside a transaction, as another program would write) drops them all.
TEST(PgToldWritesTest, AnotherUsersCommitDropsOnlyTheTablesItWrote) {
  testing::TestDb db(Dialect::Postgres);
  if (!db.conn()) GTEST_SKIP() << db.skipReason();
  Connection& conn = *db.conn();
  createTable(conn, *findTableDef("P_HTRX"));
  createTable(conn, *findTableDef("P_DTRXAW"));
  testing::addPayHeader(conn, "E1");
  Query(conn,
        "INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, AMOUNT) "
        "VALUES ('201501', '1', 'E1', 'UNION', 1)")
      .execute();
  auto other = Connection::open(db.target());
  Table header(conn, "P_HTRX"), lines(conn, "P_DTRXAW");
  header.setIndex("PRIMARY");
  lines.setIndex("PRIMARY");
  header.open();
  lines.open();
  // Statements a transaction's reads of the header and the line took, and the line's amount.
  auto readBoth = [&](uint64_t& headerReads, uint64_t& lineReads) {
    conn.begin();
    uint64_t before = conn.traffic().statements;
    EXPECT_TRUE(header.findKey({"201501", "1", "E1"}));
    headerReads = conn.traffic().statements - before;
    before = conn.traffic().statements;
    EXPECT_TRUE(lines.findKey({"201501", "1", "E1", "UNION"}));
    lineReads = conn.traffic().statements - before;
    const Amount amount = lines.field("AMOUNT").asAmount();
    conn.commit();
    return amount;
  };
  uint64_t h = 0, l = 0;
  readBoth(h, l);
  {
    Transaction tx(*other);
    Table t(*other, "P_DTRXAW");
    t.setIndex("PRIMARY");
    t.open();
    ASSERT_TRUE(t.findKey({"201501", "1", "E1", "UNION"}));
    t.edit();
    t.field("AMOUNT").setAmount(Amount::fromUnits(2));
    t.post();
    tx.commit();
  }
  EXPECT_EQ(readBoth(h, l), Amount::fromUnits(2));
  EXPECT_GT(l, 0u);
  EXPECT_EQ(h, 0u) << "the header was read again after a change of the lines alone";
  // A change that names no table.
  Query(*other, "UPDATE P_HTRX SET BASIC = 5").execute();
  readBoth(h, l);
  EXPECT_GT(h, 0u);
  conn.begin();
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
  EXPECT_EQ(header.field("BASIC").asAmount(), Amount::fromUnits(5));
  conn.rollback();
}

}  // namespace
}  // namespace kalvo::db

namespace kalvo::db {
namespace {

// What a transaction tells of the rows it wrote reads back as written, whatever the texts hold;
// a text past the limit tells its largest tables whole; writes of unknown tables and
// texts not understood name nothing.
TEST(ToldWritesTest, ATextTellsTheRowsWritten) {
  TableShape lines;
  lines.exists = true;
  lines.name = "P_DTRXAW";
  for (const ColumnDef& c : findTableDef("P_DTRXAW")->columns) {
    lines.byName[c.name] = lines.columns.size();
    lines.columnNames.push_back(c.name);
    lines.columns.push_back(ColumnInfo{c.name, c.name, c.name, c.type});
  }
  auto shapeOf = [&](const std::string& t) -> const TableShape* {
    return t == "P_DTRXAW" || t == "P_HTRX" ? &lines : nullptr;
  };
  TransactionWrites writes;
  TableWrites& w = writes.tables["P_DTRXAW"];
  w.rowsKnown = true;
  w.updatedColumns = {"AMOUNT"};
  w.changedRows = {7, 12};
  TableRow row;
  row.rowId = 40;
  row.values.resize(lines.columns.size());
  const std::string tricky = "3:ab;c 'W'\n5;";
  row.values[lines.byName.at("EMPCODE")] = Value(tricky);
  row.values[lines.byName.at("PERIOD")] = Value("201501");
  row.values[lines.byName.at("AMOUNT")] = Value(Amount::fromRaw(-1234567));
  w.inserted.push_back(row);
  writes.tables["P_HTRX"];  // written, rows not known

  std::vector<OutsideTableChange> read;
  ASSERT_TRUE(pg::ToldWrites::read(pg::ToldWrites::text(writes, shapeOf), read));
  ASSERT_EQ(read.size(), 2u);
  const OutsideTableChange& told = read[0].table == "P_DTRXAW" ? read[0] : read[1];
  const OutsideTableChange& whole = read[0].table == "P_DTRXAW" ? read[1] : read[0];
  EXPECT_EQ(whole.table, "P_HTRX");
  EXPECT_FALSE(whole.rowsKnown);
  ASSERT_TRUE(told.rowsKnown);
  EXPECT_EQ(told.updatedColumns, std::set<std::string>{"AMOUNT"});
  EXPECT_EQ(told.changedRows, (std::vector<int64_t>{7, 12}));
  ASSERT_EQ(told.inserted.size(), 1u);
  EXPECT_EQ(told.inserted[0].rowId, 40);
  // Every column of the table's indexes, with the row's values (empty ones as NULL).
  for (size_t k = 0; k < told.keyColumns.size(); ++k) {
    EXPECT_EQ(told.inserted[0].keys[k], row.values[lines.byName.at(told.keyColumns[k])])
        << told.keyColumns[k];
  }
  EXPECT_NE(std::find(told.keyColumns.begin(), told.keyColumns.end(), "EMPCODE"),
            told.keyColumns.end());

  // Too many inserted rows for one notice: the table is told whole.
  for (int i = 0; i < 400; ++i) w.inserted.push_back(row);
  std::string text = pg::ToldWrites::text(writes, shapeOf);
  EXPECT_LE(text.size(), limits().toldBytes);
  read.clear();
  ASSERT_TRUE(pg::ToldWrites::read(text, read));
  for (const OutsideTableChange& t : read) EXPECT_FALSE(t.rowsKnown) << t.table;

  // A table whose writes may touch others, a statement's writes, a text cut short: nothing named.
  writes.tables["NOT_PLAIN"];
  EXPECT_EQ(pg::ToldWrites::text(writes, shapeOf), "*");
  for (const std::string bad : {"*", "", "R8:P_DTRXAW1;", "X3:ABC", "W99:P_HTRX"}) {
    read.clear();
    EXPECT_FALSE(pg::ToldWrites::read(bad, read)) << bad;
  }
}

// Another user's commit that tells its rows leaves this connection's stretch of the table up to
// the first row it may touch: a seek before it is answered without asking the server, and every
// seek finds the rows as committed (the amount updated, the line inserted).
TEST(PgToldWritesTest, AnotherUsersRowsCutOnlyTheStretchesTheyTouch) {
  testing::TestDb db(Dialect::Postgres);
  if (!db.conn()) GTEST_SKIP() << db.skipReason();
  Connection& conn = *db.conn();
  createTable(conn, *findTableDef("P_DTRXAW"));
  for (int e = 1; e <= 9; ++e) {
    Query(conn,
          "INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, AMOUNT) "
          "VALUES ('201501', '1', 'E" +
              std::to_string(e) + "', 'UNION', 1)")
        .execute();
  }
  auto other = Connection::open(db.target());
  Table lines(conn, "P_DTRXAW");
  lines.setIndex("PRIMARY");
  lines.open();
  auto seek = [&](const char* emp, const std::string& code, uint64_t& statements) {
    const uint64_t before = conn.traffic().statements;
    const bool found = lines.findKey({"201501", "1", emp, code});
    statements = conn.traffic().statements - before;
    return found;
  };
  uint64_t n = 0;
  conn.begin();
  ASSERT_TRUE(seek("E1", "UNION", n));  // reads the stretch of E1 and the rows after it
  conn.commit();
  {
    Transaction tx(*other);
    Table t(*other, "P_DTRXAW");
    t.setIndex("PRIMARY");
    t.open();
    ASSERT_TRUE(t.findKey({"201501", "1", "E7", "UNION"}));
    t.edit();
    t.field("AMOUNT").setAmount(Amount::fromUnits(2));
    t.post();
    t.append();
    t.field("PERIOD").setString("201501");
    t.field("CYCLE").setString("1");
    t.field("EMPCODE").setString("E5");
    t.field("ALLW_DED_CODE").setString("NEW");
    t.post();
    tx.commit();
  }
  conn.begin();
  ASSERT_TRUE(seek("E2", "UNION", n));
  EXPECT_EQ(n, 0u) << "the rows before those the other user wrote were read again";
  ASSERT_TRUE(seek("E5", "NEW", n)) << "the line inserted by the other user";
  ASSERT_TRUE(seek("E7", "UNION", n));
  EXPECT_EQ(lines.field("AMOUNT").asAmount(), Amount::fromUnits(2));
  conn.commit();
}

}  // namespace
}  // namespace kalvo::db
