// Another user's commits as a cached connection must see them: a walk that goes on in the next
// transaction, an edit made outside a transaction, a row another user moved and this cursor read
// again, a commit of a transaction that was running when this connection looked, and the rows
// another user told it wrote (one transaction, or two whose notices are merged), which cut what
// the connection keeps of the table. And rows of one key keep the order they were inserted in,
// whoever inserted them, as on a plain connection.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/cursor_support.h"
#include "platform/db/query.h"

namespace kalvo::db::testing {
namespace {

class OutsideChangeTest : public CursorReuseTest {
 protected:
  void SetUp() override {
    CursorReuseTest::SetUp();
    if (db_ && db_->conn()) other_ = Connection::open(db_->target(), false, OpenOptions{false});
  }

  // A cursor of another user's connection on the pay lines' primary order.
  std::unique_ptr<Table> otherLines() {
    auto t = std::make_unique<Table>(*other_, "P_DTRXAW");
    t->setIndex("PRIMARY");
    t->open();
    return t;
  }

  // The amount of the line (emp, code) as another user reads it.
  Amount storedAmount(const std::string& emp, const std::string& code) {
    auto t = otherLines();
    EXPECT_TRUE(t->findKey({"201501", "1", emp, code}));
    return t->field("AMOUNT").asAmount();
  }

  std::unique_ptr<Connection> other_;
};

// A seek whose read-ahead ended with its key's group, a walk to the last row and a commit; then
// another user appends a row of the same group after it. In the next transaction the walk goes
// on to that row.
TEST_P(OutsideChangeTest, AWalkInTheNextTransactionShowsARowAppendedAfterItsLast) {
  addLine("E1", "ADJU", 1);
  addLine("E1", "BONUS", 2);
  Table lines(conn(), "P_DTRXAW");
  lines.setIndex("PRIMARY");
  lines.open();
  conn().begin();
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "ADJU"}, {.walk = 4}));
  lines.next();
  ASSERT_EQ(here(lines), "E1/BONUS");
  conn().commit();
  {
    auto t = otherLines();
    t->append();
    t->field("PERIOD").setString("201501");
    t->field("CYCLE").setString("1");
    t->field("EMPCODE").setString("E1");
    t->field("ALLW_DED_CODE").setString("MEAL");
    t->post();
  }
  conn().begin();
  lines.next();
  ASSERT_FALSE(lines.eof());
  EXPECT_EQ(here(lines), "E1/MEAL");
  conn().commit();
}

// Outside a transaction a cursor shows amount 19; another user stores 24; the cursor edits the
// row back to 19 and posts: 19 is stored (the edit starts from the row as stored, not as shown).
TEST_P(OutsideChangeTest, AnEditOutsideATransactionStoresWhatWasSetOverAnotherUsersCommit) {
  addLine("E1", "UNION", 19);
  Table lines(conn(), "P_DTRXAW");
  lines.setIndex("PRIMARY");
  lines.open();
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "UNION"}));
  ASSERT_EQ(lines.field("AMOUNT").asAmount(), Amount::fromUnits(19));
  {
    auto t = otherLines();
    ASSERT_TRUE(t->findKey({"201501", "1", "E1", "UNION"}));
    t->edit();
    t->field("AMOUNT").setAmount(Amount::fromUnits(24));
    t->post();
  }
  lines.edit();
  lines.field("AMOUNT").setAmount(Amount::fromUnits(19));
  lines.post();
  EXPECT_EQ(storedAmount("E1", "UNION").toString(), Amount::fromUnits(19).toString());
}

// A row another user moved (a key column changed) is shown at its new place once this cursor
// reads it again, by refresh() or by an edit: a walk from it goes on from there, not from where
// the row stood when the cursor read the rows around it.
TEST_P(OutsideChangeTest, AWalkFromARowAnotherUserMovedGoesOnFromWhereItIsReadAgain) {
  struct Way {
    const char* what;
    std::function<void(Table&)> readAgain;
  };
  const Way ways[] = {
      {"refresh", [](Table& t) { t.refresh(); }},
      {"an edit",
       [](Table& t) {
         t.edit();
         t.field("AMOUNT").setAmount(Amount::fromUnits(27));
         t.post();
       }},
  };
  int n = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    const std::string emp = "E" + std::to_string(++n);
    for (const char* code : {"ADJU", "BONUS", "MEAL", "UNION"}) addLine(emp, code, 1);
    Table lines(conn(), "P_DTRXAW");
    lines.setIndex("PRIMARY");
    lines.open();
    lines.setRange({"201501", "1", emp}, {"201501", "1", emp});
    ASSERT_EQ(here(lines), emp + "/ADJU");
    {
      auto t = otherLines();
      ASSERT_TRUE(t->findKey({"201501", "1", emp, "ADJU"}));
      t->edit();
      t->field("ALLW_DED_CODE").setString("ZZ");
      t->post();
    }
    conn().begin();
    lines.prior();  // nothing before ADJU, where the row stood
    EXPECT_TRUE(lines.bof());
    way.readAgain(lines);
    ASSERT_EQ(here(lines), emp + "/ZZ");
    lines.prior();
    EXPECT_FALSE(lines.bof());
    EXPECT_EQ(here(lines), emp + "/UNION");
    conn().commit();
  }
}

