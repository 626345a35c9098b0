// An import of the demo company's own workbooks prices every shift, overtime, rest-day, no-pay
// leave and absence line of the period; one employee's lines checked by hand.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/round_util.h"
#include "import_run_support.h"
#include "platform/db/table.h"
#include "support/values.h"

namespace kalvo::app::importtest {
namespace {

using DemoTimeItemsTest = DemoImportFixture;

using test::money;

// One priced table: its type column, the rate, count and amount columns, and the sign of the
// amount (no-pay leave and absence are deductions).
struct LineTable {
  const char* table;
  const char* typeColumn;
  const char* rate;
  const char* count;
  const char* amount;
  int sign;
  int rowsPerEmployee;
};
const LineTable kLineTables[] = {
    {"P_DTRXSF", "SHIFT_STATUS", "SHIFT_RATE", "SHIFT_NO", "SHIFTAMT", 1, 5},
    {"P_DTRXOT", "OTTYPE", "OTRATE", "OTHRS", "OTAMT", 1, 3},
    {"P_DTRXRD", "RESTDAY_TYPE", "RATE", "FREQUENCY", "AMOUNT", 1, 8},
    {"P_DTRXND", "NPL_DAY_TYPE", "RATE", "FREQUENCY", "AMOUNT", -1, 4},
    {"P_DTRXNH", "NPL_HOUR_TYPE", "RATE", "FREQUENCY", "AMOUNT", -1, 2},
    {"P_DTRXAS", "ABSENT_TYPE", "RATE", "FREQUENCY", "AMOUNT", -1, 4},
};

// The employees the import computed, from its log.
std::set<std::string> processed(const RecordingImportLog& log) {
  std::set<std::string> codes;
  for (const std::string& line : log.lines) {
    if (line.size() > 12 && line.front() == '[' && line.find("] processed ") != std::string::npos) {
      codes.insert(line.substr(1, line.find(']') - 1));
    }
  }
  return codes;
}

TEST_F(DemoTimeItemsTest, ImportPricesEveryTimeLineOfThePeriod) {
  ImportSettings settings;
  settings.folder = demo_.importFolder;
  ASSERT_EQ(import(settings), ImportOutcome::Completed);
  for (const std::string& line : log_.lines) EXPECT_EQ(line.find("ERROR CODE"), std::string::npos);
  EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{});
  EXPECT_EQ(errorLog(), std::vector<std::string>{});
  const std::set<std::string> computed = processed(log_);
  ASSERT_EQ(computed.size(), 27u);

  for (const LineTable& t : kLineTables) {
    SCOPED_TRACE(t.table);
    db::Table rows(*conn_, t.table);
    rows.open();
    std::map<std::string, int> perEmployee;
    int paid = 0;
    for (rows.first(); !rows.eof(); rows.next()) {
      const std::string emp = rows.field("EMPCODE").asString();
      if (rows.field("PERIOD").asString() != "201503" || rows.field("CYCLE").asString() != "E" ||
          computed.count(emp) == 0) {
        continue;
      }
      SCOPED_TRACE(emp + " " + rows.field(t.typeColumn).asString());
      ++perEmployee[emp];
      const double rate = rows.field(t.rate).asDouble();
      const double count = rows.field(t.count).asDouble();
      const Amount amount = rows.field(t.amount).asAmount();
      // Every line has its rate: the demo's setup gives every type and status one.
      EXPECT_GT(rate, 0.0);
      EXPECT_EQ(amount, engine::RoundCents(t.sign * rate * count));
      if (!amount.isZero()) ++paid;
    }
    EXPECT_EQ(perEmployee.size(), computed.size());
    for (const auto& [emp, n] : perEmployee) EXPECT_EQ(n, t.rowsPerEmployee) << emp;
    EXPECT_GT(paid, 0);
  }
}

// E00028: monthly "SN", 4,600.00 a month, 2,288 hours a year, rate code "3", classification
// "OT1" (overtime base capped at 4,500.00), transport allowance 150.00 (flagged for no-pay leave
// and the overtime base). Its workbook line: 2 day and 3 night shifts, 4.5 hours at 1.5 and 4
// at 2.0; the demo entered 1 no-pay day, 2 no-pay hours, 1 absent day and one rest day each at
// one and two day rates.
TEST_F(DemoTimeItemsTest, OneEmployeesLinesByHand) {
  ImportSettings settings;
  settings.folder = demo_.importFolder;
  ASSERT_EQ(import(settings), ImportOutcome::Completed);
  const auto line = [&](const char* table, const char* typeColumn, const db::Value& type,
                        const char* column) {
    return payAmount(table, column, {"EMPCODE", typeColumn}, {"E00028", type});
  };
  const struct {
    const char* table;
    const char* typeColumn;
    db::Value type;
    const char* rate;
    const char* amount;
  } cases[] = {
      // Shifts at the setup's rates: 2 x 5.00, 3 x 8.00.
      {"P_DTRXSF", "SHIFT_STATUS", 1, "5", "10"},
      {"P_DTRXSF", "SHIFT_STATUS", 2, "8", "24"},
      {"P_DTRXSF", "SHIFT_STATUS", 3, "10", "0"},
      // Overtime: factor x 12 x 4,500.00 / 2,288 (4,600.00 + 150.00 capped at 4,500.00).
      {"P_DTRXOT", "OTTYPE", "1", "23.60", "0"},
      {"P_DTRXOT", "OTTYPE", "2", "35.40", "159.30"},
      {"P_DTRXOT", "OTTYPE", "3", "47.20", "188.80"},
      // No-pay leave and absence: (4,600.00 + 150.00) / 26 a day, x 12 / 2,288 an hour.
      {"P_DTRXND", "NPL_DAY_TYPE", "NPL Day-C", "182.69", "-182.69"},
      {"P_DTRXND", "NPL_DAY_TYPE", "NPL Day-L", "182.69", "0"},
      {"P_DTRXNH", "NPL_HOUR_TYPE", "NPL Hr-C", "24.91", "-49.82"},
      {"P_DTRXAS", "ABSENT_TYPE", "Absent-C", "182.69", "-182.69"},
      // Rest days: 4,600.00 / 26 times the day factor.
      {"P_DTRXRD", "RESTDAY_TYPE", "0.5D Day", "88.46", "0"},
      {"P_DTRXRD", "RESTDAY_TYPE", "1.0D Day", "176.92", "176.92"},
      {"P_DTRXRD", "RESTDAY_TYPE", "1.5D Day", "265.38", "0"},
      {"P_DTRXRD", "RESTDAY_TYPE", "2.0D Day", "353.85", "353.85"},
      {"P_DTRXRD", "RESTDAY_TYPE", "2.0LDay#", "353.85", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.type.toString());
    const bool shift = std::string(c.table) == "P_DTRXSF";
    const bool overtime = std::string(c.table) == "P_DTRXOT";
    const char* rate = shift ? "SHIFT_RATE" : overtime ? "OTRATE" : "RATE";
    const char* amount = shift ? "SHIFTAMT" : overtime ? "OTAMT" : "AMOUNT";
    EXPECT_EQ(line(c.table, c.typeColumn, c.type, rate), money(c.rate));
    EXPECT_EQ(line(c.table, c.typeColumn, c.type, amount), money(c.amount));
  }
}

}  // namespace
}  // namespace kalvo::app::importtest
