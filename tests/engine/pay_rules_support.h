// PayRuleFixture: the driver's seeded company (DriverFixture) for the pay-rule modules, with
// helpers to set up and read their lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/engine_test_support.h"
#include "support/values.h"

namespace kalvo::engine::testing {

using test::money;

class PayRuleFixture : public DriverFixture {
 protected:
  // Positions the employee query and the pay header on the employee and loads the employee.
  void load(const std::string& code);

  // Setup of 2015: an overtime type and a shift status.
  void addOtType(const std::string& type, double factor, const std::string& status = "C",
                 const std::vector<std::string>& columns = {},
                 const std::vector<db::Value>& values = {});
  void addShiftStatus(int status, const db::Value& rate,
                      const std::vector<std::string>& columns = {},
                      const std::vector<db::Value>& values = {});
  // A pay code of 2015 with flags (column names of ALLOWNCE).
  void addPayCode(const std::string& code, const std::vector<std::string>& columns = {},
                  const std::vector<db::Value>& values = {});
  // Lines of the employee's header of 201503 (or `period`).
  void addOtLine(const std::string& code, const std::string& cycle, const std::string& type,
                 double hours, const char* rate, const std::string& period = "201503");
  void addShiftLine(const std::string& code, const std::string& cycle, int status, double count,
                    double rate);
  // A row of P_DTRXND, P_DTRXNH, P_DTRXAS or P_DTRXRD (typeColumn names its type column).
  void addTimeRow(const std::string& table, const std::string& typeColumn, const std::string& code,
                  const std::string& cycle, const std::string& type, double frequency,
                  const char* rate = "0", const std::string& period = "201503");
  // The employee's March 2015 work calendar, one work code per day from the 1st.
  void setMarchCalendar(const std::string& code, const std::string& workCodes);

  // A column of the row of `table` whose key columns (after PERIOD "201503") hold `key`
  // (read fresh); fails the test when there is no such row.
  db::Value rowValue(const std::string& table, const std::vector<std::string>& keyColumns,
                     const std::vector<db::Value>& key, const std::string& column);
  bool hasRow(const std::string& table, const std::vector<std::string>& keyColumns,
              const std::vector<db::Value>& key);
};

}  // namespace kalvo::engine::testing
