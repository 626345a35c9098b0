// An import of the demo workbooks writes each imported employee's wage summary (YTDEMPL) of the
// period and cycle, once, and prices the demo's day- and hour-rated pay items ("%" and "&").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_pay_support.h"
#include "demo_staff.h"
#include "platform/base/amount.h"
#include "platform/db/table.h"
#include "support/values.h"

namespace kalvo::app::importtest {
namespace {

using test::money;

class DemoWageSummaryTest : public DemoPayFixture {
 protected:
  int summaryRows(const std::string& emp, const std::string& cycle) {
    return rowCount("YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE"}, {emp, "201503", cycle});
  }
  Amount summary(const std::string& emp, const char* column) {
    return payAmount("YTDEMPL", column, {"EMPCODE", "PERIOD", "CYCLE"}, {emp, "201503", "E"});
  }
};

// E00021, monthly "SN" citizen of 62, 3,200.00 a month, end of March: transport 150.00 (the
// company's one group allowance), site allowance <ALW1> x 2 = 300.00, undertime 2 hours at
// (3,200.00 + 150.00) x 12 / 2,288 = 17.57: -35.14. OW 3,614.86, no AW; CPF 16 % = 578.38 -> 578,
// employee 7.5 % = 271.11 -> 271, all of it on the OW. The MSO scheme (OEA_IRA "1", fund class
// "T") charges 1 % of the MSO wage (basic and the allowances flagged IS_PCB: 3,650.00), rounded
// up: 37.00, which the MSO step leaves in the pay header's ANLV_BAL (a previous computation left
// it there too). The group: 3,200.00 + 150.00 = 3,350.00; a day 3,350.00 / 26 = 128.85 (rate
// code "3"), an hour 3,350.00 x 12 / 2,288 = 17.57; no group shift pay in the three months
// before March. 24 working days in March (Saturdays half). The company does not project the
// year's OW (IS_MALAYSIA_PAYROLL "F"), so ADJCPFWAGE is 0. A second import of the cycle rewrites
// the row.
TEST_F(DemoWageSummaryTest, RowOfADemoEmployeeByHandAndRewrittenByASecondImport) {
  update("PAYPARA1", {}, {}, {"OEA_IRA", "MSOMAX"}, {"1", money("100")});
  update("EMPLOYEE", {"EMP_NO"}, {"E00021"}, {"FUND_CLASS"}, {"T"});
  update("P_HTRX", {"EMPCODE"}, {"E00021"}, {"ANLV_BAL"}, {37.0});
  const std::pair<const char*, const char*> expected[] = {
      {"EMPLOYEECPF", "-271"}, {"EMPLOYERCPF", "307"},    {"CPFOWWAGE", "3614.86"},
      {"CPFAWWAGE", "0"},      {"ORI_OWWAGE", "3614.86"}, {"ORI_AWWAGE", "0"},
      {"NSPOT", "3614.86"},    {"NSPSHIFT", "0"},         {"ACTUAL_AW_PAID", "0"},
      {"ADJCPFWAGE", "0"},     {"MSOWAGE", "3650"},       {"UNIONWAGE", "150"},
      {"MSO", "37"},           {"MSOADD", "0"},           {"MSOADDWAGE", "0"},
      {"AWCPFEMPEE", "0"},     {"AWCPFEMPER", "0"},       {"OWCPFEMPEE", "-271"},
      {"OWCPFEMPER", "307"},   {"GROSSWAGE", "3650"},     {"OTWAGE", "150"},
      {"NPLDAY", "0"},         {"ABSENTDAY", "0"},        {"WORKDAY", "24"},
      {"GRP_BASIC", "3200"},   {"GRP_ALLOWANCE", "150"},  {"GRP_AVG_SHIFT", "0"},
      {"GRP_1_SHIFT", "0"},    {"GRP_2_SHIFT", "0"},      {"GRP_3_SHIFT", "0"},
      {"GRP_4_SHIFT", "0"},    {"GRP_5_SHIFT", "0"},      {"GRP_6_SHIFT", "0"},
      {"GRP_TOTAL", "3350"},   {"GRP_D_RATE", "128.85"},  {"GRP_H_RATE", "17.57"},
  };
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("import " + std::to_string(round));
    importCycle("E");
    EXPECT_EQ(summaryRows("E00021", "E"), 1);
    for (const auto& [column, value] : expected) {
      EXPECT_EQ(summary("E00021", column), money(value)) << column;
    }
    EXPECT_EQ(payAmount("P_HTRX", "ANLV_BAL", {"EMPCODE"}, {"E00021"}), money("37"));
    EXPECT_EQ(rowCount("YTDEMPL", {"EMPCODE", "GRP_C_SHIFT"}, {"E00021", "5"}), 1);
  }
  EXPECT_EQ(errorLog(), std::vector<std::string>{});
}

