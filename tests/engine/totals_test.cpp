// ComputeTotals: variable component, no-pay totals and the levy item for no-pay days, the
// statutory block of each cycle, CPF contributions with the voluntary CPF, the PR proration and
// the CPF wage, the two warnings, and how the columns are stored.
#include "engine/statutory/totals.h"

#include <gtest/gtest.h>

#include "engine/statutory/gross_nett.h"
#include "support/values.h"
#include "totals_support.h"

namespace kalvo::engine::testing {
namespace {

using test::money;

class TotalsTest : public TotalsFixture {
 protected:
  Amount header(const char* column, const std::string& cycle = "E", const std::string& emp = "E1") {
    return headerAmount(emp, cycle, column);
  }
};

TEST_F(TotalsTest, RoundNvcByCompanyRule) {
  struct Case {
    const char* rule;
    double x;
    const char* expected;
  };
  const Case cases[] = {{"1", 12.20, "12.50"}, {"1", 12.0, "12.00"},  {"3", 0.30, "1.00"},
                        {"3", 2.50, "3.00"},   {"4", 12.01, "13.00"}, {"", 12.345, "12.35"},
                        {"2", 12.344, "12.34"}};
  startRun();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("NVCROUND '") + c.rule + "' " + std::to_string(c.x));
    mod->TableCompanySetup.edit();
    mod->TableCompanySetup.field("NVCROUND").setString(c.rule);
    mod->TableCompanySetup.post();
    EXPECT_EQ(RoundNvc(*run, c.x), money(c.expected));
  }
}

// Monthly rated: the share of the accumulated component that the basic is of the salary; daily
// rated: the component per pay day; no salary or no component: none.
TEST_F(TotalsTest, VariableComponent) {
  addEmployee("D1", {"PAY_TYPE"}, {"D1"}, "80");
  addEmployee("S0", {}, {}, "0");
  addHeader("E1", "E", "1500");
  addHeader("D1", "E", "800");
  addHeader("S0", "E", "700");
  setHeader("D1", "E", {"PAYDAY"}, {10.0});
  setCompany({"NVCROUND"}, {""});
  for (const char* emp : {"E1", "D1", "S0"}) {
    SCOPED_TRACE(emp);
    computeTotals(emp, "E", [&] {
      run->AccumulatedNvc = std::string(emp) == "D1" ? money("5") : money("100");
      // E1's salary is 2,600.00 in the fixture; the rule's example takes 3,000.00.
      if (std::string(emp) == "E1") run->emp.CurrentSalary = money("3000");
    });
  }
  EXPECT_EQ(header("NVC", "E", "E1"), money("50"));
  EXPECT_EQ(header("BASICNVC", "E", "E1"), money("1450"));
  EXPECT_EQ(header("NVC", "E", "D1"), money("50"));
  EXPECT_EQ(header("BASICNVC", "E", "D1"), money("750"));
  EXPECT_EQ(header("NVC", "E", "S0"), Amount());
  EXPECT_EQ(header("BASICNVC", "E", "S0"), money("700"));
}

