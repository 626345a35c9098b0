// Claims: the approved claims of the period and cycle (MEDICAL) as pay items, overtime hours and
// day-allowance days of the employee.
#pragma once

#include <string>

#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Turns the employee's approved claims of the period and cycle into pay items (the claims of a
// code summed: plus the employer amount of an allowance, less the employee amount otherwise),
// overtime hours and day rows, and marks each claim taken as transferred. Nothing in cycle "B".
void ApplyClaims(TCountPayTrxObject& run);

// Writes the claims' total of `code` into the employee's first pay item of the code, replacing
// its amount, or appends one when the total is not 0.
void PostClaimRow(TCountPayTrxObject& run, const std::string& code, Amount amount);

// Rebuilds the employee's overtime hours from the approved overtime claims (a claim dated before
// the salary change goes to the last-salary type of the same rate) and the day rows of the
// day-allowance claims (code + "_L" and type "L" before the salary change), each with a pay item.
// `secondPair`: MEDICAL has the second overtime pair OTTYPE1, HRFREQ1.
void ApplyClaimOtAndDays(TCountPayTrxObject& run, bool secondPair);

}  // namespace kalvo::engine
