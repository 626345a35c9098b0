// RatesFixture: a run context over a temporary company database for the rate, working-day and
// salary-history tests.
#include "engine/rates_support.h"

namespace kalvo::engine::testing {

namespace {

void setColumns(db::Dataset& row, const std::vector<std::string>& columns,
                const std::vector<db::Value>& values) {
  for (size_t i = 0; i < columns.size(); ++i) row.field(columns[i]).setValue(values.at(i));
}

std::unique_ptr<db::Table> openTable(db::Connection& conn, const char* name, const char* index) {
  auto table = std::make_unique<db::Table>(conn, name);
  table->setIndex(index);
  table->open();
  return table;
}

}  // namespace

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
  EXPECT_TRUE(setup->findKey({"2015"}));
  calendar = openTable(conn, "EMP_CLD", "EMP_NO;DATE");
  pros = openTable(conn, "EMP_PROS", "EMP_CODE;PAY_EFFECTIVE_DATE");
  periods = openTable(conn, "PGRP_TRX", "PAY_GROUP;PERIOD");
  headers = openTable(conn, "P_HTRX", "EMPCODE;PERIOD;CYCLE");
  log = openTable(conn, "ERRORLOG", "");

  ctx = std::make_unique<TCountPayTrxObject>(ui, login);
  ctx->TableEmployee = employee.get();
  ctx->TableCompanySetup = setup.get();
  ctx->TableEmpCalender = calendar.get();
  ctx->TabletrxPros = pros.get();
  ctx->TablePayGrpPeriod = periods.get();
  ctx->TableEmployeeHTRX1 = headers.get();
  ctx->AdsQueryLog = log.get();
  ctx->EmpCode = "E1";
  ctx->PayPeriod = "201503";
  ctx->PayCycle = "E";
  ctx->PeriodYear = 2015;
  ctx->PeriodMonth = 3;
  ctx->PeriodStart = ymd(2015, 3, 1);
  ctx->PeriodMid = ymd(2015, 3, 15);
  ctx->PeriodEnd = ymd(2015, 3, 31);
  ctx->MonthlyRated = true;
  ctx->HoursPerYear = amt("2496");
  ctx->DaysPerWeek = amt("5");
  ctx->DailyHours = amt("8");
  ctx->ReportMissingCalendar = true;
}

RatesFixture::~RatesFixture() = default;

void RatesFixture::setEmployee(const std::vector<std::string>& columns,
                               const std::vector<db::Value>& values) {
  db::Table table(company.conn(), "EMPLOYEE");
  table.open();
  ASSERT_TRUE(table.locate({"EMP_NO"}, {"E1"}));
  table.edit();
  setColumns(table, columns, values);
  table.post();
  employee->close();
  employee->open();
}

void RatesFixture::setCompany(const std::vector<std::string>& columns,
                              const std::vector<db::Value>& values) {
  ASSERT_TRUE(setup->findKey({"2015"}));
  setup->edit();
  setColumns(*setup, columns, values);
  setup->post();
}

void RatesFixture::addPeriod(const std::string& period, DateTime start, DateTime mid,
                             DateTime end) {
  company.insert("PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "MID_DATE", "END_DATE"},
                 {"G1", period, start, mid, end});
}

void RatesFixture::addCalendar(const std::string& emp, DateTime from, const std::string& codes) {
  for (size_t i = 0; i < codes.size(); ++i) {
    company.insert("EMP_CLD", {"EMP_NO", "DATE", "WORKCODE"},
                   {emp, from + static_cast<double>(i), std::string(1, codes[i])});
  }
}

void RatesFixture::addSalary(const std::string& emp, DateTime effective, const char* oldSalary,
                             const char* newSalary, const std::vector<std::string>& columns,
                             const std::vector<db::Value>& values) {
  std::vector<std::string> allColumns = {"EMP_CODE", "PAY_EFFECTIVE_DATE", "OLD_SALARY",
                                         "NEW_SALARY"};
  std::vector<db::Value> allValues = {emp, effective, amt(oldSalary), amt(newSalary)};
  allColumns.insert(allColumns.end(), columns.begin(), columns.end());
  allValues.insert(allValues.end(), values.begin(), values.end());
  company.insert("EMP_PROS", allColumns, allValues);
}

void RatesFixture::clearTable(const std::string& table) {
  db::Query(company.conn(), "DELETE FROM " + table).execute();
}

std::vector<std::string> RatesFixture::logMessages() {
  std::vector<std::string> messages;
  db::Table table(company.conn(), "ERRORLOG");
  table.open();
  for (table.first(); !table.eof(); table.next()) messages.push_back(table.field("MSG").asString());
  return messages;
}

}  // namespace kalvo::engine::testing
