// CPF wages and ceilings: the statutory limits, the yearly AW room and CPFMAX, the catch-up of
// earlier months' AW, the warnings and what the computation puts back.
#include "engine/statutory/cpf_wages.h"

#include <gtest/gtest.h>

#include "engine/cpf_support.h"
#include "engine/statutory/cpf_scheme.h"
#include "platform/base/error.h"

namespace kalvo::engine::testing {
namespace {

class CpfWagesTest : public CpfFixture {
 protected:
  // OW (CPFOWWAGE and ORI_OWWAGE) of the employee's "E" wage summaries of every month of a year
  // from January to `lastMonth`.
  void addMonths(const std::string& code, int year, int lastMonth, const char* ow) {
    for (int month = 1; month <= lastMonth; ++month) {
      char period[8];
      std::snprintf(period, sizeof period, "%04d%02d", year, month);
      addSummary(code, period, "E", {"CPFOWWAGE", "ORI_OWWAGE"}, {money(ow), money(ow)});
    }
  }
};

TEST_F(CpfWagesTest, StatutoryLimitsByPeriod) {
  struct Case {
    const char* period;
    const char* owLimitGov;
    const char* owLimit;
    const char* owAw;
    const char* ow;
    const char* percent;
  };
  const Case cases[] = {
      {"200312", "7000", "6000", "100000", "72000", "40"},
      {"200406", "6000", "5500", "93500", "66000", "33"},
      {"200512", "5500", "5000", "85000", "60000", "30"},
      {"200601", "5000", "4500", "76500", "54000", "30"},
      {"201108", "5000", "4500", "76500", "54000", "30"},
      {"201109", "5500", "5000", "79333", "23333", "30"},
      {"201112", "5500", "5000", "79333", "23333", "30"},
      {"201201", "5500", "5000", "85000", "60000", "30"},
      {"201503", "5500", "5000", "85000", "60000", "30"},
  };
  load("E1", "201503", "E");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    EXPECT_EQ(CpfLimitByPeriod(*run, c.period, CpfLimitKind::OwLimitGov), money(c.owLimitGov));
    EXPECT_EQ(CpfLimitByPeriod(*run, c.period, CpfLimitKind::OwLimit), money(c.owLimit));
    EXPECT_EQ(CpfLimitByPeriod(*run, c.period, CpfLimitKind::OwAw), money(c.owAw));
    EXPECT_EQ(CpfLimitByPeriod(*run, c.period, CpfLimitKind::Ow), money(c.ow));
    EXPECT_EQ(CpfLimitByPeriod(*run, c.period, CpfLimitKind::Percent), money(c.percent));
  }
  // The OW-plus-AW total of late 2011 is the old one for a leaver last paid before September.
  addCpfEmployee("L1", ymd(1980, 5, 5), "CLASS1", DateTime(),
                 {"TERMINATION_DATE", "LAST_PAYMENT_DATE"}, {ymd(2011, 7, 20), ymd(2011, 7, 31)});
  load("L1", "201111", "E");
  EXPECT_EQ(CpfLimitByPeriod(*run, "201111", CpfLimitKind::OwAw), money("76500"));
  EXPECT_EQ(CpfLimitByPeriod(*run, "201201", CpfLimitKind::OwAw), money("85000"));
}

TEST_F(CpfWagesTest, OwCeilingsOfTheMonthAndTheYear) {
  load("E1", "201503", "E");
  EXPECT_EQ(CapOwToLimit(*run, "201110", money("5200")), money("5000"));
  EXPECT_EQ(CapOwToYearCeiling(*run, "201108", money("5200")), money("4500"));
  EXPECT_EQ(CapOwToYearCeiling(*run, "201109", money("5200")), money("5000"));
  EXPECT_EQ(CapOwToYearCeiling(*run, "201109", money("4200")), money("4200"));

  // A voluntary scheme's limit is its employee maximum over the employee rate, at least the floor.
  run->emp.FundLevy = "VOL2";
  run->emp.CpfEmployeeRate = money("0.05");
  run->emp.CpfEmployeeMaxWage = money("300");
  EXPECT_EQ(CpfWageLimit(*run, "201503"), money("6000"));
  EXPECT_EQ(CapOwToLimit(*run, "201503", money("7000")), money("6000"));
  run->emp.CpfEmployeeMaxWage = money("200");
  EXPECT_EQ(CpfWageLimit(*run, "201503"), money("5000"));
  EXPECT_EQ(CpfWageLimit(*run, "201108"), money("4500"));
  run->emp.CpfEmployeeRate = Amount();
  EXPECT_EQ(CpfWageLimit(*run, "201503"), money("5000"));
}

// Last year's twelve months of 4,600.00 leave 85,000.00 - 55,200.00 = 29,800.00 of AW room in
// June 2014; a bonus of 40,000.00 counts only up to it: 4,800.00 + 29,800.00 = 34,600.00 at
// 36 % / 20 %.
TEST_F(CpfWagesTest, AwRoomFromLastYearsOwCapsTheBonus) {
  addMonths("E1", 2013, 12, "4600");
  price("E1", "201406", "E", "4800", "40000");
  EXPECT_EQ(cpfMax("E1", "2014"), money("29800"));
  EXPECT_EQ(cpfMax("E1", "2014", "OWWAGE"), money("55200"));
  EXPECT_EQ(run->emp.AwBaseYearFlag, "Y");
  EXPECT_EQ(run->emp.CpfAwSubject, money("29800"));
  EXPECT_EQ(employeeCpf(), money("-6920"));
  EXPECT_EQ(employerCpf(), money("5536"));
  // The shares: the OW's 960 / 768 and the AW's 5,960 / 4,768.
  EXPECT_EQ(run->emp.AwEmployeeCpf, money("-5960"));
  EXPECT_EQ(run->emp.AwEmployerCpf, money("4768"));
  EXPECT_EQ(run->emp.OwEmployeeCpf, money("-960"));
  EXPECT_EQ(run->emp.OwEmployerCpf, money("768"));
  EXPECT_EQ(run->emp.CpfTotalWage, money("44800"));  // the cycle's own OW + AW again
  EXPECT_EQ(cpfMessages(), std::vector<std::string>{});
}

TEST_F(CpfWagesTest, AwRoomLeftThisYear) {
  // Last year 60,000.00 of OW leave 25,000.00; 24,600.00 of AW bore CPF in January.
  addMonths("E1", 2014, 12, "5000");
  addSummary("E1", "201501", "M", {"CPFAWWAGE", "ACTUAL_AW_PAID"},
             {money("24600"), money("24600")});
  price("E1", "201503", "E", "3000", "1000");
  EXPECT_EQ(run->emp.CpfAwSubject, money("400"));
  // 3,400.00 at 37 % / 20 % (2015).
  EXPECT_EQ(employeeCpf(), money("-680"));
  EXPECT_EQ(employerCpf(), money("578"));
}

TEST_F(CpfWagesTest, TheRoomRestsOnThisYearsOwInDecemberAndForALeaver) {
  struct Case {
    const char* why;
    const char* period;
    DateTime terminated;
    const char* room;
    const char* flag;
  };
  // 2014: January to May 3,000.00 a month (15,000.00 to date in June); 2013: 12 x 2,000.00.
  const Case cases[] = {
      {"staying: last year's OW", "201406", DateTime(), "61000", "Y"},
      {"leaving in June: this year's OW", "201406", ymd(2014, 6, 20), "67000", "F"},
      {"leaving after June counts as staying", "201406", ymd(2014, 7, 10), "61000", "Y"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string code = "C" + std::to_string(++n);
    addCpfEmployee(code, ymd(1980, 5, 5), "CLASS1", DateTime(), {"TERMINATION_DATE"},
                   {c.terminated.isEmpty() ? db::Value() : db::Value(c.terminated)});
    addMonths(code, 2013, 12, "2000");
    addMonths(code, 2014, 5, "3000");
    // The period's other cycle never counts toward the year to date.
    addSummary(code, c.period, "M", {"CPFOWWAGE"}, {money("9999")});
    price(code, c.period, "E", "3000");
    EXPECT_EQ(cpfMax(code, "2014"), money(c.room));
    EXPECT_EQ(run->emp.AwBaseYearFlag, c.flag);
  }
}

TEST_F(CpfWagesTest, ProjectedRoomWithTheRestOfTheYear) {
  // IS_MALAYSIA_PAYROLL "T" in June: the remaining six months at the capped salary (2,600.00)
  // plus the running ordinary allowance (150.00): 16,500.00 + June's 2,600.00 + 13,000.00 to date.
  setCompanyYear("2014", {"IS_MALAYSIA_PAYROLL"}, {"T"});
  company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "IS_FUND"}, {"ALW1", "2014", "O"});
  company.insert("EMP_ALW", {"EMP_NO", "ALLOW_CODE", "AMT"}, {"E1", "ALW1", money("150")});
  addMonths("E1", 2014, 5, "2600");
  price("E1", "201406", "E", "2600");
  EXPECT_EQ(cpfMax("E1", "2014", "OWWAGE"), money("32100"));
  EXPECT_EQ(cpfMax("E1", "2014"), money("52900"));
  EXPECT_EQ(employeeCpf(), money("-520"));
}

