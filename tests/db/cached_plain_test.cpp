// A connection that keeps what it read (answers, rows read ahead, stretches, pipelined writes)
// reads exactly what a plain connection reads: the same random run of seeks, walks, range and
// detail walks, edits, posts, appends, deletes, rollbacks and other users' commits goes to a
// cached and a plain connection, each on a database of its own, and every row read is compared.
// A failure names the seed; KALVO_TEST_SEED=<seed> runs that one alone, KALVO_TEST_SEEDS=<n> runs
// n seeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db_test_support.h"
#include "platform/db/schema.h"

namespace kalvo::db::testing {
namespace {

const char* const kEmployees[] = {"E1", "E2", "E3", "E4", "E5"};
const char* const kCodes[] = {"ADJU", "BONUS", "CDAC", "MEAL", "UNION", "ZZ"};

// Appends the pay line (emp, code) of period 201501, cycle 1, with `amount`.
void appendLine(Table& t, const std::string& emp, const std::string& code, Amount amount) {
  t.append();
  t.field("PERIOD").setString("201501");
  t.field("CYCLE").setString("1");
  t.field("EMPCODE").setString(emp);
  t.field("ALLW_DED_CODE").setString(code);
  t.field("AMOUNT").setAmount(amount);
  t.post();
}

// One side of the comparison: a database, the connection under test and another user.
struct Side {
  Side(Dialect dialect, bool cached) : db(dialect) {
    if (db.conn() == nullptr) return;
    createTable(*db.conn(), *findTableDef("P_HTRX"));
    createTable(*db.conn(), *findTableDef("P_DTRXAW"));
    for (const char* e : kEmployees) addPayHeader(*db.conn(), e);
    Table seed(*db.conn(), "P_DTRXAW");
    seed.open();
    int n = 0;
    for (const char* e : kEmployees) {
      for (const char* c : kCodes) {
        if (++n % 3 == 0) continue;
        appendLine(seed, e, c, Amount::fromUnits(n));
      }
    }
    conn = Connection::open(db.target(), false, OpenOptions{cached});
    other = Connection::open(db.target(), false, OpenOptions{false});
    header = std::make_unique<Table>(*conn, "P_HTRX");
    header->setIndex("PRIMARY");
    header->open();
    lines = std::make_unique<Table>(*conn, "P_DTRXAW");
    lines->setIndex("PRIMARY");
    lines->setMaster(header.get(), "PERIOD;CYCLE;EMPCODE");
    lines->open();
    all = std::make_unique<Table>(*conn, "P_DTRXAW");
    all->setIndex("PRIMARY");
    all->open();
  }

  TestDb db;
  std::unique_ptr<Connection> conn, other;
  std::unique_ptr<Table> header, lines, all;
  std::unique_ptr<WriteBatch> batch;
};

// What a cursor shows: the row's values (not its row id, which each database numbers itself).
std::string shows(Table& t) {
  if (t.eof()) return "eof";
  std::string s = t.bof() ? "bof " : "";
  for (size_t i = 0; i < t.fieldCount(); ++i) s += t.fieldAt(i).value().toString() + "|";
  return s;
}

// The random run: each step draws its operation once and runs it on both sides.
class RandomRun {
 public:
  RandomRun(Side& cached, Side& plain, uint32_t seed) : sides_{&cached, &plain}, rnd_(seed) {}

  // Runs `steps` steps; returns the first step whose readings differ, described ("" when none).
  std::string go(int steps) {
    for (int step = 0; step < steps; ++step) {
      const std::string what =
          draw() + (sides_[0]->conn->inTransaction() ? " in a transaction" : "");
      std::string read[2];
      for (int s = 0; s < 2; ++s) read[s] = apply(*sides_[s]);
      if (read[0] != read[1]) {
        return "step " + std::to_string(step) + " (" + what + "): cached read \"" + read[0] +
               "\", plain read \"" + read[1] + "\"";
      }
    }
    return "";
  }

