// Union dues and self-help fund deductions.
#pragma once

namespace kalvo::engine {

class TCountPayTrxObject;

// Will write the union dues and the self-help fund deductions (negative pay items) of the cycle.
// Not built yet: does nothing.
void ComputeFundDeductions(TCountPayTrxObject& run);

}  // namespace kalvo::engine
