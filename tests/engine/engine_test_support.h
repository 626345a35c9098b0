// DriverFixture: a company database with one import's data module and run context, seeded with a
// company year, a pay group and employees, for the per-employee load and driver.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/count_pay_trx.h"
#include "engine/formula_evaluator.h"
#include "engine/login_values.h"
#include "engine/pay_mod.h"
#include "platform/base/amount.h"
#include "platform/base/date_time.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/db/value.h"
#include "support/recording_ui.h"
#include "support/temp_company.h"
#include "support/values.h"

namespace kalvo::engine::testing {

// A formula host that answers from a table of pay code -> result text and counts its calls.
class FakeFormulaHost : public FormulaEvaluator {
 public:
  void FillFormulaVariables() override { ++fills; }
  std::string EvalFormula(const std::string& payCode, const std::string& kind) override {
    evaluated.push_back(kind.empty() ? payCode : payCode + "/" + kind);
    auto it = results.find(payCode);
    return it == results.end() ? "0" : it->second;
  }
  std::map<std::string, std::string> results;
  std::vector<std::string> evaluated;
  int fills = 0;
};

// The demo company's CPF rates; company year 2015 (absence priced by the employee's rate code); pay
// group "G1" with the periods 201502 and 201503 (1-15-31 March); a work calendar of full days for
// every employee added with addEmployee; daily hours per pay type
// ("S" 8, "HR1" 7.5, "D1" 8.5, "SN" 9). The default employee "E1" is monthly rated ("S", rate
// code "3", 2,496 hours a year, 5.5 days a week) with a salary of 2,600.00 since 2014, hired in
// 2010: daily rate 100.00, hourly rate 12.50.
class DriverFixture : public ::testing::Test {
 protected:
  DriverFixture();
  ~DriverFixture() override;

  // Adds an employee like "E1", with other EMPLOYEE columns as given, a salary record and a
  // calendar for February and March 2015.
  void addEmployee(const std::string& code, const std::vector<std::string>& columns = {},
                   const std::vector<db::Value>& values = {}, const char* salary = "2600");
  // Sets EMPLOYEE columns of an employee (before startRun or selectEmployee).
  void setEmployee(const std::string& code, const std::vector<std::string>& columns,
                   const std::vector<db::Value>& values);
  // Sets PAYPARA1 columns of 2015.
  void setCompany(const std::vector<std::string>& columns, const std::vector<db::Value>& values);
  // The company pays the MSO fund contribution (OEA_IRA "2", at most 50.00 a month) and the
  // employee takes part (FUND_CLASS "T"), so the MSO step keeps the employee's MSO wage.
  void joinMsoFund(const std::string& code);
  // The pay header of the employee in the period and cycle, with BASIC.
  void addHeader(const std::string& code, const std::string& cycle, const char* basic);
  // A pay item of the employee's header.
  void addItem(const std::string& code, const std::string& cycle, const std::string& payCode,
               const char* amount);

  // Opens the run's tables and creates the run context for the period and cycle (as the import
  // does), on the company's connection or, after checkKeptAnswers, on a connection of its own in
  // check mode.
  void startRun(const std::string& period = "201503", const std::string& cycle = "E");
  // Runs from here on go on a cached connection of their own in check mode
  // (OpenOptions::checked), which another connection's writes reach as another user's.
  void checkKeptAnswers();
  // The connection the run works on.
  db::Connection& runConnection() { return checked ? *checked : company.conn(); }
  // Positions the employee query on the employee and sets EmpCode.
  void selectEmployee(const std::string& code);

  // AMOUNT of a pay item; DAILY_RATE / HOURLY_RATE / BASIC of a header (read fresh).
  Amount itemAmount(const std::string& code, const std::string& cycle, const std::string& payCode);
  Amount headerAmount(const std::string& code, const std::string& cycle, const char* column);
  std::vector<std::string> logMessages();

  test::TempCompany company;
  std::unique_ptr<db::Connection> checked;  // the run's connection after checkKeptAnswers
  test::RecordingUi ui;
  LoginValues login;
  std::unique_ptr<TPayMod> mod;  // the import's data module over the company
  std::unique_ptr<TCountPayTrxObject> run;
};

using test::ymd;

}  // namespace kalvo::engine::testing
