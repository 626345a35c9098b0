// The wage summary: the YTDEMPL row of the cycle (CPF, MSO, union, gross and overtime wages, day
// counts), its group fields and the group daily rate.
#include "engine/statutory/wage_summary.h"

#include <gtest/gtest.h>

#include "engine/load_employee.h"
#include "support/values.h"
#include "totals_support.h"

namespace kalvo::engine::testing {

namespace {

using test::money;

class WageSummaryTest : public TotalsFixture {
 protected:
  void load(const std::string& emp) {
    selectEmployee(emp);
    LoadEmployee(*run);
  }
  // A pay code of 2015 with its group flag; an overtime type of 2015 with its group flag.
  void addGroupCode(const std::string& code, const char* isGrp) {
    company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "IS_GROSS", "IS_GRP"},
                   {code, "2015", "A", isGrp});
  }
  void addOtType(const char* type, const char* isGrp) {
    company.insert("PPARA_OT", {"YEAR", "OTTYPE", "OT_DESC", "OT_RATE", "OT_STATUS", "IS_GRP"},
                   {"2015", type, "OT", 1.5, "C", isGrp});
  }
  void addOtLine(const std::string& emp, const char* type, const char* amount) {
    company.insert("P_DTRXOT", {"PERIOD", "CYCLE", "EMPCODE", "OTTYPE", "OTHRS", "OTAMT"},
                   {"201503", "E", emp, type, 1.0, money(amount)});
  }
  // The YTDEMPL rows of the employee, period 201503 and cycle E, and a column of the first.
  int summaryRows(const std::string& emp) {
    db::Table t(company.conn(), "YTDEMPL");
    t.open();
    int n = 0;
    for (t.first(); !t.eof(); t.next()) {
      n += t.field("EMPCODE").asString() == emp && t.field("PERIOD").asString() == "201503" &&
           t.field("CYCLE").asString() == "E";
    }
    return n;
  }
  Amount summary(const std::string& emp, const char* column) {
    db::Table t(company.conn(), "YTDEMPL");
    t.setIndex("EMPCODE;PERIOD;CYCLE");
    t.open();
    if (!t.findKey({emp, "201503", "E"})) {
      ADD_FAILURE() << "no wage summary of " << emp;
      return {};
    }
    return t.field(column).asAmount();
  }
};

// Monthly "S" 2,600.00 with 260.00 of group allowances and code "3": 2,860.00 a month, 110.00 a
// day, 2,860.00 x 12 / 2,288 = 15.00 an hour. Daily "D1" 80.00 (8.5 hours) with 260.00: 260 / 26
// + 80 = 90.00 a day, 80 / 8.5 + 12 x 260 / 2,288 = 10.78 an hour. Hourly 12.00 (7.5 hours):
// 90.00 a day and the salary itself an hour; the group allowance stays out of both.
TEST_F(WageSummaryTest, GroupFieldsByPayType) {
  addEmployee("D3", {"PAY_TYPE", "HRS_WORK_PERYEAR"}, {"D1", 2288.0}, "80");
  addEmployee("H1", {"PAY_TYPE", "HRS_WORK_PERYEAR"}, {"HR1", 2288.0}, "12");
  setEmployee("E1", {"HRS_WORK_PERYEAR"}, {2288.0});
  addGroupCode("GRPA", "T");
  addGroupCode("OTHER", "F");
  struct Case {
    const char* emp;
    const char *basic, *total, *dailyRate, *hourlyRate;
  };
  const Case cases[] = {{"E1", "2600", "2860", "110", "15"},
                        {"D3", "80", "340", "90", "10.78"},
                        {"H1", "12", "272", "90", "12"}};
  for (const Case& c : cases) {
    addHeader(c.emp, "E", c.basic);
    addItem(c.emp, "E", "GRPA", "260");
    addItem(c.emp, "E", "OTHER", "500");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emp);
    prepareTotals(c.emp);
    WriteWageSummary(*run, Amount(), Amount());
    EXPECT_EQ(run->emp.RateAllowanceAmount, money("260"));
    EXPECT_EQ(summary(c.emp, "GRP_BASIC"), money(c.basic));
    EXPECT_EQ(summary(c.emp, "GRP_ALLOWANCE"), money("260"));
    EXPECT_EQ(summary(c.emp, "GRP_AVG_SHIFT"), Amount());
    EXPECT_EQ(summary(c.emp, "GRP_TOTAL"), money(c.total));
    EXPECT_EQ(summary(c.emp, "GRP_D_RATE"), money(c.dailyRate));
    EXPECT_EQ(summary(c.emp, "GRP_H_RATE"), money(c.hourlyRate));
  }
}

