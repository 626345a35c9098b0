// Test databases for the database layer's suites: a fresh, empty database per test on SQLite,
// and on PostgreSQL when KALVO_TEST_PG names a server.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "support/temp_folder.h"

namespace kalvo::db::testing {

// A fresh empty database that is removed again when the object goes away.
class TestDb {
 public:
  // Makes the database; when the engine is not available, conn() is null and skipReason() says
  // why (tests call GTEST_SKIP with it).
  explicit TestDb(Dialect dialect);
  ~TestDb();
  TestDb(const TestDb&) = delete;
  TestDb& operator=(const TestDb&) = delete;

  Connection* conn() { return conn_.get(); }
  const std::string& skipReason() const { return skip_; }
  // The target that opens this database again (a second connection).
  const std::string& target() const { return target_; }

 private:
  Dialect dialect_;
  std::unique_ptr<Connection> conn_;
  std::string skip_;
  std::string target_;
  std::unique_ptr<kalvo::test::TempFolder> dir_;  // SQLite: temporary folder
  std::string pgName_;                            // PostgreSQL: database name
};

// Appends the pay header of period "201501", cycle "1" for the employee.
void addPayHeader(Connection& conn, const std::string& emp);

// The pay headers open on their primary index and their pay items linked to them as details,
// as the suites' master-detail cases use them.
struct PayHeaderAndLines {
  explicit PayHeaderAndLines(Connection& conn);
  Table header;
  Table lines;
};

// A fixture run once per engine over a fresh database holding P_HTRX and P_DTRXAW (skipped
// when the engine is not available).
class PayTablesTest : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override;
  Connection& conn() { return *db_->conn(); }
  std::unique_ptr<TestDb> db_;
};

// Test names for the two engines ("Sqlite", "Postgres").
std::string dialectName(Dialect d);

// A suite run once per engine: INSTANTIATE_TEST_SUITE_P(Engines, Suite, kEngines, engineName).
inline const auto kEngines = ::testing::Values(Dialect::Sqlite, Dialect::Postgres);
inline std::string engineName(const ::testing::TestParamInfo<Dialect>& p) {
  return dialectName(p.param);
}

// The seeds a random test runs: KALVO_TEST_SEED=s runs seed s alone; KALVO_TEST_SEEDS=n runs n
// seeds from s (or from 1) on; neither runs seeds 1 to `count`.
std::vector<uint32_t> testSeeds(uint32_t count);

}  // namespace kalvo::db::testing
