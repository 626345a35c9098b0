// Totals: gross to net, the statutory items and the summaries.
#include "engine/statutory/totals.h"

#include "engine/count_pay_trx.h"

namespace kalvo::engine {

void ComputeTotals(TCountPayTrxObject& /*run*/) {}

}  // namespace kalvo::engine
