// Rows that the engine fixtures seed a company with.
#include "engine/company_rows_support.h"

namespace kalvo::engine::testing {

// Posts one PGRP_TRX row: the pay group's start, mid and end dates for the period.
void addPayPeriod(test::TempCompany& company, const std::string& group, const std::string& period,
                  DateTime start, DateTime mid, DateTime end) {
  company.insert("PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "MID_DATE", "END_DATE"},
                 {group, period, start, mid, end});
}

// Posts one EMP_CLD row for each character of `codes`; the row of character i is dated `from` plus
// i, so "FFH" fills three consecutive dates.
void addCalendar(test::TempCompany& company, const std::string& emp, DateTime from,
                 const std::string& codes) {
  for (size_t i = 0; i < codes.size(); ++i) {
    company.insert("EMP_CLD", {"EMP_NO", "DATE", "WORKCODE"},
                   {emp, from + static_cast<double>(i), std::string(1, codes[i])});
  }
}

// Posts an EMP_PROS row; extra columns follow the four fixed ones and pair with `values` by
// position.
void addSalary(test::TempCompany& company, const std::string& emp, DateTime effective,
               Amount oldSalary, Amount newSalary, const std::vector<std::string>& columns,
               const std::vector<db::Value>& values) {
  std::vector<std::string> allColumns = {"EMP_CODE", "PAY_EFFECTIVE_DATE", "OLD_SALARY",
                                         "NEW_SALARY"};
  std::vector<db::Value> allValues = {emp, effective, oldSalary, newSalary};
  allColumns.insert(allColumns.end(), columns.begin(), columns.end());
  allValues.insert(allValues.end(), values.begin(), values.end());
  company.insert("EMP_PROS", allColumns, allValues);
}

}  // namespace kalvo::engine::testing
