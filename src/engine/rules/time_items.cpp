// Time items: no-pay leave, absence and rest-day pay.
#include "engine/rules/time_items.h"

#include "engine/count_pay_trx.h"

namespace kalvo::engine {

void ComputeNplDays(TCountPayTrxObject& /*run*/) {}
void ComputeNplHours(TCountPayTrxObject& /*run*/) {}
void ComputeAbsence(TCountPayTrxObject& /*run*/) {}
void ComputeRestDayPay(TCountPayTrxObject& /*run*/) {}

}  // namespace kalvo::engine
