// Union dues and self-help funds (not built yet: the totals call this in its place).
#include "engine/statutory/union_funds.h"

namespace kalvo::engine {

void ComputeFundDeductions(TCountPayTrxObject&) {}

}  // namespace kalvo::engine
