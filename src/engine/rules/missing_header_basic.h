// Basic pay of an employee whose pay header the engine creates: the cycle's basic pay with the
// salary increments that take effect in it.
#pragma once

#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Not built yet: will return the basic pay of a commenced employee's cycle (and set BasicPay,
// BasicUnits); 0 now.
Amount ComputeBasicPay(TCountPayTrxObject& run);

}  // namespace kalvo::engine
