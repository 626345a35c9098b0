// Wage summary: the employee's YTDEMPL row of the period and cycle and its group rates.
#pragma once

#include <string>

#include "platform/base/amount.h"

namespace kalvo::db {
class Table;
}

namespace kalvo::engine {

class TCountPayTrxObject;

// Writes and posts the employee's YTDEMPL row of the run's period and cycle (appended when
// missing, rewritten when it exists, so a second computation of the period and cycle never adds a
// row): the CPF wages and the contributions handed in (employee part negative), the OW/AW shares,
// NSPOT/NSPSHIFT, the MSO and union wages, the MSO contribution that the SDF step left in the pay
// header's ANLV_BAL, MSOADD/MSOADDWAGE, the gross and overtime wages, the no-pay and absent day
// counts, the header's pay days and the group fields (WriteGroupWageFields). A change the payment
// split left pending on the row is posted with it. On an exception nothing of the row is posted.
// In cycle "M", when the period's "E" summary exists already, logs once per computation that
// cycle "E" must be imported again (its shared monthly amounts were worked out without "M").
void WriteWageSummary(TCountPayTrxObject& run, Amount employeeCpf, Amount employerCpf);

// The error-log text that asks for the employee's cycle "E" of the period to be imported again.
std::string EndMonthCycleAgainMessage(const std::string& empCode, const std::string& period);

// The employee's YTDEMPL row of the run's period and cycle on TableYtdEmpl1, in edit (appended
// when missing). A row already in edit for this employee, period and cycle (the payment split's)
// is returned as it stands, so that the row is posted once; one left in edit for anything else is
// dropped first.
db::Table& EditWageSummary(TCountPayTrxObject& run);

// Fills the group columns of `row` (in edit or insert state): GRP_BASIC (CurrentSalary),
// GRP_ALLOWANCE (SumGroupWageItems), GRP_AVG_SHIFT (ShiftAverage) with its six month totals
// GRP_1_SHIFT to GRP_6_SHIFT, GRP_TOTAL, GRP_D_RATE (GroupDailyRate) and GRP_H_RATE. Sets
// RateAllowanceAmount to the group extra GRP_ALLOWANCE + GRP_AVG_SHIFT. Throws kalvo::Error
// naming the employee when the hourly rate's daily or yearly hours are 0.
void WriteGroupWageFields(TCountPayTrxObject& run, db::Table& row);

// The pay items of the header whose pay codes are flagged IS_GRP "T" (at their unprorated amount
// while PAYPARA1.IS_FIX_GRP is "T") and its overtime lines whose PPARA_OT type of the login year
// is flagged IS_GRP "T".
Amount SumGroupWageItems(TCountPayTrxObject& run);

// The group daily rate, rounded to two decimals. A monthly-rated employee: the rate formula of
// the employee's daily rate code applied to CurrentSalary + RateAllowanceAmount (the group
// extra); a daily-rated one: the formula applied to the group extra, plus CurrentSalary; any
// other: CurrentSalary x DailyHours. A code outside the eleven rate-formula codes gives no share
// of the group extra. Sets RateSalary (the formula's input); the run's DailyRate is left alone,
// so the rate is the same in every pass. Throws the rate formulas' errors.
Amount GroupDailyRate(TCountPayTrxObject& run);

}  // namespace kalvo::engine
