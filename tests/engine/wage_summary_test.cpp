// The group daily rate of the wage summary.
#include "engine/statutory/wage_summary.h"

#include <gtest/gtest.h>

#include "engine/engine_test_support.h"
#include "engine/load_employee.h"

namespace kalvo::engine::testing {
namespace {

Amount money(const char* text) { return Amount::parse(text); }

class GroupDailyRateTest : public DriverFixture {
 protected:
  void load(const std::string& emp) {
    selectEmployee(emp);
    LoadEmployee(*run);
  }
};

TEST_F(GroupDailyRateTest, ByPayTypeAndRateCode) {
  addEmployee("D3", {"PAY_TYPE"}, {"D1"}, "80");
  addEmployee("H1", {"PAY_TYPE"}, {"HR1"}, "12");
  startRun();

  load("E1");  // monthly, code "3": (2,600.00 + 260.00) / 26
  run->RateAllowanceAmount = money("260");
  EXPECT_EQ(GroupDailyRate(*run), money("110"));

  load("D3");  // daily, code "3": 260.00 / 26 + 80.00
  run->RateAllowanceAmount = money("260");
  EXPECT_EQ(GroupDailyRate(*run), money("90"));

  load("H1");  // hourly: 12.00 x 7.5 hours
  EXPECT_EQ(GroupDailyRate(*run), money("90"));
}

// A daily-rated employee whose rate code is none of the eleven: the daily salary, the same in
// every pass, and the employee's own daily rate is left as it was.
TEST_F(GroupDailyRateTest, UnknownCodeOfADailyRatedEmployeeIsNotCountedTwice) {
  addEmployee("DZ", {"PAY_TYPE", "DAYRATE_FMLR_CODE"}, {"D1", "Z"}, "80");
  startRun();
  load("DZ");
  run->RateAllowanceAmount = money("260");
  const Amount dailyRate = run->DailyRate;
  EXPECT_EQ(GroupDailyRate(*run), money("80"));
  EXPECT_EQ(GroupDailyRate(*run), money("80"));
  EXPECT_EQ(GroupDailyRate(*run), money("80"));
  EXPECT_EQ(run->DailyRate, dailyRate);
}

}  // namespace
}  // namespace kalvo::engine::testing
