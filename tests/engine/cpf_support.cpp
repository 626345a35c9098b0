// CpfFixture: the CPF tests' company database and their pricing helpers.
#include "engine/cpf_support.h"

#include <cstdio>

#include "engine/load_employee.h"
#include "engine/statutory/cpf_scheme.h"
#include "platform/db/table.h"

namespace kalvo::engine::testing {

// The constructor sets up company year 2014, the daily hours of each day kind, and a monthly
// calendar for pay group G1 from 2011 to 2015. Every CPF test builds its runs on these rows.
CpfFixture::CpfFixture() {
  company.insert("PAYPARA1", {"YEAR", "CODE1", "CODE5", "AUDIT", "OT_HRS_CEILING", "LINK_CLAIM"},
                 {"2014", "", "", "F", 0.0, "F"});
  const std::vector<std::pair<const char*, double>> hours = {
      {"S", 8.0}, {"HR1", 7.5}, {"D1", 8.5}, {"SN", 9.0}};
  for (const auto& [kind, h] : hours) {
    company.insert("PPARA_DR", {"YEAR", "DAY_DESC", "DAILY_HOUR"}, {"2014", kind, h});
  }
  for (int year = 2011; year <= 2015; ++year) {
    for (int month = 1; month <= 12; ++month) {
      if (year == 2015 && (month == 2 || month == 3)) continue;  // the driver's own
      const DateTime start = ymd(year, month, 1);
      // The end date is the day before the next month's first. For February 2012, 1 March less one
      // day is 29 February, so leap years need no table of month lengths.
      const DateTime next = month == 12 ? ymd(year + 1, 1, 1) : ymd(year, month + 1, 1);
      char period[8];
      std::snprintf(period, sizeof period, "%04d%02d", year, month);
      company.insert("PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "MID_DATE", "END_DATE"},
                     {"G1", period, start, ymd(year, month, 15), next + -1.0});
    }
  }
}

// The row is found through the YEAR index and then edited in place. A missing year fails the test
// and returns before any edit. If there are fewer values than columns, values.at throws.
void CpfFixture::setCompanyYear(const std::string& year, const std::vector<std::string>& columns,
                                const std::vector<db::Value>& values) {
  db::Table t(company.conn(), "PAYPARA1");
  t.setIndex("YEAR");
  t.open();
  ASSERT_TRUE(t.findKey({year})) << year;
  t.edit();
  for (size_t i = 0; i < columns.size(); ++i) t.field(columns[i]).setValue(values.at(i));
  t.post();
}

// The lists are taken by value, so appending DOB, FUND_LEVY and PR_APPROVE_DATE leaves the
// caller's lists unchanged. An empty approval date is stored as a null value.
void CpfFixture::addCpfEmployee(const std::string& code, DateTime dob, const std::string& fundLevy,
                                DateTime prApproved, std::vector<std::string> columns,
                                std::vector<db::Value> values) {
  columns.insert(columns.end(), {"DOB", "FUND_LEVY", "PR_APPROVE_DATE"});
  values.insert(values.end(), {dob, fundLevy, prApproved.isEmpty() ? db::Value() : prApproved});
  addEmployee(code, columns, values);
}

void CpfFixture::load(const std::string& code, const std::string& period,
                      const std::string& cycle) {
  // The order matters: the run must exist before the employee is selected, and LoadEmployee reads
  // both.
  startRun(period, cycle);
  selectEmployee(code);
  LoadEmployee(*run);
}

void CpfFixture::price(const std::string& code, const std::string& period, const std::string& cycle,
                       const char* ow, const char* aw) {
  load(code, period, cycle);
  run->emp.CpfOrdinaryWage = money(ow);
  run->emp.CpfAdditionalWage = money(aw);
  // SelectCpfScheme reads the total, so it is set first. For example, "4800" with "40000" gives
  // 44,800.00.
  run->emp.CpfTotalWage = run->emp.CpfOrdinaryWage + run->emp.CpfAdditionalWage;
  SelectCpfScheme(*run);
}

void CpfFixture::addSummary(const std::string& code, const std::string& period,
                            const std::string& cycle, const std::vector<std::string>& columns,
                            const std::vector<db::Value>& values) {
  std::vector<std::string> c = {"EMPCODE", "PERIOD", "CYCLE"};
  std::vector<db::Value> v = {code, period, cycle};
  c.insert(c.end(), columns.begin(), columns.end());
  v.insert(v.end(), values.begin(), values.end());
  company.insert("YTDEMPL", c, v);
}

// A missing row records a non-fatal failure and returns zero, so the rest of the test still runs.
Amount CpfFixture::cpfMax(const std::string& code, const std::string& year, const char* column) {
  db::Table t(company.conn(), "CPFMAX");
  t.setIndex("EMPCODE;YEAR");
  t.open();
  if (!t.findKey({code, year})) {
    ADD_FAILURE() << "no CPFMAX row " << code << " " << year;
    return Amount();
  }
  return t.field(column).asAmount();
}

std::vector<std::string> CpfFixture::cpfTrx(const std::string& code, const char* column) {
  db::Table t(company.conn(), "CPFTRX");
  t.setIndex("PPERIOD;EMPCODE;PERIOD;PCYCLE");
  t.open();
  std::vector<std::string> out;
  // The whole table is walked in index order and filtered by employee. Rows therefore come by
  // PPERIOD, then PERIOD, so "201412 201405" precedes "201412 201412".
  for (t.first(); !t.eof(); t.next()) {
    if (t.field("EMPCODE").asString() != code) continue;
    out.push_back(t.field("PPERIOD").asString() + " " + t.field("PERIOD").asString() + " " +
                  t.field(column).asString());
  }
  return out;
}

std::vector<std::string> CpfFixture::cpfMessages() {
  std::vector<std::string> out;
  for (const std::string& m : logMessages()) {
    // rfind at position 0 is a prefix test: only messages that start with the calendar text are
    // dropped.
    if (m.rfind("Working Calendar is not defined!", 0) != 0) out.push_back(m);
  }
  return out;
}

}  // namespace kalvo::engine::testing
