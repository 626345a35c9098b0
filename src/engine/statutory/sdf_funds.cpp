// SDF and fund wages (not built yet: the totals call ComputeSdf in its place).
#include "engine/statutory/sdf_funds.h"

namespace kalvo::engine {

Amount ComputeSdf(TCountPayTrxObject&) { return Amount(); }

}  // namespace kalvo::engine
