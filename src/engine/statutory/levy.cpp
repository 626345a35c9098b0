// Foreign-worker levy (not built yet: the totals call these in their place).
#include "engine/statutory/levy.h"

namespace kalvo::engine {

Amount DetermineLevyScheme(TCountPayTrxObject&) { return Amount(); }

bool LocateLevyByHalfYear(TCountPayTrxObject&, const std::string&) { return false; }

}  // namespace kalvo::engine
