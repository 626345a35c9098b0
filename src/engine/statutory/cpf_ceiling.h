// The yearly AW ceiling: the year's room for AW subject to CPF, kept in CPFMAX.
#pragma once

#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Each works out the year's AW room of the employee, writes it to the CPFMAX row of the
// employee and year (OWWAGE and AWWAGE the year's OW and AW it rests on) and returns the part not
// yet used (AwRoom). They run inside ComputeCpfWages, which has cleared YtdAw; each clears
// AwCeilingApplied, YtdCappedOw, YtdAwPaid, YtdMsoWage, PeriodOtherCyclesAwPaid, CpfMaxValue and
// ProjectedOwBalance first.

// From 200401: 85,000.00 ("OWAW") less the year's OW, resting on last year's OW while the
// employee stays (AwBaseYearFlag "Y") and on this year's to date in December or once gone. The
// room is never negative.
Amount ComputeAwCeiling(TCountPayTrxObject& run);

// From 200401 with PAYPARA1.IS_MALAYSIA_PAYROLL "T": the rest of the year's OW is projected at
// the capped salary plus the current ordinary recurring allowances. Adds each earlier month's
// unpaid AW to CpfMaxShortfall. The room is never negative.
Amount ProjectAwCeiling(TCountPayTrxObject& run);

// Before 200401: the room from the previous year's CPFMAX, and a new one for the year once the
// year's OW and AW pass the "OWAW" limit.
Amount ComputeAwCeilingPre2004(TCountPayTrxObject& run);

// Before 200401 with IS_MALAYSIA_PAYROLL "T": the same with the rest of the year projected at
// CurrentSalary; this room may be negative.
Amount ProjectAwCeilingPre2004(TCountPayTrxObject& run);

}  // namespace kalvo::engine
