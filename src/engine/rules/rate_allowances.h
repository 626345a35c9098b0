// Day- and hour-rated allowances: the pay items whose codes begin with "%" (the plain salary
// rate) or "&" (the group rate: salary plus the group extra), priced from a daily and an hourly
// rate into their P_DTRXLV lines.
#pragma once

#include <string>

#include "engine/modes.h"
#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Prices the P_DTRXLV line (period, cycle, employee, CurrentPayCode; the first ID when several
// exist): DAILYRATE from AllowanceDailyRate (kind Group for a code beginning "&"), HOURLYRATE by
// the pay type from the line's TYPE, DAILYAMT = DAY x DAILYRATE and HOURLYAMT = HOUR x
// HOURLYRATE (each to the cent) and AMOUNT their sum. A missing line is created with no days and
// hours, so its amount is 0.00. The line is written only once every rate is known.
void ComputeRateAllowance(TCountPayTrxObject& run);

// The daily rate of a day-rated allowance of CurrentPayCode, with the TYPE of its P_DTRXLV line
// when the rate-line cursor stands on it (else TYPE empty). Kind Group first runs the allowance
// pass, overtime and the overtime pass, so that RateAllowanceAmount (the group extra) is current,
// and adds ShiftAverage to it. Sets RateSalary. The salary basis and the day divisor
// (IS_GROSS_RATEPAY of the pay code) follow the pay type: a daily-rated employee's rate is the
// share of the group extra plus the daily salary, an hourly-rated employee's the hourly salary x
// DailyHours, whether or not the employee is paid semi-monthly. Rounded to the cent, except the
// codes "1" and "2" of a monthly-rated employee. The seven detail cursors of the pay header stand
// where they stood when it returns (or throws).
double AllowanceDailyRate(TCountPayTrxObject& run, AllowanceRateKind kind);

// Adds the group shift pay of one month of the employee to `total` and returns the month's sum.
// Mode 1 (earlier months): the shift table is set to the index "EMPCODE;PERIOD" (it keeps it) and
// read from (EmpCode, month); mode 2 (the current header): the header's shift lines from the
// first. Rows count while they are the employee's and their PERIOD is not after `month`, when the
// PPARA_SF setup of the login year and their SHIFT_STATUS has IS_GRP "T".
Amount SumGroupShiftMonth(TCountPayTrxObject& run, int mode, const std::string& month);

// GRP_ALLOWANCE of the employee's YTDEMPL row of cycle "E" two periods before PayPeriod; 0 when
// there is no such row. The YTDEMPL cursor is left where it stood.
Amount GroupAllowanceTwoBack(TCountPayTrxObject& run);

// The average monthly group shift pay over the PAYPARA1.SHF_AVG_MTH months before the pay
// period (only months with group shift pay count), or, when that setting is not above 0, the
// group shift pay of the current header; to the nearest ten-thousandth. Fills GroupShiftMonths,
// the latest month first; a setting above the six slots is averaged in full, but only six month
// totals are kept, and the cap is logged once per employee computation.
Amount ShiftAverage(TCountPayTrxObject& run);

}  // namespace kalvo::engine
