// The foreign-worker levy: levy days from the pass dates, the half-year rows, a change of class,
// the PR start of the period and the mid-month CPF option.
#include "engine/statutory/levy.h"

#include <gtest/gtest.h>

#include "engine/engine_test_support.h"
#include "engine/statutory/totals.h"
#include "support/values.h"

namespace kalvo::engine::testing {
namespace {

using test::money;

// Each case's dates run through LevyDaysFromPassDates for a month of 2015. Days are compared only
// when prorate is true, so the days given for the whole-month, renewal and issued-on-the-1st cases
// go unchecked. The counts show which end days are included: cancelled on the 11th gives 10 (1st
// to 10th), expiring on the 10th after issue on the 2nd gives 9 (2nd to 10th), issued on the 21st
// gives 11 (21st to 31st), and PR approved on the 16th gives 15.
TEST(LevyDaysTest, DaysFromThePassDates) {
  struct Case {
    const char* why;
    LevyPassDates dates;
    int month;  // of 2015
    int days;
    bool prorate;
    bool boundary;
  };
  // A hire date years before the period, so the hire date never trims the month in the cases built
  // from it.
  const DateTime longAgo = ymd(2010, 1, 4);
  // Takes the case's dates by value and only fills in the hire date, so each case names just the
  // pass dates it tests.
  auto hiredLongAgo = [&](LevyPassDates d) {
    d.hired = longAgo;
    return d;
  };
  const Case cases[] = {
      {"whole month", hiredLongAgo({}), 3, 0, false, false},
      {"cancelled on the 11th", hiredLongAgo({.cancelled = ymd(2015, 3, 11)}), 3, 10, true, true},
      {"cancelled on the 11th, issued on the 3rd",
       hiredLongAgo({.cancelled = ymd(2015, 3, 11), .issued = ymd(2015, 3, 3)}), 3, 8, true, true},
      {"expiring on the last day of a 30-day month", hiredLongAgo({.expiry = ymd(2015, 4, 30)}), 4,
       30, true, true},
      {"expiring on the 10th, issued on the 2nd",
       hiredLongAgo({.expiry = ymd(2015, 3, 10), .issued = ymd(2015, 3, 2)}), 3, 9, true, true},
      {"new pass issued on the 21st", hiredLongAgo({.issued = ymd(2015, 3, 21)}), 3, 11, true,
       true},
      {"renewal issued on the 21st", hiredLongAgo({.issued = ymd(2015, 3, 21), .renewal = true}), 3,
       0, false, false},
      {"new pass issued on the 1st", hiredLongAgo({.issued = ymd(2015, 3, 1)}), 3, 31, false, true},
      {"leaving on the 20th", hiredLongAgo({.terminated = ymd(2015, 3, 20)}), 3, 20, true, true},
      {"leaving on the last day", hiredLongAgo({.terminated = ymd(2015, 3, 31)}), 3, 31, false,
       true},
      {"leaving on the 20th, pass expiring on the 15th",
       hiredLongAgo({.expiry = ymd(2015, 3, 15), .terminated = ymd(2015, 3, 20)}), 3, 15, true,
       true},
      {"hired on the 5th, leaving on the 20th",
       {.hired = ymd(2015, 3, 5), .terminated = ymd(2015, 3, 20)},
       3,
       16,
       true,
       true},
      {"PR approved on the 16th", hiredLongAgo({.prApproved = ymd(2015, 3, 16)}), 3, 15, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const LevyDays r = LevyDaysFromPassDates(c.dates, 2015, c.month);
    if (c.prorate) {
      EXPECT_EQ(r.days, c.days);
    }
    EXPECT_EQ(r.prorate, c.prorate);
    EXPECT_EQ(r.boundary, c.boundary);
  }
}

// 2015 half-year 1 levy rows: FW1 charges 10 a day capped at 265 a month, and FW2 charges 12 a day
// capped at 300.
class LevyTest : public DriverFixture {
 protected:
  LevyTest() {
    levy("2015", "FW1", "1", "10", "265");
    levy("2015", "FW2", "1", "12", "300");
  }
  // Each row goes in under the category "FWL", with money values for the daily rate and the
  // monthly cap.
  void levy(const char* year, const char* levyClass, const char* part, const char* daily,
            const char* monthly) {
    company.insert("FW_LEVY",
                   {"YEAR", "CLASS", "CATEGORY", "PERIOD_PART", "DAILY_RATE", "MAX_PER_MTH"},
                   {year, levyClass, "FWL", part, money(daily), money(monthly)});
  }
  // A run of the period and cycle for "E1" of the levy class, without the load: the period's
  // dates and working days are set here (March 2015: 31 working days in the test calendar).
  void start(const std::string& cycle, const std::string& fundLevy,
             const std::string& period = "201503") {
    // Each call inserts a pay header for the period and cycle. A test that calls start twice for
    // the same period and cycle must first delete P_HTRX, or the key repeats.
    company.insert("P_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "BASIC", "PAYDAY"},
                   {period, cycle, "E1", money("2000"), money("20")});
    startRun(period, cycle);
    selectEmployee("E1");
    ASSERT_TRUE(run->payHeader().findKey({period, cycle, "E1"}));
    run->emp.PeriodYear = std::stoi(period.substr(0, 4));
    run->emp.PeriodMonth = std::stoi(period.substr(4, 2));
    run->emp.PeriodStart = ymd(run->emp.PeriodYear, run->emp.PeriodMonth, 1);
    run->emp.PeriodMid = ymd(run->emp.PeriodYear, run->emp.PeriodMonth, 15);
    run->emp.PeriodEnd = ymd(2015, 3, 31);
    run->emp.WorkDaysFirstHalf = money("10");
    run->emp.WorkDaysSecondHalf = money("10");
    run->emp.FundLevy = fundLevy;
    // Ordinary 2,000 plus additional 500 gives a total CPF wage of 2,500. The tests compare
    // against this total to see whether the levy step clears, keeps or rebuilds it.
    run->emp.CpfOrdinaryWage = money("2000");
    run->emp.CpfAdditionalWage = money("500");
    run->emp.CpfTotalWage = money("2500");
  }
};

// The end-month run charges FW1's monthly cap of 265. The mid-month run charges nothing and logs
// nothing.
TEST_F(LevyTest, WholeMonthInTheEndMonthRunOnly) {
  start("E", "FW1");
  EXPECT_EQ(DetermineLevyScheme(*run), money("265"));
  EXPECT_EQ(run->emp.CpfTotalWage, Amount());  // a levy class pays no CPF
  start("M", "FW1");
  EXPECT_EQ(DetermineLevyScheme(*run), Amount());
  EXPECT_TRUE(logMessages().empty());
}

// The cancellation on the 11th leaves 10 levy days at 10 a day, which is 100 even in the "M" run.
TEST_F(LevyTest, CancelledPassIsChargedByDaysAlsoMidMonth) {
  setEmployee("E1", {"EMP_PASS_CANCEL"}, {ymd(2015, 3, 11)});
  start("M", "FW1");
  EXPECT_EQ(DetermineLevyScheme(*run), money("100"));
}

TEST_F(LevyTest, DaysAreCappedAtTheMonthlyLevy) {
  setEmployee("E1", {"EMP_PASS_ISSUE_DATE"}, {ymd(2015, 3, 2)});  // 30 days x 10
  start("E", "FW1");
  EXPECT_EQ(DetermineLevyScheme(*run), money("265"));
}

TEST_F(LevyTest, ChangeOfClassWithinTheMonth) {
  const struct {
    int day;           // of the change in March
    const char* levy;  // FW1 up to the change, FW2 after it
  } cases[] = {
      {10, "352"},  // 10 x 10 + 21 x 12
      {30, "277"},  // 30 x 10 capped at 265, + 1 x 12
      {31, "265"},  // the whole month at FW1 (capped); FW2's part is empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    // FWL1TOFWL2 holds the class before the change, while start() sets the current class FW2.
    setEmployee("E1", {"FWLCHGDATE", "FWL1TOFWL2"}, {ymd(2015, 3, c.day), "FW1"});
    // Clears the header inserted by the previous case's start().
    db::Query(company.conn(), "DELETE FROM P_HTRX").execute();
    start("E", "FW2");
    EXPECT_EQ(DetermineLevyScheme(*run), money(c.levy));
  }
}

// A change dated in April leaves all of March at the old class, and FundLevy is put back to FW1.
TEST_F(LevyTest, ChangeOfClassNextMonthKeepsTheOldClass) {
  setEmployee("E1", {"FWLCHGDATE", "FWL1TOFWL2"}, {ymd(2015, 4, 10), "FW1"});
  start("E", "FW2");
  EXPECT_EQ(DetermineLevyScheme(*run), money("265"));
  EXPECT_EQ(run->emp.FundLevy, "FW1");
}

TEST_F(LevyTest, MissingHalfYearRowGivesNoLevyAndIsLogged) {
  // Only part 1 exists: July takes part 2, and the part-1 row the class check stood on is not
  // priced.
  start("E", "FW1", "201507");
  EXPECT_EQ(DetermineLevyScheme(*run), Amount());
  EXPECT_EQ(logMessages(), std::vector<std::string>{
                               "FW1 Levy code not found Year 2015 (half-year 2). Employee# E1"});
  EXPECT_EQ(ui.texts("message"), std::vector<std::string>{"FW1 Levy code not found Year 2015"});
}

// Both half-year rows are added for 2010 to 2014 and for 2016. For 2015 only part 2 is added,
// because the fixture already holds part 1 with a cap of 265. Each case gives the MAX_PER_MTH of
// the row the lookup must land on, and "0" means the lookup must fail.
TEST_F(LevyTest, HalfYearRowByWindow) {
  for (const char* year : {"2010", "2011", "2012", "2013", "2014", "2016"}) {
    levy(year, "FW1", "1", "1", "101");
    levy(year, "FW1", "2", "2", "102");
  }
  levy("2015", "FW1", "2", "2", "102");
  const std::pair<const char*, const char*> cases[] = {
      {"201006", "101"}, {"201007", "102"}, {"201106", "101"}, {"201112", "102"},
      {"201212", "0"},   {"200912", "0"},   {"201306", "102"}, {"201401", "101"},
      {"201407", "102"}, {"201506", "265"}, {"201507", "102"}, {"201601", "102"},
  };
  for (const auto& [period, levyRow] : cases) {
    SCOPED_TRACE(period);
    startRun(period, "E");
    // No employee load runs here, so the period and year that the lookup reads are set by hand.
    run->PayPeriod = period;
    run->emp.PeriodYear = std::stoi(std::string(period).substr(0, 4));
    const bool found = LocateLevyByHalfYear(*run, "FW1");
    EXPECT_EQ(found, std::string(levyRow) != "0");
    if (found) {
      // A successful lookup leaves mod->TableFWL positioned on the matched row.
      EXPECT_EQ(mod->TableFWL.field("MAX_PER_MTH").asAmount(), money(levyRow));
    }
  }
  // A class with no FW_LEVY rows finds nothing.
  startRun("201503", "E");
  EXPECT_FALSE(LocateLevyByHalfYear(*run, "CLASS1"));
}

// Approval on the 16th leaves 15 levy days, and 15 x 10 = 150. The CPF wage is not cut to the PR
// part.
TEST_F(LevyTest, LevyClassApprovedAsPrOnThe16th) {
  setEmployee("E1", {"PR_APPROVE_DATE"}, {ymd(2015, 3, 16)});
  start("E", "FW1");
  EXPECT_EQ(DetermineLevyScheme(*run), money("150"));
  EXPECT_TRUE(run->emp.PrApprovedInPeriod);
  EXPECT_TRUE(run->emp.PrProrated);
  EXPECT_EQ(run->emp.CpfTotalWage, money("2500"));  // the whole month's CPF wage
}

// start() inserts the "E" header, so this "M" header has its own key. The "M" summary row supplies
// the other cycle's ordinary and additional wages.
TEST_F(LevyTest, PrApprovedInsideThePeriod) {
  addHeader("E1", "M", "0");
  company.insert("YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE", "ORI_OWWAGE", "ORI_AWWAGE"},
                 {"E1", "201503", "M", money("700"), money("100")});
  setEmployee("E1", {"PR_APPROVE_DATE"}, {ymd(2015, 3, 21)});
  start("E", "PR");
  EXPECT_EQ(DetermineLevyScheme(*run), Amount());
  // 11 working days from the approval to the period end over 20 pay days.
  EXPECT_DOUBLE_EQ(run->emp.PrRatio, 0.55);
  EXPECT_TRUE(run->emp.PrApprovedInPeriod);
  EXPECT_EQ(run->emp.CpfTotalWage, money("3300"));  // 2,000 + 500 + 700 + 100
  // This is the run's own CPF total, 2,000 + 500, before the "M" cycle's wages were added.
  EXPECT_EQ(run->emp.PrStartMonthWage, money("2500"));
}

// With no approval date a PR class gets no levy, the error is logged, and the CPF wage is left as
// start() set it.
TEST_F(LevyTest, PrClassWithoutApprovalDateIsLogged) {
  start("E", "PR");
  EXPECT_EQ(DetermineLevyScheme(*run), Amount());
  EXPECT_EQ(logMessages(), std::vector<std::string>{"PR Approval date is blank. Employee# E1"});
  EXPECT_EQ(run->emp.CpfTotalWage, money("2500"));
}

TEST_F(LevyTest, NoneWithoutApprovalChangesNothing) {
  setCompany({"DEDUCT_MID_CPF"}, {"F"});
  start("M", "NONE");
  // An out-of-range ratio is planted to show that without an approval date it neither prorates nor
  // changes the CPF wage.
  run->emp.PrRatio = 3.0;
  EXPECT_EQ(DetermineLevyScheme(*run), Amount());
  EXPECT_EQ(run->emp.CpfTotalWage, money("2500"));
  EXPECT_FALSE(run->emp.PrProrated);
}

// CLASS1 has no FW_LEVY row. The planted 9,999 comes back as 2,000 + 500. The 700 held for cycle
// "S" is not taken into OtherCyclesOwWage. The step also writes "2" into PAYPARA1.ISINCPREFIXS.
TEST_F(LevyTest, MidMonthRunWithoutCpfAndTheDefaultPrefix) {
  company.insert("YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE", "ORI_OWWAGE"},
                 {"E1", "201503", "S", money("700")});
  setCompany({"DEDUCT_MID_CPF"}, {"F"});
  start("M", "CLASS1");
  run->emp.CpfTotalWage = money("9999");
  DetermineLevyScheme(*run);
  EXPECT_EQ(run->emp.CpfTotalWage, money("2500"));
  EXPECT_EQ(run->emp.OtherCyclesOwWage, Amount());
  db::Table setup(company.conn(), "PAYPARA1");
  setup.open();
  EXPECT_EQ(setup.field("ISINCPREFIXS").asString(), "2");
}

// With CODE4 "T", two no-pay absent days at FW2's daily 12 post an FWL item of -24.
TEST_F(LevyTest, LevyItemForNoPayDays) {
  setCompany({"CODE4"}, {"T"});
  start("E", "FW2");
  run->emp.NplAbsentDays = money("2");
  PostLevyForNplDays(*run);
  EXPECT_EQ(itemAmount("E1", "E", "FWL"), money("-24"));
}

TEST_F(LevyTest, PrApprovalAndLeavingInThePeriod) {
  // Approved on the 11th, leaving on the 20th: 10 working days.
  setEmployee("E1", {"PR_APPROVE_DATE", "TERMINATION_DATE"}, {ymd(2015, 3, 11), ymd(2015, 3, 20)});
  start("E", "PR");
  // Only salaried employees take the current salary when the ordinary wage is rebuilt.
  run->emp.CurrentSalary = money("3100");
  run->emp.CpfOrdinaryWage = money("2300");  // basic 2,000.00 and 300.00 of other pay
  DetermineLevyScheme(*run);
  // Salaried: the ordinary wage becomes 3,100.00 x 10 / 20 working days + 300.00.
  EXPECT_EQ(run->emp.CpfOrdinaryWage, money("1850"));
  EXPECT_EQ(run->emp.PrRatio, 1.0);
  // 1,850 ordinary plus 500 additional gives 2,350. For salaried pay the ratio stays 1.0, because
  // the proration is already inside the ordinary wage.
  EXPECT_EQ(run->emp.CpfTotalWage, money("2350"));

  setEmployee("E1", {"PAY_TYPE"}, {"D1"});
  // The new "M" header needs no deletion, since its cycle differs from the first run's. start()
  // resets the ordinary wage to 2,000, and with pay by days it is left there while the ratio
  // becomes 10 / 20.
  start("M", "PR");  // by days: 10 of the 20 pay days
  DetermineLevyScheme(*run);
  EXPECT_DOUBLE_EQ(run->emp.PrRatio, 0.5);
  EXPECT_EQ(run->emp.CpfOrdinaryWage, money("2000"));
}

}  // namespace
}  // namespace kalvo::engine::testing
