// Other users' writes on a PostgreSQL server (needs KALVO_TEST_PG): what a cached connection
// keeps is judged by the company database's change table alone. Another program's statement
// (as psql would write) is seen by the next transaction; a role that may not write cannot make
// a connection keep a row, by a notice or a row of its own in the change table; writes in
// another company's database on the same server drop nothing; and a connection that looked last
// before the change table was pruned reads everything again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "db/db_test_support.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/db/schema.h"
#include "platform/db/table.h"

namespace kalvo::db {
namespace {

class PgChangeFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<testing::TestDb>(Dialect::Postgres);
    if (!db_->conn()) GTEST_SKIP() << db_->skipReason();
    createTable(conn(), *findTableDef("P_DTRXAW"));
    Query(conn(),
          "INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, AMOUNT) "
          "VALUES ('201501', '1', 'E1', 'UNION', 1)")
        .execute();
    lines_ = std::make_unique<Table>(conn(), "P_DTRXAW");
    lines_->setIndex("PRIMARY");
    lines_->open();
    // Two looks: from the second on the change table is read.
    amount();
    amount();
  }
  Connection& conn() { return *db_->conn(); }

  // The line's amount, read in a transaction of its own; `statements` takes what the read sent.
  Amount amount(uint64_t* statements = nullptr) {
    conn().begin();
    const uint64_t before = conn().traffic().statements;
    EXPECT_TRUE(lines_->findKey({"201501", "1", "E1", "UNION"}));
    if (statements != nullptr) *statements = conn().traffic().statements - before;
    const Amount a = lines_->field("AMOUNT").asAmount();
    conn().commit();
    return a;
  }

  // Sets the amount as another program would: one statement, in a transaction of its own.
  void setByStatement(int units) {
    auto other = Connection::open(db_->target());
    Query(*other, "UPDATE P_DTRXAW SET AMOUNT = " + std::to_string(units)).execute();
  }

  std::unique_ptr<testing::TestDb> db_;
  std::unique_ptr<Table> lines_;
};

// A role that may connect and read but not write: its notices and its rows in the change table
// name transactions of its own or none, so the next statement of a writer is seen.
TEST_F(PgChangeFeedTest, ARoleWithoutWriteRightsCannotMakeAConnectionKeepARow) {
  const std::string role = "kalvo_reader_" + std::to_string(getpid());
  Query(conn(), "DROP ROLE IF EXISTS " + role).execute();
  Query(conn(), "CREATE ROLE " + role + " LOGIN").execute();
  Query(conn(), "GRANT SELECT ON P_DTRXAW TO " + role).execute();
  struct DropRole {
    Connection& conn;
    std::string role;
    ~DropRole() {
      try {
        Query(conn, "DROP OWNED BY " + role).execute();
        Query(conn, "DROP ROLE IF EXISTS " + role).execute();
      } catch (const std::exception&) {
        // The database goes with the test.
      }
    }
  } dropRole{conn(), role};
  // "The next transactions wrote only table FOO", in every form a notice or a row could say it.
  const std::string forged =
      "SELECT pg_notify('kalvo_rows', (pg_current_xact_id()::text::bigint + g)::text || "
      "' W3:FOO') FROM generate_series(1, 50) AS g";
  const std::string forgedRows =
      "INSERT INTO kalvo_changes (xid, told) SELECT (pg_current_xact_id()::text::bigint + "
      "g)::text::xid8, 'W3:FOO' FROM generate_series(1, 50) AS g";
  {
    auto reader = Connection::open(db_->target() + " user=" + role);
    Query(*reader, forged).open();
    EXPECT_THROW(Query(*reader, forgedRows).execute(), DbError);
    // It may tell, but only of its own transaction, which wrote no company table.
    reader->begin();
    Query(*reader, "SELECT kalvo_tell('W3:FOO')").open();
    reader->commit();
    EXPECT_THROW(Query(*reader, "SELECT kalvo_prune_changes('0 s')").open(), DbError);
    EXPECT_THROW(Query(*reader, "DELETE FROM kalvo_changes").execute(), DbError);
  }
  setByStatement(2);
  EXPECT_EQ(amount(), Amount::fromUnits(2));
  // Given the right to add rows directly, the role still speaks only for its own transaction.
  Query(*Connection::open(db_->target()), "GRANT INSERT ON kalvo_changes TO " + role).execute();
  amount();
  {
    auto reader = Connection::open(db_->target() + " user=" + role);
    reader->begin();
    Query(*reader, forgedRows).execute();
    reader->commit();
  }
  setByStatement(3);
  EXPECT_EQ(amount(), Amount::fromUnits(3));
  uint64_t statements = 0;
  amount(&statements);
  EXPECT_EQ(statements, 0u) << "nothing was written since: the line is kept";
}

// Writes in another company's database on the same server, told or not, leave what this
// connection keeps; a write in its own company by another program is seen by the next
// transaction.
TEST_F(PgChangeFeedTest, AnotherCompanysWritesDropNothingAndOwnCompanysAreSeen) {
  // A table made outside the catalogue's DDL, given the trigger, leaves the change table trusted.
  conn().executeDdl("CREATE TABLE X_MADE_LATER (CODE varchar(8))");
  addChangeTrigger(conn(), "X_MADE_LATER");
  amount();
  amount();
  testing::TestDb otherCompany(Dialect::Postgres);
  Connection& other = *otherCompany.conn();
  createTable(other, *findTableDef("P_DTRXAW"));
  for (int round = 0; round < 3; ++round) {
    {
      Transaction tx(other);
      Table t(other, "P_DTRXAW");
      t.setIndex("PRIMARY");
      t.open();
      t.append();
      t.field("PERIOD").setString("201501");
      t.field("CYCLE").setString("1");
      t.field("EMPCODE").setString("E" + std::to_string(round));
      t.field("ALLW_DED_CODE").setString("UNION");
      t.post();
      tx.commit();
    }
    Query(other, "UPDATE P_DTRXAW SET AMOUNT = 9").execute();
    uint64_t statements = 0;
    EXPECT_EQ(amount(&statements), Amount::fromUnits(1));
    EXPECT_EQ(statements, 0u) << "another company's commit dropped what this one kept";
  }
  setByStatement(4);
  uint64_t statements = 0;
  EXPECT_EQ(amount(&statements), Amount::fromUnits(4));
  EXPECT_GT(statements, 0u);
  // Nobody listens or notifies: the server's notice queue stays empty.
  Query usage(conn(), "SELECT pg_notification_queue_usage() = 0 AS EMPTY");
  usage.open();
  EXPECT_TRUE(usage.field("EMPTY").asBool());
}

// Pruning drops the rows of ended transactions; a connection that looked last before the rows
// it needed were dropped reads everything again.
TEST_F(PgChangeFeedTest, AConnectionThatLookedBeforeAPruneReadsAgain) {
  setByStatement(5);
  auto pruner = Connection::open(db_->target());
  // The first marks where the second prunes up to.
  for (int i = 0; i < 2; ++i) Query(*pruner, "SELECT kalvo_prune_changes('0 s')").open();
  Query rows(*pruner, "SELECT count(*) AS N FROM kalvo_changes");
  rows.open();
  ASSERT_EQ(rows.field("N").asInt(), 0) << "the rows of the write were not pruned";
  EXPECT_EQ(amount(), Amount::fromUnits(5));
}

}  // namespace
}  // namespace kalvo::db
