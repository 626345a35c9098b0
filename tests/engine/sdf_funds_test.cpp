// The SDF of a month and of a cycle, the SDF exemptions, and the MSO contribution.
#include "engine/statutory/sdf_funds.h"

#include <gtest/gtest.h>

#include "engine/count_pay_trx.h"
#include "engine/engine_test_support.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "support/values.h"

namespace kalvo::engine::testing {
namespace {

using test::money;

TEST(MonthlySdfTest, PublishedRuleFromOctober2008AndTheCeilingRuleBefore) {
  struct Case {
    const char* period;
    const char* wage;
    const char* ceiling;
    const char* rate;
    const char* sdf;
  };
  const Case cases[] = {
      {"200810", "1600", "4500", "0.25", "4.00"},
      {"200810", "600", "4500", "0.25", "2.00"},     // 1.50 raised to the minimum
      {"200810", "10000", "4500", "0.25", "11.25"},  // the wage cut to the ceiling
      {"201503", "4500", "4500", "0.25", "11.25"},
      {"201503", "801", "4500", "0.25", "2.00"},  // 2.0025 rounds to the cent
      {"201503", "0", "4500", "0.25", "0.00"},    // no wage: no minimum either
      {"201503", "-300", "4500", "0.25", "0.00"},
      {"201503", "1600", "4500", "0", "0.00"},
      {"200809", "1600", "1500", "1", "0.00"},  // above the ceiling before 200810: none
      {"200809", "1500", "1500", "1", "15.00"},
      {"200809", "150", "1500", "1", "2.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.period) + " " + c.wage);
    EXPECT_EQ(MonthlySdf(c.period, money(c.wage), {money(c.ceiling), money(c.rate), money("2")}),
              money(c.sdf));
  }
}

class SdfTest : public DriverFixture {
 protected:
  // A run of 201503 in the cycle for "E1", its header in edit, the published SDF parameters
  // and a CPF wage.
  void start(const std::string& cycle, const char* cpfWage) {
    addHeader("E1", cycle, "0");
    startRun("201503", cycle);
    selectEmployee("E1");
    ASSERT_TRUE(run->payHeader().findKey({"201503", cycle, "E1"}));
    run->payHeader().edit();
    run->SdfWageCeiling = money("4500");
    run->SdfRate = money("0.25");
    run->SdfMinimum = money("2");
    run->emp.CpfTotalWage = money(cpfWage);
  }
  void addOtherHeader(const std::string& cycle, const char* sdf) {
    company.insert("P_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "SDF"},
                   {"201503", cycle, "E1", money(sdf)});
  }
  Amount balance() { return run->payHeader().field("ANLV_BAL").asAmount(); }
};

TEST_F(SdfTest, TheCycleChargesTheMonthLessWhatTheOtherCyclesCharged) {
  addOtherHeader("M", "5");
  company.insert("P_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "SDF"},
                 {"201502", "E", "E1", money("9")});  // another period: not counted
  start("E", "10000");
  EXPECT_EQ(ComputeSdf(*run), money("6.25"));
}

// The other cycles' headers are read through the pay header's details while it stands on the
// employee's row of the period, and sought by employee when it stands elsewhere: the same sum.
TEST_F(SdfTest, OtherCyclesAreSummedWhereverThePayHeaderStands) {
  addOtherHeader("M", "5");
  addOtherHeader("B", "1.5");
  company.insert("P_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "SDF"},
                 {"201503", "M", "E2", money("7")});  // another employee: not counted
  start("E", "10000");
  EXPECT_EQ(OtherCyclesHeaderSum(*run, &OtherCycleHeader::sdf), money("6.5"));
  run->payHeader().cancel();
  ASSERT_TRUE(run->payHeader().findKey({"201503", "M", "E2"}));
  EXPECT_EQ(OtherCyclesHeaderSum(*run, &OtherCycleHeader::sdf), money("6.5"));
}

// What the other cycles hold is read once per employee: the next load, and another user's change
// from the next transaction on, read it again.
TEST_F(SdfTest, OtherCyclesAreReadAgainForTheNextLoadAndAnotherUsersChange) {
  addOtherHeader("M", "5");
  start("E", "10000");
  const auto otherSdf = [&] { return OtherCyclesHeaderSum(*run, &OtherCycleHeader::sdf); };
  EXPECT_EQ(otherSdf(), money("5"));
  addOtherHeader("B", "1.5");
  run->ResetForEmployee();
  EXPECT_EQ(otherSdf(), money("6.5"));
  {
    auto otherUser = db::Connection::open(company.target());
    db::Table headers(*otherUser, "P_HTRX");
    headers.setIndex("PERIOD;CYCLE;EMPCODE");
    headers.open();
    ASSERT_TRUE(headers.findKey({"201503", "B", "E1"}));
    headers.edit();
    headers.field("SDF").setAmount(money("2"));
    headers.post();
  }
  db::Transaction transaction(company.conn());
  EXPECT_EQ(otherSdf(), money("7"));
}

TEST_F(SdfTest, OtherCyclesChargingMoreGiveANegativeSdf) {
  addOtherHeader("M", "5");
  start("E", "1600");
  EXPECT_EQ(ComputeSdf(*run), money("-1.00"));
}

TEST_F(SdfTest, WageSourcesOfTheSdf) {
  // The other cycles' CPF wage and voluntary items count; an item of the current cycle counts
  // only through VoluntaryFundItems (the allowance pass's sum).
  company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "IS_FUND", "IS_VOL"},
                 {"VOL", "2015", "N", "T"});
  company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "IS_FUND", "IS_VOL"},
                 {"OTH", "2015", "N", "F"});
  addItem("E1", "M", "VOL", "200");
  addItem("E1", "M", "OTH", "300");
  addItem("E1", "E", "VOL", "999");
  start("E", "1000");
  run->emp.OtherCyclesCpfWage = money("400");
  run->emp.VoluntaryFundItems = money("100");
  // 1,000 + 400 + 100 + 200 = 1,700.00 at 0.25%.
  EXPECT_EQ(ComputeSdf(*run), money("4.25"));
  EXPECT_EQ(run->emp.VoluntaryFundItems, money("300"));
}