// The mid-month run and the end of the month: every imported employee has one row of each cycle
// the employee was computed for; the employees outside the import have none.
TEST_F(DemoWageSummaryTest, EveryImportedEmployeeHasItsRowOfThePeriodAndCycle) {
  importCycle("M");
  importCycle("E");
  int rows = 0;
  for (const demo::StaffMember& s : demo::planStaff(demo_.employees)) {
    SCOPED_TRACE(s.code);
    const bool imported = s.hasHeader && !s.stopped;
    EXPECT_EQ(summaryRows(s.code, "E"), imported ? 1 : 0);
    EXPECT_EQ(summaryRows(s.code, "M"), imported && s.semiMonthly ? 1 : 0);
    rows += summaryRows(s.code, "E") + summaryRows(s.code, "M");
  }
  EXPECT_EQ(rows, 27 + 19);
  EXPECT_EQ(rowCount("YTDEMPL"), rows);
}

// The demo's "%" and "&" items, end of March, TYPE "C" (the current salary), 26 days a month:
// - E00008, monthly 4,600.00, relief duty at the group rate (with the transport allowance
//   150.00): (4,600.00 + 150.00) / 26 = 182.69 a day, 4,750.00 x 12 / 2,288 = 24.91 an hour;
//   2 days and 3 hours: 365.38 + 74.73 = 440.11.
// - E00020, daily 95.00, leave encashment at the salary rate: the daily salary 95.00 a day,
//   95.00 / 8 hours = 11.88 an hour; 1 day and 4 hours: 95.00 + 47.52 = 142.52.
// - E00029, monthly 3,600.00 (paid twice a month), leave encashment: 3,600.00 / 26 = 138.46 a
//   day, 3,600.00 x 12 / 2,288 = 18.88 an hour; 1.5 days: 207.69.
TEST_F(DemoWageSummaryTest, DayAndHourRatedItemsArePriced) {
  importCycle("E");
  struct Case {
    const char *emp, *code, *dailyRate, *hourlyRate, *dailyAmount, *hourlyAmount, *amount;
  };
  const Case cases[] = {
      {"E00008", "&RELIEF", "182.69", "24.91", "365.38", "74.73", "440.11"},
      {"E00020", "%LEAVE", "95", "11.88", "95", "47.52", "142.52"},
      {"E00029", "%LEAVE", "138.46", "18.88", "207.69", "0", "207.69"},
  };
  const std::vector<std::string> key = {"EMPCODE", "ALLW_DED_CODE"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emp);
    auto line = [&](const char* column) {
      return payAmount("P_DTRXLV", column, key, {c.emp, c.code});
    };
    EXPECT_EQ(line("DAILYRATE"), money(c.dailyRate));
    EXPECT_EQ(line("HOURLYRATE"), money(c.hourlyRate));
    EXPECT_EQ(line("DAILYAMT"), money(c.dailyAmount));
    EXPECT_EQ(line("HOURLYAMT"), money(c.hourlyAmount));
    EXPECT_EQ(line("AMOUNT"), money(c.amount));
    EXPECT_EQ(payAmount("P_DTRXAW", "AMOUNT", key, {c.emp, c.code}), money(c.amount));
  }
  EXPECT_EQ(rowCount("P_DTRXLV"), 3);
}

}  // namespace
}  // namespace kalvo::app::importtest
