// What cursors keep between calls: the search index of a query, a detail's first row after its
// master moved, rows read ahead after a seek. Run on SQLite and (with KALVO_TEST_PG) PostgreSQL.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "db/db_test_support.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/db/schema.h"
#include "platform/db/table.h"

namespace kalvo::db {
namespace {

using testing::addPayHeader;
using testing::TestDb;

class CursorReuseTest : public testing::PayTablesTest {
 protected:
  void addLine(const std::string& emp, const std::string& code, int no,
               const std::string& cycle = "1") {
    Table t(conn(), "P_DTRXAW");
    t.open();
    t.append();
    t.field("PERIOD").setString("201501");
    t.field("CYCLE").setString(cycle);
    t.field("EMPCODE").setString(emp);
    t.field("ALLW_DED_CODE").setString(code);
    t.field("NO").setInt(no);
    t.field("AMOUNT").setAmount(Amount::fromUnits(no));
    t.post();
  }

  void addHeader(const std::string& emp) { addPayHeader(conn(), emp); }

  static std::string here(Dataset& d) {
    return d.field("EMPCODE").asString() + "/" + d.field("ALLW_DED_CODE").asString();
  }
};

TEST_P(CursorReuseTest, QueryLocateFindsTheFirstRowInCursorOrderAndFollowsRowChanges) {
  addLine("E1", "a", 1);
  addLine("E2", "A", 2);
  addLine("E3", "A", 3);
  addLine("E4", "b", 2);
  Query q(conn(),
          "SELECT EMPCODE, ALLW_DED_CODE, NO, AMOUNT FROM P_DTRXAW "
          "ORDER BY EMPCODE DESC");
  q.open();  // E4, E3, E2, E1

  ASSERT_TRUE(q.locate({"ALLW_DED_CODE"}, {"A"}));
  EXPECT_EQ(here(q), "E3/A");  // the first in cursor order, case kept
  ASSERT_TRUE(q.locate({"allw_ded_code"}, {"a"}, true));
  EXPECT_EQ(here(q), "E3/A");
  ASSERT_TRUE(q.locate({"ALLW_DED_CODE"}, {"a"}));
  EXPECT_EQ(here(q), "E1/a");
  ASSERT_TRUE(q.locate({"ALLW_DED_CODE"}, {"b"}));  // the same column again
  EXPECT_EQ(here(q), "E4/b");

  // Two columns; numbers are compared as the column's type.
  ASSERT_TRUE(q.locate({"ALLW_DED_CODE", "NO"}, {"A", "2"}));
  EXPECT_EQ(here(q), "E2/A");
  ASSERT_TRUE(q.locate({"AMOUNT"}, {Amount::fromUnits(2)}));
  EXPECT_EQ(here(q), "E4/b");

  // A miss keeps the position.
  ASSERT_TRUE(q.locate({"EMPCODE"}, {"E2"}));
  EXPECT_FALSE(q.locate({"ALLW_DED_CODE", "NO"}, {"A", 9}));
  EXPECT_FALSE(q.locate({"EMPCODE"}, {"e2"}));
  EXPECT_EQ(here(q), "E2/A");
  EXPECT_THROW((void)q.locate({"NOPE"}, {"x"}), Error);
  EXPECT_EQ(here(q), "E2/A");

  // After a row is deleted the search sees the rows as they are now.
  ASSERT_TRUE(q.locate({"ALLW_DED_CODE"}, {"A"}, true));
  ASSERT_EQ(here(q), "E3/A");
  q.remove();
  ASSERT_TRUE(q.locate({"ALLW_DED_CODE"}, {"A"}, true));
  EXPECT_EQ(here(q), "E2/A");
  ASSERT_TRUE(q.locate({"EMPCODE"}, {"E1"}));
  EXPECT_EQ(q.field("NO").asInt(), 1);

  // Opened again, it sees rows written since.
  addLine("E0", "A", 7);
  q.close();
  q.setSql("SELECT EMPCODE, ALLW_DED_CODE, NO FROM P_DTRXAW ORDER BY EMPCODE");
  q.open();
  ASSERT_TRUE(q.locate({"ALLW_DED_CODE"}, {"a"}, true));
  EXPECT_EQ(here(q), "E0/A");
}

TEST_P(CursorReuseTest, DetailSearchAfterTheMasterMovedMissesOntoTheNewFirstRow) {
  addHeader("E1");
  addHeader("E2");
  addLine("E1", "A", 1);
  addLine("E1", "B", 2);
  addLine("E2", "C", 3);
  addLine("E2", "D", 4);
  testing::PayHeaderAndLines pay(conn());
  Table& header = pay.header;
  Table& lines = pay.lines;

  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
  // Each kind of search after a master move: a miss stands on the new link's first row.
  struct Case {
    const char* what;
    bool (*search)(Table&);
  } cases[] = {
      {"findKey",
       [](Table& t) {
         return t.findKey({"201501", "1", "E2", "X"});
       }},
      {"locate", [](Table& t) { return t.locate({"ALLW_DED_CODE"}, {"B"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
    ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
    ASSERT_TRUE(header.findKey({"201501", "1", "E2"}));
    EXPECT_FALSE(c.search(lines));
    EXPECT_EQ(here(lines), "E2/C");
    EXPECT_FALSE(lines.eof());
    lines.next();
    EXPECT_EQ(here(lines), "E2/D");
  }

  // A search that fails with an error leaves the detail on the new link's first row too.
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
  ASSERT_TRUE(header.findKey({"201501", "1", "E2"}));
  EXPECT_THROW((void)lines.findKey({"201501", "1", "E2", "C", 1, 2}), Error);
  EXPECT_EQ(here(lines), "E2/C");

  // A hit stands on the row found; linking again to the same master shows the first row.
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
  lines.setMaster(&header, "PERIOD;CYCLE;EMPCODE");
  EXPECT_EQ(here(lines), "E1/A");
}

TEST_P(CursorReuseTest, RelinkedDetailShowsTheLinksFirstRowWhenNextUsed) {
  addHeader("E1");
  addHeader("E2");
  addLine("E1", "M", 1);
  addLine("E2", "C", 2);
  testing::PayHeaderAndLines pay(conn());
  Table& header = pay.header;
  Table& lines = pay.lines;
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));

  // An edit is posted by the relink; a row written after it, before the detail is next used,
  // is its first row then.
  lines.edit();
  lines.field("NO").setInt(5);
  lines.setMaster(&header, "PERIOD;CYCLE;EMPCODE");
  EXPECT_EQ(lines.state(), DatasetState::Browse);
  addLine("E1", "A", 3);
  EXPECT_EQ(here(lines), "E1/A");
  lines.next();
  EXPECT_EQ(lines.field("NO").asInt(), 5);

  // Relinked after the master moved: an append takes the new link's fields.
  ASSERT_TRUE(header.findKey({"201501", "1", "E2"}));
  lines.setMaster(&header, "PERIOD;CYCLE;EMPCODE");
  lines.append();
  lines.field("ALLW_DED_CODE").setString("N");
  lines.post();
  EXPECT_EQ(here(lines), "E2/N");
  lines.first();
  EXPECT_EQ(here(lines), "E2/C");
  EXPECT_EQ(lines.recordCount(), 2);
}

TEST_P(CursorReuseTest, FirstInATransactionSeesWritesOfOtherCursorsAndRollbacks) {
  addHeader("E1");
  addLine("E1", "M", 1);
  testing::PayHeaderAndLines pay(conn());
  Table& header = pay.header;
  Table& lines = pay.lines;
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));

  conn().begin();
  lines.first();
  EXPECT_EQ(here(lines), "E1/M");
  addLine("E1", "A", 2);  // through another cursor on the same table, sorting first
  lines.first();
  EXPECT_EQ(here(lines), "E1/A");

  lines.last();
  EXPECT_EQ(here(lines), "E1/M");
  lines.first();
  EXPECT_EQ(here(lines), "E1/A");
  {
    Table other(conn(), "P_DTRXAW");
    other.setIndex("PRIMARY");
    other.open();
    ASSERT_TRUE(other.findKey({"201501", "1", "E1", "A"}));
    other.edit();
    other.field("NO").setInt(5);
    other.post();
  }
  lines.first();
  EXPECT_EQ(lines.field("NO").asInt(), 5);

  // The master moving away and back to the same row leaves the same rows to show.
  header.first();
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
  EXPECT_EQ(here(lines), "E1/A");

  // An edit of the header (another table) does not change the detail's rows.
  header.edit();
  header.field("PAYDAY").setDouble(3);
  header.post();
  lines.first();
  EXPECT_EQ(here(lines), "E1/A");
  EXPECT_EQ(lines.field("NO").asInt(), 5);

  conn().rollback();
  lines.first();
  EXPECT_EQ(here(lines), "E1/M");
  lines.next();
  EXPECT_TRUE(lines.eof());

  // A statement run through a query may change any table.
  conn().begin();
  lines.first();
  Query update(conn(), "UPDATE P_DTRXAW SET ALLW_DED_CODE = 'Z'");
  update.execute();
  lines.first();
  EXPECT_EQ(here(lines), "E1/Z");
  conn().commit();
}

// A cursor that stands where first() put it reads again when another user has committed since.
TEST_P(CursorReuseTest, FirstInATransactionSeesAnotherUsersCommits) {
  Table t(conn(), "P_DTRXAW");
  t.setIndex("PRIMARY");
  t.open();
  conn().begin();
  t.first();
  EXPECT_TRUE(t.eof());
  conn().commit();
  {
    auto otherUser = Connection::open(db_->target());
    Query insert(*otherUser,
                 "INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, NO) "
                 "VALUES ('201501', '1', 'E1', 'A', 1)");
    insert.execute();
  }
  conn().begin();
  t.first();
  ASSERT_FALSE(t.eof());
  EXPECT_EQ(here(t), "E1/A");
  conn().commit();
}

TEST_P(CursorReuseTest, WalksFromAFoundRowReachEveryFollowingRowInOrder) {
  // Many rows per first index field, so that walks from a found row cross into later values.
  std::vector<std::string> all;
  for (const char* emp : {"E1", "E2", "E3"}) {
    for (int i = 0; i < 40; ++i) {
      const std::string code =
          std::string(1, static_cast<char>('A' + i / 10)) + std::to_string(i % 10);
      addLine(emp, code, i);
      all.push_back(std::string(emp) + "/" + code);
    }
  }
  Table t(conn(), "P_DTRXAW");
  t.setIndex("EMPCODE;ALLW_DED_CODE");
  t.open();
  for (size_t start : {size_t{0}, size_t{39}, size_t{40}, size_t{77}, size_t{119}}) {
    SCOPED_TRACE(all[start]);
    const std::string emp = all[start].substr(0, 2);
    const std::string code = all[start].substr(3);
    ASSERT_TRUE(t.findKey({emp, code}));
    std::vector<std::string> forward;
    for (; !t.eof(); t.next()) forward.push_back(here(t));
    EXPECT_EQ(forward, std::vector<std::string>(all.begin() + static_cast<long>(start), all.end()));

    ASSERT_TRUE(t.locate({"EMPCODE", "ALLW_DED_CODE"}, {emp, code}));
    std::vector<std::string> backward;
    for (; !t.bof(); t.prior()) backward.insert(backward.begin(), here(t));
    EXPECT_EQ(backward,
              std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(start) + 1));
  }
  // findNearest on the first field only, then a walk over the rest of that value and beyond.
  ASSERT_TRUE(t.findNearest({"E2"}));
  int seen = 0;
  for (; !t.eof(); t.next()) ++seen;
  EXPECT_EQ(seen, 80);
}

TEST_P(CursorReuseTest, SeeksRepeatedInTransactionsSeeEveryChange) {
  addLine("E1", "A", 1);
  addLine("E2", "A", 2);
  Table t(conn(), "P_DTRXAW");
  t.setIndex("EMPCODE;ALLW_DED_CODE");
  t.open();
  auto noOf = [&](const char* emp, const char* code) -> int64_t {
    return t.findKey({emp, code}) ? t.field("NO").asInt() : -1;
  };

  conn().begin();
  EXPECT_EQ(noOf("E1", "A"), 1);
  EXPECT_EQ(noOf("E3", "A"), -1);
  {
    Table other(conn(), "P_DTRXAW");
    other.setIndex("EMPCODE;ALLW_DED_CODE");
    other.open();
    ASSERT_TRUE(other.findKey({"E1", "A"}));
    other.edit();
    other.field("NO").setInt(7);
    other.post();
  }
  addLine("E3", "A", 3);
  EXPECT_EQ(noOf("E1", "A"), 7);
  EXPECT_EQ(noOf("E3", "A"), 3);
  conn().rollback();

  // What the rollback took back is not found again, in this transaction or the next.
  conn().begin();
  EXPECT_EQ(noOf("E1", "A"), 1);
  EXPECT_EQ(noOf("E2", "A"), 2);
  EXPECT_EQ(noOf("E3", "A"), -1);
  conn().commit();

  // Another user's change between our transactions.
  {
    auto otherUser = Connection::open(db_->target());
    Query update(*otherUser, "UPDATE P_DTRXAW SET NO = 9 WHERE EMPCODE = 'E2'");
    update.execute();
  }
  conn().begin();
  EXPECT_EQ(noOf("E2", "A"), 9);
  EXPECT_EQ(noOf("E1", "A"), 1);
  conn().commit();
}

// What a cursor read in one transaction is read again in the next when another connection
// changed the table in between (rows added, changed and removed), whichever way it was found.
TEST_P(CursorReuseTest, ChangesOfAnotherConnectionBetweenTransactionsAreSeen) {
  addHeader("E1");
  addLine("E1", "M", 1);
  addLine("E1", "P", 2);
  testing::PayHeaderAndLines pay(conn());
  Table& header = pay.header;
  Table& lines = pay.lines;
  Table codes(conn(), "P_DTRXAW");
  codes.setIndex("EMPCODE;ALLW_DED_CODE");
  codes.open();
  // Every way of reading, twice per transaction (the second may be answered from memory).
  auto look = [&] {
    std::string seen;
    for (int pass = 0; pass < 2; ++pass) {
      if (!header.findKey({"201501", "1", "E1"})) return std::string("no header");
      lines.first();
      seen = here(lines) + " " + std::to_string(lines.field("NO").asInt());
      seen += codes.findKey({"E1", "P"}) ? " P" + std::to_string(codes.field("NO").asInt()) : " -";
      seen += codes.locate({"ALLW_DED_CODE"}, {"M"}) ? " M" : " -";
      seen += codes.findNearest({"E1", "N"}) ? " " + here(codes) : " end";
    }
    return seen;
  };
  auto other = Connection::open(db_->target());
  auto otherRuns = [&](const char* sql) { Query(*other, sql).execute(); };

  struct Step {
    const char* change;  // run by the other connection before the transaction
    const char* seen;
  };
  const Step steps[] = {
      {nullptr, "E1/M 1 P2 M E1/P"},
      {"UPDATE P_DTRXAW SET NO = 5 WHERE ALLW_DED_CODE = 'M'", "E1/M 5 P2 M E1/P"},
      {"INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, NO) "
       "VALUES ('201501', '1', 'E1', 'A', 7)",
       "E1/A 7 P2 M E1/P"},
      {"UPDATE P_DTRXAW SET NO = 8 WHERE ALLW_DED_CODE = 'P'", "E1/A 7 P8 M E1/P"},
      {"INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, NO) "
       "VALUES ('201501', '1', 'E1', 'N', 3)",
       "E1/A 7 P8 M E1/N"},
      {"DELETE FROM P_DTRXAW WHERE ALLW_DED_CODE IN ('M', 'N', 'P')", "E1/A 7 - - end"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.seen);
    if (step.change != nullptr) otherRuns(step.change);
    conn().begin();
    EXPECT_EQ(look(), step.seen);
    conn().commit();
  }

  // On a server another user's transaction may run across ours and commit while ours reads
  // (on SQLite the write lock keeps it out): the next transaction sees what it wrote.
  if (GetParam() != Dialect::Postgres) return;
  other->begin();
  otherRuns("UPDATE P_DTRXAW SET NO = 9 WHERE ALLW_DED_CODE = 'A'");
  conn().begin();
  EXPECT_EQ(look(), "E1/A 7 - - end");
  other->commit();
  conn().commit();
  conn().begin();
  EXPECT_EQ(look(), "E1/A 9 - - end");
  conn().commit();
}

// Seeks answered from rows read ahead by earlier seeks (the next employees' lines, or that an
// employee has none) and the first rows of details read together when their master moves: each
// answer follows the changes of another connection between transactions and this connection's
// own inserts, updates, key changes and deletes within one.
TEST_P(CursorReuseTest, RowsReadAheadForLaterReadsFollowEveryChange) {
  const char* const emps[] = {"E1", "E2", "E3", "E4", "E5", "E6"};
  int no = 0;
  for (const char* emp : emps) {
    addHeader(emp);
    ++no;
    if (std::string(emp) != "E3") addLine(emp, "A", no);
  }
  Table codes(conn(), "P_DTRXAW");
  codes.setIndex("EMPCODE;ALLW_DED_CODE");
  codes.open();
  testing::PayHeaderAndLines pay(conn());
  Table& header = pay.header;
  Table& lines = pay.lines;
  Table byNo(conn(), "P_DTRXAW");
  byNo.setIndex("PERIOD;CYCLE;EMPCODE;NO");
  byNo.setMaster(&header, "PERIOD;CYCLE;EMPCODE");
  byNo.open();
  // Out of order, so that a later seek lies within what an earlier one read ahead but not
  // within what the latest read.
  const char* const order[] = {"E5", "E6", "E3", "E1", "E2", "E4"};
  auto look = [&] {
    std::string seen;
    for (const char* emp : order) {
      seen += codes.findKey({emp, "A"}) ? std::to_string(codes.field("NO").asInt()) : "-";
      if (!header.findKey({"201501", "1", emp})) return seen + " no header";
      seen += lines.findKey({"201501", "1", emp, "A"}) ? "a" : "";
      for (byNo.first(); !byNo.eof(); byNo.next()) {
        seen += byNo.field("ALLW_DED_CODE").asString() + std::to_string(byNo.field("NO").asInt());
      }
      seen += " ";
    }
    return seen;
  };
  auto other = Connection::open(db_->target());
  const struct {
    const char* change;  // run by the other connection before the transaction
    const char* seen;
  } steps[] = {
      {nullptr, "5aA5 6aA6 - 1aA1 2aA2 4aA4 "},
      {"INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, NO) "
       "VALUES ('201501', '1', 'E3', 'A', 33)",
       "5aA5 6aA6 33aA33 1aA1 2aA2 4aA4 "},
      {"UPDATE P_DTRXAW SET NO = 55 WHERE EMPCODE = 'E5'", "55aA55 6aA6 33aA33 1aA1 2aA2 4aA4 "},
      {"DELETE FROM P_DTRXAW WHERE EMPCODE = 'E2'", "55aA55 6aA6 33aA33 1aA1 - 4aA4 "},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.seen);
    if (step.change != nullptr) Query(*other, step.change).execute();
    conn().begin();
    EXPECT_EQ(look(), step.seen);
    EXPECT_EQ(look(), step.seen);
    conn().commit();
  }

