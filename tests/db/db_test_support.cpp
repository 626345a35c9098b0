// Test databases: a temporary SQLite file, or a database of its own on the KALVO_TEST_PG server.
#include "db/db_test_support.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "platform/db/schema.h"
#include "platform/db/table.h"

namespace kalvo::db::testing {

namespace {
// Each TestDb takes the next value, even on SQLite; joined with the process id it keeps PostgreSQL
// database names apart within one run and between runs going on together.
std::atomic<int> counter{0};
}  // namespace

std::string dialectName(Dialect d) { return d == Dialect::Sqlite ? "Sqlite" : "Postgres"; }

std::vector<uint32_t> testSeeds(uint32_t count) {
  const char* one = std::getenv("KALVO_TEST_SEED");
  const char* many = std::getenv("KALVO_TEST_SEEDS");
  // Example: KALVO_TEST_SEED=5 with KALVO_TEST_SEEDS=3 gives seeds 5, 6, 7; KALVO_TEST_SEED=5
  // alone gives just 5; neither with count 4 gives 1 to 4.
  const uint32_t from = one && *one ? static_cast<uint32_t>(std::strtoul(one, nullptr, 10)) : 1;
  if (many && *many) {
    count = static_cast<uint32_t>(std::strtoul(many, nullptr, 10));
  } else if (one && *one) {
    count = 1;
  }
  std::vector<uint32_t> seeds;
  for (uint32_t i = 0; i < count; ++i) seeds.push_back(from + i);
  return seeds;
}

TestDb::TestDb(Dialect dialect) : dialect_(dialect) {
  const int n = ++counter;
  if (dialect == Dialect::Sqlite) {
    dir_ = std::make_unique<kalvo::test::TempFolder>("kalvo-dbtest");
    target_ = "sqlite:" + dir_->file("test.db");
    conn_ = Connection::open(target_, true);
    return;
  }
  const char* server = std::getenv("KALVO_TEST_PG");
  // Leaving conn_ null here is what makes PayTablesTest::SetUp skip the test with this reason.
  if (!server || !*server) {
    skip_ = "KALVO_TEST_PG is not set (a libpq connection string of a test server)";
    return;
  }
  pgName_ = "kalvo_t_" + std::to_string(getpid()) + "_" + std::to_string(n);
  {
    auto admin = Connection::open(server);
    // Dropping first clears a database of the same name left behind by an earlier run, so CREATE
    // DATABASE does not fail on it.
    admin->executeDdl("DROP DATABASE IF EXISTS " + pgName_);
    admin->executeDdl("CREATE DATABASE " + pgName_);
  }
  // A later keyword of a libpq connection string overrides an earlier one.
  target_ = std::string(server) + " dbname=" + pgName_;
  conn_ = Connection::open(target_);
}

TestDb::~TestDb() {
  // This test's own connection is closed before the drop, since PostgreSQL refuses to drop a
  // database that has open connections; FORCE ends any others still open, such as a test's second
  // connection.
  conn_.reset();
  if (!pgName_.empty()) {
    try {
      auto admin = Connection::open(std::getenv("KALVO_TEST_PG"));
      admin->executeDdl("DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
    } catch (...) {
      // Leaving a test database behind is not worth failing a test over.
    }
  }
}

void addPayHeader(Connection& conn, const std::string& emp) {
  Table t(conn, "P_HTRX");
  t.open();
  t.append();
  t.field("PERIOD").setString("201501");
  t.field("CYCLE").setString("1");
  t.field("EMPCODE").setString(emp);
  t.post();
}

PayHeaderAndLines::PayHeaderAndLines(Connection& conn)
    : header(conn, "P_HTRX"), lines(conn, "P_DTRXAW") {
  header.setIndex("PRIMARY");
  header.open();
  lines.setIndex("PRIMARY");
  lines.setMaster(&header, "PERIOD;CYCLE;EMPCODE");
  lines.open();
}

void PayTablesTest::SetUp() {
  db_ = std::make_unique<TestDb>(GetParam());
  // The skip must come before createTable, because conn() dereferences the null connection.
  if (!db_->conn()) GTEST_SKIP() << db_->skipReason();
  createTable(conn(), *findTableDef("P_HTRX"));
  createTable(conn(), *findTableDef("P_DTRXAW"));
}

}  // namespace kalvo::db::testing
