// Allowance pass: the wage sums of the pay items and lines by their flags.
#include "engine/rules/allowance_pass.h"

#include "engine/count_pay_trx.h"

namespace kalvo::engine {

void RunAllowancePass(TCountPayTrxObject& /*run*/, AllowancePassMode /*mode*/) {}

Amount OtWageOfPeriod(TCountPayTrxObject& /*run*/, OtWageMode /*mode*/,
                      const std::string& /*period*/) {
  return Amount();
}

}  // namespace kalvo::engine
