// RatesFixture: a run context over a temporary company database for the rate, working-day and
// salary-history tests.
#include "engine/rates_support.h"

#include "engine/company_rows_support.h"
#include "support/rows.h"

namespace kalvo::engine::testing {

namespace {

// The index is set before the table is opened. Callers pass "" for the error log, which is only
// read in table order.
std::unique_ptr<db::Table> openTable(db::Connection& conn, const char* name, const char* index) {
  auto table = std::make_unique<db::Table>(conn, name);
  table->setIndex(index);
  table->open();
  return table;
}

}  // namespace

// Builds the database rows, then opens the tables, then builds the context and points it at them.
// The fixture owns each table and the query through unique_ptr, and ctx keeps only raw pointers to
// them. The employee row's 2,496 yearly hours and 5 days a week match the values written into
// ctx->emp below.
RatesFixture::RatesFixture() {
  db::Connection& conn = company.conn();
  login.loginUserId = "TESTER";
  login.payPeriod = "201503";
  login.payYear = "2015";
  login.payCycle = "E";
  company.insert("EMPLOYEE",
                 {"EMP_NO", "PAY_TYPE", "PAY_GROUP", "DOB", "HRS_WORK_PERYEAR", "DAY_WORK_PERWEEK"},
                 {"E1", "S", "G1", ymd(1980, 5, 17), 2496.0, 5.0});
  company.insert("PAYPARA1", {"YEAR", "MVC", "HIRE_TERMINATE_PRORATE"}, {"2015", "", ""});

  employee = std::make_unique<db::Query>(conn, "SELECT * FROM EMPLOYEE WHERE EMP_NO = :EMP");
  employee->setParam("EMP", "E1");
  employee->open();
  setup = openTable(conn, "PAYPARA1", "YEAR");
  // Leaves the setup table on the 2015 row, which is the row the context reads through
  // TableCompanySetup.
  EXPECT_TRUE(setup->findKey({"2015"}));
  calendar = openTable(conn, "EMP_CLD", "EMP_NO;DATE");
  pros = openTable(conn, "EMP_PROS", "EMP_CODE;PAY_EFFECTIVE_DATE");
  periods = openTable(conn, "PGRP_TRX", "PAY_GROUP;PERIOD");
  headers = openTable(conn, "P_HTRX", "EMPCODE;PERIOD;CYCLE");
  log = openTable(conn, "ERRORLOG", "");

  // ctx is built from the same ui and login objects, so its messages reach the recording UI.
  ctx = std::make_unique<TCountPayTrxObject>(ui, login);
  ctx->TableEmployee = employee.get();
  ctx->TableCompanySetup = setup.get();
  ctx->TableEmpCalender = calendar.get();
  ctx->TabletrxPros = pros.get();
  ctx->TablePayGrpPeriod = periods.get();
  ctx->TableEmployeeHTRX1 = headers.get();
  ctx->AdsQueryLog = log.get();
  ctx->emp.EmpCode = "E1";
  ctx->PayPeriod = "201503";
  ctx->PayCycle = "E";
  ctx->emp.PeriodYear = 2015;
  ctx->emp.PeriodMonth = 3;
  ctx->emp.PeriodStart = ymd(2015, 3, 1);
  ctx->emp.PeriodMid = ymd(2015, 3, 15);
  ctx->emp.PeriodEnd = ymd(2015, 3, 31);
  ctx->emp.MonthlyRated = true;
  ctx->emp.HoursPerYear = money("2496");
  ctx->emp.DaysPerWeek = money("5");
  ctx->emp.DailyHours = money("8");
  // With this set, the working-day code reports missing calendar days, so logMessages can show
  // them.
  ctx->emp.ReportMissingCalendar = true;
}

RatesFixture::~RatesFixture() = default;

void RatesFixture::setEmployee(const std::vector<std::string>& columns,
                               const std::vector<db::Value>& values) {
  // A failed ASSERT returns only from this helper, not from the test. The query is closed and
  // reopened so that the object ctx->TableEmployee points to reads the updated row.
  ASSERT_TRUE(test::updateRow(company.conn(), "EMPLOYEE", "EMP_NO", "E1", columns, values));
  employee->close();
  employee->open();
}

void RatesFixture::setCompany(const std::vector<std::string>& columns,
                              const std::vector<db::Value>& values) {
  // Edits the row in place through the table ctx already uses, so no reopening is needed.
  ASSERT_TRUE(setup->findKey({"2015"}));
  setup->edit();
  test::setColumns(*setup, columns, values);
  setup->post();
}

void RatesFixture::addPeriod(const std::string& period, DateTime start, DateTime mid,
                             DateTime end) {
  addPayPeriod(company, "G1", period, start, mid, end);
}

void RatesFixture::addCalendar(const std::string& emp, DateTime from, const std::string& codes) {
  testing::addCalendar(company, emp, from, codes);
}

void RatesFixture::addSalary(const std::string& emp, DateTime effective, const char* oldSalary,
                             const char* newSalary, const std::vector<std::string>& columns,
                             const std::vector<db::Value>& values) {
  testing::addSalary(company, emp, effective, money(oldSalary), money(newSalary), columns, values);
}

void RatesFixture::clearTable(const std::string& table) {
  // Deletes every row of the named table, with no filter.
  db::Query(company.conn(), "DELETE FROM " + table).execute();
}

// Reads ERRORLOG through the connection rather than through the `log` table, so it sees rows
// posted after that table was opened.
std::vector<std::string> RatesFixture::logMessages() {
  return test::errorLogMessages(company.conn());
}

}  // namespace kalvo::engine::testing
