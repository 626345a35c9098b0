// The run's cache: what it keeps stands until another connection may have changed the database,
// and nothing stays on a connection that keeps no reads.
#include "engine/run_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "engine/count_pay_trx.h"
#include "engine/engine_test_support.h"
#include "engine/load_employee.h"
#include "engine/working_days.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "support/temp_company.h"

namespace kalvo::engine {
namespace {

// A kept answer looked at again after each kind of change, on a connection that keeps its reads
// and on a plain one.
TEST(RunCacheTest, KeptUntilAnotherConnectionMayHaveChangedTheDatabase) {
  enum class Change { None, OwnWrite, OtherUsersWrite, OtherConnectionAsked };
  struct Case {
    const char* name;
    bool cachedConnection;
    Change change;
    bool kept;
  };
  const Case cases[] = {
      {"nothing changed", true, Change::None, true},
      {"this connection's own write", true, Change::OwnWrite, true},
      {"another user's commit", true, Change::OtherUsersWrite, false},
      {"asked on another connection", true, Change::OtherConnectionAsked, false},
      {"plain connection, nothing changed", false, Change::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempCompany company;
    db::OpenOptions options;
    options.cached = c.cachedConnection;
    auto conn = db::Connection::open(company.target(), false, options);
    auto otherUser = db::Connection::open(company.target());
    const auto write = [](db::Connection& on) {
      db::Transaction t(on);
      db::Query(on, "INSERT INTO CFUND (CAT, CODE) VALUES ('UNION', 'X')").execute();
      t.commit();
    };
    RunCache cache;
    uint64_t mark = 0;
    {
      db::Transaction t(*conn);
      cache.on(*conn).fundBrackets.keep("CFUND")["UNION"].push_back({});
      mark = conn->outsideMark();
      t.commit();
    }
    const db::Connection* askedOn = conn.get();
    if (c.change == Change::OwnWrite) write(*conn);
    if (c.change == Change::OtherUsersWrite) write(*otherUser);
    if (c.change == Change::OtherConnectionAsked) askedOn = otherUser.get();
    // The next computation's transaction looks at the database.
    // On a PostgreSQL server any database's commit counts as one that may have changed this
    // one, so on a server shared with other tests what is kept goes whenever the connection
    // says so.
    db::Transaction t(*conn);
    const bool othersMayHaveWritten = conn->changedOutsideSince(mark);
    EXPECT_EQ(cache.on(*askedOn).fundBrackets.find("CFUND") != nullptr,
              c.kept && !othersMayHaveWritten);
  }
}

// Check mode: a kept answer that is no longer what the database holds stops the program with a
// message naming the cache, the key and both values; the same answer still true passes.
struct PlantedCase {
  const char* name;
  std::function<void(TCountPayTrxObject&)> read;  // answered from the cache once read before
  std::function<void(TCountPayTrxObject&, db::Connection&)> plant;  // makes it stale
  const char* message;
};

class RunCacheCheckTest : public testing::DriverFixture,
                          public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(RunCacheCheckTest, AStaleKeptAnswerStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const PlantedCase& c = GetParam();
  checkKeptAnswers();
  startRun();
  selectEmployee("E1");
  LoadEmployee(*run);
  run->KeepCompanyOptions();
  run->KeepCalendarRows();
  c.read(*run);
  c.read(*run);  // answered from the cache, checked and equal
  c.plant(*run, runConnection());
  EXPECT_DEATH(c.read(*run), c.message);
}

const PlantedCase kPlanted[] = {
    {"OtherWageSummaries", [](TCountPayTrxObject& r) { (void)r.HasOtherWageSummaries(); },
     [](TCountPayTrxObject& run, db::Connection& conn) {
       bool* kept =
           run.cache(conn).otherWageSummaries.find(RunCache::employeeKey("E1", "201503", "E"));
       ASSERT_NE(kept, nullptr);
       *kept = !*kept;
     },
     "kept other wage summaries for E1/201503/E: kept T, read F"},
    {"CompanyOption", [](TCountPayTrxObject& r) { (void)r.companyOption("CODE5"); },
     [](TCountPayTrxObject& run, db::Connection& conn) {
       run.cache(conn).companyOptions.kept()->texts["CODE5"] = "6";
     },
     "kept company option for CODE5: kept \"6\", read \"\""},
    {"CalendarRows",
     [](TCountPayTrxObject& r) {
       (void)WorkingDays(r, test::ymd(2015, 3, 2), test::ymd(2015, 3, 6));
     },
     [](TCountPayTrxObject& run, db::Connection& conn) {
       run.cache(conn).calendar.kept()->rows.at(1).second = Amount();
     },
     "kept work-calendar rows for E1 02/03/2015-06/03/2015"},
};

INSTANTIATE_TEST_SUITE_P(Caches, RunCacheCheckTest, ::testing::ValuesIn(kPlanted),
                         [](const ::testing::TestParamInfo<PlantedCase>& param) {
                           return std::string(param.param.name);
                         });

// The kept load stands for the next load only while the caller writes nothing it read: here the
// run's own connection changes the salary behind it.
class RunCacheCheckLoadTest : public testing::DriverFixture {};

TEST_F(RunCacheCheckLoadTest, AStaleKeptLoadStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  checkKeptAnswers();
  startRun();
  selectEmployee("E1");
  {
    const KeptEmployeeLoad kept(*run);
    LoadEmployee(*run);  // the kept load, checked and equal
  }
  const KeptEmployeeLoad kept(*run);
  // Bound as an amount: each engine stores it in its own form.
  db::Query raise(runConnection(),
                  "UPDATE EMP_PROS SET NEW_SALARY = :SALARY WHERE EMP_CODE = 'E1'");
  raise.setParam("SALARY", test::money("5200"));
  raise.execute();
  EXPECT_DEATH(LoadEmployee(*run),
               "kept employee load for E1/201503/E: kept \\(EmployeeValues.*CurrentSalary 2600.00 "
               ".* read \\(EmployeeValues.*CurrentSalary 5200.00 ");
}

}  // namespace
}  // namespace kalvo::engine
