// Data module: its one list of components, opening the tables, the optional tables, the employee
// query and its filter, the user's error log and its report, the loan query and the leave-year
// lookup.
#include "engine/pay_mod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/count_pay_trx.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/schema.h"
#include "support/recording_ui.h"
#include "support/temp_company.h"
#include "support/values.h"

namespace kalvo::engine {
namespace {

using test::TempCompany;

using test::ymd;

// Each test builds its own fixture, so every test starts on a fresh temporary company with an
// empty record of UI events.
struct ModFixture {
  TempCompany company;
  test::RecordingUi ui;
  // The user is PAYCLERK with period 201507 and cycle "E"; the tests insert their pay rows with
  // period "201507" and cycle "E" so that the module's period and cycle lookups find them.
  LoginValues login{"PAYCLERK", "201507", "2015", "E", "201507", "E"};

  // Adds an employee with a generated name ("Name of E1" for "E1") plus the EMPSERV row that
  // assigns it to `user`; the employee query only lists employees whose EMPSERV row names the
  // user.
  void addEmployee(const std::string& empNo, const std::string& user, const std::string& group,
                   DateTime hired, DateTime lastPayment, const std::string& stop) {
    company.insert(
        "EMPLOYEE",
        {"EMP_NO", "EMP_NAME", "PAY_GROUP", "HIRED_DATE", "LAST_PAYMENT_DATE", "STOP_IND"},
        {empNo, "Name of " + empNo, group, hired, lastPayment, stop});
    // Without this row the employee is in no user's list: X1, whose row names OTHERUSER, never
    // appears for PAYCLERK.
    company.insert("EMPSERV", {"EMP_NO", "USERID"}, {empNo, user});
  }