// December: 2,000.00 of May's AW bore no CPF and the year's room is open, so December takes it
// into CPF at May's rates, records both months in CPFTRX and asks the user to verify.
TEST_F(CpfWagesTest, DecemberCatchesUpEarlierMonthsAw) {
  addMonths("E1", 2014, 11, "3000");
  addSummary("E1", "201405", "M", {"CPFAWWAGE"}, {money("2000")});
  price("E1", "201412", "E", "3000");
  EXPECT_EQ(cpfMax("E1", "2014"), money("49000"));  // 85,000 - (33,000 to date + 3,000)
  EXPECT_EQ(run->emp.PendingMessage,
            "Employee# E1 CPF contribution is adjusted due to CPFMAX shortfall, please verify "
            "the CPF contributions.");
  // December's 3,000.00 (600 / 480) and May's 2,000.00 (400 / 320).
  EXPECT_EQ(employeeCpf(), money("-1000"));
  EXPECT_EQ(employerCpf(), money("800"));
  EXPECT_EQ(run->emp.CpfAwSubject, money("2000"));
  EXPECT_EQ(run->PayPeriod, "201412");
  EXPECT_EQ(cpfTrx("E1", "CPFEE"),
            (std::vector<std::string>{"201412 201405 -400", "201412 201412 -600"}));
  EXPECT_EQ(cpfTrx("E1", "CPFAWWAGE"),
            (std::vector<std::string>{"201412 201405 2000", "201412 201412 0"}));
  EXPECT_EQ(cpfMessages(), std::vector<std::string>{});
}

