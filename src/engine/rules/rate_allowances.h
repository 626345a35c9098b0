// Day- and hour-rated allowances: the pay items whose codes begin with "%" or "&", priced from a
// daily rate (with the group extra for "&") into their P_DTRXLV lines.
#pragma once

#include "engine/modes.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Not built yet: will compute the P_DTRXLV line (rates and amounts) of the day- or hour-rated
// item CurrentPayCode.
void ComputeRateAllowance(TCountPayTrxObject& run);

// Not built yet: will return the daily rate of day-rated allowances (kind Group: with the group
// extra); 0 now.
double AllowanceDailyRate(TCountPayTrxObject& run, AllowanceRateKind kind);

}  // namespace kalvo::engine
