// The engine and the formula host on the whole demo company: every employee of period 201503,
// cycle "E", recomputed the way the import sets up its run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "demo_company.h"
#include "demo_staff.h"
#include "engine/compute_employee_pay.h"
#include "engine/count_pay_trx.h"
#include "engine/login_values.h"
#include "engine/pay_mod.h"
#include "formula/form_formula.h"
#include "platform/base/amount.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "support/recording_ui.h"
#include "support/rows.h"
#include "support/temp_folder.h"

namespace kalvo {
namespace {

// The demo company in a temporary base folder with one run set up as the import sets it up: formula
// host, data module, run context, the user's employee query, the host registered.
class DemoRecomputeTest : public ::testing::Test {
 protected:
  DemoRecomputeTest() {
    demo::DemoOptions options;
    options.base = dir_.file("base/");
    options.employees = 30;
    demo_ = demo::writeDemoBase(options);
    staff_ = demo::planStaff(30);
    conn_ = db::Connection::open(demo_.companyTarget);
    login_.loginUserId = "CLERK";
    login_.payPeriod = login_.editPeriod = "201503";
    login_.payYear = "2015";
  }

  ~DemoRecomputeTest() override {
    if (run_) run_->FormulaHost = nullptr;
    host_.reset();
    mod_.reset();
    run_.reset();
    conn_.reset();
  }

  void startRun(const std::string& cycle) {
    login_.payCycle = login_.editCycle = cycle;
    run_ = std::make_unique<engine::TCountPayTrxObject>(ui_, login_);
    host_ = std::make_unique<formula::TFormFormula>(*conn_, *run_, ui_, login_);
    mod_ = std::make_unique<engine::TPayMod>(*conn_, ui_, login_);
    run_->DbYear = 2015;
    db::Query& employees = mod_->TableEmployee;
    employees.close();
    employees.clearSql();
    engine::BuildEmployeeQuery(employees, login_.loginUserId);
    employees.addLine("order by employee.emp_no ");
    employees.open();
    mod_->AssignRunDatasets(*run_);
    run_->FormulaHost = host_.get();
    run_->PayPeriod = login_.payPeriod;
    run_->PayCycle = login_.payCycle;
    ASSERT_TRUE(mod_->TableCompanySetup.findKey({login_.payYear}));
    run_->LoadSdfParameters();
  }

  // Every employee of the query that has a pay header of the run, each in its own transaction
  // as the import posts it; the error, if any, by employee.
  std::map<std::string, std::string> computeAll(std::vector<std::string>& computed) {
    std::vector<std::string> codes;
    db::Query& employees = mod_->TableEmployee;
    for (employees.first(); !employees.eof(); employees.next()) {
      codes.push_back(employees.field("EMP_NO").asString());
    }
    std::map<std::string, std::string> errors;
    for (const std::string& code : codes) {
      if (!mod_->TableEmployeeHTRX.findKey({"201503", login_.payCycle, code})) continue;
      EXPECT_TRUE(employees.locate({"EMP_NO"}, {code}));
      run_->emp.EmpCode = code;
      try {
        db::Transaction tx(*conn_);
        engine::ComputeEmployeePay(*run_);
        tx.commit();
        computed.push_back(code);
      } catch (const std::exception& e) {
        errors[code] = e.what();
      }
    }
    return errors;
  }

  // AMOUNT of the employee's pay item of the code in 201503 cycle "E" with two decimals; "none"
  // when there is no such item.
  std::string item(const std::string& code, const std::string& payCode) {
    db::Table t(*conn_, "P_DTRXAW");
    t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");
    t.open();
    if (!t.findKey({"201503", "E", code, payCode})) return "none";
    return t.field("AMOUNT").asAmount().toString(2);
  }

  // Rates cleared before the run: the recomputation must write them again.
  void clearRates() {
    db::Table headers(*conn_, "P_HTRX");
    headers.open();
    for (headers.first(); !headers.eof(); headers.next()) {
      headers.edit();
      headers.field("DAILY_RATE").setAmount(Amount());
      headers.field("HOURLY_RATE").setAmount(Amount());
      headers.post();
    }
  }

