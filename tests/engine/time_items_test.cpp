// Time items: the no-pay-leave, absence and rest-day rows, their rates by pay type and rate
// formula, previous-period rates, rounding and signs.
#include "engine/rules/time_items.h"

#include <gtest/gtest.h>

#include "engine/pay_rules_support.h"

namespace kalvo::engine::testing {
namespace {

// The four no-pay-leave day kinds; EveryRowIsEnsured expects a row of each after ComputeNplDays.
const char* const kNplDays[] = {"NPL Day-C", "NPL Day-L", "NPL Day-N", "NPL Day-O"};
// The eight rest-day kinds, in the order that the rate tables of RestDaysAtTheirDayRates and
// RestDayBases follow position by position, so this order cannot change without them.
const char* const kRestDays[] = {"0.5D Day", "1.0D Day", "2.0D Day", "0.5LDay#",
                                 "1.0LDay#", "2.0LDay#", "1.5D Day", "1.5LDay#"};

class TimeItemsTest : public PayRuleFixture {
 protected:
  // Reads a money column of the employee's cycle "E" row of the given kind; nplDay, absence and
  // restDay bind it to their table and kind column.
  Amount value(const char* table, const char* typeColumn, const std::string& code,
               const std::string& type, const char* column) {
    return rowValue(table, {"CYCLE", "EMPCODE", typeColumn}, {"E", code, type}, column).toAmount();
  }
  Amount nplDay(const std::string& code, const std::string& type, const char* column) {
    return value("P_DTRXND", "NPL_DAY_TYPE", code, type, column);
  }
  Amount absence(const std::string& code, const std::string& type, const char* column) {
    return value("P_DTRXAS", "ABSENT_TYPE", code, type, column);
  }
  Amount restDay(const std::string& code, const std::string& type, const char* column) {
    return value("P_DTRXRD", "RESTDAY_TYPE", code, type, column);
  }
};

struct DayRateCase {
  const char* name;
  // The pay type of the case: "S", "D1" or "HR8", priced monthly, daily or hourly by the cases
  // below.
  const char* payType;
  const char* salary;
  const char* code;      // NPLRATE_FMLR_CODE
  const char* code6;     // PAYPARA1.CODE6
  const char* calendar;  // March work codes; empty: every day a full day
  const char* rate;      // RATE of "NPL Day-C"
  const char* amount;    // its AMOUNT for 2 days
};

TEST_F(TimeItemsTest, NoPayLeaveDayRateByPayTypeAndFormula) {
  // Gives the pay type "HR8" its 8 daily hours, so the hourly case prices 9.5 x 8 = 76.
  company.insert("PPARA_DR", {"YEAR", "DAY_DESC", "DAILY_HOUR"}, {"2015", "HR8", 8.0});
  // Worked numbers: 2,600 / 26 = 100; March's calendar has 21 full days and one H, so 2,600 / 21.5
  // = 120.9302..., kept to four decimals with CODE6 "6" and to cents without; two days at either
  // rate give -241.86.
  const DayRateCase cases[] = {
      {"monthly, salary / 26", "S", "2600", "3", "", "", "100", "-200"},
      {"working days, six decimals", "S", "2600", "1", "6", "FFFFFFFFFFFFFFFFFFFFFHOOOOOOOOO",
       "120.9302", "-241.86"},
      {"working days, two decimals", "S", "2600", "1", "", "FFFFFFFFFFFFFFFFFFFFFHOOOOOOOOO",
       "120.93", "-241.86"},
      {"daily: the day salary", "D1", "80", "3", "", "", "80", "-160"},
      {"hourly: salary x daily hours", "HR8", "9.5", "3", "", "", "76", "-152"},
      {"no rate formula", "S", "2600", "", "", "", "0", "0"},
  };
  int n = 0;
  for (const DayRateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh employee per case (T1 to T6) keeps earlier cases' rows out of the lookups; the
    // sixth, with no rate formula, is the T6 of the log check below.
    const std::string code = "T" + std::to_string(++n);
    addEmployee(code, {"PAY_TYPE", "NPLRATE_FMLR_CODE"}, {c.payType, c.code}, c.salary);
    if (*c.calendar != 0) setMarchCalendar(code, c.calendar);
    addHeader(code, "E", "0");
    addTimeRow("P_DTRXND", "NPL_DAY_TYPE", code, "E", "NPL Day-C", 2);
    // CODE6 is set in every case, so an earlier case's "6" does not carry over.
    setCompany({"CODE6"}, {c.code6});
    startRun();
    load(code);
    ComputeNplDays(*run);
    EXPECT_EQ(nplDay(code, "NPL Day-C", "RATE"), money(c.rate));
    EXPECT_EQ(nplDay(code, "NPL Day-C", "AMOUNT"), money(c.amount));
  }
  // The undefined code is logged once for the employee, not once per row.
  EXPECT_EQ(logMessages(), std::vector<std::string>{"Employee# T6 Rate formula code [] for no-pay "
                                                    "leave not defined ! Rate 0 used."});
}

// An employee without rows gets all eighteen, priced at the current rates with nothing to pay.
TEST_F(TimeItemsTest, EveryRowIsEnsured) {
  addHeader("E1", "E", "2600");
  startRun();
  load("E1");
  ComputeNplDays(*run);
  ComputeNplHours(*run);
  ComputeAbsence(*run);
  ComputeRestDayPay(*run);
  // 4 + 2 + 4 + 8 = 18 rows, one per kind, each with nothing to pay.
  EXPECT_EQ(company.count("P_DTRXND"), 4);
  EXPECT_EQ(company.count("P_DTRXNH"), 2);
  EXPECT_EQ(company.count("P_DTRXAS"), 4);
  EXPECT_EQ(company.count("P_DTRXRD"), 8);
  for (const char* type : kNplDays) {
    EXPECT_EQ(nplDay("E1", type, "RATE"), money("100")) << type;
    EXPECT_EQ(nplDay("E1", type, "AMOUNT"), Amount()) << type;
    EXPECT_EQ(nplDay("E1", type, "FREQUENCY"), Amount()) << type;
  }
  // 2,600 x 12 / 2,496 hours a year = 12.50.
  EXPECT_EQ(value("P_DTRXNH", "NPL_HOUR_TYPE", "E1", "NPL Hr-C", "RATE"), money("12.50"));
  // No rest-day row carries a frequency, so the total stays zero.
  EXPECT_EQ(run->emp.RestDayTotal, Amount());
}

// "-L" rows take last period's rate when there is one; otherwise last month's salary over last
// period's working days (formula "1"), as the "-O" rows do with the current salary.
TEST_F(TimeItemsTest, PreviousPeriodRatesAndWorkingDays) {
  // Formula "1" divides by the period's working days; with no calendar every day counts, 31 in
  // March and 28 in February.
  setEmployee("E1", {"NPLRATE_FMLR_CODE"}, {"1"});
  addHeader("E1", "E", "2600");
  addTimeRow("P_DTRXND", "NPL_DAY_TYPE", "E1", "E", "NPL Day-L", 1);
  {
    SCOPED_TRACE("no previous rate");
    startRun();
    load("E1");
    ComputeNplDays(*run);
    EXPECT_EQ(nplDay("E1", "NPL Day-C", "RATE"), money("83.87"));  // 2,600 / 31
    EXPECT_EQ(nplDay("E1", "NPL Day-L", "RATE"), money("92.86"));  // 2,600 / 28
    EXPECT_EQ(nplDay("E1", "NPL Day-L", "AMOUNT"), money("-92.86"));
    EXPECT_EQ(nplDay("E1", "NPL Day-N", "RATE"), money("83.87"));
    EXPECT_EQ(nplDay("E1", "NPL Day-O", "RATE"), money("92.86"));
  }
  {
    SCOPED_TRACE("previous rate 95.5");
    // A 201502 "NPL Day-C" row of rate 95.5 is last period's rate, which "-L" now takes instead of
    // 2,600 / 28.
    addTimeRow("P_DTRXND", "NPL_DAY_TYPE", "E1", "E", "NPL Day-C", 0, "95.5", "201502");
    startRun();
    load("E1");
    ComputeNplDays(*run);
    EXPECT_EQ(nplDay("E1", "NPL Day-L", "RATE"), money("95.5"));
    EXPECT_EQ(nplDay("E1", "NPL Day-L", "AMOUNT"), money("-95.5"));
  }
}

// The absence rate's formula is PAYPARA1.PREMIUM: "90" is the employee's code, "99" the ratio
// formula "A" (12 x salary / the year code's factor, here 312).
TEST_F(TimeItemsTest, AbsenceRateByPremiumCode) {
  setEmployee("E1", {"NPLRATE_FMLR_CODE"}, {"4"});
  // The year-code factor 312 that ratio formula "A" divides into 12 x salary: 31,200 / 312 = 100.
  company.insert("YRCODE", {"YRCODE", "CODE", "VALUE"}, {"", "", 312.0});
  addHeader("E1", "E", "2600");
  addTimeRow("P_DTRXAS", "ABSENT_TYPE", "E1", "E", "Absent-C", 1.5);
  // Premium 3 gives 2,600 / 26 = 100; 90 takes the employee's formula "4", 118.18; 99 the ratio
  // formula, 100; for 8, 1.5 x 86.67 = 130.005 becomes -130.01, so the amount is priced on the
  // rounded rate.
  const struct {
    double premium;
    const char* rate;
    const char* amount;
  } cases[] = {
      {3, "100", "-150"}, {90, "118.18", "-177.27"}, {99, "100", "-150"}, {8, "86.67", "-130.01"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.premium);
    setCompany({"PREMIUM"}, {c.premium});
    startRun();
    load("E1");
    ComputeAbsence(*run);
    EXPECT_EQ(absence("E1", "Absent-C", "RATE"), money(c.rate));
    EXPECT_EQ(absence("E1", "Absent-C", "AMOUNT"), money(c.amount));
  }
}

// Last period's "Absent-C" rate is rounded to the decimals of this period's "Absent-C" row.
TEST_F(TimeItemsTest, PreviousAbsenceRateTakesTheCurrentRowsDecimals) {
  setEmployee("E1", {"NPLRATE_FMLR_CODE"}, {"1"});
  setCompany({"PREMIUM"}, {90.0});
  addHeader("E1", "E", "2600");
  addTimeRow("P_DTRXAS", "ABSENT_TYPE", "E1", "E", "Absent-C", 0, "95.5551", "201502");
  for (const char* code6 : {"", "6"}) {
    SCOPED_TRACE(code6);
    // CODE6 "6" keeps the current row at four decimals, so the old rate stays 95.5551; empty
    // rounds it to cents, 95.56.
    setCompany({"CODE6"}, {code6});
    startRun();
    load("E1");
    ComputeAbsence(*run);
    EXPECT_EQ(absence("E1", "Absent-L", "RATE"), money(*code6 ? "95.5551" : "95.56"));
  }
}

TEST_F(TimeItemsTest, NoPayLeaveByHour) {
  addHeader("E1", "E", "2600");
  addTimeRow("P_DTRXNH", "NPL_HOUR_TYPE", "E1", "E", "NPL Hr-C", 3);
  addTimeRow("P_DTRXNH", "NPL_HOUR_TYPE", "E1", "E", "NPL Hr-L", 1);
  // Last period's "NPL Hr-C" rate, which the "-L" row takes, rounded to this period's decimals.
  addTimeRow("P_DTRXNH", "NPL_HOUR_TYPE", "E1", "E", "NPL Hr-C", 0, "11.111", "201502");
  const auto hour = [&](const char* type, const char* column) {
    return value("P_DTRXNH", "NPL_HOUR_TYPE", "E1", type, column);
  };
  {
    SCOPED_TRACE("(salary + no-pay-leave base) x 12 / hours per year");
    startRun();
    load("E1");
    // Set on the loaded run before ComputeNplHours: (2,600 + 104) x 12 / 2,496 = 13, and 3 hours
    // give -39.
    run->emp.NplBaseAmount = money("104");
    ComputeNplHours(*run);
    EXPECT_EQ(hour("NPL Hr-C", "RATE"), money("13"));
    EXPECT_EQ(hour("NPL Hr-C", "AMOUNT"), money("-39"));
    EXPECT_EQ(hour("NPL Hr-L", "RATE"), money("11.11"));  // last period's, rounded
  }
  {
    SCOPED_TRACE("six decimals with CODE5 6");
    // CODE5 "6" keeps hourly rates to four decimals; the amount, 3 x 12.5048 = 37.5144, is still
    // rounded to cents.
    setCompany({"CODE5"}, {"6"});
    startRun();
    load("E1");
    run->emp.NplBaseAmount = money("1");
    ComputeNplHours(*run);
    EXPECT_EQ(hour("NPL Hr-C", "RATE"), money("12.5048"));  // 2,601 x 12 / 2,496
    EXPECT_EQ(hour("NPL Hr-C", "AMOUNT"), money("-37.51"));
    EXPECT_EQ(hour("NPL Hr-L", "RATE"), money("11.111"));
  }
}

TEST_F(TimeItemsTest, RestDaysAtTheirDayRates) {
  // CODE12 "3" prices rest days on 2,600 / 26 = 100 a day.
  setCompany({"CODE12"}, {"3"});
  addHeader("E1", "E", "2600");
  for (const char* type : {"0.5D Day", "1.0D Day", "2.0D Day", "1.5D Day"}) {
    addTimeRow("P_DTRXRD", "RESTDAY_TYPE", "E1", "E", type, 1);
  }
  startRun();
  load("E1");
  ComputeRestDayPay(*run);
  // The day rate times each kind's days, 0.5, 1.0, 2.0 or 1.5, for the current and the "L" kinds
  // alike.
  const char* const rates[] = {"50", "100", "200", "50", "100", "200", "150", "150"};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(restDay("E1", kRestDays[i], "RATE"), money(rates[i])) << kRestDays[i];
  }
  EXPECT_EQ(restDay("E1", "1.5D Day", "AMOUNT"), money("150"));
  EXPECT_EQ(restDay("E1", "1.5LDay#", "AMOUNT"), Amount());
  // 50 + 100 + 200 + 150 from the four current rows of frequency 1.
  EXPECT_EQ(run->emp.RestDayTotal, money("500"));
}

TEST_F(TimeItemsTest, RestDayBases) {
  addHeader("E1", "E", "2600");
  addTimeRow("P_DTRXRD", "RESTDAY_TYPE", "E1", "E", "1.0D Day", 1);
  const auto rates = [&] {
    return std::make_pair(restDay("E1", "1.0D Day", "RATE"), restDay("E1", "1.0LDay#", "RATE"));
  };
  {
    SCOPED_TRACE("CODE12 empty: formula 2, salary x 12 / (5.5 x 52)");
    startRun();
    load("E1");
    ComputeRestDayPay(*run);
    EXPECT_EQ(rates(), std::make_pair(money("109.09"), money("109.09")));
  }
  setCompany({"CODE12"}, {"3"});
  {
    SCOPED_TRACE("without the variable component for OTNEW, salary restored");
    company.insert("EMPMISC", {"EMP_NO", "CHAR1"}, {"E1", "OTNEW"});
    startRun();
    load("E1");
    // Set after the load, before pricing: the current kind takes (2,600 - 260) / 26 = 90, the "L"
    // kind 2,600 / 26 = 100.
    run->AccumulatedNvc = money("260");
    ComputeRestDayPay(*run);
    EXPECT_EQ(rates(), std::make_pair(money("90"), money("100")));
    EXPECT_EQ(run->emp.CurrentSalary, money("2600"));
    EXPECT_EQ(run->emp.RestDayTotal, money("90"));
  }
  {
    SCOPED_TRACE("group rates: the group extra, last period's group total");
    setCompany({"CODE15"}, {"G"});
    company.insert("YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE", "GRP_TOTAL"},
                   {"E1", "201502", "E", money("3120")});
    startRun();
    load("E1");
    run->emp.RateAllowanceAmount = money("260");
    ComputeRestDayPay(*run);
    // Kinds 1 to 3 on (2,600 + 260) / 26; kinds 4 to 8, "1.5D Day" among them, on 3,120 / 26.
    const char* const groupRates[] = {"55", "110", "220", "60", "120", "240", "180", "180"};
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(restDay("E1", kRestDays[i], "RATE"), money(groupRates[i])) << kRestDays[i];
    }
  }
  {
    SCOPED_TRACE("unknown formula code: 0, logged once");
    // CODE15 is cleared so the group rates of the block before no longer apply, and "Z" is no
    // formula code.
    setCompany({"CODE12", "CODE15"}, {"Z", ""});
    startRun();
    load("E1");
    ComputeRestDayPay(*run);
    EXPECT_EQ(rates(), std::make_pair(Amount(), Amount()));
    EXPECT_EQ(logMessages(), std::vector<std::string>{"Employee# E1 Rate formula code [Z] for "
                                                      "rest days not defined ! Rate 0 used."});
  }
}

}  // namespace
}  // namespace kalvo::engine::testing
