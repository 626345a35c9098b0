// Rate formulas: the daily rate of a monthly salary by rate-formula code, hourly rates and the
// small calendar routines of the pay rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/modes.h"
#include "platform/base/amount.h"
#include "platform/base/date_time.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// The rate formulas divide the run context's RateSalary (which the caller sets) and return the
// daily rate as an amount (four decimals, nearest). Each returns 0 when RateSalary is not above
// 0. Where a divisor that the formula cannot test away is 0 (an invalid pay period month, no
// hours per year) they throw kalvo::Error naming the employee and the value that is zero.

// "A": RatioBase x salary / RatioFactor; 0 when the factor is 0.
Amount RateByRatio(TCountPayTrxObject& run);
// "1": salary / (WorkDaysFirstHalf + WorkDaysSecondHalf), 0 when that sum is 0; without the
// current-period flag salary / WorkDaysPrevPeriod, 0 when that is not above 0.
Amount RateByWorkDays(TCountPayTrxObject& run, bool useCurrentPeriod = true);
// "2": salary x 12 / (DaysPerWeek x 52); 0 when DaysPerWeek is not above 0.
Amount HourlyRateByWeek(TCountPayTrxObject& run);
// "3", "4", "7", "0", "8", "9": salary / 26, 22, 14, 24, 30, 16.
Amount RateDiv26(TCountPayTrxObject& run);
Amount RateDiv22(TCountPayTrxObject& run);
Amount RateDiv14(TCountPayTrxObject& run);
Amount RateDiv24(TCountPayTrxObject& run);
Amount RateDiv30(TCountPayTrxObject& run);
Amount RateDiv16(TCountPayTrxObject& run);
// "5": salary / MonthDays of the month and year of PayPeriod.
Amount RateByMonthDays(TCountPayTrxObject& run);
// "6": salary x DailyHours x 12 / HoursPerYear.
Amount RateByYearHours(TCountPayTrxObject& run);
// Day- and hour-rated allowances only: salary / 21.75.
Amount RateDiv21p75(TCountPayTrxObject& run);
// Day- and hour-rated allowances only: RoundDec(2, salary / working days of the employee's
// pay-group period two periods before PayPeriod); 0 when that period is missing or has no days.
Amount DailyRateTwoPeriodsBack(TCountPayTrxObject& run);

// The rate formula that a one-character code names ("1" with the current-period flag), or
// nothing when the code is none of the eleven rate-formula codes.
std::optional<Amount> RateForFormulaCode(TCountPayTrxObject& run, std::string_view code);

// The employee's DAYRATE_FMLR_CODE (Daily) or NPLRATE_FMLR_CODE (NoPayLeave).
std::string RateFormulaCode(TCountPayTrxObject& run, RateCodeKind kind);

// The employee's daily rate of basic pay, by the first letter of PAY_TYPE: "D" CurrentSalary;
// "S" the rate formula of RateFormulaCode(run, kind) applied to CurrentSalary (which it puts into
// RateSalary; 0 for an unknown code); "H" DailyHours x CurrentSalary; any other 0.
Amount DailyRateForBasic(TCountPayTrxObject& run, RateCodeKind kind);

// The employee's hourly rate for a salary (unrounded; callers round it). Kind Basic:
// "D" salary / DailyHours, "S" salary x MonthsPerYear / HoursPerYear. WithNplBase adds the
// no-pay-leave base: "D" salary / DailyHours + MonthsPerYear x NplBaseAmount / yearlyHours,
// "S" (salary + NplBaseAmount) x MonthsPerYear / yearlyHours. "H" salary; any other 0.
// Throws kalvo::Error naming the employee when the daily hours or the yearly hours it divides by
// are 0.
double HourlyRateByPayType(TCountPayTrxObject& run, HourlyRateKind kind, Amount salary,
                           Amount yearlyHours);

// Days in the month of the year; 0 for month 0, a negative month or a month above 12.
int MonthDays(int month, int year);
// Whole months from the date's month to the period's ("YYYYMM") month, divided by 12 and
// rounded to 2 decimals; negative when the date lies after the period. Throws kalvo::Error when
// the period is not "YYYYMM".
Amount ServiceYears(std::string_view period, DateTime date);

}  // namespace kalvo::engine