// The lines' totals reach the header and the wage sums (E1 takes part in the MSO fund, whose
// contribution is then 1 % of the MSO wage after no-pay leave: 21.375 -> 21.00); the levy item is
// priced for the no-pay and absent days and overwrites what the item held.
TEST_F(TotalsTest, NoPayLeaveAndAbsenceTotalsAndTheLevyItemForThem) {
  joinMsoFund("E1");
  addHeader("E1", "E", "2600");
  addTimeLine("P_DTRXND", "E1", "E", "NPL Day-C", 3, "-300");
  addTimeLine("P_DTRXND", "E1", "E", "NPL Day-P", 0.5, "-50");
  addTimeLine("P_DTRXNH", "E1", "E", "NPL Hr-C", 1, "-12.50");
  addTimeLine("P_DTRXAS", "E1", "E", "Absent-C", 1, "-100");
  addItem("E1", "E", "FWL", "-99");
  addPayCode("FWL", "D");
  setCompany({"CODE4"}, {"T"});
  computeTotals("E1");
  EXPECT_EQ(header("NPL_AMT"), money("-350"));
  EXPECT_EQ(header("LATENESS_AMT"), money("-12.5"));
  EXPECT_EQ(header("ABSENT_AMT"), money("-100"));
  EXPECT_EQ(header("TOTAL_NPL"), money("-462.5"));
  EXPECT_EQ(run->emp.NplAbsentDays, money("4.5"));
  EXPECT_EQ(run->emp.NplDayCount, money("3"));
  EXPECT_EQ(run->emp.AbsentDayCount, money("1"));
  EXPECT_EQ(run->emp.OwBeforeStatutory, money("2137.5"));
  EXPECT_EQ(run->emp.MsoWage, money("2137.5"));
  EXPECT_EQ(header("ANLV_BAL"), money("21"));

  // Three no-pay days and one absent day at 10.50 a day.
  prepareTotals("E1");
  SumNplAndAbsenceRows(*run);
  run->emp.NplAbsentDays = money("4");
  PostNplLevyItem(*run, money("10.50"));
  EXPECT_EQ(itemAmount("E1", "E", "FWL"), money("-42"));
  EXPECT_EQ(company.count("P_DTRXAW", "ALLW_DED_CODE", "FWL"), 1);

  // No days: the item is left alone, whatever the levy tables hold.
  run->emp.NplAbsentDays = Amount();
  PostLevyForNplDays(*run);
  EXPECT_EQ(itemAmount("E1", "E", "FWL"), money("-42"));

  // The levy table stands on another class's "FWL" row, as an earlier lookup leaves it; the
  // employee's class has no row for the half-year, so no levy is priced from that row.
  company.insert("FW_LEVY", {"YEAR", "CLASS", "CATEGORY", "PERIOD_PART", "DAILY_RATE"},
                 {"2015", "CLASS2", "FWL", "1", money("10.50")});
  ASSERT_TRUE(mod->TableFWL.findKey({"2015", "CLASS2", "FWL"}));
  run->emp.FundLevy = "CLASS3";
  run->emp.NplAbsentDays = money("2");
  PostLevyForNplDays(*run);
  EXPECT_EQ(itemAmount("E1", "E", "FWL"), money("-42"));
}

// The statutory steps of each cycle, in their order.
TEST(StatutoryBlockTest, StepsOfEachCycle) {
  using S = StatutoryStep;
  struct Case {
    const char* name;
    const char* cycle;
    StatutoryFacts facts;
    std::vector<StatutoryStep> steps;
  };
  const StatutoryFacts none;
  const StatutoryFacts leftEarly{true, false, false};
  const StatutoryFacts prInPeriod{false, true, false};
  const StatutoryFacts paidAfterLeaving{false, false, true};
  const std::vector<Case> cases = {
      {"cycle 3", "3", none, {S::CpfScheme, S::StoreSdf}},
      {"cycle 3, left in the first half",
       "3",
       leftEarly,
       {S::CpfScheme, S::StoreSdf, S::StoreLevy, S::FundDeductions}},
      {"end of month", "E", none, {S::StoreLevy, S::CpfScheme, S::StoreSdf, S::FundDeductions}},
      {"bonus", "B", none, {S::ZeroLevy, S::CpfScheme, S::FundDeductions, S::StoreSdf}},
      {"bonus, PR approved in the period",
       "S",
       prInPeriod,
       {S::ZeroLevy, S::LevyUnstored, S::CpfScheme, S::FundDeductions, S::StoreSdf}},
      {"mid-month, left in the first half",
       "M",
       leftEarly,
       {S::StoreLevy, S::CpfScheme, S::StoreSdf, S::FundDeductions}},
      {"mid-month", "M", none, {S::LevyUnstored, S::CpfScheme, S::ZeroLevy, S::ZeroSdf}},
      {"mid-month, left earlier and paid now",
       "M",
       paidAfterLeaving,
       {S::LevyUnstored, S::CpfScheme, S::ZeroLevy, S::ZeroSdf, S::FundDeductions, S::StoreSdf}},
      {"other cycle", "X", leftEarly, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StatutoryStepsOf(c.cycle, c.facts), c.steps);
  }
}

