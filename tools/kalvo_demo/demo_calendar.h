// Calendar helpers of the demo data: weekdays, working days, pay-group periods.
#pragma once

#include <string>
#include <vector>

#include "platform/base/date_time.h"

namespace kalvo::demo {

// Work code of a day in the demo company's calendar: "F" Monday to Friday, "H" Saturday, "O"
// Sunday and public holidays.
char workCodeOf(DateTime day);
// Whether the day is one of the demo company's public holidays (2014 and 2015).
bool isPublicHoliday(DateTime day);
// The public holidays of a year, with their names.
struct Holiday {
  DateTime date;
  std::string name;
};
std::vector<Holiday> publicHolidays(int year);

// Working days from `from` to `to` (both included): 1 for "F", 0.5 for "H".
double workingDays(DateTime from, DateTime to);

// One monthly pay-group period.
struct PayPeriod {
  std::string period;  // "YYYYMM"
  int year = 0;
  DateTime start, mid, end;  // the 1st, the 15th, the last day
};
PayPeriod payPeriodOf(int year, int month);
// "YYYYMM" -> its period (kalvo::Error when malformed).
PayPeriod payPeriodOf(const std::string& period);

}  // namespace kalvo::demo