TEST_F(SdfTest, PrApprovedInThePeriodTakesTheWagesBeforeTheStatutoryBlock) {
  start("E", "400");
  run->emp.PrApprovedInPeriod = true;
  run->emp.OwBeforeStatutory = money("1500");
  run->emp.AwBeforeStatutory = money("500");
  run->emp.OtherCyclesNspOtSum = money("100");
  EXPECT_EQ(ComputeSdf(*run), money("5.25"));  // 2,100.00
}

TEST_F(SdfTest, ExemptionsReadThisEmployeesOwnRow) {
  addEmployee("E2");
  company.insert("EMPMISC", {"EMP_NO", "CHAR1"}, {"E2", "NOSDF"});
  start("E", "1600");
  // E2's exemption is not E1's: E1 has no row.
  EXPECT_EQ(ComputeSdf(*run), money("4.00"));

  company.insert("EMPMISC", {"EMP_NO", "NO_SDF"}, {"E1", "T"});
  start("M", "1600");
  run->payHeader().field("ANLV_BAL").setAmount(money("7"));
  EXPECT_EQ(ComputeSdf(*run), Amount());
  EXPECT_EQ(balance(), money("7"));  // nothing else runs
}

TEST_F(SdfTest, CharOneExemptsAndPensionPaysNone) {
  company.insert("EMPMISC", {"EMP_NO", "CHAR1"}, {"E1", "NOSDF"});
  start("E", "1600");
  EXPECT_EQ(ComputeSdf(*run), Amount());

  addEmployee("E2", {"FUND_LEVY"}, {"PENSION"});
  addHeader("E2", "E", "0");
  startRun("201503", "E");
  selectEmployee("E2");
  ASSERT_TRUE(run->payHeader().findKey({"201503", "E", "E2"}));
  run->payHeader().edit();
  run->SdfRate = money("0.25");
  run->emp.CpfTotalWage = money("1600");
  EXPECT_EQ(ComputeSdf(*run), Amount());
}

TEST_F(SdfTest, MsoContributionByRoundingOption) {
  struct Case {
    const char* oeaIra;
    const char* fundClass;
    const char* balance;
    bool wageKept;
  };
  const Case cases[] = {
      {"1", "T", "13.00", true},  // 12.3456 rounded up
      {"2", "T", "12.00", true},  // rounded half up
      {"2", "A", "12.00", true},
      {"", "T", "0.00", false},  // no contribution: the MSO wage is cleared
      {"1", "F", "0.00", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.oeaIra) + "/" + c.fundClass);
    setCompany({"OEA_IRA", "MSOMAX"}, {c.oeaIra, money("50")});
    setEmployee("E1", {"FUND_CLASS"}, {c.fundClass});
    start(std::string(1, "ABCDE"[n++]), "1600");
    run->emp.MsoWage = money("1234.56");
    ComputeMsoContribution(*run);
    EXPECT_EQ(balance(), money(c.balance));
    EXPECT_EQ(run->emp.MsoWage, c.wageKept ? money("1234.56") : Amount());
  }
}

TEST_F(SdfTest, MsoCapOtherCyclesAndTheYearlyAdditionalRoom) {
  setCompany({"OEA_IRA", "MSOMAX", "MSOADDMAX"}, {"2", money("10"), money("30")});
  setEmployee("E1", {"FUND_CLASS"}, {"A"});
  start("E", "0");
  run->emp.MsoWage = money("2000");      // 20.00 capped at 10.00
  run->emp.OtherCyclesMso = money("6");  // of which 2.00 additional
  run->emp.OtherCyclesMsoAdd = money("2");
  run->emp.OtherCyclesMsoAddWage = money("200");
  run->emp.YtdMsoWage = money("2500");
  run->emp.YtdMsoAdd = money("25");
  run->emp.CpfAdditionalWage = money("1000");  // room left: 3,000 - 2,700 = 300.00
  ComputeMsoContribution(*run);
  EXPECT_EQ(run->emp.MsoAddWage, money("300"));
  // 3.00, less the 0.00 over the yearly 30.00 (25 + 3 + 2).
  EXPECT_EQ(run->emp.MsoAdd, money("3"));
  EXPECT_EQ(balance(), money("9.00"));  // 10 - (6 - 2) + 3

  run->emp.YtdMsoAdd = money("27");  // 27 + 3 + 2 exceeds 30 by 2
  ComputeMsoContribution(*run);
  EXPECT_EQ(run->emp.MsoAdd, money("1"));

  run->emp.YtdMsoWage = money("2800");  // no room left
  ComputeMsoContribution(*run);
  EXPECT_EQ(run->emp.MsoAddWage, Amount());
  EXPECT_EQ(run->emp.MsoAdd, Amount());
  EXPECT_EQ(balance(), money("6.00"));
}

TEST_F(SdfTest, ANegativeMsoBalanceIsStoredAsZero) {
  setCompany({"OEA_IRA", "MSOMAX"}, {"2", money("50")});
  setEmployee("E1", {"FUND_CLASS"}, {"T"});
  start("E", "0");
  run->emp.MsoWage = money("500");
  run->emp.OtherCyclesMso = money("9");
  ComputeMsoContribution(*run);
  EXPECT_EQ(balance(), Amount());
}

}  // namespace
}  // namespace kalvo::engine::testing