// Cycle "3" keeps the stored levy of an employee still employed; cycle "M" clears it for an
// employee who left before the period, paid or not. The SDF of cycle "M" is cleared too; T1, paid
// in the period, is then charged the cycle's SDF: the month's 2.50 (0.25 % of 1,000.00) less the
// 5.00 that cycle "3" already holds.
TEST_F(TotalsTest, LevyColumnOfTheCycleRoads) {
  addEmployee("T1", {"TERMINATION_DATE", "LAST_PAYMENT_DATE"}, {ymd(2015, 2, 20), ymd(2015, 3, 5)});
  addEmployee("T2", {"TERMINATION_DATE", "LAST_PAYMENT_DATE"},
              {ymd(2015, 2, 20), ymd(2015, 2, 25)});
  for (const char* cycle : {"3", "M"}) {
    for (const char* emp : {"E1", "T1", "T2"}) {
      addHeader(emp, cycle, "1000");
      setHeader(emp, cycle, {"FWL", "SDF"}, {money("12.34"), money("5")});
    }
  }
  computeTotals("E1", "3");
  EXPECT_EQ(header("FWL", "3"), money("12.34"));
  for (const char* emp : {"T1", "T2"}) {
    SCOPED_TRACE(emp);
    computeTotals(emp, "M", [&] {
      run->SdfWageCeiling = money("4500");
      run->SdfRate = money("0.25");
      run->SdfMinimum = money("2");
    });
    EXPECT_EQ(header("FWL", "M", emp), Amount());
    EXPECT_EQ(header("SDF", "M", emp), std::string(emp) == "T1" ? money("-2.50") : Amount());
  }
}

// E1, a citizen of 34, on 2,600.00 in March 2015: 37 % is 962.00, the employee's 20 % 520.00.
TEST_F(TotalsTest, ContributionsAndTheirTotal) {
  addHeader("E1", "E", "2600");
  computeTotals("E1", "E");
  EXPECT_EQ(header("CPFEMPEE"), money("-520"));
  EXPECT_EQ(header("CPFEMPER"), money("442"));
  EXPECT_EQ(header("TOTAL_CPF"), money("962"));
}

// "FIXCPF": the fixed voluntary amounts are added in the end-month run; in any other run there is
// no contribution, in the header and in the run alike.
TEST_F(TotalsTest, FixedVoluntaryCpf) {
  setEmployee("E1", {"VOLNTRY_DESC", "EE_VOLNTRY_FUND", "ER_VOLNTRY_FUND"},
              {"FIXCPF", money("-20"), money("30")});
  for (const char* cycle : {"E", "M"}) addHeader("E1", cycle, "1300");
  for (const char* cycle : {"E", "M"}) {
    // The mid-month run has no CPF of its own (DEDUCT_MID_CPF not "T"); the end of the month
    // pays 260 / 221 on 1,300.00 (37 % / 20 %).
    computeTotals("E1", cycle);
    SCOPED_TRACE(cycle);
    if (std::string(cycle) == "E") {
      EXPECT_EQ(header("CPFEMPEE", cycle), money("-280"));
      EXPECT_EQ(header("CPFEMPER", cycle), money("251"));
      EXPECT_EQ(header("TOTAL_CPF", cycle), money("531"));
      EXPECT_EQ(run->emp.CpfEmployeeAmount, money("-280"));
      EXPECT_EQ(run->emp.CpfEmployerAmount, money("251"));
    } else {
      EXPECT_EQ(header("CPFEMPEE", cycle), Amount());
      EXPECT_EQ(header("CPFEMPER", cycle), Amount());
      EXPECT_EQ(header("TOTAL_CPF", cycle), Amount());
      EXPECT_EQ(run->emp.CpfEmployeeAmount, Amount());
      EXPECT_EQ(run->emp.CpfEmployerAmount, Amount());
    }
  }
}

