// SDF, the MSO contribution and the fund wages.
#pragma once

#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Will compute the cycle's SDF (the month's levy less what the period's other cycles charged),
// with the MSO contribution on its way, and return it. Not built yet: returns 0.
Amount ComputeSdf(TCountPayTrxObject& run);

}  // namespace kalvo::engine