// An earlier month of 2016 is priced with its own key year (2016), not another year's: a row of
// key year 2013 with other rates is there and is not taken.
TEST_F(CpfWagesTest, The2016CatchUpPricesEachMonthWithItsOwnKeyYear) {
  company.insert("PAYPARA1", {"YEAR", "CODE1", "CODE5", "AUDIT", "OT_HRS_CEILING", "LINK_CLAIM"},
                 {"2016", "", "", "F", 0.0, "F"});
  company.insert("PPARA_DR", {"YEAR", "DAY_DESC", "DAILY_HOUR"}, {"2016", "S", 8.0});
  company.insert("PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "MID_DATE", "END_DATE"},
                 {"G1", "201612", ymd(2016, 12, 1), ymd(2016, 12, 15), ymd(2016, 12, 31)});
  company.insert("CPFNEW2",
                 {"YEAR", "CPF_CAT", "CPF_AGE_TYPE", "SALARY_TO1", "SALARY_TO2", "SALARY_TO3",
                  "SALARY_TO4", "SALARY_TO5", "S5_ER_OW", "S5_AW_EE"},
                 {"2013", "S", "01", money("50"), money("500"), money("750"), money("750"),
                  money("750"), 0.1, 0.1});
  addMonths("E1", 2016, 11, "3000");
  addSummary("E1", "201605", "M", {"CPFAWWAGE"}, {money("2000")});
  price("E1", "201612", "E", "3000");
  EXPECT_FALSE(run->emp.PendingMessage.empty());
  // December's 3,000.00 and May's 2,000.00 both at the 2016 row's 37 % / 20 % (the 2013 row would
  // price May at 20 % / 10 %: 200 / 200).
  EXPECT_EQ(cpfTrx("E1", "CPFEE"),
            (std::vector<std::string>{"201612 201605 -400", "201612 201612 -600"}));
  EXPECT_EQ(employeeCpf(), money("-1000"));
  EXPECT_EQ(employerCpf(), money("850"));
  EXPECT_EQ(cpfMessages(), std::vector<std::string>{});
}

