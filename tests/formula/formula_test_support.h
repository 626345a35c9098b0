// FormulaFixture: a company database with one import's data module, run context and formula
// host, seeded with a company year, a pay group and an employee.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/count_pay_trx.h"
#include "engine/login_values.h"
#include "engine/pay_mod.h"
#include "formula/form_formula.h"
#include "platform/base/amount.h"
#include "platform/base/date_time.h"
#include "platform/db/connection.h"
#include "platform/db/value.h"
#include "support/recording_ui.h"
#include "support/temp_company.h"
#include "support/values.h"

namespace kalvo::formula::testing {

using test::ymd;

// Company year 2015; pay group "G1" with the period 201503 (1-15-31 March); a work calendar of
// full days in March for every employee; daily hours 8 for pay type "S". Employee "E1" (login
// user "TESTER") is monthly rated, rate code "3", 2,496 hours a year, 5.5 days a week, 2,600.00
// a month since 2014, hired 4 January 2010.
class FormulaFixture : public ::testing::Test {
 protected:
  FormulaFixture();
  ~FormulaFixture() override;

  // An employee like "E1", with other EMPLOYEE columns as given.
  void addEmployee(const std::string& code, const std::vector<std::string>& columns = {},
                   const std::vector<db::Value>& values = {});
  // A pay header of 201503 with BASIC and PAYDAY.
  void addHeader(const std::string& code, const std::string& cycle, const char* basic,
                 double payday = 0);
  // A pay item of 201503, cycle "E" unless given.
  void addItem(const std::string& code, const std::string& payCode, const char* amount,
               const char* frequency = "0", const std::string& cycle = "E");
  // A FORMULA row.
  void define(const std::string& field, const std::string& table, const std::string& selector);
  // An ALLOWNCE row of 2015 whose ACTUAL_FORMULA is `formula`.
  void addFormula(const std::string& payCode, const std::string& formula);
  // An ADVANCE row.
  void addAdvance(const std::string& payCode, const std::string& memo);
  // Appends one row to a table.
  void insert(const std::string& table, const std::vector<std::string>& columns,
              const std::vector<db::Value>& values);

  // The formula host, then the data module and the run context of period 201503 and `cycle`,
  // in the import's order; the host is registered on the run.
  void startRun(const std::string& cycle = "E");
  // Stands on the employee (EmpCode).
  void select(const std::string& code);
  // The driver on the employee.
  void compute(const std::string& code);
  // Stands on the employee and loads it, as the driver does first.
  void load(const std::string& code);
  // What the driver has done when its recompute pass fills the variables: the employee loaded
  // and the pay header current; then FillFormulaVariables.
  void fill(const std::string& code);

  // The column of the user's FORTRX record (null when the user has none).
  db::Value variable(const std::string& userId, const std::string& column);
  int fortrxRecords();
  // AMOUNT of the employee's first pay item of the code (cycle "E").
  Amount itemAmount(const std::string& code, const std::string& payCode);
  std::vector<std::string> logMessages();

  test::TempCompany company;
  db::Connection* conn = &company.conn();
  test::RecordingUi ui;
  engine::LoginValues login;
  std::unique_ptr<TFormFormula> host;
  std::unique_ptr<engine::TPayMod> mod;
  std::unique_ptr<engine::TCountPayTrxObject> run;
};

using test::money;

}  // namespace kalvo::formula::testing
