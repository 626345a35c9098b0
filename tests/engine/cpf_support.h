// CpfFixture: the driver's company database with the demo company's CPF rate rows (CPFNEW2 of
// 2014 and 2015), company years 2014 and 2015 and pay-group periods from 2011 to 2015, and
// helpers that price one employee's CPF for a period and cycle.
#pragma once

#include <string>
#include <vector>

#include "engine/engine_test_support.h"
#include "support/values.h"

namespace kalvo::engine::testing {

using test::money;

class CpfFixture : public DriverFixture {
 protected:
  CpfFixture();

  // Sets PAYPARA1 columns of a year (2014 or 2015).
  void setCompanyYear(const std::string& year, const std::vector<std::string>& columns,
                      const std::vector<db::Value>& values);
  // An employee like "E1" born on `dob` with the fund class and PR approval date (empty: none).
  void addCpfEmployee(const std::string& code, DateTime dob, const std::string& fundLevy,
                      DateTime prApproved = DateTime(), std::vector<std::string> columns = {},
                      std::vector<db::Value> values = {});

  // Starts a run of the period and cycle, loads the employee, sets the cycle's OW and AW (the
  // CPF wage their sum) and runs SelectCpfScheme.
  void price(const std::string& code, const std::string& period, const std::string& cycle,
             const char* ow, const char* aw = "0");
  // Starts a run and loads the employee without pricing (for the routines of the CPF step).
  void load(const std::string& code, const std::string& period, const std::string& cycle);

  // A YTDEMPL row of the employee with the given columns.
  void addSummary(const std::string& code, const std::string& period, const std::string& cycle,
                  const std::vector<std::string>& columns, const std::vector<db::Value>& values);
  // A column of the employee's CPFMAX row of the year.
  Amount cpfMax(const std::string& code, const std::string& year, const char* column = "CPFMAX");
  // The employee's CPFTRX rows: PPERIOD, PERIOD and the column asked for.
  std::vector<std::string> cpfTrx(const std::string& code, const char* column);

  // The error-log messages other than those of the work calendar (the CPF tests' periods have
  // none).
  std::vector<std::string> cpfMessages();

  Amount employeeCpf() const { return run->emp.CpfEmployeeAmount; }
  Amount employerCpf() const { return run->emp.CpfEmployerAmount; }
};

}  // namespace kalvo::engine::testing
