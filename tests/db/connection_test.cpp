// Connections (busy database, messages without passwords) and value conversions.
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/db_test_support.h"
#include "platform/base/error.h"
#include "platform/db/connection_internal.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/db/schema.h"
#include "platform/db/table.h"

namespace kalvo::db {
namespace {

TEST(ConnectionTest, BusyEmbeddedDatabaseReportsClearly) {
  testing::TestDb db(Dialect::Sqlite);
  createTable(*db.conn(), *findTableDef("P_HTRX"));
  auto other = Connection::open(db.target());
  other->setBusyTimeout(50);
  db.conn()->begin();
  Table t(*db.conn(), "P_HTRX");
  t.open();
  t.append();
  t.field("EMPCODE").setString("E1");
  t.post();
  try {
    other->begin();
    FAIL() << "a second writer got in";
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "The company database is busy; try again.");
    EXPECT_FALSE(e.detail().empty());
  }
  db.conn()->commit();
  other->begin();
  other->rollback();
  EXPECT_TRUE(db.conn()->isLocalServer());
}

TEST(ConnectionTest, MissingEmbeddedDatabaseIsNotCreatedUnasked) {
  try {
    Connection::open("sqlite:/tmp/kalvo-no-such-folder/x.db");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The company database /tmp/kalvo-no-such-folder/x.db could not be opened.");
  }
}

TEST(ConnectionTest, PasswordNeverAppearsInMessages) {
  struct Case {
    const char* target;
    const char* shown;
  };
  for (const Case& c :
       {Case{"host=db1 password=s3cret dbname=pay", "host=db1 dbname=pay"},
        Case{"host=db1 password = 'a b\\'c' user=u", "host=db1 user=u"},
        Case{"postgresql://u:s3cret@db1:5432/pay", "postgresql://u@db1:5432/pay"},
        Case{"postgresql://db1/pay?user=u&password=s3cret", "postgresql://db1/pay?user=u"}}) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(pgDisplayName(c.target), c.shown);
  }
  try {
    Connection::open("host=127.0.0.1 port=1 user=x password=s3cret dbname=x connect_timeout=2");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos);
    EXPECT_EQ(e.detail().find("s3cret"), std::string::npos);
  }
}

TEST(ConnectionTest, PostgresServerOnThisMachineIsLocal) {
  testing::TestDb db(Dialect::Postgres);
  if (!db.conn()) GTEST_SKIP() << db.skipReason();
  EXPECT_EQ(db.conn()->isLocalServer(),
            std::string(std::getenv("KALVO_TEST_PG")).find("host=127.0.0.1") != std::string::npos ||
                std::string(std::getenv("KALVO_TEST_PG")).find("host=") == std::string::npos);
}

// A name locked until the transaction ends makes a second user locking it wait until then;
// other names do not wait. On SQLite the transaction's write lock already does this.
TEST(ConnectionTest, LockedNameMakesTheSecondUserWaitForTheEndOfTheTransaction) {
  testing::TestDb sqlite(Dialect::Sqlite);
  EXPECT_THROW(sqlite.conn()->lockUntilEnd("E1"), Error);
  sqlite.conn()->begin();
  sqlite.conn()->lockUntilEnd("E1");
  sqlite.conn()->commit();

  testing::TestDb db(Dialect::Postgres);
  if (!db.conn()) GTEST_SKIP() << db.skipReason();
  auto other = Connection::open(db.target());
  auto watcher = Connection::open(db.target());
  db.conn()->begin();
  db.conn()->lockUntilEnd("import employee E1");
  other->begin();
  other->lockUntilEnd("import employee E2");
  std::atomic<bool> locked{false};
  std::thread second([&] {
    other->lockUntilEnd("import employee E1");
    locked = true;
  });
  // The server shows the second user's lock as waiting (polled until it does).
  Query waiting(*watcher,
                "SELECT COUNT(*) AS N FROM pg_locks WHERE locktype = 'advisory' AND NOT granted");
  int64_t waits = 0;
  for (int i = 0; i < 500 && waits == 0; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waiting.close();
    waiting.open();
    waits = waiting.field("N").asInt();
  }
  EXPECT_EQ(waits, 1);
  EXPECT_FALSE(locked);
  db.conn()->commit();
  second.join();
  EXPECT_TRUE(locked);
  other->commit();
}

// A connection that commits many small transactions has its log copied back aside; the log still
// starts again within a bounded size, and every commit is in the database for the next reader.
TEST(ConnectionTest, LogOfManySmallCommitsStaysBounded) {
  testing::TestDb db(Dialect::Sqlite);
  Connection& conn = *db.conn();
  conn.executeDdl("CREATE TABLE PAGES (N INTEGER, DATA BLOB)");
  const std::string file = db.target().substr(std::string("sqlite:").size());
  const std::uintmax_t frame = 4096 + 24;
  std::uintmax_t largest = 0;
  const int commits = 6000;  // a page or two each: several times the bound
  for (int i = 1; i <= commits; ++i) {
    conn.executeDdl("INSERT INTO PAGES VALUES (" + std::to_string(i) + ", zeroblob(3000))");
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file + "-wal", ec);
    if (!ec) largest = std::max(largest, size);
  }
  EXPECT_GT(largest, 0u);
  EXPECT_LE(largest, 4100 * frame);
  auto other = Connection::open(db.target());
  Query count(*other);
  count.addLine("SELECT COUNT(*) AS C, SUM(N) AS S FROM PAGES");
  count.open();
  EXPECT_EQ(count.field("C").asInt(), commits);
  EXPECT_EQ(count.field("S").asInt(), int64_t{commits} * (commits + 1) / 2);
}

