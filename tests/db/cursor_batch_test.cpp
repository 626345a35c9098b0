// Writes in a batch: read back in order, each row written once or the batch fails with the
// message of the write that failed. Run on SQLite and (with KALVO_TEST_PG) PostgreSQL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "db/cursor_support.h"
#include "platform/base/error.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::db {
namespace {

using testing::CursorReuseTest;

// Writes in a batch reach the database in order before anything is read, and a write that
// fails (here a row another user deleted) fails the batch with its own message: at once on
// SQLite, at the next read or at end() on a server. A batch left without end() leaves its
// failure to the commit.
TEST_P(CursorReuseTest, BatchedWritesAreReadBackAndTheirFailuresReported) {
  // Where a failed write sent without waiting is reported is what this test holds; a checking
  // connection reads the answers earlier, with each check of a kept answer.
  if (conn().checking()) GTEST_SKIP() << "the check mode reads write answers at each check";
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
  // changes. (D must be among the rows the seek of A read ahead: at the usual batch sizes.)
  if (GetParam() != Dialect::Postgres || std::getenv("KALVO_DB_LIMITS") != nullptr) return;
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

}  // namespace
}  // namespace kalvo::db
