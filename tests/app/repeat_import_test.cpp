// The same workbooks imported twice, and imported through a plain connection: the pay the
// second import leaves is the pay the first left, and a connection that keeps what it read
// (checked or not) writes exactly what a plain one writes, on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include "demo_database_support.h"

namespace kalvo::app::importtest {
namespace {

constexpr int kEmployees = 120;

class RepeatImportTest : public ::testing::TestWithParam<db::Dialect> {};

// The demo's passwords are salted hashes, made anew for each database. An audit row's ID is
// its row id, which a server takes from a sequence that a connection may have taken ahead of
// an insert: the same rows in the same order, with other gaps between their numbers.
const std::vector<std::string> kSalted = {"PASS.PASSWORD", "PAYPARA1.ADMIN_PASSWORD", "P_HIST3.ID"};

TEST_P(RepeatImportTest, ASecondImportOfTheSameWorkbooksChangesNoPay) {
  DemoDatabase demo(GetParam(), kEmployees);
  if (!demo.skipReason().empty()) GTEST_SKIP() << demo.skipReason();
  EXPECT_EQ(demo.import(), std::vector<std::string>{});
  auto conn = db::Connection::open(demo.target(), false, db::OpenOptions{false});
  auto once = dumpCompany(*conn, kSalted);
  EXPECT_EQ(demo.import(), std::vector<std::string>{});
  auto twice = dumpCompany(*conn, kSalted);
  // The second import's audit rows are its own (each marked as a repeat).
  EXPECT_EQ(twice["P_HIST3"].size(), 2 * once["P_HIST3"].size());
  once.erase("P_HIST3");
  twice.erase("P_HIST3");
  EXPECT_TRUE(once == twice) << dumpDifference(once, twice);
}

// A checked connection (OpenOptions::checked) reads each kept answer again, the run's own kept
// answers too, and would stop the import on a difference: it completes and writes the same.
TEST_P(RepeatImportTest, ACachedImportWritesWhatAPlainImportWrites) {
  DemoDatabase cached(GetParam(), kEmployees);
  if (!cached.skipReason().empty()) GTEST_SKIP() << cached.skipReason();
  DemoDatabase checked(GetParam(), kEmployees);
  DemoDatabase plain(GetParam(), kEmployees);
  db::OpenOptions checking;
  checking.cached = true;
  checking.checked = true;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE("import " + std::to_string(pass + 1));
    EXPECT_EQ(cached.import("ADMIN", db::OpenOptions{true}), std::vector<std::string>{});
    EXPECT_EQ(checked.import("ADMIN", checking), std::vector<std::string>{});
    EXPECT_EQ(plain.import("ADMIN", db::OpenOptions{false}), std::vector<std::string>{});
    auto b = db::Connection::open(plain.target(), false, db::OpenOptions{false});
    const auto db = dumpCompany(*b, kSalted);
    for (const DemoDatabase* other : {&cached, &checked}) {
      auto a = db::Connection::open(other->target(), false, db::OpenOptions{false});
      const auto da = dumpCompany(*a, kSalted);
      EXPECT_TRUE(da == db) << (other == &cached ? "cached: " : "checked: ")
                            << dumpDifference(da, db);
    }
  }
}

std::string dialectName(const ::testing::TestParamInfo<db::Dialect>& info) {
  return info.param == db::Dialect::Sqlite ? "Sqlite" : "Postgres";
}
INSTANTIATE_TEST_SUITE_P(Engines, RepeatImportTest,
                         ::testing::Values(db::Dialect::Sqlite, db::Dialect::Postgres),
                         dialectName);

}  // namespace
}  // namespace kalvo::app::importtest
