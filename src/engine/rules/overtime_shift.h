// Overtime and shifts: the overtime ceiling, the overtime lines and their rate, and shift pay.
#pragma once

namespace kalvo::engine {

class TCountPayTrxObject;

// Not built yet: will cut the employee's overtime hours to PAYPARA1.OT_HRS_CEILING.
void CapOvertimeHours(TCountPayTrxObject& run);
// Not built yet: will post the overtime allowance for the hours that the ceiling cut.
void PostOtAllowance(TCountPayTrxObject& run);
// Not built yet: will price the overtime lines (P_DTRXOT) with the overtime rate.
void ComputeOvertime(TCountPayTrxObject& run);
// Not built yet: will price the employee's shift lines (P_DTRXSF) and add them to the wage sums.
void ComputeShiftPay(TCountPayTrxObject& run);

}  // namespace kalvo::engine