TEST_F(CpfWagesTest, TheCatchUpBelongsToOneComputation) {
  addMonths("E1", 2014, 11, "3000");
  addSummary("E1", "201405", "M", {"CPFAWWAGE"}, {money("2000")});
  price("E1", "201412", "E", "3000");
  ASSERT_FALSE(run->emp.PendingMessage.empty());
  // May's AW is settled meanwhile: the next computation of the same run catches up nothing.
  db::Table rows(company.conn(), "YTDEMPL");
  rows.setIndex("EMPCODE;PERIOD;CYCLE");
  rows.open();
  ASSERT_TRUE(rows.findKey({"E1", "201405", "M"}));
  rows.remove();
  run->emp.CpfOrdinaryWage = run->emp.CpfTotalWage = money("3000");
  SelectCpfScheme(*run);
  EXPECT_EQ(run->emp.PendingMessage, "");
  EXPECT_EQ(run->emp.CpfMaxShortfall, Amount());
  EXPECT_EQ(employeeCpf(), money("-600"));
  EXPECT_EQ(employerCpf(), money("480"));
}

// Late 2011: an employee hired this year who leaves in October with AW of March that bore no
// CPF. Whether the year's room applies asks about this cycle's AW subject to CPF, so the
// catch-up runs.
TEST_F(CpfWagesTest, The2011AdjustmentLooksAtThisCyclesAw) {
  for (const char* year : {"2012", "2013"}) {  // the rates of March and of October 2011
    company.insert("CPFNEW2",
                   {"YEAR", "CPF_CAT", "CPF_AGE_TYPE", "SALARY_TO1", "SALARY_TO2", "SALARY_TO3",
                    "SALARY_TO4", "SALARY_TO5", "S5_ER_OW", "S5_AW_EE"},
                   {year, "S", "01", money("50"), money("500"), money("750"), money("750"),
                    money("750"), 0.16, 0.2});
  }
  addCpfEmployee("H1", ymd(1980, 5, 5), "CLASS1", DateTime(), {"HIRED_DATE", "TERMINATION_DATE"},
                 {ymd(2011, 2, 1), ymd(2011, 10, 20)});
  addSummary("H1", "201103", "E", {"CPFOWWAGE", "CPFAWWAGE"}, {money("3000"), money("1000")});
  price("H1", "201110", "E", "3000", "500");
  EXPECT_TRUE(run->emp.AwAdjusted2011);
  EXPECT_FALSE(run->emp.PendingMessage.empty());
  // October's 3,500.00 and March's 1,000.00 at 36 % / 20 %.
  EXPECT_EQ(employeeCpf(), money("-900"));
  EXPECT_EQ(employerCpf(), money("720"));
}

