// Overtime and shift pay: the company's ceiling on overtime hours with the pay item for the cut
// hours, the hourly overtime rate of each overtime type and what it builds on (the overtime wage
// of a period, service-point pay), and the shift amounts.
#pragma once

#include <string>

#include "engine/modes.h"
#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// The pay item that pays the overtime hours cut by the ceiling.
inline constexpr const char* kOtAllowanceCode = "OTALLW";

// Cuts the employee's overtime hours of the cycle (P_DTRXOT, OTTable) when the period's hours
// over all cycles exceed PAYPARA1.OT_HRS_CEILING, from the highest OT type down, and records
// each cut row's type and hours in CappedOtTypes/CappedOtHours (CappedOtCount entries). Hours of
// other cycles are never cut. Every OT type to be cut is checked to be a number before any row
// changes; kalvo::Error names the employee and the type otherwise.
void CapOvertimeHours(TCountPayTrxObject& run);

// Pays the cut hours as the pay item "OTALLW": the sum of each cut row's OTRATE x hours, each
// rounded to cents. Runs after ComputeOvertime of the same pass, so the rate is the one this
// computation has just set; a cut row whose rate is 0 is logged (its hours stay unpaid). An
// existing "OTALLW" item is rewritten, also to 0 when nothing is cut any more; a new one is added
// only for an amount. The change of the item's amount is carried into the sums that the
// allowance pass of the same pass counted it in.
void PostOtAllowance(TCountPayTrxObject& run);

// Prices the employee's overtime rows of the cycle for every PPARA_OT type of the year: the row
// is found or added, takes the setup's description, factor and status, OTRATE (the hourly rate
// of the status's salary, formatted with RateFormat) and OTAMT := RoundDec(2, OTRATE x OTHRS);
// while AddToFundWages the amounts add to OtAmountTotal, MsoWage (IS_SOCSO) and the wage bases
// (IS_FUND). A type whose factor is not above 0 gets rate and amount 0 on an existing row. With
// PAYPARA1.CODE1 "T" and a status other than "C", the rate of last period's matching row is
// reused as the rate.
void ComputeOvertime(TCountPayTrxObject& run);

// Prices the shift rows of the cycle for every PPARA_SF status of the year with a rate above 0:
// the row is found or added, SHIFT_RATE := the setup's rate (four decimals), SHIFTAMT :=
// RoundDec(2, SHIFT_NO x SHIFT_RATE); ShiftTotal := their sum.
void ComputeShiftPay(TCountPayTrxObject& run);

// RoundDec(2, SERVICE_POINT x POINT_AMT) of the employee.
Amount ServicePointAmount(TCountPayTrxObject& run);

// The employee's overtime wage (YTDEMPL.OTWAGE) of `period`: MidMonth the "M" cycle's, and only
// while the run's cycle is "E" or "S" (0 when PAYPARA1.CODE1 is "R"); Period the sum over the
// period's cycles.
Amount OtWageOfPeriod(TCountPayTrxObject& run, OtWageMode mode, const std::string& period);

}  // namespace kalvo::engine
