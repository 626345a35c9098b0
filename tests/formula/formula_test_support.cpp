// FormulaFixture: the seeded company, data module, run context and formula host.
#include "formula/formula_test_support.h"

#include "demo_cpf.h"
#include "engine/compute_employee_pay.h"
#include "engine/load_employee.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "support/rows.h"

namespace kalvo::formula::testing {

FormulaFixture::FormulaFixture() {
  // Set before addEmployee, which writes the login user into EMPSERV. startRun's employee query is
  // built for this same user.
  login.loginUserId = "TESTER";
  // Absence priced by the employee's own rate formula (PREMIUM 90).
  insert("PAYPARA1", {"YEAR", "CODE1", "CODE5", "AUDIT", "OT_HRS_CEILING", "LINK_CLAIM", "PREMIUM"},
         {"2015", "", "", "F", 0.0, "F", 90.0});
  insert("PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "MID_DATE", "END_DATE"},
         {"G1", "201503", ymd(2015, 3, 1), ymd(2015, 3, 15), ymd(2015, 3, 31)});
  insert("PPARA_DR", {"YEAR", "DAY_DESC", "DAILY_HOUR"}, {"2015", "S", 8.0});
  demo::writeCpfRates(*conn);  // the totals price the CPF
  addEmployee("E1");
}

FormulaFixture::~FormulaFixture() {
  // host and mod were built on *run, so run is destroyed last. Its pointer to the host is cleared
  // first, so it never points at a destroyed host.
  if (run) run->FormulaHost = nullptr;
  host.reset();
  mod.reset();
  run.reset();
}

void FormulaFixture::insert(const std::string& table, const std::vector<std::string>& columns,
                            const std::vector<db::Value>& values) {
  company.insert(table, columns, values);
}

// Each given column replaces the default value of a column with the same name, and any other
// column is appended. values.at throws if there are fewer values than columns.
void FormulaFixture::addEmployee(const std::string& code, const std::vector<std::string>& columns,
                                 const std::vector<db::Value>& values) {
  std::vector<std::string> cols = {"EMP_NO",
                                   "PAY_TYPE",
                                   "PAY_GROUP",
                                   "IS_SEMI_MTH",
                                   "HRS_WORK_PERYEAR",
                                   "DAY_WORK_PERWEEK",
                                   "DAYRATE_FMLR_CODE",
                                   "NPLRATE_FMLR_CODE",
                                   "HIRED_DATE",
                                   "DOB",
                                   "FUND_LEVY"};
  std::vector<db::Value> vals = {
      code, "S", "G1", "F", 2496.0, 5.5, "3", "3", ymd(2010, 1, 4), ymd(1980, 5, 5), "CLASS1"};
  for (size_t i = 0; i < columns.size(); ++i) {
    bool replaced = false;
    for (size_t j = 0; j < cols.size(); ++j) {
      if (cols[j] == columns[i]) {
        vals[j] = values.at(i);
        replaced = true;
      }
    }
    if (!replaced) {
      cols.push_back(columns[i]);
      vals.push_back(values.at(i));
    }
  }
  insert("EMPLOYEE", cols, vals);
  insert("EMPSERV", {"EMP_NO", "USERID"}, {code, login.loginUserId});
  insert("EMP_PROS", {"EMP_CODE", "PAY_EFFECTIVE_DATE", "OLD_SALARY", "NEW_SALARY"},
         {code, ymd(2014, 1, 1), Amount(), money("2600")});
  // One full working day ("F") for each of the 31 days of March. DateTime + 1 advances one day.
  for (DateTime d = ymd(2015, 3, 1); d <= ymd(2015, 3, 31); d = d + 1) {
    insert("EMP_CLD", {"EMP_NO", "DATE", "WORKCODE"}, {code, d, "F"});
  }
}

void FormulaFixture::addHeader(const std::string& code, const std::string& cycle, const char* basic,
                               double payday) {
  insert("P_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "BASIC", "PAYDAY"},
         {"201503", cycle, code, money(basic), payday});
}

void FormulaFixture::addItem(const std::string& code, const std::string& payCode,
                             const char* amount, const char* frequency, const std::string& cycle) {
  insert("P_DTRXAW", {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "AMOUNT", "FREQUENCY"},
         {"201503", cycle, code, payCode, money(amount), money(frequency)});
}

void FormulaFixture::define(const std::string& field, const std::string& table,
                            const std::string& selector) {
  insert("FORMULA", {"FIELD", "TABLE", "FIELDTABLE"}, {field, table, selector});
}

void FormulaFixture::addFormula(const std::string& payCode, const std::string& formula) {
  insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "FORMULA_CODE", "ACTUAL_FORMULA"},
         {payCode, "2015", "F1", formula});
}

