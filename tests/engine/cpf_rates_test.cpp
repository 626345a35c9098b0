// CPF rate tables and contributions: the table and key year of a period, band selection, the
// half-month rule, the MPF waiting period, other cycles' contributions and the missing row.
#include "engine/statutory/cpf_rates.h"

#include <gtest/gtest.h>

#include "engine/cpf_support.h"
#include "engine/statutory/cpf_records.h"
#include "engine/statutory/cpf_scheme.h"
#include "platform/base/error.h"

namespace kalvo::engine::testing {
namespace {

class CpfRatesTest : public CpfFixture {
 protected:
  // A CPFNEW2 row of the 2015 rates (YEAR "2016") for `scheme`, all ages, with the columns given.
  void addRateRow(const std::string& scheme, const std::vector<std::string>& columns,
                  const std::vector<db::Value>& values) {
    std::vector<std::string> c = {"YEAR", "CPF_CAT", "CPF_AGE_TYPE", "AGE_FROM", "AGE_TO"};
    std::vector<db::Value> v = {"2016", scheme, "01", 0.0, 0.0};
    c.insert(c.end(), columns.begin(), columns.end());
    v.insert(v.end(), values.begin(), values.end());
    company.insert("CPFNEW2", c, v);
  }
};

TEST(CpfRateTable, TableAndKeyYearByPeriod) {
  struct Case {
    const char* period;
    int dbYear;
    const char* table;
    int keyYear;
  };
  const Case cases[] = {
      {"200706", 2007, "CPF", 2007},     {"200707", 2007, "CPFNEW", 2007},
      {"201008", 2010, "CPFNEW", 2010},  {"201009", 2010, "CPFNEW2", 2010},
      {"200205", 2002, "CPF", 2001},     {"201104", 2011, "CPFNEW2", 2012},
      {"201110", 2011, "CPFNEW2", 2013}, {"201208", 2012, "CPFNEW2", 2013},
      {"201209", 2012, "CPFNEW2", 2014}, {"201405", 2014, "CPFNEW2", 2015},
      {"201510", 2015, "CPFNEW2", 2016}, {"201601", 2016, "CPFNEW2", 2016},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    EXPECT_EQ(CpfRateTableName(c.period), c.table);
    EXPECT_EQ(CpfRateKeyYear(c.period, c.dbYear), c.keyYear);
  }
}

TEST_F(CpfRatesTest, BandEdgesOfTheLowWages) {
  struct Case {
    const char* wage;
    int band;
    const char* employer;
  };
  // 2014, 50 and below: employer 16 % up to 500.00.
  const Case cases[] = {{"50", 0, "0"}, {"50.01", 1, "8"}, {"500", 1, "80"}, {"500.01", 2, "80"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wage);
    price("E1", "201406", "E", c.wage);
    EXPECT_EQ(run->emp.CpfBand, c.band);
    EXPECT_EQ(employerCpf(), money(c.employer));
    EXPECT_EQ(employeeCpf(), Amount());
  }
}

TEST_F(CpfRatesTest, HalfMonthRulePricesTheMidMonthOnTwiceItsWage) {
  setCompanyYear("2014", {"ISINCPREFIXS", "DEDUCT_MID_CPF"}, {"2", "T"});
  price("E1", "201406", "M", "1200");
  // Priced on 2,400.00 (band 5): employee 480, total 864; half of each.
  EXPECT_EQ(run->emp.CpfBand, 5);
  EXPECT_EQ(run->emp.CpfWageMultiplier, money("2"));
  EXPECT_EQ(employeeCpf(), money("-240"));
  EXPECT_EQ(employerCpf(), money("192"));

  // A contribution that another cycle of the period recorded (as the levy step's sums show)
  // switches the rule off: 1,200.00 at full rates less what that cycle paid.
  addSummary("E1", "201406", "E", {"EMPLOYEECPF", "EMPLOYERCPF"}, {money("-10"), money("8")});
  load("E1", "201406", "M");
  run->emp.CpfOrdinaryWage = run->emp.CpfTotalWage = money("1200");
  SumOtherCycleCpfWages(*run);
  SelectCpfScheme(*run);
  EXPECT_EQ(run->emp.CpfWageMultiplier, money("1"));
  EXPECT_EQ(employeeCpf(), money("-230"));
  EXPECT_EQ(employerCpf(), money("184"));
}

TEST_F(CpfRatesTest, MidMonthWithoutDeductionOnlyRefreshesTheOtherCycles) {
  addSummary("E1", "201503", "E", {"ORI_OWWAGE", "EMPLOYEECPF"}, {money("1800"), money("-360")});
  price("E1", "201503", "M", "1200");
  EXPECT_EQ(employeeCpf(), Amount());
  EXPECT_EQ(employerCpf(), Amount());
  EXPECT_EQ(run->emp.OtherCyclesOwWage, money("1800"));
  EXPECT_EQ(run->emp.OtherCyclesEmployeeCpf, money("-360"));
}

TEST_F(CpfRatesTest, OtherCyclesContributionsAreTakenOff) {
  // The mid-month run recorded 3,000.00 with its CPF; the end of the month adds 2,000.00: the
  // month's 5,000.00 cost 1,000 / 850 (2015), less what was recorded.
  addSummary("E1", "201503", "M", {"ORI_OWWAGE", "CPFOWWAGE", "EMPLOYEECPF", "EMPLOYERCPF"},
             {money("3000"), money("3000"), money("-600"), money("510")});
  price("E1", "201503", "E", "2000");
  EXPECT_EQ(employeeCpf(), money("-400"));
  EXPECT_EQ(employerCpf(), money("340"));

  // A month whose wages together fall into band 0 hands the recorded contributions back.
  addCpfEmployee("E2", ymd(1980, 5, 5), "CLASS1");
  addSummary("E2", "201503", "M", {"ORI_OWWAGE", "EMPLOYEECPF", "EMPLOYERCPF"},
             {money("20"), money("-4"), money("3")});
  price("E2", "201503", "E", "20");
  EXPECT_EQ(run->emp.CpfBand, 0);
  EXPECT_EQ(employeeCpf(), money("4"));
  EXPECT_EQ(employerCpf(), money("-3"));
}

TEST_F(CpfRatesTest, TableRatesAbove1ArePercentages) {
  struct Case {
    const char* scheme;
    double employerRate, employeeRate;
    const char *employer, *employee;
  };
  const Case cases[] = {{"COW", 17, 0.5, "0.17", "0.5"}, {"CSM", 1, 20, "1", "0.2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    addRateRow(c.scheme, {"S5_ER_OW", "S5_AW_EE"}, {c.employerRate, c.employeeRate});
    const std::string code = std::string("R") + c.scheme;
    addCpfEmployee(code, ymd(1980, 5, 5), c.scheme);
    price(code, "201503", "E", "1000");
    EXPECT_EQ(run->emp.CpfBand, 5);
    EXPECT_EQ(run->emp.CpfEmployerRate, money(c.employer));
    EXPECT_EQ(run->emp.CpfEmployeeRate, money(c.employee));
  }
}

TEST_F(CpfRatesTest, BandsWithoutEmployerRateArePassedOver) {
  // Bands 1 to 5 above 50, 100, 200, 300 and 1,000; a wage of 400.00 lies above band 4's edge.
  const std::vector<std::string> columns = {"SALARY_TO1", "SALARY_TO2", "SALARY_TO3", "SALARY_TO4",
                                            "SALARY_TO5", "S2_ER%",     "S3_ER%",     "S4_ER%"};
  addRateRow(
      "NPE", columns,
      {money("50"), money("100"), money("200"), money("300"), money("1000"), 0.1, 0.12, 0.0});
  addRateRow("PEN", columns,
             {money("50"), money("100"), money("200"), money("300"), money("1000"), 0.1, 0.0, 0.0});
  addCpfEmployee("N1", ymd(1980, 5, 5), "NPE");
  addCpfEmployee("N2", ymd(1980, 5, 5), "PEN");
  price("N1", "201503", "E", "400");
  EXPECT_EQ(run->emp.CpfBand, 3);
  EXPECT_EQ(run->emp.CpfEmployerRate, money("0.12"));
  price("N2", "201503", "E", "400");
  EXPECT_EQ(run->emp.CpfBand, 2);
  EXPECT_EQ(run->emp.CpfEmployerRate, money("0.1"));
}

TEST_F(CpfRatesTest, MpfContributionsStartAfterTheWaitingPeriod) {
  // Hired on 15 January: 60 days later is 16 March, so contributions start in April.
  addRateRow("MPF", {"SALARY_TO1", "SALARY_TO2", "S5_ER_OW", "S5_AW_EE"},
             {money("50"), money("500"), 0.05, 0.05});
  addCpfEmployee("M1", ymd(1980, 5, 5), "MPF", DateTime(), {"HIRED_DATE"}, {ymd(2015, 1, 15)});
  for (const char* period : {"201501", "201502", "201503"}) {
    SCOPED_TRACE(period);
    price("M1", period, "E", "2000");
    EXPECT_EQ(employeeCpf(), Amount());
    EXPECT_EQ(employerCpf(), Amount());
  }
  price("M1", "201504", "E", "2000");
  EXPECT_EQ(employeeCpf(), money("-100"));
  EXPECT_EQ(employerCpf(), money("100"));
}

TEST_F(CpfRatesTest, NoRateRowStopsTheEmployeeNamingWhatIsMissing) {
  addCpfEmployee("X1", ymd(1980, 1, 10), "MPF");
  try {
    price("X1", "201503", "E", "2000");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "ERROR 9901. CPF Table not found!. CPFNEW2 has no rate row for year 2016, scheme "
              "MPF and age 35.17 (Employee# X1). Please call your payroll support line for "
              "assistance.!");
  }
}

// The bracket table before July 2007: bracket 3 graduates the employee share by
// FRACTOR1_3 / FRACTOR2_3 above AMT1_3 only when FRACTOR2_3 is set, and a second threshold
// without its divisor is a setup error.
TEST_F(CpfRatesTest, OldBracketThreeGraduation) {
  load("E1", "201503", "E");
  run->PayPeriod = "200601";
  run->emp.CpfBand = 3;
  run->emp.CpfTotalWage = money("600");
  run->emp.CpfEmployerRate = money("20");  // total rate, percent
  run->emp.CpfEmployeeRate = money("0");
  run->emp.CpfFractor1 = money("1");
  run->emp.CpfFractor2 = money("2");
  run->emp.CpfBandAmount1 = money("500");
  ComputeCpfOldContribution(*run);
  // Employee (600 - 500) x 1/2 = 50; total 120 + employee part.
  EXPECT_EQ(employeeCpf(), money("-50"));
  EXPECT_EQ(employerCpf(), money("70"));

  run->emp.CpfFractor2 = Amount();
  ComputeCpfOldContribution(*run);
  EXPECT_EQ(employeeCpf(), Amount());
  EXPECT_EQ(employerCpf(), money("120"));

  run->emp.CpfBandAmount2 = money("400");
  run->emp.CpfFractor1A = money("1");
  EXPECT_THROW(ComputeCpfOldContribution(*run), Error);
}

}  // namespace
}  // namespace kalvo::engine::testing
