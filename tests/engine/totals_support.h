// TotalsFixture: the driver fixture with pay codes, time lines and a way to run ComputeTotals on
// one pay header as the driver's pass leaves it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/engine_test_support.h"

namespace kalvo::engine::testing {

class TotalsFixture : public DriverFixture {
 protected:
  // A pay code of 2015 with its IS_GROSS and IS_ABSENT flags.
  void addPayCode(const std::string& code, const char* isGross = "A", const char* isAbsent = "F");
  // Sets columns of the employee's 201503 header of the cycle.
  void setHeader(const std::string& emp, const std::string& cycle,
                 const std::vector<std::string>& columns, const std::vector<db::Value>& values);
  // A no-pay-leave, lateness or absence line ("P_DTRXND", "P_DTRXNH", "P_DTRXAS") of the header.
  void addTimeLine(const char* table, const std::string& emp, const std::string& cycle,
                   const char* type, double frequency, const char* amount);

  // Starts the run (when `start`), loads the employee, stands on the header and sets the wage
  // sums as the driver's pass would (BasicPay from BASIC, CPF and MSO wages = BasicPay), lets
  // `before` adjust the run, then runs ComputeTotals.
  void computeTotals(const std::string& emp, const std::string& cycle = "E",
                     const std::function<void()>& before = {});
  // The same up to ComputeTotals, which is not run.
  void prepareTotals(const std::string& emp, const std::string& cycle = "E");
};

}  // namespace kalvo::engine::testing
