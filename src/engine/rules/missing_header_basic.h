// Basic pay of an employee whose pay header the engine creates: the cycle's basic pay with the
// splits at a salary change, the proration of a hire or departure, and the salary increments
// that take effect in the cycle.
#pragma once

#include <array>
#include <cstdint>

#include "platform/base/amount.h"
#include "platform/base/date_time.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// The basic pay of a commenced salaried employee's cycle: stores it in BasicPay and sets
// BasicUnits (the days of basic pay, which the driver stores as the header's PAYDAY).
Amount ComputeBasicPay(TCountPayTrxObject& run);

// The basic pay of a cycle with salary increments in the period (cycle "M": the advance with the
// first half's increments; cycle "E": last month's salary plus the prorated increments, less the
// mid-month header's basic); 0 for other cycles.
Amount ComputeBasicWithIncrements(TCountPayTrxObject& run);

// One change date of the increment list and the ID of its salary record; an empty date ends the
// list.
struct IncrementDate {
  DateTime date;
  int64_t id = 0;
};
inline constexpr int kIncrementDates = 11;
using IncrementDates = std::array<IncrementDate, kIncrementDates>;

// Lists the employee's salary records effective in from..to (the first eleven): each with its
// progression date when that is on or after `from`, else its effective date. True when a
// progression date was listed.
bool CollectIncrementDates(TCountPayTrxObject& run, DateTime from, DateTime to,
                           IncrementDates& dates);

// The increments of the cycle's range prorated over the period's working days, two decimals;
// 0 when no progression date falls in the range.
Amount ProrateIncrements(TCountPayTrxObject& run);

}  // namespace kalvo::engine
