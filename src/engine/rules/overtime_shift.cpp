// Overtime and shifts: the overtime ceiling, overtime and shift pay.
#include "engine/rules/overtime_shift.h"

#include "engine/count_pay_trx.h"

namespace kalvo::engine {

void CapOvertimeHours(TCountPayTrxObject& /*run*/) {}
void PostOtAllowance(TCountPayTrxObject& /*run*/) {}
void ComputeOvertime(TCountPayTrxObject& /*run*/) {}
void ComputeShiftPay(TCountPayTrxObject& /*run*/) {}

}  // namespace kalvo::engine
