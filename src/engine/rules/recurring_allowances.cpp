// Recurring allowances, service points and the benefit scheme.
#include "engine/rules/recurring_allowances.h"

#include "engine/count_pay_trx.h"

namespace kalvo::engine {

void ApplyRecurringAllowances(TCountPayTrxObject& /*run*/, db::Table& /*allowances*/) {}

void ComputeServicePoints(TCountPayTrxObject& /*run*/) {}

}  // namespace kalvo::engine
