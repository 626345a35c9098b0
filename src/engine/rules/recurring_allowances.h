// Recurring allowances, service points and the benefit scheme of a newly created pay header.
#pragma once

namespace kalvo::db {
class Table;
}

namespace kalvo::engine {

class TCountPayTrxObject;

// Not built yet: will copy the employee's recurring allowances due in the period into the pay
// items.
void ApplyRecurringAllowances(TCountPayTrxObject& run, db::Table& allowances);

// Not built yet: will turn the employee's service points into the service-charge pay item.
void ComputeServicePoints(TCountPayTrxObject& run);

}  // namespace kalvo::engine
