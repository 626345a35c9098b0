// Allowance pass: the wage sums of the employee's pay items, shift, rest-day and overtime lines,
// each selected by the setup's flags, and the routines of those sums that other rules call.
#pragma once

#include <string>

#include "engine/modes.h"
#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Not built yet: will walk the pay items and add them to the wage sums by their flags; mode OtNpl
// adds the overtime lines to the no-pay-leave base and the group extra.
void RunAllowancePass(TCountPayTrxObject& run, AllowancePassMode mode);

// Not built yet: will return the employee's OT wage of a period from the wage summaries; 0 now.
Amount OtWageOfPeriod(TCountPayTrxObject& run, OtWageMode mode, const std::string& period);

}  // namespace kalvo::engine
