// Foreign-worker levy: the levy scheme of the month and the levy rate row of the half-year.
#pragma once

#include <string>

#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Will compute the month's foreign-worker levy of the employee's levy class (and the PR start
// ratio and CPF wage of an employee who becomes a permanent resident in the period) and return
// it. Not built yet: returns 0 and changes nothing.
Amount DetermineLevyScheme(TCountPayTrxObject& run);

// Will find the FW_LEVY row of the period's half-year for the levy class and answer true only
// when the period lies in a levy window and that row was found (it is then TableFWL's current
// row). Not built yet: answers false.
bool LocateLevyByHalfYear(TCountPayTrxObject& run, const std::string& levyClass);

}  // namespace kalvo::engine