  // The employee numbers that the user's employee query holds.
  std::vector<std::string> employeeQuery(TPayMod& mod, const std::string& user) {
    // The dataset is closed before its SQL is replaced, because BuildEmployeeQuery only appends
    // lines to the text.
    mod.TableEmployee.close();
    mod.TableEmployee.clearSql();
    BuildEmployeeQuery(mod.TableEmployee, user);
    // The ordering makes the result comparable with the sorted expected vectors; without it the
    // row order is not fixed.
    mod.TableEmployee.addLine("order by employee.emp_no ");
    mod.TableEmployee.open();
    std::vector<std::string> out;
    for (mod.TableEmployee.first(); !mod.TableEmployee.eof(); mod.TableEmployee.next()) {
      out.push_back(mod.TableEmployee.field("EMP_NO").asString());
    }
    return out;
  }
};

// The constructor opens its tables behind a progress window. The window shows a general message
// and then one message per named step, reports ten steps, advances nine times and closes as its
// last event.
TEST(PayMod, OpensEveryTableInNineSteps) {
  ModFixture f;
  {
    TPayMod mod(f.company.conn(), f.ui, f.login);
    for (db::Table* t :
         {&mod.TableEmployeeHTRX, &mod.TablePayTrxRD, &mod.TableCPF, &mod.BonusTable,
          &mod.AdsTableYrcode, &mod.TableNPVP, &mod.AdsTableBank, &mod.AdsTableEmpMisc,
          &mod.TablePayTrxNPLhour1, &mod.wwTableGroup, &mod.AdsQueryLog}) {
      EXPECT_TRUE(t->isOpen()) << t->tableName();
    }
    EXPECT_TRUE(mod.wwTableAllowance.isOpen());
    EXPECT_TRUE(mod.AdsQueryLoan.isOpen());
    EXPECT_FALSE(mod.AdsQueryMVP.isOpen());    // opened by no step
    EXPECT_FALSE(mod.TableEmployee.isOpen());  // opened by the import
  }
  // The expected progress messages, in the order the constructor opens the steps; EXPECT_EQ
  // compares order as well as content.
  const std::vector<std::string> texts = {
      "Open file...,Please wait !",
      "Open file : TableEmployeeHTRX Please wait !",
      "Open file : BonusTable Please wait !",
      "Open file : TablePayTrxNPLhour Please wait !",
      "Open file : TableTrxPros Please wait !",
      "Open file : TableCompanySetup Please wait !",
      "Open file : TableEmpCalender Please wait !",
      "Open file : TableEmployee2 Please wait !",
      "Open file : TableSHF Please wait !",
  };
  EXPECT_EQ(f.ui.texts("progress"), texts);
  for (const test::RecordingUi::Event& e : f.ui.events) {
    if (e.kind == "progress") {
      // Every progress event reports ten steps, although only nine step events follow.
      EXPECT_EQ(e.steps, 10);
    }
  }
  EXPECT_EQ(f.ui.count("step"), 9);
  EXPECT_EQ(f.ui.count("close"), 1);
  EXPECT_EQ(f.ui.events.back().kind, "close");
  EXPECT_EQ(f.ui.count("report"), 0);  // no log rows
}

// Checks the component list against the module. Each entry must name a different dataset and
// exactly one of a table or a query member.
TEST(PayMod, EveryComponentOpensAndCloses) {
  ModFixture f;
  TPayMod mod(f.company.conn(), f.ui, f.login);
  std::set<const db::Dataset*> seen;
  for (const PayModTable& t : PayModTables()) {
    db::Dataset& d = mod.component(t);
    SCOPED_TRACE(t.name);
    EXPECT_TRUE(seen.insert(&d).second) << "described twice";
    EXPECT_NE(t.table == nullptr, t.query == nullptr);
    // Components with a construction step must be open. Those marked Elsewhere must be closed and
    // must open without throwing, except queries whose SQL is still empty, which have nothing to
    // run yet.
    if (t.step != PayModStep::Elsewhere) {
      EXPECT_TRUE(d.isOpen());
    } else if (t.query == nullptr || !(mod.*t.query).sql().empty()) {
      // What the import or a rule opens later opens on the company's tables as described.
      EXPECT_FALSE(d.isOpen());
      // `mod.*t.table` and `mod.*t.query` resolve the entry's pointer-to-member on this module
      // instance.
      EXPECT_NO_THROW(t.table != nullptr ? (mod.*t.table).open() : (mod.*t.query).open());
    }
  }
  // After DataModuleDestroy, no listed component may remain open.
  mod.DataModuleDestroy();
  for (const PayModTable& t : PayModTables()) {
    EXPECT_FALSE(mod.component(t).isOpen()) << t.name;
  }
}

// Dropping YRCODE and npvp.adt leaves those two datasets closed, but the constructor does not
// throw and it still opens TableMemo.
TEST(PayMod, OptionalTablesMayBeMissing) {
  ModFixture f;
  f.company.conn().dropTable("YRCODE");
  f.company.conn().dropTable("npvp.adt");
  TPayMod mod(f.company.conn(), f.ui, f.login);
  EXPECT_FALSE(mod.AdsTableYrcode.isOpen());
  EXPECT_FALSE(mod.TableNPVP.isOpen());
  EXPECT_TRUE(mod.TableMemo.isOpen());  // the steps after them still ran
}

// A required table, unlike the optional ones, makes the constructor throw kalvo::Error, and the
// message names the table.
TEST(PayMod, AMissingTableFailsTheCreation) {
  ModFixture f;
  f.company.conn().dropTable("BOTABLE");
  try {
    TPayMod mod(f.company.conn(), f.ui, f.login);
    // Reached only when the constructor returns normally.
    FAIL() << "created without BOTABLE";
  } catch (const kalvo::Error& e) {
    EXPECT_NE(std::string(e.what()).find("BOTABLE"), std::string::npos) << e.what();
  }
  // The progress window is closed even though the constructor left by an exception.
  EXPECT_EQ(f.ui.events.back().kind, "close");  // the progress window does not stay up
}

// Two headers and two allowance lines are inserted. Positioning the header on E2 limits the
// allowance detail to E2's single line, "AE2".
TEST(PayMod, DetailTablesFollowThePayHeader) {
  ModFixture f;
  for (const char* emp : {"E1", "E2"}) {
    f.company.insert("P_HTRX", {"PERIOD", "CYCLE", "EMPCODE"}, {"201507", "E", emp});
    f.company.insert("P_DTRXAW", {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE"},
                     {"201507", "E", emp, std::string("A") + emp});
  }
  TPayMod mod(f.company.conn(), f.ui, f.login);
  // The header key is period, cycle, employee code, in that order.
  ASSERT_TRUE(mod.TableEmployeeHTRX.findKey({"201507", "E", "E2"}));
  mod.TablePayTrxAllowance.first();
  ASSERT_FALSE(mod.TablePayTrxAllowance.eof());
  EXPECT_EQ(mod.TablePayTrxAllowance.field("ALLW_DED_CODE").asString(), "AE2");
  mod.TablePayTrxAllowance.next();
  EXPECT_TRUE(mod.TablePayTrxAllowance.eof());
}

// One employee row per case, with the expected outcome given for both setups: with and without a
// PGRP_HDR row for WEEKLY.
struct FilterCase {
  const char* name;
  const char* group;
  DateTime hired;
  DateTime lastPayment;
  const char* stop;
  bool passesWithWeeklyRow;
  bool passesWithoutWeeklyRow;
};

// The MONTHLY PGRP_TRX rows make the year run from 2015-01-01 to 2015-12-31. A passing employee is
// not stopped, was not last paid before the start and was not hired after the end. Both limits are
// inclusive, so a last payment on 2015-01-01 passes.
TEST(PayMod, EmployeeFilter) {
  // A default DateTime stands for an empty date, meaning no last payment.
  const DateTime none;
  const std::vector<FilterCase> cases = {
      {"employed all year", "MONTHLY", ymd(2010, 1, 1), none, "", true, true},
      {"payment stopped", "MONTHLY", ymd(2010, 1, 1), none, "E", false, false},
      {"paid off before January", "MONTHLY", ymd(2010, 1, 1), ymd(2014, 12, 31), "", false, false},
      {"paid off on January's first day", "MONTHLY", ymd(2010, 1, 1), ymd(2015, 1, 1), "", true,
       true},
      {"hired after December", "MONTHLY", ymd(2016, 1, 1), none, "", false, false},
      {"hired on December's last day", "MONTHLY", ymd(2015, 12, 31), none, "", true, true},
      {"group without periods", "OTHER", ymd(2016, 6, 1), ymd(2001, 1, 1), "", true, true},
      {"weekly paid off before the year", "WEEKLY", ymd(2010, 1, 1), ymd(2014, 12, 1), "", false,
       true},
      {"weekly hired after the year", "WEEKLY", ymd(2016, 2, 1), none, "", false, true},
      {"weekly stopped", "WEEKLY", ymd(2010, 1, 1), none, "E", false, false},
      {"weekly employed", "WEEKLY", ymd(2010, 1, 1), none, "", true, true},
  };
  // Each setup gets a fresh fixture, so the PGRP_HDR row from the first pass does not leak into
  // the second.
  for (const bool weeklyRow : {true, false}) {
    SCOPED_TRACE(weeklyRow ? "with the WEEKLY row" : "without the WEEKLY row");
    ModFixture f;
    f.company.insert("PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "END_DATE"},
                     {"MONTHLY", "201501", ymd(2015, 1, 1), ymd(2015, 1, 31)});
    f.company.insert("PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "END_DATE"},
                     {"MONTHLY", "201512", ymd(2015, 12, 1), ymd(2015, 12, 31)});
    // A WEEKLY period row must not count: the weekly group is judged by its PGRP_HDR row.
    f.company.insert("PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "END_DATE"},
                     {"WEEKLY", "201501", ymd(2015, 1, 5), ymd(2015, 1, 11)});
    if (weeklyRow) {
      f.company.insert("PGRP_HDR", {"PAY_GROUP", "YEAR", "START_DATE", "END_DATE"},
                       {"WEEKLY", "2015", ymd(2015, 1, 1), ymd(2015, 12, 31)});
    }
    std::vector<std::string> expected;
    for (size_t i = 0; i < cases.size(); ++i) {
      const FilterCase& c = cases[i];
      // The cases become E10 to E20, all of two digits, so sorting by emp_no keeps them in case
      // order and `expected` matches the ordered query.
      const std::string empNo = "E" + std::to_string(10 + i);
      f.addEmployee(empNo, "PAYCLERK", c.group, c.hired, c.lastPayment, c.stop);
      if (weeklyRow ? c.passesWithWeeklyRow : c.passesWithoutWeeklyRow) {
        expected.push_back(empNo);
      }
    }
    // X1 is another user's employee and must be missing in both setups.
    f.addEmployee("X1", "OTHERUSER", "MONTHLY", ymd(2010, 1, 1), none, "");
    TPayMod mod(f.company.conn(), f.ui, f.login);
    const std::vector<std::string> got = f.employeeQuery(mod, "PAYCLERK");
    EXPECT_EQ(got, expected);
    // Repeats the check per case so that a failure names the case rather than only showing two
    // vectors.
    for (size_t i = 0; i < cases.size(); ++i) {
      const bool passes =
          std::find(got.begin(), got.end(), "E" + std::to_string(10 + i)) != got.end();
      EXPECT_EQ(passes, weeklyRow ? cases[i].passesWithWeeklyRow : cases[i].passesWithoutWeeklyRow)
          << cases[i].name;
    }
  }
}

// The filter looks each pay-group period up once for an open of the list: another user's change
// of a period between two opens decides the second.
TEST(PayMod, EmployeeFilterSeesAPeriodChangedBetweenTwoOpens) {
  // E1 is hired on 2015-12-20, inside the year while the 201512 period ends on 2015-12-31.
  ModFixture f;
  const std::vector<std::string> columns = {"PAY_GROUP", "PERIOD", "START_DATE", "END_DATE"};
  f.company.insert("PGRP_TRX", columns, {"MONTHLY", "201501", ymd(2015, 1, 1), ymd(2015, 1, 31)});
  f.company.insert("PGRP_TRX", columns, {"MONTHLY", "201512", ymd(2015, 12, 1), ymd(2015, 12, 31)});
  f.addEmployee("E1", "PAYCLERK", "MONTHLY", ymd(2015, 12, 20), DateTime(), "");
  f.addEmployee("E2", "PAYCLERK", "MONTHLY", ymd(2010, 1, 1), DateTime(), "");
  TPayMod mod(f.company.conn(), f.ui, f.login);
  EXPECT_EQ(f.employeeQuery(mod, "PAYCLERK"), (std::vector<std::string>{"E1", "E2"}));
  {
    // A second connection to the same company plays the other user. It goes out of scope, and is
    // released, before the second query.
    auto otherUser = db::Connection::open(f.company.target());
    db::Table periods(*otherUser, "PGRP_TRX");
    // The index lets findKey look rows up by pay group and period.
    periods.setIndex("PAY_GROUP;PERIOD");
    periods.open();
    ASSERT_TRUE(periods.findKey({"MONTHLY", "201512"}));
    periods.edit();
    // The year now ends on 2015-12-15, so E1's hire on the 20th falls after it and the second open
    // drops E1.
    periods.field("END_DATE").setDate(ymd(2015, 12, 15));
    periods.post();
  }
  EXPECT_EQ(f.employeeQuery(mod, "PAYCLERK"), std::vector<std::string>{"E2"});
}

// The run's employee list keeps numbers and row ids: an employee found in it (any letter case)
// has its whole row read, with the user's EMPSERV columns; one filtered out, another user's, or
// one whose row was removed since the list was read is not found.
TEST(PayMod, LocateEmployeeReadsTheRowOfAListedEmployee) {
  ModFixture f;
  f.addEmployee("E1", "PAYCLERK", "MONTHLY", ymd(2010, 1, 1), DateTime(), "");
  f.addEmployee("E2", "PAYCLERK", "MONTHLY", ymd(2010, 1, 1), DateTime(), "E");  // stopped
  f.addEmployee("E3", "PAYCLERK", "MONTHLY", ymd(2010, 1, 1), DateTime(), "");
  f.addEmployee("X1", "OTHERUSER", "MONTHLY", ymd(2010, 1, 1), DateTime(), "");
  // The cost centre is set in EMPSERV; LocateEmployee must show it on the employee row as
  // COST_CENTRE_CODE.
  db::Query(f.company.conn(), "UPDATE EMPSERV SET COST_CENTRE = 'CC3' WHERE EMP_NO = 'E3'")
      .execute();
  TPayMod mod(f.company.conn(), f.ui, f.login);
  mod.TableEmployeeList.clearSql();
  BuildEmployeeListQuery(mod.TableEmployeeList, "PAYCLERK");
  mod.TableEmployeeList.addLine("order by employee.emp_no ");
  mod.TableEmployeeList.open();
  // Two rows: E1 and E3. E2 is stopped and X1 belongs to OTHERUSER.
  EXPECT_EQ(mod.TableEmployeeList.recordCount(), 2);

  // The lookup ignores letter case, so "e3" finds E3.
  ASSERT_TRUE(mod.LocateEmployee("e3"));
  EXPECT_EQ(mod.TableEmployee.field("EMP_NO").asString(), "E3");
  EXPECT_EQ(mod.TableEmployee.field("EMP_NAME").asString(), "Name of E3");
  EXPECT_EQ(mod.TableEmployee.field("COST_CENTRE_CODE").asString(), "CC3");
  // TableEmployee holds only the located employee, not the whole list.
  EXPECT_EQ(mod.TableEmployee.recordCount(), 1);
  ASSERT_TRUE(mod.LocateEmployee("E1"));
  EXPECT_EQ(mod.TableEmployee.field("EMP_NAME").asString(), "Name of E1");
  // E2 is filtered out, X1 belongs to another user and E9 does not exist.
  for (const char* absent : {"E2", "X1", "E9"}) EXPECT_FALSE(mod.LocateEmployee(absent)) << absent;
  {
    auto otherUser = db::Connection::open(f.company.target());
    // The other connection deletes E1 after the list was read, so the list still holds E1's number
    // and row id.
    db::Query(*otherUser, "DELETE FROM EMPLOYEE WHERE EMP_NO = 'E1'").execute();
  }
  // The final lookup runs inside a transaction on the module's connection.
  db::Transaction looking(f.company.conn());
  EXPECT_FALSE(mod.LocateEmployee("E1"));
}

// A user id containing a quote must still match its own rows in every statement that filters by
// user.
TEST(PayMod, UserIdWithAQuote) {
  ModFixture f;
  const std::string user = "O'BRIEN";
  // Set before construction, because the constructor clears the error log of the login user.
  f.login.loginUserId = user;
  f.addEmployee("E1", user, "MONTHLY", ymd(2010, 1, 1), DateTime(), "");
  f.addEmployee("E2", "PAYCLERK", "MONTHLY", ymd(2010, 1, 1), DateTime(), "");
  // This user id would change the meaning of the filter if it were pasted into the SQL text. The
  // query must return only E3, which shows the id is compared as a plain value.
  f.addEmployee("E3", "X' OR '1'='1", "MONTHLY", ymd(2010, 1, 1), DateTime(), "");
  f.company.insert("ERRORLOG", {"USERID", "MSG"}, {user, "old"});
  TPayMod mod(f.company.conn(), f.ui, f.login);
  // The constructor deleted the quoted user's old log row.
  EXPECT_EQ(f.company.count("ERRORLOG", "USERID", user), 0);
  EXPECT_EQ(f.employeeQuery(mod, user), std::vector<std::string>{"E1"});
  EXPECT_EQ(f.employeeQuery(mod, "X' OR '1'='1"), std::vector<std::string>{"E3"});
}

// The constructor deletes only rows whose USERID equals the login user exactly; PAYCLERK2 is kept
// although it starts with PAYCLERK.
TEST(PayMod, OnlyTheUsersLogRowsAreDeleted) {
  ModFixture f;
  f.company.insert("ERRORLOG", {"USERID", "MSG"}, {"PAYCLERK", "old 1"});
  f.company.insert("ERRORLOG", {"USERID", "MSG"}, {"OTHER", "kept 1"});
  f.company.insert("ERRORLOG", {"USERID", "MSG"}, {"PAYCLERK", "old 2"});
  f.company.insert("ERRORLOG", {"USERID", "MSG"}, {"PAYCLERK2", "kept 2"});
  {
    TPayMod mod(f.company.conn(), f.ui, f.login);
    EXPECT_EQ(f.company.count("ERRORLOG", "USERID", "PAYCLERK"), 0);
    EXPECT_EQ(f.company.count("ERRORLOG"), 2);
    // AdsQueryLog shows only the user's rows, so it is empty once they are deleted.
    EXPECT_TRUE(mod.AdsQueryLog.isEmpty());
  }
  EXPECT_EQ(f.ui.count("report"), 0);  // the other users' rows do not make a report
}

// Log rows written during a run appear in one report, produced by DataModuleDestroy, before the
// tables close.
TEST(PayMod, TheReportShowsTheUsersRowsOnce) {
  ModFixture f;
  f.company.insert("ERRORLOG", {"USERID", "MSG"}, {"OTHER", "not mine"});
  {
    TPayMod mod(f.company.conn(), f.ui, f.login);
    TCountPayTrxObject run(f.ui, f.login);
    // The run writes its log through the module's datasets, so this assignment must come before
    // WriteErrorLog.
    mod.AssignRunDatasets(run);
    run.WriteErrorLog("Employee# E1 first problem");
    run.WriteErrorLog("Employee# E2 second problem");
    mod.DataModuleDestroy();
    EXPECT_FALSE(mod.TableEmployeeHTRX.isOpen());  // the report came before the tables closed
  }
  // Exactly one report, although DataModuleDestroy is called here and the destructor follows.
  ASSERT_EQ(f.ui.count("report"), 1);
  EXPECT_EQ(f.ui.texts("report"), std::vector<std::string>{"CHECKING LISTING"});
  const std::string& text = f.ui.reportTexts.at(0);
  for (const char* expected : {"CHECKING LISTING", "MSG", "Employee# E1 first problem",
                               "Employee# E2 second problem", "Page 1 of 1"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // Another user's row is never shown, and the user's rows keep the order they were written in.
  EXPECT_EQ(text.find("not mine"), std::string::npos);
  EXPECT_LT(text.find("first problem"), text.find("second problem"));
}

// The loan query's SQL includes the adjustment columns only when LOANS_RED has them.
TEST(PayMod, LoanQueryFollowsTheAdjustmentColumns) {
  for (const bool withAdjustments : {true, false}) {
    SCOPED_TRACE(withAdjustments ? "with ADJUST_AMT1" : "without ADJUST_AMT1");
    ModFixture f;
    db::Connection& conn = f.company.conn();
    if (!withAdjustments) {
      // Rebuilds LOANS_RED from its schema definition without the ADJUST_AMT columns and
      // INTEREST_AMT.
      db::TableDef loans = *db::findTableDef("LOANS_RED");
      std::erase_if(loans.columns, [](const db::ColumnDef& c) {
        return c.name.starts_with("ADJUST_AMT") || c.name == "INTEREST_AMT";
      });
      conn.dropTable("LOANS_RED");
      db::createTable(conn, loans);
      // The cache is cleared so the connection reads the recreated table definition instead of the
      // cached one that still lists the removed columns.
      conn.clearSchemaCache();
    }
    // The loan links to its LOANS_RED rows through ID = LINKID.
    f.company.insert("LOANS", {"ID", "EMP_NO", "ALLOW_CODE", "TRANSFER_TO_PAY"},
                     {1, "E1", "LOAN", "YES"});
    f.company.insert("LOANS_RED", {"LINKID", "EMP_NO", "PERIOD", "PAY_PERIOD"},
                     {1, "E1", "201507", "END"});
    f.company.insert("LOANS_RED", {"LINKID", "EMP_NO", "PERIOD", "PAY_PERIOD"},
                     {1, "E1", "201507", "MID"});
    TPayMod mod(f.company.conn(), f.ui, f.login);
    EXPECT_EQ(mod.AdsQueryLoan.sql().find("ADJUST_AMT1") != std::string::npos, withAdjustments);
    EXPECT_EQ(mod.AdsQueryLoan.recordCount(), 1);  // cycle "E" reads the "END" row
    EXPECT_EQ(mod.AdsQueryLoan.findField("ADJUST_AMT1") != nullptr, withAdjustments);
  }
}

// The loan query reads LOANS_RED and LOANS: a failure names the one that is missing.
TEST(PayMod, AFailingLoanQueryNamesItsMissingTable) {
  // Each missing table is tried in its own fixture. The message must start with the given text;
  // `rfind(prefix, 0) == 0` checks for a prefix.
  for (const char* missing : {"LOANS", "LOANS_RED"}) {
    SCOPED_TRACE(missing);
    ModFixture f;
    f.company.conn().dropTable(missing);
    try {
      TPayMod mod(f.company.conn(), f.ui, f.login);
      FAIL() << "created without " << missing;
    } catch (const kalvo::Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(
                    "The payroll table " + std::string(missing) + " cannot be opened: ", 0),
                0u)
          << e.what();
    }
  }
}

// LEAVESET years run from April to March. For example, 201503 lies in 2014-04-01..2015-03-31 and
// maps to "2014".
TEST(PayMod, FindPeriodOfMonth) {
  ModFixture f;
  f.company.insert("LEAVESET", {"PERIOD", "START_DATE", "END_DATE"},
                   {"2014", ymd(2014, 4, 1), ymd(2015, 3, 31)});
  f.company.insert("LEAVESET", {"PERIOD", "START_DATE", "END_DATE"},
                   {"2015", ymd(2015, 4, 1), ymd(2016, 3, 31)});
  db::Table periods(f.company.conn(), "LEAVESET");
  periods.setIndex("PERIOD");
  periods.open();
  struct Case {
    const char* month;
    const char* expected;  // "keep" when no period covers it
  };
  const Case cases[] = {
      {"201404", "2014"}, {"201503", "2014"}, {"201504", "2015"},
      {"201603", "2015"}, {"201604", "keep"}, {"201403", "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month);
    // Starts with a marker value, because a month that no period covers leaves `code` as it was,
    // as with 201604 and 201403.
    std::string code = "keep";
    FindPeriodOfMonth(periods, c.month, code);
    EXPECT_EQ(code, c.expected);
  }
}

}  // namespace
}  // namespace kalvo::engine
