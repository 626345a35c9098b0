// DriverFixture: the seeded company database, data module and run context of the driver tests.
#include "engine/engine_test_support.h"

#include "demo_cpf.h"
#include "engine/company_rows_support.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "support/rows.h"

namespace kalvo::engine::testing {

namespace {

// Sets the columns of the first row of `table` whose `keyColumn` equals `key`.
void updateRow(db::Connection& conn, const std::string& table, const std::string& keyColumn,
               const db::Value& key, const std::vector<std::string>& columns,
               const std::vector<db::Value>& values) {
  // ASSERT_TRUE in this void helper ends only the helper on failure, so the calling test goes on.
  // The message names the table and the key that was not found.
  ASSERT_TRUE(test::updateRow(conn, table, keyColumn, key, columns, values))
      << table << " has no row " << key.toString();
}

}  // namespace

DriverFixture::DriverFixture() {
  // The user id must be set before addEmployee, because the EMPSERV row files the employee under
  // it.
  login.loginUserId = "TESTER";
  // Absence priced by the employee's own rate formula (PREMIUM 90).
  company.insert("PAYPARA1",
                 {"YEAR", "CODE1", "CODE5", "AUDIT", "OT_HRS_CEILING", "LINK_CLAIM", "PREMIUM"},
                 {"2015", "", "", "F", 0.0, "F", 90.0});
  // Each pay period row gives the start, middle and end date of a half-month pair.
  addPayPeriod(company, "G1", "201502", ymd(2015, 2, 1), ymd(2015, 2, 15), ymd(2015, 2, 28));
  addPayPeriod(company, "G1", "201503", ymd(2015, 3, 1), ymd(2015, 3, 15), ymd(2015, 3, 31));
  const std::vector<std::pair<const char*, double>> hours = {
      {"S", 8.0}, {"HR1", 7.5}, {"D1", 8.5}, {"SN", 9.0}};
  // One PPARA_DR row per pay type, all under year 2015.
  for (const auto& [kind, h] : hours) {
    company.insert("PPARA_DR", {"YEAR", "DAY_DESC", "DAILY_HOUR"}, {"2015", kind, h});
  }
  // The demo company's CPF rates (2014 and 2015), so that the totals price the CPF.
  demo::writeCpfRates(company.conn());
  // E1 goes in last, after the company year and periods it depends on are seeded.
  addEmployee("E1");
}

// The run context is released before the data module, the reverse of the order startRun creates
// them in, after AssignRunDatasets has handed the module's datasets to the run.
DriverFixture::~DriverFixture() {
  run.reset();
  mod.reset();
}

void DriverFixture::addEmployee(const std::string& code, const std::vector<std::string>& columns,
                                const std::vector<db::Value>& values, const char* salary) {
  company.insert(
      "EMPLOYEE",
      {"EMP_NO", "PAY_TYPE", "PAY_GROUP", "IS_SEMI_MTH", "HRS_WORK_PERYEAR", "DAY_WORK_PERWEEK",
       "DAYRATE_FMLR_CODE", "NPLRATE_FMLR_CODE", "HIRED_DATE", "DOB", "FUND_LEVY"},
      {code, "S", "G1", "F", 2496.0, 5.5, "3", "3", ymd(2010, 1, 4), ymd(1980, 5, 5), "CLASS1"});
  // The extra columns are applied as an update after the default insert, so they override the
  // defaults. An empty list leaves the defaults alone.
  if (!columns.empty()) setEmployee(code, columns, values);
  company.insert("EMPSERV", {"EMP_NO", "USERID"}, {code, login.loginUserId});
  // The salary text is parsed, so "2600" becomes 2,600.00, effective 1 January 2014.
  addSalary(company, code, ymd(2014, 1, 1), Amount(), Amount::parse(salary));
  // Full days from 1 February to 31 March 2015.
  addCalendar(company, code, ymd(2015, 2, 1), std::string(28 + 31, 'F'));
}

void DriverFixture::setEmployee(const std::string& code, const std::vector<std::string>& columns,
                                const std::vector<db::Value>& values) {
  updateRow(company.conn(), "EMPLOYEE", "EMP_NO", code, columns, values);
}

void DriverFixture::setCompany(const std::vector<std::string>& columns,
                               const std::vector<db::Value>& values) {
  // PAYPARA1 is keyed by YEAR, and only the 2015 row seeded by the constructor is changed.
  updateRow(company.conn(), "PAYPARA1", "YEAR", "2015", columns, values);
}

void DriverFixture::joinMsoFund(const std::string& code) {
  setCompany({"OEA_IRA", "MSOMAX"}, {"2", Amount::parse("50")});
  setEmployee(code, {"FUND_CLASS"}, {"T"});
}

void DriverFixture::addHeader(const std::string& code, const std::string& cycle,
                              const char* basic) {
  // Headers and items always go into period 201503, whatever period startRun later uses.
  company.insert("P_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "BASIC"},
                 {"201503", cycle, code, Amount::parse(basic)});
}

void DriverFixture::addItem(const std::string& code, const std::string& cycle,
                            const std::string& payCode, const char* amount) {
  company.insert("P_DTRXAW", {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "AMOUNT"},
                 {"201503", cycle, code, payCode, Amount::parse(amount)});
}

void DriverFixture::startRun(const std::string& period, const std::string& cycle) {
  // The login values are filled before TPayMod is built from them. The pay year is the first four
  // characters: "201503" gives "2015".
  login.payPeriod = login.editPeriod = period;
  login.payYear = period.substr(0, 4);
  login.payCycle = login.editCycle = cycle;
  // Any earlier run and module are dropped, run first, before new ones are created, so startRun
  // can be called again within one test.
  run.reset();
  mod.reset();
  // runConnection picks the check-mode connection only if checkKeptAnswers ran before this call.
  mod = std::make_unique<TPayMod>(runConnection(), ui, login);
  // Every employee of the company, whatever the user's selection.
  mod->TableEmployee.close();
  mod->TableEmployee.setSql("SELECT * FROM EMPLOYEE ORDER BY EMP_NO");
  mod->TableEmployee.open();
  run = std::make_unique<TCountPayTrxObject>(ui, login);
  mod->AssignRunDatasets(*run);
  run->PayPeriod = period;
  run->PayCycle = cycle;
  // "2015" converts to 2015, which fits int16_t.
  run->DbYear = static_cast<int16_t>(std::stoi(login.payYear));
  // A test of a company without the login year's parameters finds none and stays as opened.
  (void)mod->TableCompanySetup.findKey({login.payYear});
}

void DriverFixture::checkKeptAnswers() {
  db::OpenOptions options;
  options.cached = true;
  options.checked = true;
  // Opens a second connection to the same company target. Only runs started after this call use
  // it.
  checked = db::Connection::open(company.target(), false, options);
}

void DriverFixture::selectEmployee(const std::string& code) {
  // EmpCode is set only after the employee query has found the code.
  ASSERT_TRUE(mod->TableEmployee.locate({"EMP_NO"}, {code})) << code;
  run->emp.EmpCode = code;
}

Amount DriverFixture::itemAmount(const std::string& code, const std::string& cycle,
                                 const std::string& payCode) {
  // A new table opened on the company connection on each call, so the amount is re-read from the
  // database rather than taken from the run's datasets.
  db::Table t(company.conn(), "P_DTRXAW");
  t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");
  t.open();
  EXPECT_TRUE(t.findKey({"201503", cycle, code, payCode})) << payCode;
  return t.field("AMOUNT").asAmount();
}

Amount DriverFixture::headerAmount(const std::string& code, const std::string& cycle,
                                   const char* column) {
  db::Table t(company.conn(), "P_HTRX");
  t.setIndex("PERIOD;CYCLE;EMPCODE");
  t.open();
  EXPECT_TRUE(t.findKey({"201503", cycle, code})) << code << " " << cycle;
  return t.field(column).asAmount();
}

std::vector<std::string> DriverFixture::logMessages() {
  // Reads the error log through the company connection, not the run's connection.
  return test::errorLogMessages(company.conn());
}

}  // namespace kalvo::engine::testing
