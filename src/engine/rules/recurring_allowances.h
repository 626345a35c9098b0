// Recurring allowances, service points and the benefit scheme of a newly created pay header.
#pragma once

#include "platform/base/amount.h"

namespace kalvo::db {
class Dataset;
class Table;
}  // namespace kalvo::db

namespace kalvo::engine {

class TCountPayTrxObject;

// Copies the employee's recurring allowances (EMP_ALW) that are due in the run's period and cycle
// into the pay items: one item per allowance row (NO = its ID), or one per code for rows marked
// IS_RECURRING "X"; a rate allowance (IS_PCB "R") sets the item's rate when it has none.
void ApplyRecurringAllowances(TCountPayTrxObject& run, db::Table& allowances);

// Whether the allowance row's IS_PAY_MONTHLY pays in `cycle` and the period lies in its window.
bool RecurringAllowanceDue(TCountPayTrxObject& run, db::Dataset& allowance);
// Whether the run's period lies in the allowance row's months (EFFDATE..ENDDATE, or the start and
// end months; none at all: always).
bool RecurringAllowanceInWindow(TCountPayTrxObject& run, db::Dataset& allowance);

// Turns the employee's service points (service_point x point_amt) into the pay item of
// SERVICE_CODE in the cycle of SVS_PERIOD ("B": SVS_PERCENT percent in cycle "M", the rest in
// "E").
void ComputeServicePoints(TCountPayTrxObject& run);

// The amount of the benefit-scheme pay item "NPVP": 0, since nothing gives the run a benefit-scheme
// amount.
Amount ComputeBenefitScheme(TCountPayTrxObject& run);

}  // namespace kalvo::engine
