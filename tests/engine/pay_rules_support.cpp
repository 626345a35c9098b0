// PayRuleFixture: a run over the data module on the driver's seeded company.
#include "engine/pay_rules_support.h"

#include "engine/load_employee.h"
#include "platform/db/table.h"

namespace kalvo::engine::testing {

// Selects the employee and runs LoadEmployee, then positions the pay header on the run's
// PayPeriod, PayCycle and this code.
void PayRuleFixture::load(const std::string& code) {
  selectEmployee(code);
  LoadEmployee(*run);
  // The header may be missing; the detail tables then show no rows.
  (void)mod->TableEmployeeHTRX.findKey({run->PayPeriod, run->PayCycle, code});
}

// Inserts a 2015 overtime type. For example, addOtType("1", 1.5) writes OTTYPE "1", OT_DESC "OT
// 1", OT_RATE 1.5 and OT_STATUS "C". Extra columns and values are appended in step, so the i-th
// extra value goes to the i-th extra column.
void PayRuleFixture::addOtType(const std::string& type, double factor, const std::string& status,
                               const std::vector<std::string>& columns,
                               const std::vector<db::Value>& values) {
  std::vector<std::string> c = {"YEAR", "OTTYPE", "OT_DESC", "OT_RATE", "OT_STATUS"};
  std::vector<db::Value> v = {"2015", type, "OT " + type, factor, status};
  c.insert(c.end(), columns.begin(), columns.end());
  v.insert(v.end(), values.begin(), values.end());
  company.insert("PPARA_OT", c, v);
}

// A 2015 shift status. For example, status 2 gets SHIFT_DESC "SHIFT 2"; extra columns and values
// are appended in step.
void PayRuleFixture::addShiftStatus(int status, const db::Value& rate,
                                    const std::vector<std::string>& columns,
                                    const std::vector<db::Value>& values) {
  std::vector<std::string> c = {"YEAR", "SHIFT_STATUS", "SHIFT_DESC", "RATE"};
  std::vector<db::Value> v = {"2015", status, "SHIFT " + std::to_string(status), rate};
  c.insert(c.end(), columns.begin(), columns.end());
  v.insert(v.end(), values.begin(), values.end());
  company.insert("PPARA_SF", c, v);
}

// A 2015 ALLOWNCE row. Only the code and year are fixed; the flags come from the caller's columns
// and values.
void PayRuleFixture::addPayCode(const std::string& code, const std::vector<std::string>& columns,
                                const std::vector<db::Value>& values) {
  std::vector<std::string> c = {"ALLOW_CODE", "YEAR"};
  std::vector<db::Value> v = {code, "2015"};
  c.insert(c.end(), columns.begin(), columns.end());
  v.insert(v.end(), values.begin(), values.end());
  company.insert("ALLOWNCE", c, v);
}

// The rate is passed as text and parsed into an Amount, so decimal rates such as "1.5" stay exact.
void PayRuleFixture::addOtLine(const std::string& code, const std::string& cycle,
                               const std::string& type, double hours, const char* rate,
                               const std::string& period) {
  company.insert("P_DTRXOT", {"PERIOD", "CYCLE", "EMPCODE", "OTTYPE", "OTHRS", "OTRATE"},
                 {period, cycle, code, type, hours, Amount::parse(rate)});
}

// The period is always 201503; `count` goes into SHIFT_NO.
void PayRuleFixture::addShiftLine(const std::string& code, const std::string& cycle, int status,
                                  double count, double rate) {
  company.insert("P_DTRXSF",
                 {"PERIOD", "CYCLE", "EMPCODE", "SHIFT_STATUS", "SHIFT_NO", "SHIFT_RATE"},
                 {"201503", cycle, code, status, count, rate});
}

// The same column layout serves every time table; only the type column's name changes.
void PayRuleFixture::addTimeRow(const std::string& table, const std::string& typeColumn,
                                const std::string& code, const std::string& cycle,
                                const std::string& type, double frequency, const char* rate,
                                const std::string& period) {
  company.insert(table, {"PERIOD", "CYCLE", "EMPCODE", typeColumn, "FREQUENCY", "RATE"},
                 {period, cycle, code, type, frequency, Amount::parse(rate)});
}

// Edits existing EMP_CLD rows, one per character from March 1st. For example, "FFO" sets the 1st
// and 2nd to F and the 3rd to O. A missing day row fails the test and ends this helper.
void PayRuleFixture::setMarchCalendar(const std::string& code, const std::string& workCodes) {
  db::Table t(company.conn(), "EMP_CLD");
  t.setIndex("EMP_NO;DATE");
  t.open();
  for (size_t i = 0; i < workCodes.size(); ++i) {
    ASSERT_TRUE(t.findKey({code, ymd(2015, 3, static_cast<int>(i) + 1)}));
    t.edit();
    t.field("WORKCODE").setString(std::string(1, workCodes[i]));
    t.post();
  }
}

namespace {

// Opens `table` on the row of 201503 whose key columns hold `key`; false when there is none.
bool findRow(db::Table& t, const std::vector<std::string>& keyColumns,
             const std::vector<db::Value>& key) {
  // Opens the table, then matches PERIOD "201503" and the key columns together with one locate.
  t.open();
  std::vector<std::string> columns = {"PERIOD"};
  std::vector<db::Value> values = {"201503"};
  columns.insert(columns.end(), keyColumns.begin(), keyColumns.end());
  values.insert(values.end(), key.begin(), key.end());
  return t.locate(columns, values);
}

}  // namespace

db::Value PayRuleFixture::rowValue(const std::string& table,
                                   const std::vector<std::string>& keyColumns,
                                   const std::vector<db::Value>& key, const std::string& column) {
  // A new table per call reads the row as it is now, including rows written by the run.
  db::Table t(company.conn(), table);
  if (!findRow(t, keyColumns, key)) {
    // A missing row records a non-fatal failure and returns an empty Value, so the test goes on;
    // the message shows the last key value.
    ADD_FAILURE() << table << " has no row " << (key.empty() ? "" : key.back().toString());
    return db::Value();
  }
  return t.field(column).value();
}

bool PayRuleFixture::hasRow(const std::string& table, const std::vector<std::string>& keyColumns,
                            const std::vector<db::Value>& key) {
  db::Table t(company.conn(), table);
  // Unlike rowValue, this records no failure when the row is missing.
  return findRow(t, keyColumns, key);
}

}  // namespace kalvo::engine::testing