  // DAILY_RATE and HOURLY_RATE of each computed employee's pay header of the run's cycle.
  void expectRates(const std::vector<std::string>& computed);

  std::vector<std::string> errorLog() { return test::errorLogMessages(*conn_); }

  test::TempFolder dir_{"kalvo-recompute"};
  demo::DemoSummary demo_;
  std::vector<demo::StaffMember> staff_;
  std::unique_ptr<db::Connection> conn_;
  test::RecordingUi ui_;
  engine::LoginValues login_;
  std::unique_ptr<formula::TFormFormula> host_;
  std::unique_ptr<engine::TPayMod> mod_;
  std::unique_ptr<engine::TCountPayTrxObject> run_;
};

// The rates the payroll application shows for the demo's pay types (daily rate code "3": a
// monthly salary divided by 26; 8 hours a day).
Amount cents(double v) { return Amount::fromDouble(std::round(v * 100.0) / 100.0); }
Amount expectedDailyRate(const demo::StaffMember& s) {
  if (s.dailyRated()) return s.salary;
  if (s.hourlyRated()) return cents(s.salary.toDouble() * 8);
  return cents(s.salary.toDouble() / 26);
}
Amount expectedHourlyRate(const demo::StaffMember& s) {
  if (s.hourlyRated()) return s.salary;
  if (s.dailyRated()) return cents(s.salary.toDouble() / 8);
  return cents(s.salary.toDouble() * 12 / s.hoursPerYear);
}

void DemoRecomputeTest::expectRates(const std::vector<std::string>& computed) {
  db::Table headers(*conn_, "P_HTRX");
  headers.setIndex("PERIOD;CYCLE;EMPCODE");
  headers.open();
  for (const demo::StaffMember& s : staff_) {
    if (std::find(computed.begin(), computed.end(), s.code) == computed.end()) continue;
    ASSERT_TRUE(headers.findKey({"201503", login_.payCycle, s.code})) << s.code;
    EXPECT_EQ(headers.field("DAILY_RATE").asAmount().toString(2), expectedDailyRate(s).toString(2))
        << s.code;
    EXPECT_EQ(headers.field("HOURLY_RATE").asAmount().toString(2),
              expectedHourlyRate(s).toString(2))
        << s.code;
  }
}

TEST_F(DemoRecomputeTest, EveryEmployeeOfCycleERecomputesWithTheFormulaValues) {
  clearRates();
  startRun("E");
  std::vector<std::string> computed;
  const std::map<std::string, std::string> errors = computeAll(computed);
  EXPECT_TRUE(errors.empty()) << errors.begin()->first << ": " << errors.begin()->second;

  // Everyone but the stopped employee (outside the query) and the two without a header.
  EXPECT_EQ(computed.size(), 27u);
  for (const char* absent : {"E00012", "E00018", "E00024"}) {
    EXPECT_EQ(std::count(computed.begin(), computed.end(), absent), 0) << absent;
  }

  // No log rows and no message boxes: every lookup of the demo's setup finds its row, and no
  // formula fails.
  EXPECT_EQ(errorLog(), std::vector<std::string>{});
  EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{});

  expectRates(computed);

  // Site allowance "<ALW1>*2": twice the transport allowance of the monthly-rated, 0.00 for
  // those without one (hourly HRW staff at positions 6, 16 and 26 have a meal allowance only).
  EXPECT_EQ(item("E00001", "FALW"), "300.00");
  EXPECT_EQ(item("E00011", "FALW"), "300.00");
  EXPECT_EQ(item("E00021", "FALW"), "300.00");
  EXPECT_EQ(item("E00006", "FALW"), "0.00");
  EXPECT_EQ(item("E00016", "FALW"), "0.00");
  EXPECT_EQ(item("E00026", "FALW"), "0.00");

