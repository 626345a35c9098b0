// The allowance pass: the sums that pay items, shift, rest-day and overtime lines feed into the
// rate and wage bases by the company's flags, the overtime adjustment, and the line amounts.
#pragma once

#include <string>

#include "engine/modes.h"
#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Mode OtNpl: PostOvertimeAmounts. The normal pass: NplBaseAmount and
// RateAllowanceAmount start from 0; the pay items' flags fill the sums (ApplyAllowanceFlags);
// OtBaseAdjustAmount := OtAdjustmentAmount + the IS_OT items; the shift and rest-day lines are
// priced and posted and give OtBaseShiftAmount and OtBaseRestDayAmount. The wage bases (CPF,
// MSO, voluntary fund items) are added to only while AddToFundWages is set. Dataset errors
// propagate.
void RunAllowancePass(TCountPayTrxObject& run, AllowancePassMode mode);

// Walks the header's pay items (TablePayTrxAllowance) with their ALLOWNCE rows and fills the
// union-wage sums, the wage bases (while AddToFundWages), NplBaseAmount and RateAllowanceAmount;
// sets GrossWageItems to 0; in cycle "S" adds the other cycles' IS_NPL items. Returns the sum
// of the IS_OT items (OtBaseItemsAmount). Items without an ALLOWNCE row or with IS_ABSENT "X"
// count nowhere.
Amount ApplyAllowanceFlags(TCountPayTrxObject& run);

// Adds (sign 1) or takes back (sign -1) one pay item's share of the sums that
// ApplyAllowanceFlags fills, by the item's ALLOWNCE flags (the IS_OT share excepted: the overtime
// rate has used it already). For a pay item whose amount changes after the pass has counted it.
void AddPayItemToSums(TCountPayTrxObject& run, const std::string& code, bool unionCodeLine,
                      Amount amount, int sign);

// Cycle "S": the unprorated amounts of the period's "E" and "M" pay items whose code is flagged
// IS_NPL, added to NplBaseAmount.
void AddOtherCycleNplAllowances(TCountPayTrxObject& run);

// "T" when PAYPARA1 has an IS_FIX_OT column holding "T", else "F".
std::string FixedOtFlag(TCountPayTrxObject& run);

// The full monthly amount of a prorated allowance: without a PPARA_PR row for the code,
// `amount`; otherwise the AMT of the employee's last EMP_ALW row of the code in effect in the
// period's month, or, when that is 0, TOTAL_SERVAMT when the code is the employee's
// SERVICE_CODE, else `amount`.
Amount UnproratedAllowanceAmount(TCountPayTrxObject& run, const std::string& code, Amount amount);

// The employee's recurring overtime adjustment "@$OTADJU" for the cycle: the first EMP_ALW row
// of the code in effect in the period's month decides; it pays in cycle "E" when IS_PAY_MONTHLY
// is "T" and in cycle "M" when it is "F", through ResolveOtAdjustMode. OtAdjustMode is 0 unless
// a row pays.
Amount OtAdjustmentAmount(TCountPayTrxObject& run);

// Sets OtAdjustMode (2 when the ALLOWNCE row "@$OTADJU" has a formula, else 1) and returns the
// adjustment: the AMT of the EMP_ALW row on which TableEmpAllowance stands in mode 1, the
// formula's value OtAdjustAmount in mode 2.
Amount ResolveOtAdjustMode(TCountPayTrxObject& run);

// SHIFTAMT := RoundDec(2, SHIFT_RATE x SHIFT_NO) of every shift line, posted; the lines' PPARA_SF
// flags add them to MsoWage and the wage bases (while AddToFundWages) and to NplBaseAmount.
// Returns the sum of the IS_OT lines.
Amount PostShiftAmounts(TCountPayTrxObject& run);

// AMOUNT := RoundDec(2, RATE x FREQUENCY) of every rest-day line, posted; the PAYPARA1 rest-day
// flags add them to the sums. Returns their sum when RESTDAY_OT is "T", else 0.
Amount PostRestDayAmounts(TCountPayTrxObject& run);

// The OtNpl pass: OTAMT := RoundDec(2, OTRATE x OTHRS) of every overtime line, posted; lines
// whose PPARA_OT row is flagged IS_NPL or IS_GRP add to NplBaseAmount or RateAllowanceAmount.
void PostOvertimeAmounts(TCountPayTrxObject& run);

}  // namespace kalvo::engine
