// SDF, the MSO contribution and the fund wages.
#pragma once

#include <string>

#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;
struct OtherCycleHeader;

// The SDF parameters of the run (ceiling, rate in percent, minimum).
struct SdfParameters {
  Amount wageCeiling;
  Amount rate;
  Amount minimum;
};

// The month's SDF on `sdfWage` for the period ("YYYYMM"): before 200810 a wage above the ceiling
// pays none; from 200810 the wage is cut to the ceiling. A positive SDF below the minimum becomes
// the minimum. Rounded to the cent.
Amount MonthlySdf(const std::string& period, Amount sdfWage, const SdfParameters& parameters);

// The cycle's SDF: the month's SDF less the SDF the period's other cycles already charged (it may
// be negative), with the MSO contribution computed on its way. 0, and nothing else done, for an
// employee exempted in EMPMISC (CHAR1 "NOSDF" or NO_SDF "T") of this employee's own row.
Amount ComputeSdf(TCountPayTrxObject& run);

// The MSO contribution of the cycle: MsoWage, MsoAddWage and MsoAdd, and the header's ANLV_BAL.
void ComputeMsoContribution(TCountPayTrxObject& run);

// The amounts of the period's other cycles' pay items whose pay code is flagged IS_FUND "N" and
// IS_VOL "T".
Amount OtherCyclesVoluntaryAmount(TCountPayTrxObject& run);

// The sum of a pay-header column over the employee's headers of the period in the other cycles.
Amount OtherCyclesHeaderSum(TCountPayTrxObject& run, Amount OtherCycleHeader::*column);

}  // namespace kalvo::engine
