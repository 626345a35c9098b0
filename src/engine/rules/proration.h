// Proration of basic pay: the date tests that tell a hire, a departure or a salary change in the
// period apart, and the basic pay of a salaried employee over a range of working days.
#pragma once

#include <optional>
#include <string_view>

#include "platform/base/amount.h"
#include "platform/base/date_time.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// True when the employee's first salary record (EMP_PROS) on or after `from` takes effect by `to`.
bool SalaryChangedInRange(TCountPayTrxObject& run, DateTime from, DateTime to);
// True when one of the employee's salary records from `from` on has its effective and
// progression dates in from..to and a non-zero increment. Leaves EMP_PROS behind the employee.
bool IncrementInRange(TCountPayTrxObject& run, DateTime from, DateTime to);

// True when from < hire <= to and the working days from the hire to the period end differ from
// the period's.
bool HiredInPeriod(TCountPayTrxObject& run, DateTime from, DateTime to);
// True when a hire or a departure shortens the current cycle (by cycle: the first half, the
// second half of a semi-monthly employee, or the month).
bool HireOrLeaveInCycle(TCountPayTrxObject& run, DateTime from, DateTime to);
bool HireOrLeaveInFirstHalf(TCountPayTrxObject& run);
bool HireOrLeaveInMonth(TCountPayTrxObject& run, DateTime from, DateTime to);
bool HireOrLeaveInSecondHalf(TCountPayTrxObject& run, DateTime to);

// The daily rate of the proration by PAYPARA1.HIRE_TERMINATE_PRORATE, two decimals (sets
// RateSalary to CurrentSalary). Code "B" prices a day at the salary / 21.75, as the per-code
// pricing does; an unknown code gives 0.
Amount ProrationDailyRate(TCountPayTrxObject& run);

// The n days of `salary` priced by rate-formula code `code`, unrounded; `ratioBase` is the
// multiplier of code "A" and `withB` whether code "B" (salary / 21.75 a day) is known. A zero
// divisor or an unknown code gives 0.
double PriceDaysByCode(TCountPayTrxObject& run, std::string_view code, double n, double salary,
                       double ratioBase, bool withB);

// The prorated basic pay of the working days from..to ("SE", "SM", "ME" may take the whole
// cycle's basic when the range covers it; any other code never does); sets BasicUnits.
Amount ProrateHireTerminate(TCountPayTrxObject& run, std::string_view code, DateTime from,
                            DateTime to);
// The semi-monthly step of ProrateHireTerminate: the amount of a shortened first half's advance
// or of the end-month part, or nothing when the step does not apply.
std::optional<double> ProrateSemiMonthlyBasic(TCountPayTrxObject& run);

}  // namespace kalvo::engine