  // Uniform deduction "-100-<DED1>": what the canteen deduction (stored negative) leaves of
  // 100.00, so -100 - (-30.00) = -70.00 where there is one and -100.00 where there is none.
  EXPECT_EQ(item("E00001", "DED1"), "-30.00");
  EXPECT_EQ(item("E00001", "FDED"), "-70.00");
  EXPECT_EQ(item("E00025", "FDED"), "-70.00");
  EXPECT_EQ(item("E00007", "FDED"), "-100.00");
  EXPECT_EQ(item("E00019", "FDED"), "-100.00");

  // Salary advance memo: -50 when the transport allowance is above 100, else -20.
  EXPECT_EQ(item("E00001", "ADVN"), "-50.00");
  EXPECT_EQ(item("E00008", "ADVN"), "-50.00");
  EXPECT_EQ(item("E00015", "ADVN"), "-20.00");  // hourly: meal allowance only
  EXPECT_EQ(item("E00022", "ADVN"), "-50.00");
  EXPECT_EQ(item("E00029", "ADVN"), "-50.00");

  // Items without a formula keep their amounts.
  EXPECT_EQ(item("E00001", "ALW1"), "150.00");
  EXPECT_EQ(item("E00003", "ALW2"), "60.00");
}

// E00018 commenced on 9 March 2015 and has no pay header: the engine creates it with the
// prorated basic pay, the recurring allowance, the service charge and the approved claims.
TEST_F(DemoRecomputeTest, CommencedEmployeeWithoutHeaderGetsBasicAllowancesServiceAndClaims) {
  startRun("E");
  ASSERT_FALSE(mod_->TableEmployeeHTRX.findKey({"201503", "E", "E00018"}));
  ASSERT_TRUE(mod_->TableEmployee.locate({"EMP_NO"}, {"E00018"}));
  run_->emp.EmpCode = "E00018";
  engine::ComputeEmployeePay(*run_);

  db::Table headers(*conn_, "P_HTRX");
  headers.setIndex("PERIOD;CYCLE;EMPCODE");
  headers.open();
  ASSERT_TRUE(headers.findKey({"201503", "E", "E00018"}));
  db::Table periods(*conn_, "PGRP_TRX");
  periods.setIndex("PAY_GROUP;PERIOD");
  periods.open();
  ASSERT_TRUE(periods.findKey({"MONTHLY", "201503"}));
  // Rate code "1": the working days from the hire over the period's, of 4,600.00.
  const double days = headers.field("PAYDAY").asDouble();
  const double periodDays = periods.field("TOTAL").asDouble();
  EXPECT_GT(days, 0.0);
  EXPECT_LT(days, periodDays);
  EXPECT_EQ(headers.field("BASIC").asAmount().toString(2),
            cents(4600 * days / periodDays).toString(2));

  EXPECT_EQ(item("E00018", "ALW1"), "150.00");  // the recurring allowance
  EXPECT_EQ(item("E00018", "SVC"), "39.60");    // 12 x 5.50, less 40 percent in cycle "M"
  EXPECT_EQ(item("E00018", "CLM"), "40.00");    // 45.00 less 5.00; the third is not approved
  db::Table claims(*conn_, "MEDICAL");
  claims.open();
  int transferred = 0;
  for (claims.first(); !claims.eof(); claims.next()) {
    if (claims.field("TRANSFER_TO_PAYROLL").asBool()) ++transferred;
  }
  EXPECT_EQ(transferred, 2);
}

TEST_F(DemoRecomputeTest, EverySemiMonthlyEmployeeOfCycleMRecomputes) {
  clearRates();
  startRun("M");
  std::vector<std::string> computed;
  const std::map<std::string, std::string> errors = computeAll(computed);
  EXPECT_TRUE(errors.empty()) << errors.begin()->first << ": " << errors.begin()->second;
  std::vector<std::string> expected;
  for (const demo::StaffMember& s : staff_) {
    if (s.semiMonthly && s.hasHeader && !s.stopped) expected.push_back(s.code);
  }
  EXPECT_EQ(computed, expected);
  EXPECT_EQ(errorLog(), std::vector<std::string>{});
  EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{});
  expectRates(computed);
}

}  // namespace
}  // namespace kalvo