// Rows of one key come in the order they were inserted, whoever inserted them and however: in a
// write batch (sent without waiting), outside one, or by another user in between.
TEST_P(OutsideChangeTest, RowsOfOneKeyComeInTheOrderTheyWereInserted) {
  Table lines(conn(), "P_DTRXAW");
  lines.setIndex("PRIMARY");
  lines.open();
  auto append = [](Table& t, int no) {
    t.append();
    t.field("PERIOD").setString("201501");
    t.field("CYCLE").setString("1");
    t.field("EMPCODE").setString("E1");
    t.field("ALLW_DED_CODE").setString("UNION");
    t.field("AMOUNT").setAmount(Amount::fromUnits(no));
    t.post();
  };
  // Who inserts the next row: this user in a batch, alone, or another user.
  enum By { kBatch, kAlone, kOther };
  const By order[] = {kBatch, kBatch, kAlone, kBatch, kOther, kBatch, kBatch, kAlone, kBatch};
  int no = 0;
  for (By by : order) {
    Transaction tx(by == kOther ? *other_ : conn());
    std::unique_ptr<WriteBatch> batch;
    if (by == kBatch) batch = std::make_unique<WriteBatch>(conn());
    if (by == kOther) {
      append(*otherLines(), ++no);
    } else {
      append(lines, ++no);
    }
    if (batch) batch->end();
    tx.commit();
  }
  std::string seen, inserted;
  for (lines.first(); !lines.eof(); lines.next()) {
    seen += lines.field("AMOUNT").asAmount().toString() + " ";
  }
  for (int n = 1; n <= no; ++n) inserted += Amount::fromUnits(n).toString() + " ";
  EXPECT_EQ(seen, inserted);
}

// Another user's transaction that wrote before this connection looked (as a transaction began)
// and committed after is seen at the next look: once when it commits between two of this user's
// transactions, once when it stays open across two of them.
TEST_P(OutsideChangeTest, ACommitOfATransactionRunningWhenTheConnectionLookedIsSeenAtTheNext) {
  addLine("E1", "UNION", 1);
  addLine("E2", "UNION", 2);
  Table lines(conn(), "P_DTRXAW");
  lines.setIndex("PRIMARY");
  lines.open();
  // The amount this user reads of E1's line, in a transaction of its own (on SQLite a reading
  // one: the other user's transaction holds the write lock).
  Transaction::Kind kind = Transaction::Kind::Reading;
  auto read = [&]() {
    Transaction tx(conn(), kind);
    EXPECT_TRUE(lines.findKey({"201501", "1", "E1", "UNION"}));
    const Amount a = lines.field("AMOUNT").asAmount();
    tx.commit();
    return a;
  };
  for (int looksWhileOpen : {1, 2, 3, 4}) {
    SCOPED_TRACE(std::to_string(looksWhileOpen % 2 + 1) +
                 " looks while the other user's transaction ran");
    if (looksWhileOpen > 2 && GetParam() == Dialect::Sqlite) break;
    if (looksWhileOpen > 2) kind = Transaction::Kind::Writing;
    const Amount before = read();
    const Amount after = before + Amount::fromUnits(10);
    auto t = otherLines();
    other_->begin();
    ASSERT_TRUE(t->findKey({"201501", "1", "E1", "UNION"}));
    t->edit();
    t->field("AMOUNT").setAmount(after);
    t->post();
    for (int look = 0; look <= looksWhileOpen % 2; ++look) {
      EXPECT_EQ(read().toString(), before.toString());
    }
    other_->commit();
    EXPECT_EQ(read().toString(), after.toString());
  }
}

