// Claims: approved claims into pay items, overtime and days.
#include "engine/rules/claims.h"

#include "engine/count_pay_trx.h"

namespace kalvo::engine {

void ApplyClaims(TCountPayTrxObject& /*run*/) {}

}  // namespace kalvo::engine
