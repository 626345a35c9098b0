// Working days: the day count of the employee's work calendar between two dates.
#pragma once

#include <utility>

#include "platform/base/amount.h"
#include "platform/base/date_time.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Working days of the employee EmpCode from `from` to `to` (inclusive) in the work calendar
// (EMP_CLD, TableEmpCalender): 1.00 per "F" row, 0.50 per "H" row, nothing for other work codes;
// every row counts 1.00 when PAYPARA1.HIRE_TERMINATE_PRORATE is "5". The calendar must have a
// row exactly on `from`; without one the result is 15.00, or 0 with an error-log row while
// ReportMissingCalendar is set. For a semi-monthly daily-rated employee whose pay group has no
// mid date, the mid-month cycle counts 0 and the end-month cycle may count from the mid date
// (hire and termination decide).
Amount WorkingDays(TCountPayTrxObject& run, DateTime from, DateTime to);

// WorkingDays(run, from, mid) and WorkingDays(run, mid + 1, to), with their logs, in one walk of
// the calendar where the second span's start row follows the first span's rows.
std::pair<Amount, Amount> WorkingDaysOfHalves(TCountPayTrxObject& run, DateTime from, DateTime mid,
                                              DateTime to);

// True when WorkingDays(run, from, to) differs from the expected count.
bool WorkingDaysDiffer(TCountPayTrxObject& run, DateTime from, DateTime to, Amount expected);

}  // namespace kalvo::engine
