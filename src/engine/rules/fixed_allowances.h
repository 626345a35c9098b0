// Fixed allowances: their proration for leave, hiring and termination, and back pay.
#pragma once

#include <string>

namespace kalvo::engine {

class TCountPayTrxObject;

// Not built yet: will prorate the fixed allowance `code` for leave, hiring and termination.
void ComputeFixedAllowance(TCountPayTrxObject& run, const std::string& code);

}  // namespace kalvo::engine