TEST(ValueTest, ConversionsOfTheFieldAccessors) {
  EXPECT_EQ(Value(12.5).toString(), "12.5");
  EXPECT_EQ(Value(100.0).toString(), "100");
  EXPECT_EQ(Value(Amount::parse("12.50")).toString(), "12.5");
  EXPECT_EQ(Value(Amount::parse("-3")).toString(), "-3");
  EXPECT_EQ(Value(int64_t{-42}).toString(), "-42");
  EXPECT_EQ(Value(DateTime::fromYmd(2015, 2, 3)).toString(), "03/02/2015");
  EXPECT_EQ(Value().toString(), "");
  EXPECT_EQ(Value("  ").toDouble(), 0.0);
  EXPECT_EQ(Value("2.25").toAmount(), Amount::parse("2.25"));
  EXPECT_EQ(Value(" 7 ").toInt(), 7);
  EXPECT_THROW(Value("abc").toDouble(), Error);
  EXPECT_THROW(Value("1x").toAmount(), Error);
  EXPECT_EQ(Value(2.5).toInt(), 2);  // ties to even, as the old accessors rounded
  EXPECT_EQ(Value(3.5).toInt(), 4);
  EXPECT_EQ(Value(-2.6).toInt(), -3);
  EXPECT_EQ(Value(Amount::parse("2.5")).toInt(), 2);
  EXPECT_EQ(Value(Amount::parse("-2.5001")).toInt(), -3);
  EXPECT_TRUE(Value().toDate().isEmpty());
  EXPECT_EQ(Value("31/01/2015").toDate(), DateTime::fromYmd(2015, 1, 31));
  EXPECT_EQ(coerceValue(Value("AB  CD   "), ColumnType::String, 4), Value("AB"));
  EXPECT_TRUE(coerceValue(Value(DateTime()), ColumnType::Date, 0).isNull());
}

// A value set on a field is stored as its column's type holds it, whether it is taken over (a
// value about to be dropped) or copied; equal values hash alike.
TEST(ValueTest, ValuesAreStoredAsTheColumnHoldsThem) {
  const DateTime day = DateTime::fromYmd(2015, 2, 3);
  struct Case {
    Value in;
    ColumnType type;
    int width;
    Value stored;
  };
  const std::vector<Case> cases = {
      {Value("ABC"), ColumnType::String, 4, Value("ABC")},
      {Value("ABCDE"), ColumnType::String, 4, Value("ABCD")},
      {Value("AB  "), ColumnType::String, 0, Value("AB")},
      {Value(""), ColumnType::String, 4, Value("")},
      {Value(12.5), ColumnType::String, 0, Value("12.5")},
      {Value(int64_t{7}), ColumnType::Memo, 0, Value("7")},
      {Value("x  "), ColumnType::Memo, 0, Value("x  ")},
      {Value(Amount::parse("1.25")), ColumnType::Currency, 0, Value(Amount::parse("1.25"))},
      {Value(int64_t{3}), ColumnType::Currency, 0, Value(Amount::fromUnits(3))},
      {Value("2.5"), ColumnType::Currency, 0, Value(Amount::parse("2.5"))},
      {Value(int64_t{2}), ColumnType::Float, 0, Value(2.0)},
      {Value(2.5), ColumnType::Float, 0, Value(2.5)},
      {Value(2.5), ColumnType::Integer, 0, Value(int64_t{2})},
      {Value(int64_t{9}), ColumnType::SmallInt, 0, Value(int64_t{9})},
      {Value(int64_t{1}), ColumnType::Logical, 0, Value(int64_t{1})},
      {Value(int64_t{2}), ColumnType::Logical, 0, Value(int64_t{1})},
      {Value("y"), ColumnType::Logical, 0, Value(int64_t{1})},
      {Value("YES"), ColumnType::Logical, 0, Value(int64_t{0})},
      {Value(day), ColumnType::Date, 0, Value(day)},
      {Value("03/02/2015"), ColumnType::Date, 0, Value(day)},
      {Value(DateTime()), ColumnType::Date, 0, Value()},
      {Value(), ColumnType::Currency, 0, Value()},
      {Value(), ColumnType::String, 4, Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.toString() + " as type " + std::to_string(static_cast<int>(c.type)));
    EXPECT_EQ(coerceValue(c.in, c.type, c.width), c.stored);
    Value dropped = c.in;
    EXPECT_EQ(coerceValue(std::move(dropped), c.type, c.width), c.stored);
  }
  EXPECT_THROW(coerceValue(Value("many"), ColumnType::Integer, 0), Error);
  EXPECT_EQ(hashValue(Value(0.0)), hashValue(Value(-0.0)));
  EXPECT_EQ(hashValue(Value(std::string(21, 'k'))), hashValue(Value(std::string(21, 'k'))));
  EXPECT_NE(hashValue(Value("A")), hashValue(Value(int64_t{'A'})));
}

}  // namespace
}  // namespace kalvo::db
