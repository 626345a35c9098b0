// CPF records: the other cycles' sums, the year's OW and AW to date, the CPFTRX record and the
// recurring ordinary wages.
#include "engine/statutory/cpf_records.h"

#include <gtest/gtest.h>

#include "engine/cpf_support.h"

namespace kalvo::engine::testing {
namespace {

class CpfRecordsTest : public CpfFixture {
 protected:
  // A wage summary with CPF wages and contributions, gross, MSO and NSP amounts.
  void addCycleSummary(const std::string& cycle, const char* ow) {
    addSummary("E1", "201503", cycle,
               {"ORI_OWWAGE", "CPFOWWAGE", "EMPLOYEECPF", "EMPLOYERCPF", "GROSSWAGE", "MSOWAGE",
                "NSPOT", "ACTUAL_AW_PAID"},
               {money(ow), money(ow), money("-100"), money("85"), 1000.0, money("40"), money("7"),
                money("3")});
  }
};

TEST_F(CpfRecordsTest, OtherCyclesOfThePeriod) {
  addCycleSummary("E", "500");
  load("E1", "201503", "E");
  SumOtherCycleCpfWages(*run);
  EXPECT_EQ(run->emp.OtherCyclesOwWage, Amount());  // only the current cycle
  EXPECT_EQ(run->emp.OtherCyclesGrossWage, Amount());

  // The other cycle's row, written before the next computation (by the import of that cycle),
  // counts in it.
  addCycleSummary("M", "400");
  addSummary("E1", "201504", "M", {"ORI_OWWAGE"}, {money("999")});  // another period
  load("E1", "201503", "E");
  SumOtherCycleCpfWages(*run);
  EXPECT_EQ(run->emp.OtherCyclesOwWage, money("400"));
  EXPECT_EQ(run->emp.OtherCyclesCpfOwWage, money("400"));
  EXPECT_EQ(run->emp.OtherCyclesCpfWage, money("400"));
  EXPECT_EQ(run->emp.OtherCyclesEmployeeCpf, money("-100"));
  EXPECT_EQ(run->emp.OtherCyclesEmployerCpf, money("85"));
  EXPECT_EQ(run->emp.OtherCyclesAwPaid, money("3"));
  EXPECT_EQ(run->emp.OtherCyclesNspOt, money("7"));

  // The mid-month run computed again sums the end-month's row.
  load("E1", "201503", "M");
  SumOtherCycleCpfWages(*run);
  EXPECT_EQ(run->emp.OtherCyclesOwWage, money("500"));
}

// Only rows besides the run's own row of the period and cycle count as other wage summaries.
TEST_F(CpfRecordsTest, OtherWageSummariesBesidesTheRunsOwnRow) {
  addEmployee("E2");
  addSummary("E2", "201502", "E", {"ORI_OWWAGE"}, {money("1")});  // the next employee's
  load("E1", "201503", "E");
  EXPECT_FALSE(run->HasOtherWageSummaries());
  addCycleSummary("E", "500");
  load("E1", "201503", "E");
  EXPECT_FALSE(run->HasOtherWageSummaries());
  load("E1", "201503", "M");
  EXPECT_TRUE(run->HasOtherWageSummaries());
  addSummary("E1", "201412", "E", {"ORI_OWWAGE"}, {money("1")});
  load("E1", "201503", "E");
  EXPECT_TRUE(run->HasOtherWageSummaries());
}

TEST_F(CpfRecordsTest, AFlaggedBRunStaysApartFromTheCpfOfTheOtherCycles) {
  company.insert("CYCLE", {"PERIOD", "CYCLE", "FLAG"}, {"201503", "B", "L"});
  addCycleSummary("E", "500");
  addCycleSummary("B", "300");
  load("E1", "201503", "M");
  SumOtherCycleCpfWages(*run);
  EXPECT_EQ(run->emp.CycleBFlag, "L");
  EXPECT_EQ(run->emp.OtherCyclesOwWage, money("500"));
  EXPECT_EQ(run->emp.OtherCyclesEmployeeCpf, money("-100"));
  EXPECT_EQ(run->emp.OtherCyclesGrossWage, money("2000"));  // gross, MSO, NSP of both
  EXPECT_EQ(run->emp.OtherCyclesMsoWage, money("80"));
  EXPECT_EQ(run->emp.OtherCyclesNspOt, money("14"));

  load("E1", "201503", "B");
  SumOtherCycleCpfWages(*run);
  EXPECT_EQ(run->emp.OtherCyclesOwWage, Amount());
  EXPECT_EQ(run->emp.OtherCyclesEmployeeCpf, Amount());
  EXPECT_EQ(run->emp.OtherCyclesCpfWage, money("500"));
  EXPECT_EQ(run->emp.OtherCyclesGrossWage, money("1000"));
}

TEST_F(CpfRecordsTest, YearToDateOwIsCappedMonthByMonth) {
  // 4,800.00 OW in every month of 2011, priced in September: January to July count 4,500.00,
  // August (still open when the walk ends) takes September's ceiling of 5,000.00, and
  // September's own rows do not count.
  for (int month = 1; month <= 9; ++month) {
    char period[8];
    std::snprintf(period, sizeof period, "2011%02d", month);
    addSummary("E1", period, "E", {"CPFOWWAGE", "CPFAWWAGE", "ACTUAL_AW_PAID"},
               {money("4800"), money("100"), money("10")});
  }
  addSummary("E1", "201109", "M", {"ACTUAL_AW_PAID"}, {money("25")});
  load("E1", "201109", "E");
  run->emp.YtdCappedOw = run->emp.YtdAw = Amount();
  SumCpfWagesToDate(*run, "201101", "201109");
  EXPECT_EQ(run->emp.YtdCappedOw, money("36300"));
  EXPECT_EQ(run->emp.YtdAw, money("800"));
  EXPECT_EQ(run->emp.PeriodOtherCyclesAwPaid, money("25"));

  // An employee without wage summaries, just before E1 in code order, sums none of E1's rows.
  run->emp.EmpCode = "E0";
  run->emp.YtdCappedOw = run->emp.YtdAw = Amount();
  SumCpfWagesToDate(*run, "201101", "201109");
  EXPECT_EQ(run->emp.YtdCappedOw, Amount());
  EXPECT_EQ(run->emp.YtdAw, Amount());
  EXPECT_EQ(run->emp.PeriodOtherCyclesAwPaid, Amount());
}

TEST_F(CpfRecordsTest, CpfTrxRecordAndItsWages) {
  load("E1", "201503", "E");
  run->emp.CpfTotalWage = money("1234.50");
  run->emp.CpfAwSubject = money("200");
  run->emp.CpfEmployeeRate = money("0.2");
  run->emp.CpfEmployerRate = money("0.17");
  run->emp.CpfEmployeeAmount = money("-246");
  run->emp.CpfEmployerAmount = money("210");
  run->emp.AgeYears = money("34.83");
  WriteCpfTrxRecord(*run, "201503", "5", "S", "201503");
  WriteCpfTrxRecord(*run, "201503", "5", "S", "201501");
  WriteCpfTrxRecord(*run, "201503", "5", "S", "201501");  // rewritten, not added
  EXPECT_EQ(cpfTrx("E1", "FORMULA")[0],
            "201503 201501 [CPF Wages$] :1234.50 x [EE Rate%]20.00 = [Employee Contribution$] "
            "-246.00\n[CPF Wages$] :1234.50 x [ER Rate%]17.00 = [Employer Contribution$] 210.00");
  EXPECT_EQ(cpfTrx("E1", "FUND_LEVY"),
            (std::vector<std::string>{"201503 201501 CLASS1", "201503 201503 CLASS1"}));

  // The mid-month run's catch-up of the same month is a row of its own.
  run->PayCycle = "M";
  WriteCpfTrxRecord(*run, "201503", "5", "S", "201501");
  EXPECT_EQ(cpfTrx("E1", "CPFEE").size(), 3u);

  addSummary("E1", "201501", "E", {"CPFOWWAGE", "CPFAWWAGE", "ACTUAL_AW_PAID"},
             {money("3000"), money("800"), money("300")});
  addSummary("E1", "201501", "M", {"CPFOWWAGE", "CPFAWWAGE", "ACTUAL_AW_PAID"},
             {money("1000"), money("0"), money("0")});
  addSummary("E1", "201503", "E", {"CPFOWWAGE", "CPFAWWAGE", "ACTUAL_AW_PAID"},
             {money("2500"), money("100"), money("50")});
  UpdateCpfTrxWages(*run);
  EXPECT_EQ(
      cpfTrx("E1", "CPFOWWAGE"),
      (std::vector<std::string>{"201503 201501 4000", "201503 201501 4000", "201503 201503 2500"}));
  // An earlier month's row takes that month's AW paid; the period's own keeps its AW.
  EXPECT_EQ(
      cpfTrx("E1", "ACTUAL_AW_PAID"),
      (std::vector<std::string>{"201503 201501 300", "201503 201501 300", "201503 201503 200"}));
}

TEST_F(CpfRecordsTest, CpfColumnsOfTheWageSummary) {
  load("E1", "201503", "E");
  run->emp.CpfTotalWage = money("4000");
  run->emp.CpfOrdinaryWage = money("3000");
  run->emp.CpfAdditionalWage = money("1000");
  run->emp.PrRatio = 0.5;
  run->emp.CpfAwSubject = money("1000");
  run->emp.AwEmployeeCpf = money("-200");
  run->emp.AwEmployerCpf = money("170");
  run->emp.OwEmployeeCpf = money("-600");
  run->emp.OwEmployerCpf = money("510");
  auto write = [&] {
    db::Table row(company.conn(), "YTDEMPL");
    row.open();
    row.append();
    WriteWageSummaryCpfColumns(*run, row, money("-800"), money("680"));
    return std::vector<Amount>{
        row.field("EMPLOYEECPF").asAmount(),    row.field("CPFOWWAGE").asAmount(),
        row.field("ORI_OWWAGE").asAmount(),     row.field("CPFAWWAGE").asAmount(),
        row.field("ACTUAL_AW_PAID").asAmount(), row.field("AWCPFEMPEE").asAmount(),
        row.field("OWCPFEMPER").asAmount()};
  };
  EXPECT_EQ(write(),
            (std::vector<Amount>{money("-800"), money("1500"), money("3000"), money("1000"),
                                 money("1000"), money("-200"), money("510")}));
  EXPECT_EQ(run->emp.PeriodOtherCyclesAwPaid, money("1000"));
  // Without CPF wage the wages and the shares are 0 whatever the run holds.
  run->emp.CpfTotalWage = Amount();
  EXPECT_EQ(write(), (std::vector<Amount>{money("-800"), Amount(), Amount(), Amount(), Amount(),
                                          Amount(), Amount()}));
}

TEST_F(CpfRecordsTest, RecurringOrdinaryWagesThatRunInThePeriod) {
  for (const char* code : {"ALW1", "ALW2", "ALW3", "ALW4", "@$OTADJU"}) {
    company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "IS_FUND"}, {code, "2015", "O"});
  }
  company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "IS_FUND"}, {"BONUS", "2015", "A"});
  const std::vector<std::string> columns = {"EMP_NO",  "ALLOW_CODE", "AMT",     "STARTDATE",
                                            "ENDDATE", "START_MTH",  "END_MTH", "END_YEAR"};
  // Ends 2999/12: counts. Ended in February: does not. Starts after March: counts. No dates.
  company.insert("EMP_ALW", columns,
                 {"E1", "ALW1", money("100"), ymd(2014, 1, 1), db::Value(), 1, 12, 2999});
  company.insert("EMP_ALW", columns,
                 {"E1", "ALW2", money("20"), ymd(2014, 1, 1), ymd(2015, 2, 28), 0, 0, 0});
  company.insert("EMP_ALW", columns,
                 {"E1", "ALW3", money("3"), db::Value(), db::Value(), 6, 12, 2015});
  company.insert("EMP_ALW", columns,
                 {"E1", "ALW4", money("4000"), db::Value(), db::Value(), 1, 2, 2015});
  company.insert("EMP_ALW", columns,
                 {"E1", "@$OTADJU", money("50000"), db::Value(), db::Value(), 0, 0, 0});
  company.insert("EMP_ALW", columns,
                 {"E1", "BONUS", money("60000"), db::Value(), db::Value(), 0, 0, 0});
  company.insert("EMP_ALW", columns,
                 {"E2", "ALW1", money("70000"), db::Value(), db::Value(), 0, 0, 0});
  load("E1", "201503", "E");
  EXPECT_EQ(SumRecurringOrdinaryWages(*run), money("103"));
}

}  // namespace
}  // namespace kalvo::engine::testing
