// What a cursor reads again within and between transactions: this connection's writes through
// other cursors, rollbacks, other users' commits (also while a lock waits), and rows read ahead
// for later seeks. Run on SQLite and (with KALVO_TEST_PG) PostgreSQL.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "db/cursor_support.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::db {
namespace {

using testing::CursorReuseTest;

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

}  // namespace
}  // namespace kalvo::db