  // This connection's own writes within one transaction, through a cursor of its own.
  conn().begin();
  EXPECT_EQ(look(), "55aA55 6aA6 33aA33 1aA1 - 4aA4 ");
  Table writer(conn(), "P_DTRXAW");
  writer.setIndex("EMPCODE;ALLW_DED_CODE");
  writer.open();
  writer.append();
  for (const char* field : {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE"}) {
    const std::map<std::string, const char*> values = {
        {"PERIOD", "201501"}, {"CYCLE", "1"}, {"EMPCODE", "E2"}, {"ALLW_DED_CODE", "A"}};
    writer.field(field).setString(values.at(field));
  }
  writer.field("NO").setInt(22);
  writer.post();
  EXPECT_EQ(look(), "55aA55 6aA6 33aA33 1aA1 22aA22 4aA4 ");
  ASSERT_TRUE(writer.findKey({"E4", "A"}));
  writer.edit();
  writer.field("NO").setInt(44);
  writer.post();
  EXPECT_EQ(look(), "55aA55 6aA6 33aA33 1aA1 22aA22 44aA44 ");
  ASSERT_TRUE(writer.findKey({"E6", "A"}));
  writer.edit();
  writer.field("ALLW_DED_CODE").setString("Z");
  writer.post();
  EXPECT_EQ(look(), "55aA55 -Z6 33aA33 1aA1 22aA22 44aA44 ");
  ASSERT_TRUE(writer.findKey({"E1", "A"}));
  writer.remove();
  EXPECT_EQ(look(), "55aA55 -Z6 33aA33 - 22aA22 44aA44 ");
  conn().rollback();
  conn().begin();
  EXPECT_EQ(look(), "55aA55 6aA6 33aA33 1aA1 - 4aA4 ");
  conn().commit();
}

// A master's details read ahead together take this connection's insert: moving back onto the
// master shows the new row in both without reading them again.
TEST_P(CursorReuseTest, DetailsReadAheadTakeAnInsertWithoutReadingAgain) {
  addHeader("E1");
  addHeader("E2");
  addLine("E1", "B", 2);
  addLine("E2", "C", 3);
  testing::PayHeaderAndLines pay(conn());
  Table& header = pay.header;
  Table& lines = pay.lines;
  Table byNo(conn(), "P_DTRXAW");
  byNo.setIndex("PERIOD;CYCLE;EMPCODE;NO");
  byNo.setMaster(&header, "PERIOD;CYCLE;EMPCODE");
  byNo.open();
  auto shown = [](Table& t) {
    std::string seen;
    for (t.first(); !t.eof(); t.next()) seen += here(t) + " ";
    return seen;
  };
  conn().begin();
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
  EXPECT_EQ(shown(lines), "E1/B ");
  EXPECT_EQ(shown(byNo), "E1/B ");
  ASSERT_TRUE(header.findKey({"201501", "1", "E2"}));
  EXPECT_EQ(shown(lines), "E2/C ");
  addLine("E1", "A", 1);
  const uint64_t trips = conn().traffic().roundTrips;
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
  EXPECT_EQ(shown(lines), "E1/A E1/B ");
  EXPECT_EQ(shown(byNo), "E1/A E1/B ");
  if (GetParam() == Dialect::Postgres) {
    EXPECT_EQ(conn().traffic().roundTrips, trips);
  }
  conn().commit();
}

// Refreshing a row inside a transaction shows what another user committed before it began and
// what this connection wrote through another cursor; the second needs no read on a server.
TEST_P(CursorReuseTest, RefreshInATransactionSeesOtherUsersAndOwnWrites) {
  addLine("E1", "A", 1);
  Table shown(conn(), "P_DTRXAW");
  shown.open();
  Table writer(conn(), "P_DTRXAW");
  writer.open();
  auto other = Connection::open(db_->target());
  auto no = [&] { return shown.field("NO").asInt(); };
  conn().begin();
  shown.refresh();
  EXPECT_EQ(no(), 1);
  conn().commit();
  Query(*other, "UPDATE P_DTRXAW SET NO = 2").execute();
  conn().begin();
  shown.refresh();
  EXPECT_EQ(no(), 2);
  writer.first();
  writer.edit();
  writer.field("NO").setInt(3);
  writer.post();
  const uint64_t trips = conn().traffic().roundTrips;
  shown.refresh();
  EXPECT_EQ(no(), 3);
  if (GetParam() == Dialect::Postgres) {
    EXPECT_EQ(conn().traffic().roundTrips, trips);
  }
  conn().commit();
}

// A transaction that waits for another user's lock (begun with it, or taking it later) sees
// what that user committed while it waited, also where it read the same rows before.
TEST_P(CursorReuseTest, WhatAnotherUserCommitsWhileALockWaitsIsSeen) {
  if (GetParam() != Dialect::Postgres) GTEST_SKIP() << "a transaction holds SQLite's write lock";
  addLine("E1", "A", 1);
  Table lines(conn(), "P_DTRXAW");
  lines.setIndex("EMPCODE;ALLW_DED_CODE");
  lines.open();
  auto noNow = [&] { return lines.findKey({"E1", "A"}) ? lines.field("NO").asInt() : -1; };
  auto other = Connection::open(db_->target());
  for (const bool atBegin : {true, false}) {
    SCOPED_TRACE(atBegin ? "lock taken as the transaction begins" : "lock taken later");
    conn().begin();
    const int64_t before = noNow();
    conn().commit();
    // The other user holds the lock and changes the row; this one waits for the lock.
    other->beginLocked("employee E1");
    Query(*other, "UPDATE P_DTRXAW SET NO = NO + 1 WHERE EMPCODE = 'E1'").execute();
    std::thread waiter([&] {
      if (atBegin) {
        conn().beginLocked("employee E1");
      } else {
        conn().begin();
        conn().lockUntilEnd("employee E1");
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other->commit();
    waiter.join();
    EXPECT_EQ(noNow(), before + 1);
    conn().commit();
  }
}

// Writes in a batch reach the database in order before anything is read, and a write that
// fails (here a row another user deleted) fails the batch with its own message: at once on
// SQLite, at the next read or at end() on a server. A batch left without end() leaves its
// failure to the commit.
TEST_P(CursorReuseTest, BatchedWritesAreReadBackAndTheirFailuresReported) {
  for (const char* code : {"A", "B", "C"}) addLine("E1", code, 1);
  Table t(conn(), "P_DTRXAW");
  t.setIndex("EMPCODE;ALLW_DED_CODE");
  t.open();
  Table check(conn(), "P_DTRXAW");
  check.setIndex("EMPCODE;ALLW_DED_CODE");
  check.open();
  auto setNo = [&](const char* code, int no) {
    ASSERT_TRUE(t.findKey({"E1", code}));
    t.edit();
    t.field("NO").setInt(no);
    t.post();
  };

  conn().begin();
  {
    WriteBatch batch(conn());
    setNo("A", 2);
    setNo("B", 3);
    ASSERT_TRUE(check.findKey({"E1", "B"}));
    EXPECT_EQ(check.field("NO").asInt(), 3);
    setNo("C", 4);
    batch.end();
  }
  conn().commit();
  Query sum(conn(), "SELECT SUM(NO) AS S FROM P_DTRXAW");
  sum.open();
  EXPECT_EQ(sum.field("S").asInt(), 9);

  // A row another user deleted since it was read is found gone when it is edited.
  auto other = Connection::open(db_->target());
  auto deleteB = [&] { Query(*other, "DELETE FROM P_DTRXAW WHERE ALLW_DED_CODE = 'B'").execute(); };
  ASSERT_TRUE(t.findKey({"E1", "B"}));
  deleteB();
  conn().begin();
  try {
    t.edit();
    ADD_FAILURE() << "no error";
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "The row of table P_DTRXAW was deleted by another user.");
  }
  conn().rollback();

  // On a server the row may go while the transaction runs: the batch's next read or its end
  // reports it.
  if (GetParam() != Dialect::Postgres) return;
  const std::string gone = "The row of table P_DTRXAW could not be saved: another user deleted it.";
  // B comes back; this transaction reads it, another user deletes it, this one writes it.
  auto editB = [&] {
    ASSERT_TRUE(t.findKey({"E1", "B"}));
    t.edit();
    deleteB();
    t.field("NO").setInt(7);
    t.post();
  };
  addLine("E1", "B", 1);
  conn().begin();
  try {
    WriteBatch batch(conn());
    editB();
    setNo("C", 8);
    batch.end();
    ADD_FAILURE() << "no error";
  } catch (const DbError& e) {
    EXPECT_EQ(e.what(), gone);
  }
  // The failure stays with the transaction, even when the first throw was passed over.
  EXPECT_THROW((void)t.findKey({"E1", "A"}), DbError);
  conn().rollback();
  ASSERT_TRUE(t.findKey({"E1", "C"}));
  EXPECT_EQ(t.field("NO").asInt(), 4);

  // A batch left without end(): its writes go with the commit, which reports the failure and
  // rolls back, the write sent before the failed one with the rest.
  addLine("E1", "B", 1);
  conn().begin();
  {
    WriteBatch batch(conn());
    setNo("C", 9);
    editB();
  }
  try {
    conn().commit();
    ADD_FAILURE() << "the commit went through";
  } catch (const DbError& e) {
    EXPECT_EQ(e.what(), gone);
  }
  EXPECT_FALSE(conn().inTransaction());
  ASSERT_TRUE(check.findKey({"E1", "C"}));
  EXPECT_EQ(check.field("NO").asInt(), 4);

  // A closed batch's failure shows at the next statement and is told to be that batch's, not a
  // later one's.
  addLine("E1", "B", 1);
  conn().begin();
  WriteBatch first(conn());
  editB();
  first.close();
  WriteBatch second(conn());
  setNo("C", 11);
  second.close();
  EXPECT_FALSE(first.failed());  // not known before the answers are read
  EXPECT_THROW((void)t.findKey({"E1", "A"}), DbError);
  EXPECT_TRUE(first.failed());
  EXPECT_FALSE(second.failed());
  conn().rollback();
  EXPECT_FALSE(first.failed());

  // Without a failure the writes left to the commit are committed with it.
  conn().begin();
  {
    WriteBatch batch(conn());
    setNo("C", 10);
  }
  conn().commit();
  Query c(*other, "SELECT NO FROM P_DTRXAW WHERE ALLW_DED_CODE = 'C'");
  c.open();
  EXPECT_EQ(c.field("NO").asInt(), 10);
}

TEST_P(CursorReuseTest, WalksFromFoundRowsSeeRowsWrittenAfterTheSeek) {
  for (int i = 0; i < 6; ++i) addLine("E1", std::string(1, static_cast<char>('B' + i)), i);
  addLine("E2", "A", 10);
  Table t(conn(), "P_DTRXAW");
  t.setIndex("EMPCODE;ALLW_DED_CODE");
  t.open();
  Table other(conn(), "P_DTRXAW");
  other.setIndex("EMPCODE;ALLW_DED_CODE");
  other.open();
  auto walk = [&] {
    std::vector<std::string> seen;
    for (; !t.eof(); t.next()) seen.push_back(here(t));
    return seen;
  };
  conn().begin();
  ASSERT_TRUE(t.findKey({"E1", "B"}));
  walk();  // the cursor now reads ahead when it seeks

  // A row added to the rows read ahead, and one removed from them.
  ASSERT_TRUE(t.findKey({"E1", "C"}, {.walk = 10}));
  addLine("E1", "CC", 20);
  ASSERT_TRUE(other.findKey({"E1", "E"}));
  other.remove();
  EXPECT_EQ(walk(), (std::vector<std::string>{"E1/C", "E1/CC", "E1/D", "E1/F", "E1/G", "E2/A"}));

  // The read-ahead of the last rows of E1 ends with them; a row added after them is seen.
  ASSERT_TRUE(t.findKey({"E1", "F"}));
  t.next();
  addLine("E1", "H", 21);
  EXPECT_EQ(walk(), (std::vector<std::string>{"E1/G", "E1/H", "E2/A"}));
  ASSERT_TRUE(t.findKey({"E1", "G"}));
  EXPECT_EQ(walk(), (std::vector<std::string>{"E1/G", "E1/H", "E2/A"}));

  // A key between two rows is not found; findNearest stands on the next.
  EXPECT_FALSE(t.findKey({"E1", "CA"}));
  EXPECT_TRUE(t.findNearest({"E1", "CA"}));
  EXPECT_EQ(walk(), (std::vector<std::string>{"E1/CC", "E1/D", "E1/F", "E1/G", "E1/H", "E2/A"}));
  EXPECT_TRUE(t.findNearest({"E1", "Z"}));
  EXPECT_EQ(walk(), (std::vector<std::string>{"E2/A"}));
  conn().commit();
}

// A seek of a cursor that walks on from it also reads, on a server, the rows just before the key:
// a seek back among them is answered from them, as the database holds them, with this
// connection's own writes in the transaction and another user's in the next.
TEST_P(CursorReuseTest, SeeksBackAmongRowsReadBeforeAnEarlierSeekSeeEveryChange) {
  addLine("E1", "A", 1);
  for (int i = 0; i < 3; ++i) addLine("E1", "B", 10 + i);
  for (int i = 0; i < 4; ++i) addLine("E1", std::string(1, static_cast<char>('C' + i)), 2 + i);
  addLine("E2", "A", 6);
  Table t(conn(), "P_DTRXAW");
  t.setIndex("EMPCODE;ALLW_DED_CODE");
  t.open();
  auto walk = [&](int n) {
    std::vector<std::string> seen;
    for (; !t.eof() && n-- > 0; t.next()) {
      seen.push_back(here(t) + ":" + std::to_string(t.field("NO").asInt()));
    }
    return seen;
  };
  const bool pg = GetParam() == Dialect::Postgres;
  conn().begin();
  // A walk of one row: the four rows before E are read with it (D, C and two of the three B
  // rows, which are left out as the first B is not among them).
  ASSERT_TRUE(t.findKey({"E1", "E"}, {.walk = 1}));
  const uint64_t trips = conn().traffic().roundTrips;
  ASSERT_TRUE(t.findKey({"E1", "C"}));
  EXPECT_EQ(walk(3), (std::vector<std::string>{"E1/C:2", "E1/D:3", "E1/E:4"}));
  if (pg) {
    EXPECT_EQ(conn().traffic().roundTrips, trips);
  }
  ASSERT_TRUE(t.findKey({"E1", "B"}));
  EXPECT_EQ(walk(4), (std::vector<std::string>{"E1/B:10", "E1/B:11", "E1/B:12", "E1/C:2"}));

  // A row this connection adds among them.
  ASSERT_TRUE(t.findKey({"E1", "F"}, {.walk = 1}));
  addLine("E1", "CC", 20);
  ASSERT_TRUE(t.findKey({"E1", "C"}));
  EXPECT_EQ(walk(3), (std::vector<std::string>{"E1/C:2", "E1/CC:20", "E1/D:3"}));
  conn().commit();

  // Another user deletes D and changes C between two transactions.
  auto other = Connection::open(db_->target());
  Query(*other, "DELETE FROM P_DTRXAW WHERE ALLW_DED_CODE = 'D'").execute();
  Query(*other, "UPDATE P_DTRXAW SET NO = 7 WHERE ALLW_DED_CODE = 'C'").execute();
  conn().begin();
  ASSERT_TRUE(t.findKey({"E1", "F"}, {.walk = 1}));
  ASSERT_TRUE(t.findKey({"E1", "C"}));
  EXPECT_EQ(walk(3), (std::vector<std::string>{"E1/C:7", "E1/CC:20", "E1/E:4"}));
  conn().commit();
}

// A walk on from a row whose key other rows share, with nothing read ahead (after a bookmark),
// goes on from that row among rows read before: the rows of the same key after it by row id,
// then the next keys, never the ones of the same key before it.
TEST_P(CursorReuseTest, AWalkFromAmongRowsOfOneKeyGoesOnInRowIdOrder) {
  addLine("E1", "B", 1);
  addLine("E1", "A", 2);
  for (int i = 3; i <= 6; ++i) addLine("E1", "B", i);
  addLine("E1", "C", 7);
  Table t(conn(), "P_DTRXAW");
  t.setIndex("EMPCODE;ALLW_DED_CODE");
  t.open();
  conn().begin();
  std::vector<Bookmark> marks;
  for (t.first(); !t.eof(); t.next()) marks.push_back(t.bookmark());
  ASSERT_EQ(marks.size(), 7u);
  // In index order: A:2, B:1, B:3, B:4, B:5, B:6, C:7.
  for (size_t from = 1; from < marks.size(); ++from) {
    SCOPED_TRACE(from);
    ASSERT_TRUE(t.gotoBookmark(marks[from]));
    std::vector<int> seen;
    for (; !t.eof(); t.next()) seen.push_back(static_cast<int>(t.field("NO").asInt()));
    const std::vector<int> order = {2, 1, 3, 4, 5, 6, 7};
    EXPECT_EQ(seen,
              std::vector<int>(order.begin() + static_cast<std::ptrdiff_t>(from), order.end()));
  }
  conn().commit();
}

// Updates of many rows written one after another in a batch (a server may send them as one
// statement) each reach their own row, a row written twice keeps the later value, and when
// one of the rows is gone every one of them fails with the transaction.
TEST_P(CursorReuseTest, RowsUpdatedOneAfterAnotherInABatchAllChangeOrNoneDoes) {
  const std::vector<std::string> codes = {"A", "B", "C", "D", "E"};
  for (const std::string& code : codes) addLine("E1", code, 1);
  addLine("E2", "A", 1);
  Table t(conn(), "P_DTRXAW");
  t.setIndex("EMPCODE;ALLW_DED_CODE");
  t.open();
  auto other = Connection::open(db_->target());
  auto numbers = [&] {
    std::string seen;
    Query q(*other, "SELECT NO, AMOUNT FROM P_DTRXAW ORDER BY EMPCODE, ALLW_DED_CODE");
    for (q.open(); !q.eof(); q.next()) {
      seen += std::to_string(q.field("NO").asInt()) + ":" + q.field("AMOUNT").asString() + " ";
    }
    return seen;
  };
  auto setRow = [&](int no, bool amountToo) {
    t.edit();
    t.field("NO").setInt(no);
    if (amountToo) t.field("AMOUNT").setAmount(Amount::fromUnits(no));
    t.post();
  };

  conn().begin();
  {
    WriteBatch batch(conn());
    ASSERT_TRUE(t.findKey({"E1", "A"}));
    for (int i = 0; !t.eof() && t.field("EMPCODE").asString() == "E1"; t.next(), ++i) {
      setRow(10 + i, i == 2);
    }
    ASSERT_TRUE(t.findKey({"E1", "B"}));
    setRow(20, false);  // B again: the later value stays
    ASSERT_TRUE(t.findKey({"E2", "A"}));
    setRow(30, true);
    batch.end();
  }
  conn().commit();
  EXPECT_EQ(numbers(), "10:1 20:1 12:12 13:1 14:1 30:30 ");

  // On a server another user deletes D between the read and the writes: no row of the run
  // changes.
  if (GetParam() != Dialect::Postgres) return;
  conn().begin();
  try {
    WriteBatch batch(conn());
    ASSERT_TRUE(t.findKey({"E1", "A"}));
    Query(*other, "DELETE FROM P_DTRXAW WHERE ALLW_DED_CODE = 'D'").execute();
    for (int i = 0; !t.eof() && t.field("EMPCODE").asString() == "E1"; t.next(), ++i) {
      setRow(40 + i, false);
    }
    batch.end();
    conn().commit();
    ADD_FAILURE() << "no error";
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(),
                 "The row of table P_DTRXAW could not be saved: another user deleted it.");
  }
  if (conn().inTransaction()) conn().rollback();
  EXPECT_EQ(numbers(), "10:1 20:1 12:12 14:1 30:30 ");
}

// A detail's seeks and walks inside a transaction are answered from its link's rows as read
// once, which this connection's writes keep up to date: after each write, through another
// cursor or the detail itself, that moves a row into the link, out of it or to another place
// within it (ties of the key broken by the row id, an empty code and an empty number first),
// what the detail finds and walks equals what the database returns, for the link written and
// for the other one, also within a range, and after a rollback.
TEST_P(CursorReuseTest, LinkedSeeksAndWalksFollowEveryWriteOfTheTransaction) {
  addHeader("E1");
  addHeader("E2");
  addLine("E1", "A", 1);
  addLine("E1", "B", 2);
  addLine("E1", "B", 2);
  addLine("E1", "C", 4);
  addLine("E2", "A", 5);
  testing::PayHeaderAndLines pay(conn());
  Table& lines = pay.lines;
  Table ranged(conn(), "P_DTRXAW");
  ranged.setIndex("PRIMARY");
  ranged.setMaster(&pay.header, "PERIOD;CYCLE;EMPCODE");
  ranged.open();
  Table writer(conn(), "P_DTRXAW");
  writer.setIndex("EMPCODE;ALLW_DED_CODE");
  writer.open();

  auto line = [](Dataset& d) {
    return d.field("ALLW_DED_CODE").asString() + ":" +
           (d.field("NO").isNull() ? "_" : std::to_string(d.field("NO").asInt())) + ":" +
           d.field("AMOUNT").asString() + " ";
  };
  const std::vector<std::string> codes = {"", "A", "B", "C", "D"};
  // What the cursors give for an employee: the first row of each code, the walk of the link,
  // and the walk of codes B to C.
  auto viaCursors = [&](const std::string& emp) {
    if (!pay.header.findKey({"201501", "1", emp})) return std::string("no header");
    std::string seen;
    for (const std::string& code : codes) {
      seen += lines.findKey({"201501", "1", emp, code}) ? line(lines) : "- ";
    }
    seen += "| ";
    for (lines.first(); !lines.eof(); lines.next()) seen += line(lines);
    seen += "| ";
    ranged.setRange({"201501", "1", emp, "B"}, {"201501", "1", emp, "C"});
    for (ranged.first(); !ranged.eof(); ranged.next()) seen += line(ranged);
    return seen;
  };
  // The same as the database returns it now.
  auto fresh = [&](const std::string& emp) {
    const std::string select =
        "SELECT ALLW_DED_CODE, NO, AMOUNT FROM P_DTRXAW WHERE PERIOD = '201501' AND "
        "CYCLE = '1' AND EMPCODE = :EMP";
    const std::string order =
        " ORDER BY COALESCE(ALLW_DED_CODE, ''), COALESCE(NO, -9223372036854775807), KALVO_ROWID";
    auto rows = [&](const std::string& where, bool firstOnly) {
      Query q(conn(), select + where + order);
      q.setParam("EMP", emp);
      std::string seen;
      for (q.open(); !q.eof(); q.next()) {
        seen += line(q);
        if (firstOnly) break;
      }
      return seen;
    };
    std::string seen;
    for (const std::string& code : codes) {
      const std::string first = rows(" AND COALESCE(ALLW_DED_CODE, '') = '" + code + "'", true);
      seen += first.empty() ? "- " : first;
    }
    seen += "| " + rows("", false) + "| ";
    seen += rows(" AND COALESCE(ALLW_DED_CODE, '') BETWEEN 'B' AND 'C'", false);
    return seen;
  };
  auto check = [&](const char* after) {
    SCOPED_TRACE(after);
    for (const char* emp : {"E1", "E2", "E1"}) EXPECT_EQ(viaCursors(emp), fresh(emp)) << emp;
  };
  auto appendLine = [&](const std::string& emp, const char* code, int no) {
    writer.append();
    writer.field("PERIOD").setString("201501");
    writer.field("CYCLE").setString("1");
    writer.field("EMPCODE").setString(emp);
    if (code != nullptr) writer.field("ALLW_DED_CODE").setString(code);
    writer.field("NO").setInt(no);
    writer.field("AMOUNT").setAmount(Amount::fromUnits(no));
    writer.post();
  };
  auto change = [&](Table& t, const char* field, const Value& v) {
    t.edit();
    t.field(field).setValue(v);
    t.post();
  };

  conn().begin();
  check("as stored");
  appendLine("E1", "B", 0);
  check("a row added among the link's rows");
  appendLine("E1", "B", 2);
  check("a row added after its tie");
  appendLine("E1", nullptr, 3);
  check("a row with an empty code added");
  appendLine("E2", "C", 6);
  check("a row of the other link added");
  ASSERT_TRUE(writer.findKey({"E1", "A"}));
  change(writer, "AMOUNT", Value(Amount::fromUnits(11)));
  check("an amount changed");
  ASSERT_TRUE(writer.findKey({"E1", "C"}));
  change(writer, "ALLW_DED_CODE", Value(std::string("A")));
  check("a row moved within the link");
  ASSERT_TRUE(writer.findKey({"E1", "A"}));
  change(writer, "EMPCODE", Value(std::string("E2")));
  check("a row moved to the other link");
  ASSERT_TRUE(writer.findKey({"E2", "A"}));
  change(writer, "EMPCODE", Value(std::string("E1")));
  check("a row moved into the link");
  ASSERT_TRUE(pay.header.findKey({"201501", "1", "E1"}));
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
  change(lines, "NO", Value(int64_t{9}));
  check("the detail moved its own row");
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
  change(lines, "NO", Value());
  check("the detail emptied its own row's number");
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
  lines.remove();
  check("the detail deleted its own row");
  ASSERT_TRUE(writer.findKey({"E1", "C"}) || writer.findKey({"E1", "B"}));
  writer.remove();
  check("a row deleted");
  ASSERT_TRUE(pay.header.findKey({"201501", "1", "E1"}));
  lines.append();
  lines.field("ALLW_DED_CODE").setString("B");
  lines.post();
  check("the detail added a row");
  Query(conn(), "UPDATE P_DTRXAW SET NO = 8 WHERE ALLW_DED_CODE = 'B'").execute();
  check("rows changed by a statement");
  conn().rollback();
  conn().begin();
  check("rolled back");
  conn().commit();
}

// A link with more rows than one read of them brings: seeks beyond them, and walks past them,
// still find every row, also one this connection adds after the read.
TEST_P(CursorReuseTest, LinkedSeeksBeyondTheLinksFirstRowsFindEveryRow) {
  addHeader("E1");
  for (int i = 0; i < 20; ++i) {
    addLine("E1", "C" + std::string(i < 10 ? "0" : "") + std::to_string(i), i);
  }
  testing::PayHeaderAndLines pay(conn());
  Table& lines = pay.lines;
  auto noOf = [&](const std::string& code) -> int64_t {
    return lines.findKey({"201501", "1", "E1", code}) ? lines.field("NO").asInt() : -1;
  };
  auto walk = [&] {
    std::string seen;
    for (lines.first(); !lines.eof(); lines.next()) seen += lines.field("ALLW_DED_CODE").asString();
    return seen;
  };
  std::string all;
  for (int i = 0; i < 20; ++i) all += "C" + std::string(i < 10 ? "0" : "") + std::to_string(i);

  conn().begin();
  ASSERT_TRUE(pay.header.findKey({"201501", "1", "E1"}));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(noOf("C02"), 2);
    EXPECT_EQ(noOf("C19"), 19);
    EXPECT_EQ(noOf("C17"), 17);
    EXPECT_EQ(noOf("C2"), -1);
    EXPECT_EQ(walk(), all);
  }
  addLine("E1", "C18A", 30);
  EXPECT_EQ(noOf("C18A"), 30);
  EXPECT_EQ(noOf("C19"), 19);
  all.insert(all.size() - 3, "C18A");
  EXPECT_EQ(walk(), all);
  conn().commit();
}

INSTANTIATE_TEST_SUITE_P(Engines, CursorReuseTest,
                         ::testing::Values(Dialect::Sqlite, Dialect::Postgres),
                         [](const auto& p) { return testing::dialectName(p.param); });

}  // namespace
}  // namespace kalvo::db
