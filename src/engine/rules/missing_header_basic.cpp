// Basic pay of an employee whose pay header the engine creates.
#include "engine/rules/missing_header_basic.h"

#include "engine/count_pay_trx.h"

namespace kalvo::engine {

Amount ComputeBasicPay(TCountPayTrxObject& /*run*/) { return Amount(); }

}  // namespace kalvo::engine
