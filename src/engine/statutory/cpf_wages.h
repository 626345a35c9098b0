// CPF wages and ceilings: the monthly OW ceiling, the yearly AW room, the CPFMAX catch-up of
// earlier months' AW, the pricing of the cycle's CPF wage and its OW/AW split.
#pragma once

#include <string>

#include "engine/modes.h"
#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// The statutory limit of `kind` for `period` ("YYYYMM"); PERCENT is a percentage, the others
// amounts. "OWAW" of 201109 to 201112 is 76,500.00 for an employee whose last payment (with a
// termination date) was before 201109, else 79,333.00.
Amount CpfLimitByPeriod(TCountPayTrxObject& run, const std::string& period, CpfLimitKind kind);

// The OW limit of a voluntary ("VOL") scheme: the employee maximum over the employee rate, cut
// to whole dollars, at least 4,500.00 (5,000.00 from 201109).
Amount CpfWageLimit(TCountPayTrxObject& run, const std::string& period);

// `amount` lowered to the period's OW limit ("OWLIMIT", or CpfWageLimit for a "VOL" scheme).
Amount CapOwToLimit(TCountPayTrxObject& run, const std::string& period, Amount amount);

// `amount` lowered to the OW ceiling of the period's year (4,500.00 from 2006 to 201108, 5,000.00
// from 201109), or to CpfWageLimit for a "VOL" scheme.
Amount CapOwToYearCeiling(TCountPayTrxObject& run, const std::string& period, Amount amount);

// Settles the cycle's CPF wage from OW, AW, the other cycles' wages, the monthly OW ceiling and
// the yearly AW room, catches up earlier months' AW when CPFMAX leaves room, prices the
// contributions on the loaded rates and splits them into OW and AW shares; writes the two
// warnings to the error log. Leaves CpfTotalWage at the cycle's own OW + AW.
void ComputeCpfWages(TCountPayTrxObject& run);

// True (and AwAdjusted2011) when earlier months left AW without CPF, this cycle has AW subject to
// CPF, and the period lies from 201109 to 201112.
bool FlagAwAdjustment2011(TCountPayTrxObject& run);

// CPFAWWAGE of the employee's "M" wage summary of the period when that cycle paid no employer
// CPF; 0 in cycle "M" itself.
Amount MidCycleAwWithoutCpf(TCountPayTrxObject& run);

// The positive pay items of the header whose codes are set up with IS_ABSENT other than "X".
Amount SumPositivePayItems(TCountPayTrxObject& run);

// Prices CpfMaxShortfall on the year's earlier months that received AW without CPF (each at its
// own month's rates, recorded in CPFTRX) into PriorMonthsEmployeeCpf / PriorMonthsEmployerCpf.
// PayPeriod, the rates and the other cycles' sums are put back on every exit. AW of a month
// without a rate row is left unpriced: it stays out of PriorMonthsAwPaid, and when nothing could
// be priced the CPFMAX message is dropped.
void ContributeOnPriorMonthsAw(TCountPayTrxObject& run);

}  // namespace kalvo::engine
