// The formula variables: FORTRX records per user and every source of the FORMULA definitions.
#include <gtest/gtest.h>

#include "formula/formula_test_support.h"
#include "platform/base/error.h"
#include "platform/db/table.h"

namespace kalvo::formula::testing {
namespace {

// Fixture for the variable tests, which seeds one row of every source the FORMULA definitions can
// read.
class FormulaVariablesTest : public FormulaFixture {
 protected:
  // The employee's time rows of the period: absence, no-pay leave by day and by hour, a shift
  // and an overtime line; an EMPMISC row; a "B" header with CPF; leave year 2015.
  void seedSources() {
    // PAYDAY 11 on the "E" header is what the 2NDHALF and TOTALDAY variables pick up.
    addHeader("E1", "E", "2600", 11);
    insert("EMPMISC", {"EMP_NO", "NUMERIC1"}, {"E1", 4.5});
    const auto dayLine = [&](const char* table, const char* typeColumn, const char* type,
                             double rate, double frequency) {
      insert(table, {"PERIOD", "CYCLE", "EMPCODE", typeColumn, "RATE", "FREQUENCY"},
             {"201503", "E", "E1", type, rate, frequency});
    };
    // Absence sums the frequencies: 1 + 2.5 = 3.5 for VA02.
    dayLine("P_DTRXAS", "ABSENT_TYPE", "A", 100, 1);
    dayLine("P_DTRXAS", "ABSENT_TYPE", "B", 100, 2.5);
    // No-pay days sum to 1 + 2 = 3. RATE keeps the last row's 80.
    dayLine("P_DTRXND", "NPL_DAY_TYPE", "N1", 70, 1);
    dayLine("P_DTRXND", "NPL_DAY_TYPE", "N2", 80, 2);
    dayLine("P_DTRXNH", "NPL_HOUR_TYPE", "H", 12.5, 4);
    insert("P_DTRXSF", {"PERIOD", "CYCLE", "EMPCODE", "SHIFT_STATUS", "SHIFT_NO"},
           {"201503", "E", "E1", 2, 6.0});
    insert("P_DTRXOT", {"PERIOD", "CYCLE", "EMPCODE", "OTTYPE", "OTHRS", "OTAMT"},
           {"201503", "E", "E1", "1", 7.5, money("150")});
    // A "B" cycle header, read through the OTH selectors that begin with "B".
    insert("P_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "CPFEMPER", "CPFEMPEE", "TOTAL_CPF"},
           {"201503", "B", "E1", money("120"), money("-100"), money("220")});
    // Leave year 2015 runs from 1 April 2014 to 31 March 2015, so March 2015 is its month 12 and
    // matches the EMP_LVTX row.
    insert("LEAVESET", {"PERIOD", "START_DATE", "END_DATE"},
           {"2015", ymd(2014, 4, 1), ymd(2015, 3, 31)});
    insert("EMP_LVTX", {"FIN_PERIOD", "EMPCODE", "LEAVE_CODE", "YEAR", "MONTH", "TXENTITLE"},
           {"2015", "E1", "AL", "2015", "12", money("1.25")});
    // Only 5 March falls inside the period; 3 April does not.
    insert("PUBLIC", {"FINPERIOD", "DATE", "STATE"}, {"2015", ymd(2015, 3, 5), ""});
    insert("PUBLIC", {"FINPERIOD", "DATE", "STATE"}, {"2015", ymd(2015, 4, 3), ""});
  }
};

// Null expectations mark the cases where nothing is written to the column: a table name in the
// wrong case, an unknown EMPLOYEE column, or an OTH selector with no matching header or no
// meaning. Two selectors write elsewhere: NPLRATE_FMLR_CODE to A70 and BKDY to B09.
TEST_F(FormulaVariablesTest, EverySourceFillsItsVariable) {
  seedSources();
  const struct {
    const char* field;
    const char* table;
    const char* selector;
    const char* column;  // the FORTRX column that receives the value
    db::Value want;      // null: nothing written
  } cases[] = {
      {"VA01", "EMPMISC", "NUMERIC1", "A01", money("4.5")},
      {"VA02", "P_DTRXAS", "", "A02", money("3.5")},
      {"VA03", "P_DTRXND", "DAYS", "A03", money("3")},
      {"VA04", "P_DTRXND", "RATE", "A04", money("80")},  // the last row after the sum
      {"VA05", "P_DTRXNH", "", "A05", money("4")},
      {"VA06", "P_DTRXSH", "2", "A06", money("6")},
      {"VA07", "P_DTRXOT", "1", "A07", money("7.5")},
      {"VA08", "P_DTRXOT$", "1", "A08", money("150")},
      {"VA09", "P_HTRX", "BASIC", "A09", money("2600")},
      {"VA10", "EMPLOYEE", "DAYRATE_FMLR_CODE", "A10", money("26")},
      {"VA11", "EMPLOYEE", "HRS_WORK_PERYEAR", "A11", money("2496")},
      {"VA12", "employee", "HRS_WORK_PERYEAR", "A12", db::Value()},
      {"VA13", "EMPLOYEE", "NO_SUCH_COLUMN", "A13", db::Value()},
      {"VA14", "EMP_CLD", "NPLRATE_FMLR_CODE", "A14", db::Value()},  // goes to A70
      {"VA15", "EMP_CLD", "PUBLIC", "A15", money("1")},
      {"VA16", "EMP_CLD", "1STHALF", "A16", money("0")},  // no "M" header
      {"VA17", "EMP_CLD", "2NDHALF", "A17", money("11")},
      {"VA18", "EMP_CLD", "TOTALDAY", "A18", money("11")},
      {"VA19", "EMPENT", "AL", "A19", money("1.25")},  // month 12 of the leave year
      {"VA20", "EMPENT", "SL", "A20", money("0")},
      {"VA21", "OTH", "BKDY", "A21", db::Value()},  // goes to B09
      {"VA22", "OTH", "BCFFEMPER", "A22", money("120")},
      {"VA23", "OTH", "BCFFEMPEE", "A23", money("-100")},
      {"VA24", "OTH", "BTOTAL_CPF", "A24", money("220")},
      {"VA25", "OTH", "STOTAL_CPF", "A25", db::Value()},  // no "S" header
      {"VA26", "OTH", "NOPE", "A26", db::Value()},
      {"VB01", "OTH", "CYCLE", "B01", db::Value("E")},
      {"VB02", "OTH", "PERIOD", "B02", db::Value("201503")},
  };
  // Definitions are rows in FORMULA, so they must exist before the fill reads them.
  for (const auto& c : cases) define(c.field, c.table, c.selector);
  startRun();
  fill("E1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(variable("TESTER", c.column), c.want);
  }
  EXPECT_EQ(variable("TESTER", "A70"), db::Value(money("26")));
  EXPECT_EQ(variable("TESTER", "B09"), db::Value(money("0")));
  // The record is keyed by the login user.
  EXPECT_EQ(variable("TESTER", "USERID"), db::Value("TESTER"));
  EXPECT_TRUE(logMessages().empty());
}

// Definitions are applied in order. VA05 first writes the no-pay divisor into A70, then VA70
// overwrites A70 with E0's 2,496 hours.
TEST_F(FormulaVariablesTest, ALaterDefinitionOverwritesTheNoPayDivisor) {
  addEmployee("E0", {"NPLRATE_FMLR_CODE"}, {"0"});
  addHeader("E0", "E", "2600");
  define("VA05", "EMP_CLD", "NPLRATE_FMLR_CODE");
  define("VA06", "EMPLOYEE", "NPLRATE_FMLR_CODE");
  define("VA70", "EMPLOYEE", "HRS_WORK_PERYEAR");
  startRun();
  fill("E0");
  EXPECT_EQ(variable("TESTER", "A70"), db::Value(money("2496")));
  EXPECT_EQ(variable("TESTER", "A06"), db::Value(money("0")));  // code "0" divides by nothing
}

// In cycle M both halves come from the M header's PAYDAY: 12 + 12 = 24. In cycle E the first half
// comes from the M header (12) and the second from the E header (11), giving 23.
TEST_F(FormulaVariablesTest, HalfMonthDaysOfTheCycles) {
  addHeader("E1", "M", "1300", 12);
  addHeader("E1", "E", "1300", 11);
  define("VA01", "EMP_CLD", "1STHALF");
  define("VA02", "EMP_CLD", "2NDHALF");
  define("VA03", "EMP_CLD", "TOTALDAY");
  startRun("M");
  fill("E1");
  EXPECT_EQ(variable("TESTER", "A01"), db::Value(money("12")));
  EXPECT_EQ(variable("TESTER", "A02"), db::Value(money("12")));
  EXPECT_EQ(variable("TESTER", "A03"), db::Value(money("24")));

  // A second startRun replaces the run, host and data module, and refills under the new cycle.
  startRun("E");
  fill("E1");
  EXPECT_EQ(variable("TESTER", "A01"), db::Value(money("12")));
  EXPECT_EQ(variable("TESTER", "A02"), db::Value(money("11")));
  EXPECT_EQ(variable("TESTER", "A03"), db::Value(money("23")));
}

// Three holidays fall in March (5, 10, 20); 27 February and 3 April lie outside the period.
TEST_F(FormulaVariablesTest, PublicHolidaysFromHireToTermination) {
  for (int day : {5, 10, 20}) {
    insert("PUBLIC", {"FINPERIOD", "DATE", "STATE"}, {"2015", ymd(2015, 3, day), ""});
  }
  insert("PUBLIC", {"FINPERIOD", "DATE", "STATE"}, {"2015", ymd(2015, 2, 27), ""});
  insert("PUBLIC", {"FINPERIOD", "DATE", "STATE"}, {"2015", ymd(2015, 4, 3), ""});
  const struct {
    const char* code;
    DateTime hired;
    DateTime terminated;
    int want;
  } cases[] = {
      {"H1", ymd(2010, 1, 4), DateTime(), 3},
      {"H2", ymd(2015, 3, 10), DateTime(), 2},       // on the hire date: counts
      {"H3", ymd(2010, 1, 4), ymd(2015, 3, 10), 2},  // on the termination date: counts
      {"H4", ymd(2010, 1, 4), ymd(2015, 3, 9), 1},   // the day after ends the count
      {"H5", ymd(2010, 1, 4), ymd(2015, 2, 20), 3},  // left before the period: no limit
  };
  for (const auto& c : cases) {
    addEmployee(c.code, {"HIRED_DATE", "TERMINATION_DATE"}, {c.hired, c.terminated});
  }
  startRun();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    load(c.code);
    // load is enough here, since CountPublicHolidays is called directly without a fill.
    EXPECT_EQ(host->CountPublicHolidays(), c.want);
  }
}

// BackPayWorkDays gives zero unless both the progression and the effective date are set. The log
// stays empty even with ReportMissingCalendar on. 1 March to the effective date of 11 March counts
// 10 full days.
TEST_F(FormulaVariablesTest, BackPayDaysNeedBothDatesAndLogNothingWithout) {
  addHeader("E1", "E", "2600");
  startRun();
  load("E1");
  run->emp.ReportMissingCalendar = true;
  EXPECT_EQ(host->BackPayWorkDays(), Amount());
  run->emp.IncrementProgressionDate = ymd(2015, 3, 1);
  EXPECT_EQ(host->BackPayWorkDays(), Amount());
  run->emp.IncrementEffectiveDate = ymd(2015, 3, 11);
  EXPECT_EQ(host->BackPayWorkDays(), money("10"));  // 1 to 10 March, full days
  EXPECT_TRUE(logMessages().empty());
}

// Leave year 2014 does not cover this run, and the month-24 row matches nothing, so the
// entitlement is zero.
TEST_F(FormulaVariablesTest, NoLeaveYearForTheMonthGivesZero) {
  addHeader("E1", "E", "2600");
  insert("LEAVESET", {"PERIOD", "START_DATE", "END_DATE"},
         {"2014", ymd(2013, 4, 1), ymd(2014, 3, 31)});
  insert("EMP_LVTX", {"FIN_PERIOD", "EMPCODE", "LEAVE_CODE", "YEAR", "MONTH", "TXENTITLE"},
         {"", "E1", "AL", "", "24", money("1.25")});
  startRun();
  load("E1");
  host->FillFormulaVariables();
  EXPECT_EQ(host->LeaveEntitlementOfMonth("AL"), Amount());
}

// Each fill deletes and rewrites only the login user's record. TESTER's old A02 of 9 disappears
// after the first fill, and the second fill still leaves one record per user.
TEST_F(FormulaVariablesTest, EachUserRebuildsOnlyItsOwnRecord) {
  addHeader("E1", "E", "2600");
  define("VA01", "EMPLOYEE", "HRS_WORK_PERYEAR");
  insert("FORTRX", {"USERID", "A01", "A02"}, {"CLERK", money("5"), money("6")});
  insert("FORTRX", {"USERID", "A02"}, {"TESTER", money("9")});
  startRun();
  fill("E1");
  fill("E1");
  EXPECT_EQ(fortrxRecords(), 2);
  EXPECT_EQ(variable("TESTER", "A01"), db::Value(money("2496")));
  EXPECT_EQ(variable("TESTER", "A02"), db::Value());  // the old record is gone
  EXPECT_EQ(variable("CLERK", "A01"), db::Value(money("5")));

  // A second user working on the same company at once.
  engine::LoginValues clerk = login;
  clerk.loginUserId = "CLERK";
  // A host for CLERK on the same run replaces CLERK's record, dropping its A02, and leaves
  // TESTER's record as it was.
  TFormFormula clerkHost(*conn, *run, ui, clerk);
  clerkHost.FillFormulaVariables();
  EXPECT_EQ(fortrxRecords(), 2);
  EXPECT_EQ(variable("CLERK", "A01"), db::Value(money("2496")));
  EXPECT_EQ(variable("CLERK", "A02"), db::Value());
  EXPECT_EQ(variable("TESTER", "A01"), db::Value(money("2496")));
}

// USERID holds 12 characters. A 13-character login is refused with Error before any record is
// changed, so the existing 12-character user's record survives.
TEST_F(FormulaVariablesTest, AUserIdLongerThanTheKeyIsRefusedAndTouchesNoRecord) {
  addHeader("E1", "E", "2600");
  insert("FORTRX", {"USERID", "A01"}, {"SUPERVISOR12", money("5")});  // 12 characters
  startRun();
  load("E1");
  engine::LoginValues longId = login;
  longId.loginUserId = "SUPERVISOR123";
  TFormFormula longHost(*conn, *run, ui, longId);
  try {
    longHost.FillFormulaVariables();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("'SUPERVISOR123' is longer than 12 characters"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(fortrxRecords(), 1);
  EXPECT_EQ(variable("SUPERVISOR12", "A01"), db::Value(money("5")));
}

// An unknown column on P_HTRX raises Error, unlike the unknown EMPLOYEE column in the first test,
// which writes nothing. The fill then leaves no FORTRX record at all.
TEST_F(FormulaVariablesTest, AColumnThatDoesNotExistEndsTheFillWithoutARecord) {
  addHeader("E1", "E", "2600");
  define("VA01", "P_HTRX", "NO_SUCH_COLUMN");
  define("VX99", "EMPLOYEE", "HRS_WORK_PERYEAR");
  startRun();
  load("E1");
  EXPECT_THROW(host->FillFormulaVariables(), Error);
  EXPECT_EQ(fortrxRecords(), 0);
}

}  // namespace
}  // namespace kalvo::formula::testing
