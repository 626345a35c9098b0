// Fixed allowances with the proration switch on: leave against the month divisor, the switch
// off, back pay by month and the back-pay code.
#include "engine/rules/fixed_allowances.h"

#include <gtest/gtest.h>

#include "engine/compute_employee_pay.h"
#include "engine/engine_test_support.h"
#include "support/values.h"

namespace kalvo::engine::testing {
namespace {

using test::money;

// "E1" with the allowance "TRANS" (EMP_ALW ID 1, paid at the month end) and its pay item.
class FixedAllowancesTest : public DriverFixture {
 protected:
  FixedAllowancesTest() {
    addHeader("E1", "E", "2600");
    company.insert("PPARA_PR", {"PRORATE_CODE", "IS_NPL"}, {"TRANS", "T"});
  }
  void addAllowance(const std::string& code, int id, const char* amount,
                    const std::vector<std::string>& columns = {},
                    const std::vector<db::Value>& values = {}) {
    std::vector<std::string> all = {"EMP_NO", "ALLOW_CODE", "ID", "AMT", "IS_PAY_MONTHLY"};
    std::vector<db::Value> vals = {"E1", code, int64_t{id}, money(amount), "T"};
    all.insert(all.end(), columns.begin(), columns.end());
    vals.insert(vals.end(), values.begin(), values.end());
    company.insert("EMP_ALW", all, vals);
    company.insert("P_DTRXAW", {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "NO", "AMOUNT"},
                   {"201503", "E", "E1", code, int64_t{id}, money(amount)});
  }
  void addNplDays(double days) {
    company.insert("P_DTRXND", {"PERIOD", "CYCLE", "EMPCODE", "NPL_DAY_TYPE", "FREQUENCY"},
                   {"201503", "E", "E1", "NPL", days});
  }
  void compute(bool prorate = true) {
    startRun();
    auto open = [&](const char* name, const char* index) {
      auto table = std::make_unique<db::Table>(company.conn(), name);
      table->setIndex(index);
      table->open();
      return table;
    };
    prorate_ = open("PPARA_PR", "PRORATE_CODE");
    leave_ = open("LEAV_TRX", "EMPCODE;LEAVE_CODE;PERIOD;CYCLE");
    summaries_ = open("YTDEMPL", "EMPCODE;PERIOD;CYCLE");
    headersByEmployee_ = open("P_HTRX", "EMPCODE;PERIOD;CYCLE;PAYDAY");
    run->wwTableProrate = prorate_.get();
    run->TableLVtrx = leave_.get();
    run->TableYtdEmpl = summaries_.get();
    run->TableEmployeeHTRX1 = headersByEmployee_.get();
    run->ProrateFixedAllowances = prorate;
    selectEmployee("E1");
    ComputeEmployeePay(*run);
  }
  std::unique_ptr<db::Table> prorate_, leave_, summaries_, headersByEmployee_;
};

TEST_F(FixedAllowancesTest, LeaveDaysAgainstTheMonthDivisor) {
  addAllowance("TRANS", 1, "240");
  company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR"}, {"TRANS", "2015"});
  struct Case {
    const char* formula;
    double nplDays;
    const char* expected;
  };
  const Case cases[] = {
      {"0", 3, "210"},    // 240.00 - 3 / 24 x 240.00
      {"0", 24, "0"},     // equal to the divisor
      {"0", 25, "0"},     // more than the divisor
      {"5", 3.1, "216"},  // 31 days in March
      {"1", 3.1, "216"},  // the period's 31 working days
      {"2", 3, "240"},    // no divisor: not prorated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    setCompany({"PRORATE_ALLW_FMLR"}, {c.formula});
    db::Query(company.conn(), "DELETE FROM P_DTRXND").execute();
    addNplDays(c.nplDays);
    db::Query(company.conn(), "UPDATE P_DTRXAW SET AMOUNT = 240").execute();
    compute();
    EXPECT_EQ(itemAmount("E1", "E", "TRANS"), money(c.expected));
  }
  // The switch off: the stored amount stays.
  compute(false);
  EXPECT_EQ(itemAmount("E1", "E", "TRANS"), money("240"));
}

// Allowances from 15 December 2014, effective 1 March 2015; 10 working days from 1 to 14
// December.
class BackPayTest : public FixedAllowancesTest {
 protected:
  BackPayTest() {
    setCompany({"PRORATE_ALLW_FMLR"}, {"0"});
    // The back-pay item's own pay code, which the totals classify.
    company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR"}, {"BTRANS", "2015"});
    for (const char* period : {"201412", "201501"}) {
      const int month = period[5] == '2' ? 12 : 1, year = month == 12 ? 2014 : 2015;
      company.insert(
          "PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "MID_DATE", "END_DATE"},
          {"G1", period, ymd(year, month, 1), ymd(year, month, 15), ymd(year, month, 31)});
    }
    const std::string december = "FFFFFOOFFFFFOO" + std::string(17, 'F');
    for (int day = 0; day < 62; ++day) {
      const DateTime d = ymd(2014, 12, 1) + day;
      const char code = day < 31 ? december[static_cast<size_t>(day)] : 'F';
      company.insert("EMP_CLD", {"EMP_NO", "DATE", "WORKCODE"}, {"E1", d, std::string(1, code)});
    }
  }
  void addBackPayAllowance(const std::string& code, int id, const char* amount,
                           const char* backCode = "BTRANS", int startDay = 15) {
    addAllowance(code, id, amount, {"EFFDATE", "STARTDATE"},
                 {ymd(2015, 3, 1), ymd(2014, 12, startDay)});
    company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "BACK_ALLOW"}, {code, "2015", backCode});
  }
};