// The CPF wage that the header keeps, by the employee's fund class, and the PR proration of the
// CPF total wage.
TEST_F(TotalsTest, CpfWageAndPrProration) {
  addEmployee("PR", {"FUND_LEVY"}, {"PR"});
  addEmployee("CZ", {"FUND_LEVY"}, {""});
  addEmployee("P2", {"FUND_LEVY", "PR_APPROVE_DATE"}, {"PR", ymd(2015, 3, 17)});
  for (const char* emp : {"PR", "CZ", "P2"}) addHeader(emp, "E", "3000");
  setHeader("P2", "E", {"PAYDAY"}, {30.0});

  computeTotals("PR", "E");  // PrRatio 1.0 after the load: the total wage stands
  EXPECT_EQ(run->emp.CpfTotalWage, money("3000"));
  EXPECT_EQ(header("CPF_WAGE", "E", "PR"), money("3000"));
  EXPECT_EQ(header("ANLV_YTD", "E", "PR"), Amount());

  computeTotals("CZ", "E", [&] { run->emp.CpfAdditionalWage = money("500"); });
  EXPECT_EQ(header("CPF_WAGE", "E", "CZ"), Amount());
  EXPECT_EQ(header("ANLV_YTD", "E", "CZ"), money("3500"));  // the wage before the statutory block

  // A PR approved on 17 March: 15 working days of the period's 30 pay days after the approval,
  // so half the period; with 1,000.00 of OW in the mid-month cycle of which 400.00 bore CPF:
  // R = 1,500.00; prorated OW 2,000.00; recorded 1,900.00; total wage 1,500.00 - 100.00.
  company.insert("YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE", "ORI_OWWAGE", "CPFOWWAGE"},
                 {"P2", "201503", "M", money("1000"), money("400")});
  computeTotals("P2", "E");
  EXPECT_EQ(run->emp.PrRatio, 0.5);
  EXPECT_EQ(run->emp.PrProratedOw, money("2000"));
  EXPECT_EQ(run->emp.PrRecordedWage, money("1900"));
  EXPECT_EQ(run->emp.CpfTotalWage, money("1400"));
  EXPECT_EQ(header("CPF_WAGE", "E", "P2"), money("1400"));
}

TEST_F(TotalsTest, WorkingDayAndModifiedSalaryWarnings) {
  addEmployee("E2", {}, {}, "3000");
  // Cycle "S" deducts funds by its cycle row.
  company.insert("CYCLE", {"PERIOD", "CYCLE", "DEDUCT_FUND"}, {"201503", "S", "T"});
  for (const char* cycle : {"M", "S"}) addHeader("E1", cycle, "0");
  addHeader("E2", "E", "3000.01");
  addHeader("E2", "M", "3000");
  const std::string workingDay =
      "Employee# E1 Warning,Working Day is null Value.Please verify the Basic salary is computed.";
  // Each run starts with the user's log emptied, so each computation's rows are read after it.
  computeTotals("E1", "M");
  EXPECT_EQ(logMessages(), std::vector<std::string>{workingDay});
  computeTotals("E1", "S");
  EXPECT_TRUE(logMessages().empty());

  // The month's cycles in their order, "M" before "E".
  computeTotals("E2", "M");  // equal to the salary: no warning
  EXPECT_TRUE(logMessages().empty());
  computeTotals("E2", "E");
  EXPECT_EQ(logMessages(), std::vector<std::string>{
                               "Warning 9002. Employee# E2 Modified Salaries greater than Basic "
                               "Salaries!."});
}

// "As text" columns keep the cents of the value's "0.00" text (2.675 held as a double gives
// 2.67); "as a number" columns keep the value as computed.
TEST_F(TotalsTest, TextAndNumberColumns) {
  addHeader("E1", "E", "1000");
  computeTotals("E1", "E", [&] {
    run->emp.BasicPay = money("2.675");
    run->emp.OtAmountTotal = money("1.005");
    run->emp.ShiftTotal = money("2.675");
  });
  EXPECT_EQ(header("BASIC"), money("2.67"));
  EXPECT_EQ(header("BASICNVC"), money("2.67"));
  EXPECT_EQ(header("OTAMT"), money("1.00"));
  EXPECT_EQ(header("SHIFTAMT"), money("2.675"));
  // The gross wage adds the columns as stored (6.345) and is itself stored as text.
  EXPECT_EQ(header("GROSS_WAGE"), money("6.34"));
}

}  // namespace
}  // namespace kalvo::engine::testing