void FormulaFixture::addAdvance(const std::string& payCode, const std::string& memo) {
  insert("ADVANCE", {"ALLW_DED_CODE", "MEMO"}, {payCode, memo});
}

// Must follow the addItem and addFormula calls, because only the items present now get a pay code
// row. Codes that already have a 2015 ALLOWNCE row, such as those from addFormula, keep it.
void FormulaFixture::startRun(const std::string& cycle) {
  // The totals classify every pay item by its code: the year's pay codes hold each code used.
  db::Table items(*conn, "P_DTRXAW");
  db::Table codes(*conn, "ALLOWNCE");
  codes.setIndex("ALLOW_CODE;YEAR");
  items.open();
  codes.open();
  for (items.first(); !items.eof(); items.next()) {
    const std::string code = items.field("ALLW_DED_CODE").asString();
    if (!codes.findKey({code, "2015"})) {
      insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "IS_GROSS"}, {code, "2015", "A"});
    }
  }
  // The login values are set before the objects below are built on them.
  login.payPeriod = login.editPeriod = "201503";
  login.payYear = "2015";
  login.payCycle = login.editCycle = cycle;
  // run is created first because host and mod take it. The host is then registered on run so the
  // driver can evaluate formulas.
  run = std::make_unique<engine::TCountPayTrxObject>(ui, login);
  host = std::make_unique<TFormFormula>(*conn, *run, ui, login);
  mod = std::make_unique<engine::TPayMod>(*conn, ui, login);
  mod->AssignRunDatasets(*run);
  run->FormulaHost = host.get();
  run->PayPeriod = "201503";
  run->PayCycle = cycle;
  run->DbYear = 2015;
  // Finds the PAYPARA1 row of 2015 written by the constructor.
  EXPECT_TRUE(mod->TableCompanySetup.findKey({login.payYear})) << "no company parameters";
  // Reopens the employee table with the query for the login user, ordered by EMP_NO, so select can
  // locate employees in it.
  mod->TableEmployee.close();
  mod->TableEmployee.clearSql();
  engine::BuildEmployeeQuery(mod->TableEmployee, login.loginUserId);
  mod->TableEmployee.addLine("order by employee.emp_no ");
  mod->TableEmployee.open();
}

void FormulaFixture::select(const std::string& code) {
  // If the employee is not found, the ASSERT returns early and EmpCode is left unchanged.
  ASSERT_TRUE(mod->TableEmployee.locate({"EMP_NO"}, {code})) << code;
  run->emp.EmpCode = code;
}

void FormulaFixture::compute(const std::string& code) {
  select(code);
  engine::ComputeEmployeePay(*run);
}

void FormulaFixture::load(const std::string& code) {
  select(code);
  engine::LoadEmployee(*run);
}

void FormulaFixture::fill(const std::string& code) {
  load(code);
  // Positions the header table on the employee's row for the run's period and cycle, which
  // FillFormulaVariables reads from.
  ASSERT_TRUE(mod->TableEmployeeHTRX.findKey({run->PayPeriod, run->PayCycle, code}));
  host->FillFormulaVariables();
}

// Opens FORTRX indexed by USERID each time, so it reads what is stored now. A user without a
// record gives a null Value.
db::Value FormulaFixture::variable(const std::string& userId, const std::string& column) {
  db::Table t(*conn, "FORTRX");
  t.setIndex("USERID");
  t.open();
  if (!t.findKey({userId})) return db::Value();
  return t.field(column).value();
}

int FormulaFixture::fortrxRecords() {
  db::Table t(*conn, "FORTRX");
  t.open();
  return static_cast<int>(t.recordCount());
}

// Always looks in cycle "E". A missing row is reported as a test failure, and the field is still
// read.
Amount FormulaFixture::itemAmount(const std::string& code, const std::string& payCode) {
  db::Table t(*conn, "P_DTRXAW");
  t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");
  t.open();
  EXPECT_TRUE(t.findKey({"201503", "E", code, payCode})) << payCode;
  return t.field("AMOUNT").asAmount();
}

std::vector<std::string> FormulaFixture::logMessages() { return test::errorLogMessages(*conn); }

}  // namespace kalvo::formula::testing
