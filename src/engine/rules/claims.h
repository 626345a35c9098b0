// Claims: the approved claims of the period and cycle as pay items, overtime and days.
#pragma once

namespace kalvo::engine {

class TCountPayTrxObject;

// Not built yet: will turn the approved claims of the period and cycle into pay items, overtime
// and days.
void ApplyClaims(TCountPayTrxObject& run);

}  // namespace kalvo::engine