// The shift average of the last three months (only months with group shift pay count) and its
// month totals, the latest month first, enter the group total and the group extra.
TEST_F(WageSummaryTest, ShiftAverageAndItsMonths) {
  setCompany({"SHF_AVG_MTH"}, {3});
  company.insert("PPARA_SF", {"YEAR", "SHIFT_STATUS", "SHIFT_DESC", "IS_GRP"},
                 {"2015", int64_t{1}, "NIGHT", "T"});
  for (const auto& [period, amount] : {std::pair{"201502", "120"}, std::pair{"201412", "60"}}) {
    company.insert("P_DTRXSF", {"PERIOD", "CYCLE", "EMPCODE", "SHIFT_STATUS", "SHIFTAMT"},
                   {period, "E", "E1", int64_t{1}, money(amount)});
  }
  // Months outside the three and another employee's lines stay out of the average.
  for (const auto& [emp, period] : {std::pair{"E1", "201411"}, std::pair{"E1", "201503"},
                                    std::pair{"E0", "201502"}, std::pair{"E2", "201501"}}) {
    company.insert("P_DTRXSF", {"PERIOD", "CYCLE", "EMPCODE", "SHIFT_STATUS", "SHIFTAMT"},
                   {period, "E", emp, int64_t{1}, money("1000")});
  }
  addHeader("E1", "E", "2600");
  prepareTotals("E1");
  WriteWageSummary(*run, Amount(), Amount());
  const std::pair<const char*, const char*> expected[] = {
      {"GRP_AVG_SHIFT", "90"}, {"GRP_1_SHIFT", "120"}, {"GRP_2_SHIFT", "0"},
      {"GRP_3_SHIFT", "60"},   {"GRP_4_SHIFT", "0"},   {"GRP_TOTAL", "2690"},
      {"GRP_D_RATE", "103.46"}};  // 2,690.00 / 26
  for (const auto& [column, value] : expected) {
    EXPECT_EQ(summary("E1", column), money(value)) << column;
  }
  EXPECT_EQ(run->emp.RateAllowanceAmount, money("90"));
}

// Group pay items and group overtime count; with IS_FIX_GRP a prorated group allowance counts at
// its recurring monthly amount.
TEST_F(WageSummaryTest, GroupWageItemsAndTheirUnproratedAmount) {
  addGroupCode("GRPA", "T");
  addGroupCode("PLAIN", "F");
  addOtType("1", "T");
  addOtType("2", "F");
  company.insert("PPARA_PR", {"PRORATE_CODE"}, {"GRPA"});
  company.insert("EMP_ALW",
                 {"EMP_NO", "ALLOW_CODE", "AMT", "START_MTH", "START_YEAR", "END_MTH", "END_YEAR"},
                 {"E1", "GRPA", money("300"), 1, 2015, 12, 2015});
  addHeader("E1", "E", "2600");
  addItem("E1", "E", "GRPA", "150");  // prorated from 300.00
  addItem("E1", "E", "PLAIN", "90");
  addOtLine("E1", "1", "45.50");
  addOtLine("E1", "2", "60");
  startRun();
  load("E1");
  ASSERT_TRUE(run->payHeader().findKey({"201503", "E", "E1"}));
  EXPECT_EQ(SumGroupWageItems(*run), money("195.50"));
  setCompany({"IS_FIX_GRP"}, {"T"});
  startRun();
  load("E1");
  ASSERT_TRUE(run->payHeader().findKey({"201503", "E", "E1"}));
  EXPECT_EQ(SumGroupWageItems(*run), money("345.50"));
}

