// Fixed allowances: proration and back pay.
#include "engine/rules/fixed_allowances.h"

#include "engine/count_pay_trx.h"

namespace kalvo::engine {

void ComputeFixedAllowance(TCountPayTrxObject& /*run*/, const std::string& /*code*/) {}

}  // namespace kalvo::engine
