// Foreign-worker levy: the levy scheme of the month and the levy rate row of the half-year.
#pragma once

#include <string>

#include "platform/base/amount.h"
#include "platform/base/date_time.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// How a levy computation takes the month: "NA" from the work-pass dates, "OLD" and "NEW" for
// the two parts of a month with a change of levy class (from a start date to an end date).
enum class LevyMode { FromPassDates, OldClass, NewClass };

// The employee's dates that decide the levy days (empty DateTime: blank).
struct LevyPassDates {
  DateTime cancelled = DateTime();   // EMP_PASS_CANCEL
  DateTime expiry = DateTime();      // EMP_PASS_EXPIRY
  DateTime issued = DateTime();      // EMP_PASS_ISSUE_DATE
  DateTime hired = DateTime();       // HIRED_DATE
  DateTime terminated = DateTime();  // TERMINATION_DATE
  DateTime prApproved = DateTime();  // PR_APPROVE_DATE
  bool renewal = false;              // RENEWAL "T"
};

// The levy days of a month found from the pass dates: `prorate` false means the whole month's
// levy; `boundary` marks a month in which the pass (or the employment) starts or ends, the only
// months that the mid-month run charges; `prApproved` a PR approval in the month (the levy then
// covers the days before it).
struct LevyDays {
  int days = 0;
  bool prorate = true;
  bool boundary = false;
  bool prApproved = false;
};
LevyDays LevyDaysFromPassDates(const LevyPassDates& dates, int year, int month);

// Computes the month's foreign-worker levy of the employee's levy class and returns it; handles
// on its way the PR start of the period (PrRatio, PrProrated, PrApprovedInPeriod, the whole
// month's CPF wage, PrStartMonthWage) and the company option that keeps the mid-month run out of
// CPF. Sets PAYPARA1.ISINCPREFIXS to "2" in cycle "M" when it is empty.
Amount DetermineLevyScheme(TCountPayTrxObject& run);

// Finds the FW_LEVY row of the period's half-year for the levy class and answers true only when
// the period lies in a levy window and that row was found (it is then TableFWL's current row).
// A missing row is shown and logged with the employee, class and half-year, and answers false:
// no levy is ever priced from another row.
bool LocateLevyByHalfYear(TCountPayTrxObject& run, const std::string& levyClass);

// The pay days of the period for the levy: the header's PAYDAY, in cycles "B" and "S" that of
// the employee's "E" header of the period (0 without one).
Amount PayDaysForLevy(TCountPayTrxObject& run);

// The levy of the month (or of the part from `start` to `end` in the modes of a class change)
// for the levy class: MAX_PER_MTH for a whole month, else DAILY_RATE x days capped at it; 0 for
// a part that starts after it ends.
Amount MonthlyLevyAmount(TCountPayTrxObject& run, LevyMode mode, const std::string& levyClass,
                         DateTime end = DateTime(), DateTime start = DateTime());

// PR approval and termination in the same period: PrRatio from the working days between them
// (salaried staff: their CPF ordinary wage in cycle "E", or "M" when leaving by mid-month).
void ProrateForPrApproval(TCountPayTrxObject& run, Amount payDays);

}  // namespace kalvo::engine
