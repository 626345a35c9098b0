// Day- and hour-rated allowances.
#include "engine/rules/rate_allowances.h"

#include "engine/count_pay_trx.h"

namespace kalvo::engine {

void ComputeRateAllowance(TCountPayTrxObject& /*run*/) {}

double AllowanceDailyRate(TCountPayTrxObject& /*run*/, AllowanceRateKind /*kind*/) { return 0.0; }

}  // namespace kalvo::engine