 private:
  int pick(int n) { return static_cast<int>(rnd_() % static_cast<uint32_t>(n)); }

  // Chooses the next operation and its values.
  std::string draw() {
    op_ = pick(22);
    emp_ = kEmployees[pick(5)];
    code_ = kCodes[pick(6)];
    amount_ = Amount::fromUnits(pick(40) - 10);
    count_ = 1 + pick(8);
    return std::to_string(op_) + " " + emp_ + " " + code_ + " " + amount_.toString() + " " +
           std::to_string(count_);
  }

  Table& cursor(Side& s) { return count_ % 2 == 0 ? *s.lines : *s.all; }

  // Runs the drawn operation on one side; what it read.
  std::string apply(Side& s) {
    try {
      return run(s);
    } catch (const std::exception& e) {
      // Both sides must fail alike; the transaction is given up on.
      s.batch.reset();
      if (s.conn->inTransaction()) s.conn->rollback();
      return std::string("threw: ") + e.what();
    }
  }

  std::string run(Side& s) {
    Connection& conn = *s.conn;
    switch (op_) {
      case 0:  // a transaction begins (and a write batch in some)
        if (!conn.inTransaction()) {
          conn.begin();
          if (count_ % 3 == 0) s.batch = std::make_unique<WriteBatch>(conn);
        }
        return "begun";
      case 1:  // it commits
        s.batch.reset();
        if (conn.inTransaction()) conn.commit();
        return "committed";
      case 2:  // or rolls back
        s.batch.reset();
        if (conn.inTransaction()) conn.rollback();
        return "rolled back";
      case 3: {  // another user commits a change of amount or code, a new line or a deletion
        if (conn.inTransaction()) return "busy";  // others write between this user's transactions
        // In a transaction of its own the other user tells the rows it wrote.
        std::unique_ptr<Transaction> tx;
        if (count_ % 2 == 0) tx = std::make_unique<Transaction>(*s.other);
        Table t(*s.other, "P_DTRXAW");
        t.setIndex("PRIMARY");
        t.open();
        const bool found = t.findKey({"201501", "1", emp_, code_});
        if (found && count_ % 3 == 0) {
          t.remove();
        } else if (found && count_ % 4 == 1) {
          t.edit();  // a key column: the row moves
          t.field("ALLW_DED_CODE").setString(code_ + std::to_string(count_));
          t.post();
        } else if (found) {
          t.edit();
          t.field("AMOUNT").setAmount(amount_);
          t.post();
        } else {
          appendLine(t, emp_, code_, amount_);
        }
        if (tx) tx->commit();
        return "other committed";
      }
      case 4: {
        // Each seek before the row it shows is read (the operands of + go in either order).
        const bool found = s.header->findKey({"201501", "1", emp_});
        return std::to_string(found) + shows(*s.header);
      }
      case 5:
        s.header->next();
        return shows(*s.header);
      case 6:
        s.lines->first();
        return shows(*s.lines);
      case 7:
      case 8: {  // a walk of a few steps
        Table& t = cursor(s);
        std::string read;
        for (int i = 0; i < count_ && !t.eof(); ++i) {
          t.next();
          read += shows(t) + ";";
        }
        return read;
      }
      case 9:
        cursor(s).prior();
        return shows(cursor(s));
      case 10: {  // a seek, with the walk that follows announced in some
        Table& t = cursor(s);
        const SeekOptions seek{.walk = count_ > 4 ? count_ : 0};
        const bool found = &t == s.lines.get() ? t.findKey({"201501", "1", emp_, code_}, seek)
                                               : t.findKey({"201501", "1", emp_}, seek);
        return std::to_string(found) + shows(t);
      }
      case 11: {
        const bool found = s.all->findNearest({"201501", "1", emp_, code_});
        return std::to_string(found) + shows(*s.all);
      }
      case 12:
        s.all->setRange({"201501", "1", emp_}, {"201501", "1", kEmployees[4]});
        return shows(*s.all);
      case 13:
        s.all->cancelRange();
        return shows(*s.all);
      case 14:
      case 15:
      case 16: {  // an edit of the amount shown
        Table& t = cursor(s);
        if (t.eof() || t.rowId() == 0) return "no row";
        t.edit();
        const std::string before = shows(t);
        t.field("AMOUNT").setAmount(amount_);
        t.post();
        return before + " -> " + shows(t);
      }
      case 17: {  // a new line of the employee the header shows
        if (s.header->eof()) return "no header";
        Table& t = *s.lines;
        t.append();
        t.field("ALLW_DED_CODE").setString(code_);
        t.field("NO").setInt(count_);
        t.field("AMOUNT").setAmount(amount_);
        t.post();
        return shows(t);
      }
      case 18: {
        Table& t = cursor(s);
        if (t.eof() || t.rowId() == 0) return "no row";
        t.remove();
        return shows(t);
      }
      case 19: {
        const bool found = s.all->locate({"ALLW_DED_CODE", "EMPCODE"}, {code_, emp_});
        return std::to_string(found) + shows(*s.all);
      }
      case 20:
        cursor(s).refresh();
        return shows(cursor(s));
      default:
        s.all->last();
        return shows(*s.all);
    }
  }

