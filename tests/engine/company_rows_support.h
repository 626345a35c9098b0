// Rows that the engine fixtures seed a company with: pay periods, work calendars and salary
// records.
#pragma once

#include <string>
#include <vector>

#include "platform/base/amount.h"
#include "platform/base/date_time.h"
#include "platform/db/value.h"
#include "support/temp_company.h"

namespace kalvo::engine::testing {

// A PGRP_TRX row of the pay group.
void addPayPeriod(test::TempCompany& company, const std::string& group, const std::string& period,
                  DateTime start, DateTime mid, DateTime end);
// Calendar rows of `emp` from `from` on, one per character of `codes` ("F", "H", "O").
void addCalendar(test::TempCompany& company, const std::string& emp, DateTime from,
                 const std::string& codes);
// A salary record of `emp`; extra columns (PERCENT, SALTYPE, CODE, ...) as given.
void addSalary(test::TempCompany& company, const std::string& emp, DateTime effective,
               Amount oldSalary, Amount newSalary, const std::vector<std::string>& columns = {},
               const std::vector<db::Value>& values = {});

}  // namespace kalvo::engine::testing
