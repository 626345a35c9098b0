// RatesFixture: a run context over a temporary company database with the tables that the rate
// formulas, the working days and the salary history read, and helpers to fill them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/count_pay_trx.h"
#include "engine/login_values.h"
#include "platform/base/amount.h"
#include "platform/base/date_time.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "support/recording_ui.h"
#include "support/temp_company.h"
#include "support/values.h"

namespace kalvo::engine::testing {

using test::money;
using test::ymd;

// Employee "E1" of pay group "G1", monthly rated, period 201503 cycle "E" (1 to 31 March, mid
// date the 15th), company parameters of 2015. Tests change what they exercise.
class RatesFixture : public ::testing::Test {
 protected:
  RatesFixture();
  ~RatesFixture() override;

  // Sets EMPLOYEE columns of "E1" and reopens the employee query on it.
  void setEmployee(const std::vector<std::string>& columns, const std::vector<db::Value>& values);
  // Sets PAYPARA1 columns of the 2015 row.
  void setCompany(const std::vector<std::string>& columns, const std::vector<db::Value>& values);
  // A PGRP_TRX row of pay group "G1".
  void addPeriod(const std::string& period, DateTime start, DateTime mid, DateTime end);
  // Calendar rows of `emp` from `from` on, one per character of `codes` ("F", "H", "O").
  void addCalendar(const std::string& emp, DateTime from, const std::string& codes);
  // A salary record of `emp`; extra columns (PERCENT, SALTYPE, CODE, ...) as given.
  void addSalary(const std::string& emp, DateTime effective, const char* oldSalary,
                 const char* newSalary, const std::vector<std::string>& columns = {},
                 const std::vector<db::Value>& values = {});
  // Deletes every row of the table.
  void clearTable(const std::string& table);
  // The error-log messages written so far.
  std::vector<std::string> logMessages();

  test::TempCompany company;
  test::RecordingUi ui;
  LoginValues login;
  std::unique_ptr<TCountPayTrxObject> ctx;
  std::unique_ptr<db::Query> employee;
  std::unique_ptr<db::Table> setup, calendar, pros, periods, headers, log;
};

}  // namespace kalvo::engine::testing