  Side* sides_[2];
  std::mt19937 rnd_;
  int op_ = 0;
  std::string emp_, code_;
  Amount amount_;
  int count_ = 0;
};

class CachedPlainTest : public ::testing::TestWithParam<Dialect> {};

TEST_P(CachedPlainTest, ACachedConnectionReadsWhatAPlainOneReads) {
  for (uint32_t seed : testSeeds(12)) {
    Side cached(GetParam(), true);
    if (cached.db.conn() == nullptr) GTEST_SKIP() << cached.db.skipReason();
    Side plain(GetParam(), false);
    const std::string difference = RandomRun(cached, plain, seed).go(400);
    EXPECT_EQ(difference, "") << "seed " << seed << " (KALVO_TEST_SEED=" << seed << ")";
  }
}

// Two updates of one row in one write batch, the second made while the first was still held
// to go with others, stored the first's values twice (a pay line zeroed and then given its
// amount kept the zero).
TEST_P(CachedPlainTest, ARowUpdatedTwiceInABatchKeepsTheSecondValue) {
  Side side(GetParam(), true);
  if (side.db.conn() == nullptr) GTEST_SKIP() << side.db.skipReason();
  Table& lines = *side.all;
  {
    Transaction tx(*side.conn);
    WriteBatch batch(*side.conn);
    ASSERT_TRUE(lines.findKey({"201501", "1", "E2", "UNION"}));
    for (int amount : {0, -9}) {
      lines.edit();
      lines.field("AMOUNT").setAmount(Amount::fromUnits(amount));
      lines.post();
    }
    batch.end();
    tx.commit();
  }
  Table check(*side.other, "P_DTRXAW");
  check.setIndex("PRIMARY");
  check.open();
  ASSERT_TRUE(check.findKey({"201501", "1", "E2", "UNION"}));
  EXPECT_EQ(check.field("AMOUNT").asAmount(), Amount::fromUnits(-9));
}

// A reading transaction sees one state throughout: what it keeps of a read is what the same read
// finds again in it, even after another user committed a change (which it must not wait for).
TEST_P(CachedPlainTest, AReadingTransactionSeesOneStateWhileAnotherUserWrites) {
  Side cached(GetParam(), true);
  if (cached.db.conn() == nullptr) GTEST_SKIP() << cached.db.skipReason();
  Side plain(GetParam(), false);
  for (Side* side : {&cached, &plain}) {
    SCOPED_TRACE(side == &cached ? "cached" : "plain");
    Table& lines = *side->all;
    Transaction reading(*side->conn, Transaction::Kind::Reading);
    ASSERT_TRUE(lines.findKey({"201501", "1", "E2", "UNION"}));
    const Amount before = lines.field("AMOUNT").asAmount();
    {
      Table other(*side->other, "P_DTRXAW");
      other.setIndex("PRIMARY");
      other.open();
      ASSERT_TRUE(other.findKey({"201501", "1", "E2", "UNION"}));
      other.edit();
      other.field("AMOUNT").setAmount(before + Amount::fromUnits(100));
      other.post();  // committed at once, while the reading transaction is open
    }
    lines.first();
    ASSERT_TRUE(lines.findKey({"201501", "1", "E2", "UNION"}));
    EXPECT_EQ(lines.field("AMOUNT").asAmount(), before);
    reading.commit();
    ASSERT_TRUE(lines.findKey({"201501", "1", "E2", "UNION"}));
    EXPECT_EQ(lines.field("AMOUNT").asAmount(), before + Amount::fromUnits(100));
  }
}

// Another user's transactions, which tell the rows they wrote, between this user's: every seek
// and walk of a cached connection then reads what a plain connection reads, though it keeps the
// rows those transactions did not touch (amounts changed, rows moved to another code, added and
// deleted, several in one transaction).
TEST_P(CachedPlainTest, WhatAnotherUserToldItWroteLeavesNothingStale) {
  for (uint32_t seed : testSeeds(4)) {
    Side side(GetParam(), true);
    if (side.db.conn() == nullptr) GTEST_SKIP() << side.db.skipReason();
    // One seed's run (a failure ends it and the next seed runs).
    [&] {
      auto plain = Connection::open(side.db.target(), false, OpenOptions{false});
      Table mirror(*plain, "P_DTRXAW");
      mirror.setIndex("PRIMARY");
      mirror.open();
      Table& kept = *side.all;
      std::mt19937 rnd(seed);
      auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<uint32_t>(n)); };
      for (int round = 0; round < 60; ++round) {
        try {
          Transaction tx(*side.other);
          Table t(*side.other, "P_DTRXAW");
          t.setIndex("PRIMARY");
          t.open();
          for (int w = 1 + pick(4); w > 0; --w) {
            const std::string emp = kEmployees[pick(5)], code = kCodes[pick(6)];
            const bool found = t.findKey({"201501", "1", emp, code});
            const int kind = pick(4);
            if (found && kind == 0) {
              t.remove();
            } else if (found) {
              t.edit();
              if (kind == 1) t.field("ALLW_DED_CODE").setString(code + std::to_string(round));
              t.field("AMOUNT").setAmount(Amount::fromUnits(round));
              t.post();
            } else {
              appendLine(t, emp, code, Amount::fromUnits(round));
            }
          }
          tx.commit();
        } catch (const std::exception&) {
          // A code moved onto one the employee has: nothing of the transaction was written.
        }
        side.conn->begin();
        plain->beginReading();
        for (int r = 0; r < 8; ++r) {
          const std::string emp = kEmployees[pick(5)], code = kCodes[pick(6)];
          std::string seen[2];
          Table* both[2] = {&kept, &mirror};
          const int op = pick(3), steps = 1 + pick(6);
          for (int s = 0; s < 2; ++s) {
            Table& t = *both[s];
            if (op == 0) seen[s] = std::to_string(t.findKey({"201501", "1", emp, code}));
            if (op == 1) seen[s] = std::to_string(t.findNearest({"201501", "1", emp, code}));
            for (int n = 0; n < steps && !t.eof(); ++n) {
              seen[s] += shows(t) + ";";
              if (op == 2 || n > 0) t.next();
            }
          }
          ASSERT_EQ(seen[0], seen[1]) << "seed " << seed << ", round " << round << ", read " << r;
        }
        side.conn->commit();
        plain->commit();
      }
    }();
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, CachedPlainTest, kEngines, engineName);

}  // namespace
}  // namespace kalvo::db::testing