// The row's other columns come from this computation's values; without CPF wage the CPF wages
// and the OW/AW shares are 0 whatever the run holds; a second computation rewrites the row.
TEST_F(WageSummaryTest, RowOfTheCycleWrittenOnceAndRewritten) {
  addHeader("E1", "E", "3000");
  setHeader("E1", "E", {"PAYDAY", "ANLV_BAL"}, {21.5, money("30")});
  prepareTotals("E1");
  run->emp.PrRatio = 0.5;
  run->emp.CpfOrdinaryWage = run->emp.CpfTotalWage = money("3000");
  run->emp.OwBeforeStatutory = money("3000");
  run->emp.OwEmployeeCpf = money("-600");
  run->emp.OwEmployerCpf = money("510");
  run->emp.MsoWage = money("3100");
  run->emp.UnionWageExtras = money("150");
  run->emp.MsoAdd = money("2");
  run->emp.MsoAddWage = money("200");
  run->emp.GrossWage = money("3150.55");
  run->emp.OtWageExtras = money("40");
  run->emp.NplDayCount = money("1.5");
  run->emp.AbsentDayCount = money("2");
  WriteWageSummary(*run, money("-600"), money("510"));
  EXPECT_EQ(summaryRows("E1"), 1);
  const std::pair<const char*, const char*> written[] = {
      {"EMPLOYEECPF", "-600"},  {"EMPLOYERCPF", "510"},
      {"CPFOWWAGE", "1500"},    {"ORI_OWWAGE", "3000"},
      {"NSPOT", "3000"},        {"OWCPFEMPEE", "-600"},
      {"OWCPFEMPER", "510"},    {"MSOWAGE", "3100"},
      {"UNIONWAGE", "150"},     {"MSO", "30"},
      {"MSOADD", "2"},          {"MSOADDWAGE", "200"},
      {"GROSSWAGE", "3150.55"}, {"OTWAGE", "40"},
      {"NPLDAY", "1.5"},        {"ABSENTDAY", "2"},
      {"WORKDAY", "21.5"},      {"GRP_BASIC", "2600"}};
  for (const auto& [column, value] : written) {
    EXPECT_EQ(summary("E1", column), money(value)) << column;
  }

  // The next computation of the cycle: no CPF wage.
  prepareTotals("E1");
  run->emp.CpfTotalWage = run->emp.CpfOrdinaryWage = Amount();
  run->emp.CpfAdditionalWage = money("500");
  run->emp.CpfAwSubject = money("500");
  run->emp.OwEmployeeCpf = run->emp.AwEmployeeCpf = money("-100");
  run->emp.OwEmployerCpf = run->emp.AwEmployerCpf = money("85");
  WriteWageSummary(*run, Amount(), Amount());
  EXPECT_EQ(summaryRows("E1"), 1);
  for (const char* column :
       {"CPFOWWAGE", "CPFAWWAGE", "ORI_OWWAGE", "ORI_AWWAGE", "ACTUAL_AW_PAID", "OWCPFEMPEE",
        "OWCPFEMPER", "AWCPFEMPEE", "AWCPFEMPER", "MSOADD", "MSOADDWAGE"}) {
    EXPECT_EQ(summary("E1", column), Amount()) << column;
  }
}