TEST_F(CpfWagesTest, AnEarlierMonthWithoutRateRowContributesNothing) {
  // Born in August 1959: 54.75 in May (no row of that age here), 55.33 in December.
  addCpfEmployee("A1", ymd(1959, 8, 1), "CLASS1");
  db::Table rows(company.conn(), "CPFNEW2");
  rows.setIndex("YEAR;CPF_CAT;CPF_AGE_TYPE");
  rows.open();
  ASSERT_TRUE(rows.findKey({"2015", "S", "02"}));
  rows.remove();
  addMonths("A1", 2014, 11, "3000");
  addSummary("A1", "201405", "M", {"CPFAWWAGE"}, {money("2000")});
  price("A1", "201412", "E", "3000");
  // December alone (55.01 to 60: 23.5 % / 13 %): 705 total, 390 employee.
  EXPECT_EQ(employeeCpf(), money("-390"));
  EXPECT_EQ(employerCpf(), money("315"));
  EXPECT_EQ(run->emp.CpfScheme, "S");
  EXPECT_EQ(run->emp.CpfEmployeeRate, money("0.13"));
  EXPECT_EQ(cpfMessages(), std::vector<std::string>{
                               "CPFNEW2 has no rate row for year 2015, scheme S and age 54.75 "
                               "(Employee# A1): no CPF is priced for the additional wages of "
                               "201405."});
  // May's AW bore no CPF: it is not recorded as paid, and nothing was adjusted to verify, so a
  // later run with the rate row catches it up.
  EXPECT_EQ(run->emp.CpfAwSubject, Amount());
  EXPECT_EQ(run->emp.PendingMessage, "");
  // The recompute pass of an employee with formula items prices the CPF again: the row stays
  // one row.
  run->emp.CpfOrdinaryWage = run->emp.CpfTotalWage = money("3000");
  SelectCpfScheme(*run);
  EXPECT_EQ(cpfMessages().size(), 1u);

  // With September's AW (55.08: priced) beside May's, only September's counts as paid.
  addCpfEmployee("A2", ymd(1959, 8, 1), "CLASS1");
  addMonths("A2", 2014, 11, "3000");
  addSummary("A2", "201405", "M", {"CPFAWWAGE"}, {money("2000")});
  addSummary("A2", "201409", "M", {"CPFAWWAGE"}, {money("1000")});
  price("A2", "201412", "E", "3000");
  EXPECT_EQ(run->emp.CpfAwSubject, money("1000"));
  EXPECT_FALSE(run->emp.PendingMessage.empty());
}

TEST_F(CpfWagesTest, AFailingEarlierMonthPutsThePeriodAndRatesBack) {
  addMonths("E1", 2014, 11, "3000");
  addSummary("E1", "20140A", "E", {"CPFAWWAGE"}, {money("500")});  // a damaged period
  EXPECT_THROW(price("E1", "201412", "E", "3000"), Error);
  EXPECT_EQ(run->PayPeriod, "201412");
  EXPECT_EQ(run->emp.CpfEmployeeRate, money("0.2"));
  EXPECT_EQ(run->emp.CpfOrdinaryWage, money("3000"));
}

TEST_F(CpfWagesTest, OtherCyclesAwWarningsButNotInCycleZ) {
  // The mid-month run's AW reaches the CPF of the end of the month.
  addSummary("E1", "201503", "M", {"ORI_OWWAGE", "ORI_AWWAGE", "EMPLOYERCPF"},
             {money("1000"), money("500"), money("10")});
  price("E1", "201503", "E", "2000");
  EXPECT_EQ(cpfMessages(),
            std::vector<std::string>{"Employee#E1 CPF contribution being adjusted by the "
                                     "Additional wages of other pay cycle!"});
  addCpfEmployee("Z1", ymd(1980, 5, 5), "CLASS1");
  addSummary("Z1", "201503", "M", {"ORI_OWWAGE", "ORI_AWWAGE", "EMPLOYERCPF"},
             {money("1000"), money("500"), money("10")});
  price("Z1", "201503", "Z", "2000");
  EXPECT_EQ(cpfMessages(), std::vector<std::string>{});
}

TEST_F(CpfWagesTest, SumOfPositivePayItems) {
  company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "IS_ABSENT"}, {"ALW1", "2015", "F"});
  company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "IS_ABSENT"}, {"ABS1", "2015", "X"});
  company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "IS_ABSENT"}, {"DED1", "2015", "F"});
  addHeader("E1", "E", "2000");
  addItem("E1", "E", "ALW1", "100");
  addItem("E1", "E", "GHOST", "50");  // no pay code: passed over
  addItem("E1", "E", "ABS1", "30");
  addItem("E1", "E", "DED1", "-20");
  load("E1", "201503", "E");
  ASSERT_TRUE(run->payHeader().findKey({"201503", "E", "E1"}));
  EXPECT_EQ(SumPositivePayItems(*run), money("100"));
}

}  // namespace
}  // namespace kalvo::engine::testing