// What another user's transactions wrote and told: a cached connection's reads in its next
// transaction (seeks of every line, a walk of them all) find the rows as committed, whatever it
// kept of the table before (a stretch read by a seek and a walk, lookups answered from it). One
// transaction's rows cut what was kept; two transactions' notices about the table are merged.
TEST_P(OutsideChangeTest, RowsAnotherUserToldItWroteAreReadAsCommitted) {
  for (int e = 1; e <= 9; ++e) addLine("E" + std::to_string(e), "UNION", e);
  addLine("E5", "ADJU", 50);
  auto plain = Connection::open(db_->target(), false, OpenOptions{false});
  Table kept(conn(), "P_DTRXAW"), fresh(*plain, "P_DTRXAW");
  for (Table* t : {&kept, &fresh}) {
    t->setIndex("PRIMARY");
    t->open();
  }
  // Another user's writes in one transaction, to the line (emp, code).
  using Write = std::function<void(Table&)>;
  auto on = [&](const std::string& emp, const std::string& code, Write write) {
    return [=](Table& t) {
      ASSERT_TRUE(t.findKey({"201501", "1", emp, code})) << emp << "/" << code;
      write(t);
    };
  };
  const Write amount = [](Table& t) {
    t.edit();
    t.field("AMOUNT").setAmount(t.field("AMOUNT").asAmount() + Amount::fromUnits(100));
    t.post();
  };
  const Write move = [](Table& t) {
    t.edit();
    t.field("ALLW_DED_CODE").setString("ZZ");
    t.post();
  };
  const Write remove = [](Table& t) { t.remove(); };
  auto insert = [](const std::string& emp, const std::string& code) {
    return [=](Table& t) {
      t.append();
      t.field("PERIOD").setString("201501");
      t.field("CYCLE").setString("1");
      t.field("EMPCODE").setString(emp);
      t.field("ALLW_DED_CODE").setString(code);
      t.field("AMOUNT").setAmount(Amount::fromUnits(7));
      t.post();
    };
  };
  const Write statement = [](Table& t) {
    Query(t.connection(), "UPDATE P_DTRXAW SET AMOUNT = AMOUNT + 1 WHERE EMPCODE = 'E8'").execute();
  };
  struct Case {
    const char* what;
    std::vector<std::vector<Write>> transactions;
  };
  const std::vector<Case> cases = {
      {"a row inserted within what was kept", {{insert("E5", "MEAL")}}},
      {"a row inserted before the first kept", {{insert("E0", "UNION")}}},
      {"a row inserted after the last", {{insert("E9", "ZZ")}}},
      {"a row deleted", {{on("E3", "UNION", remove)}}},
      {"an amount updated", {{on("E7", "UNION", amount)}}},
      {"a row moved within its employee's lines", {{on("E4", "UNION", move)}}},
      {"several rows in one transaction",
       {{on("E2", "UNION", amount), insert("E6", "BONUS"), on("E9", "ZZ", remove)}}},
      {"two transactions: an update, then an insert before it",
       {{on("E7", "UNION", amount)}, {insert("E3", "MEAL")}}},
      {"two transactions inserting", {{insert("E2", "MEAL")}, {insert("E8", "MEAL")}}},
      {"two transactions: an amount, then a move",
       {{on("E2", "UNION", amount)}, {on("E6", "UNION", move)}}},
      {"two transactions: a move, then an amount",
       {{on("E1", "UNION", move)}, {on("E9", "UNION", amount)}}},
      {"two transactions: a deletion, then a statement that tells nothing",
       {{on("E8", "UNION", remove)}, {statement}}},
      {"two transactions: an insert, then its deletion",
       {{insert("E4", "NEW")}, {on("E4", "NEW", remove)}}},
  };
  // What a transaction reads: each line sought by its employee and code, and the walk of all.
  auto readAll = [](Connection& c, Table& t) {
    Transaction tx(c);
    std::string s;
    for (int e = 0; e <= 9; ++e) {
      for (const char* code : {"ADJU", "MEAL", "UNION", "ZZ"}) {
        const std::string emp = "E" + std::to_string(e);
        if (t.findKey({"201501", "1", emp, code})) {
          s += emp + "/" + code + "=" + t.field("AMOUNT").asAmount().toString() + " ";
        }
      }
    }
    s += "| ";
    for (t.first(); !t.eof(); t.next()) {
      s += here(t) + "=" + t.field("AMOUNT").asAmount().toString() + " ";
    }
    tx.commit();
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    readAll(conn(), kept);  // kept as a stretch, and as the lookups' answers
    for (const std::vector<Write>& writes : c.transactions) {
      Transaction tx(*other_);
      auto t = otherLines();
      for (const Write& w : writes) w(*t);
      tx.commit();
    }
    EXPECT_EQ(readAll(conn(), kept), readAll(*plain, fresh));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, OutsideChangeTest, kEngines, engineName);

}  // namespace
}  // namespace kalvo::db::testing