// The cycles of a month share its CPF, SDF, funds and union dues, each charging what the others
// do not hold yet, so the mid-month cycle is computed first. Computed after the end-month one, it
// asks in the error log (once per computation) for the end-month cycle to be imported again.
TEST_F(WageSummaryTest, MidMonthCycleAfterTheEndMonthOneAsksForItAgain) {
  addHeader("E1", "M", "1300");
  addHeader("E1", "E", "1300");
  const std::string again =
      "Employee# E1 Cycle \"E\" of period 201503 was computed before cycle \"M\": import cycle "
      "\"E\" again, so that the month's CPF, SDF, funds and union dues count both cycles.";
  const struct {
    const char* cycle;
    int writes;  // wage summaries of the computation (a recompute pass writes a second)
    std::vector<std::string> log;
  } steps[] = {
      {"M", 1, {}},       // the month's first cycle
      {"E", 1, {}},       // the end of the month after its middle
      {"M", 2, {again}},  // the middle again: "E" holds figures without it
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.cycle);
    db::Query(company.conn(), "DELETE FROM ERRORLOG").execute();
    prepareTotals("E1", step.cycle);
    for (int i = 0; i < step.writes; ++i) WriteWageSummary(*run, Amount(), Amount());
    EXPECT_EQ(logMessages(), step.log);
  }
}

// The payment split leaves its mode code pending on the row; the wage summary posts it with the
// rest, as one row. A row left pending for another employee is dropped, never written.
TEST_F(WageSummaryTest, ThePendingRowOfTheSplitIsPostedOnceAndAStrayOneIsDropped) {
  addEmployee("E2");
  addHeader("E1", "E", "2600");
  addHeader("E2", "E", "2600");
  prepareTotals("E2");
  EditWageSummary(*run).field("GRP_C_SHIFT").setString("9");  // E2's row, never posted
  prepareTotals("E1");
  EditWageSummary(*run).field("GRP_C_SHIFT").setString("1");
  EXPECT_EQ(summaryRows("E1"), 0);
  WriteWageSummary(*run, Amount(), Amount());
  EXPECT_EQ(summaryRows("E1"), 1);
  EXPECT_EQ(summaryRows("E2"), 0);
  db::Table t(company.conn(), "YTDEMPL");
  t.setIndex("EMPCODE;PERIOD;CYCLE");
  t.open();
  ASSERT_TRUE(t.findKey({"E1", "201503", "E"}));
  EXPECT_EQ(t.field("GRP_C_SHIFT").asString(), "1");
  EXPECT_EQ(t.field("GRP_BASIC").asAmount(), money("2600"));
}

TEST_F(WageSummaryTest, GroupDailyRateByPayTypeAndRateCode) {
  addEmployee("D3", {"PAY_TYPE"}, {"D1"}, "80");
  addEmployee("H1", {"PAY_TYPE"}, {"HR1"}, "12");
  startRun();

  load("E1");  // monthly, code "3": (2,600.00 + 260.00) / 26
  run->emp.RateAllowanceAmount = money("260");
  EXPECT_EQ(GroupDailyRate(*run), money("110"));

  load("D3");  // daily, code "3": 260.00 / 26 + 80.00
  run->emp.RateAllowanceAmount = money("260");
  EXPECT_EQ(GroupDailyRate(*run), money("90"));

  load("H1");  // hourly: 12.00 x 7.5 hours
  EXPECT_EQ(GroupDailyRate(*run), money("90"));
}

// A daily-rated employee whose rate code is none of the eleven: the daily salary, the same in
// every pass, and the employee's own daily rate is left as it was.
TEST_F(WageSummaryTest, UnknownCodeOfADailyRatedEmployeeIsNotCountedTwice) {
  addEmployee("DZ", {"PAY_TYPE", "DAYRATE_FMLR_CODE"}, {"D1", "Z"}, "80");
  startRun();
  load("DZ");
  run->emp.RateAllowanceAmount = money("260");
  const Amount dailyRate = run->emp.DailyRate;
  EXPECT_EQ(GroupDailyRate(*run), money("80"));
  EXPECT_EQ(GroupDailyRate(*run), money("80"));
  EXPECT_EQ(run->emp.DailyRate, dailyRate);
}

}  // namespace
}  // namespace kalvo::engine::testing