TEST_F(BackPayTest, MonthsBeforeTheEffectiveDate) {
  addBackPayAllowance("TRANS", 1, "300");
  compute();
  EXPECT_EQ(itemAmount("E1", "E", "TRANS"), money("300"));
  // December 300.00 - 10 / 24 x 300.00 = 175.00, January and February 300.00 each.
  EXPECT_EQ(itemAmount("E1", "E", "BTRANS"), money("775"));
  EXPECT_TRUE(logMessages().empty());
}

TEST_F(BackPayTest, MonthWithMoreUnpaidDaysThanItsDivisorAddsANegativeAmount) {
  // From 31 December: 26 working days before the start, more than the divisor 24.
  addBackPayAllowance("TRANS", 1, "300", "BTRANS", 31);
  compute();
  // 300.00 - 26 / 24 x 300.00 = -25.00, then 300.00 for January and for February.
  EXPECT_EQ(itemAmount("E1", "E", "BTRANS"), money("575"));
}

TEST_F(BackPayTest, NegativeTotalIsPosted) {
  addBackPayAllowance("TRANS", 1, "300", "BTRANS", 31);
  // A whole divisor of no-pay leave in January and in February: those months add nothing.
  for (const char* period : {"201501", "201502"}) {
    company.insert("YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE", "NPLDAY"}, {"E1", period, "E", 24.0});
  }
  compute();
  EXPECT_EQ(itemAmount("E1", "E", "BTRANS"), money("-25"));
}

// E1 has a formula item, so the recompute pass prices the back pay a second time: each row is
// still logged once.
TEST_F(BackPayTest, MissingCalendarDayIsLoggedOnlyWhereItsCountIsRead) {
  addBackPayAllowance("TRANS", 1, "300");
  addItem("E1", "E", "FX", "1");
  company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "FORMULA_CODE"}, {"FX", "2015", "F1"});
  struct Case {
    const char* name;
    const char* formula;  // PRORATE_ALLW_FMLR
    DateTime missing;     // the calendar day taken away: the start of a pay group period
    const char* logged;   // the message's end; empty: no message
  };
  const Case cases[] = {
      {"fixed divisor: January's count is not read", "0", ymd(2015, 1, 1), ""},
      {"calendar divisor: January's count is read", "1", ymd(2015, 1, 1),
       "the work calendar has no day 01/01/2015 of period 201501."},
      {"fixed divisor: the first month's days before the start are read", "0", ymd(2014, 12, 1),
       "the work calendar has no day 01/12/2014 of period 201412."},
      {"calendar days of a month: the days before the start are not read", "5", ymd(2014, 12, 1),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCompany({"PRORATE_ALLW_FMLR"}, {c.formula});
    db::Query remove(company.conn(), "DELETE FROM EMP_CLD WHERE EMP_NO = 'E1' AND DATE = :D");
    remove.setParam("D", c.missing);
    remove.execute();
    db::Query(company.conn(), "DELETE FROM ERRORLOG").execute();
    compute();
    std::vector<std::string> calendarLines;
    for (const std::string& line : logMessages()) {
      if (line.find("work calendar") != std::string::npos) calendarLines.push_back(line);
    }
    if (*c.logged == '\0') {
      EXPECT_TRUE(calendarLines.empty()) << calendarLines.front();
    } else {
      ASSERT_EQ(calendarLines.size(), 1u);
      EXPECT_EQ(calendarLines[0], std::string("Back pay of TRANS for employee E1: ") + c.logged);
    }
    company.insert("EMP_CLD", {"EMP_NO", "DATE", "WORKCODE"}, {"E1", c.missing, "F"});
  }
}

TEST_F(BackPayTest, AllowancesSharingABackPayCodeAddUp) {
  addBackPayAllowance("TRANS", 1, "300");
  company.insert("PPARA_PR", {"PRORATE_CODE"}, {"MEAL"});
  addBackPayAllowance("MEAL", 2, "100");
  compute();
  // 775.00 + (100.00 - 41.67 + 100.00 + 100.00).
  EXPECT_EQ(itemAmount("E1", "E", "BTRANS"), money("1033.33"));
  EXPECT_EQ(company.count("P_DTRXAW", "ALLW_DED_CODE", "BTRANS"), 1);
}

TEST_F(BackPayTest, MissingPayGroupPeriodAndBackPayCodeAreLogged) {
  addBackPayAllowance("TRANS", 1, "300", "");
  db::Query(company.conn(), "DELETE FROM PGRP_TRX WHERE PERIOD = '201501'").execute();
  compute();
  EXPECT_EQ(company.count("P_DTRXAW", "ALLW_DED_CODE", "BTRANS"), 0);
  const std::vector<std::string> log = logMessages();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("has no period 201501"), std::string::npos);
  EXPECT_EQ(log[1],
            "BACK_ALLOW field Back Pay Code undefined!. Please go to the Allowance Setup table to "
            "setup the Back Bay Allowance code! [CODE] TRANS");
}

}  // namespace
}  // namespace kalvo::engine::testing
