// ComputeEmployeePay: the per-employee driver, its recompute pass and the steps it owns.
#pragma once

#include <string>

#include "platform/base/amount.h"
#include "platform/base/date_time.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Recomputes the pay of EmpCode for the run's period and cycle: loads the
// employee, clears the formula-based items, posts the rates, runs the pay-rule steps in their
// fixed order and the totals, and the recompute pass when the employee has formula items. A
// missing pay header is created only for an employee who commenced in the period (status "C");
// otherwise nothing is written. PendingMessage is cleared at the start and logged at the end.
// Errors of any step propagate; the caller rolls the employee back. On an error the change
// notifications are resumed and a pending edit of the pay header is cancelled.
void ComputeEmployeePay(TCountPayTrxObject& run);

// The recompute pass: formula variables and formula items (through the run's FormulaHost; none
// registered: nothing is evaluated), then the allowance pass, overtime, no-pay leave and
// absence (time cycles) and the totals once more.
void RecomputeEmployeePay(TCountPayTrxObject& run);

// Zeroes the pay items that are recomputed (formula items, the union item of a member, "ADJU"
// under AUDIT "T", and with formula items the community-fund items of RFUND_CODE1/2) and rewrites
// "ADJU" from EMP_ALW. Returns whether the employee has formula-based pay items.
bool ResetFormulaItems(TCountPayTrxObject& run);

// Copies the computed P_DTRXLV amounts into the "%" and "&" pay items; prorates fixed allowances
// only while ProrateFixedAllowances is set. Without an "&" item, a closing group-rate call
// refreshes the group extra where something reads it before the next allowance pass: rest-day
// pay at group rates (`restDayPayFollows` with CODE15 "G").
void ComputeAllowances(TCountPayTrxObject& run, bool restDayPayFollows);

// Evaluates every formula-based pay item (RoundDec 2) and returns the "@$OTADJU" value (0 unless
// OtAdjustMode is set and the code has a formula). Without a FormulaHost nothing is evaluated and
// 0 is returned. Throws kalvo::Error when a formula's result is not a number.
Amount ComputeFormulaItems(TCountPayTrxObject& run);

// Writes DailyRate and HourlyRate into the employee's pay header, appending it when missing.
void PostDailyHourlyRates(TCountPayTrxObject& run);

// The employee's employment status in the period: "NT", "T", "NA", "M", "C" or "N".
std::string GetEmploymentStatus(TCountPayTrxObject& run);

// The status rules of GetEmploymentStatus on plain values: cycle, semi-monthly flag (IS_SEMI_MTH
// "T"), the period's start, mid and end dates, and the termination, hire and last payment dates
// (empty dates are 0).
std::string EmploymentStatus(const std::string& cycle, bool semiMonthly, DateTime start,
                             DateTime mid, DateTime end, DateTime terminated, DateTime hired,
                             DateTime lastPayment);

}  // namespace kalvo::engine
