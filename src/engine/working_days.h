// Working days: the day count of the employee's work calendar between two dates.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/base/amount.h"
#include "platform/base/date_time.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Working days of the employee EmpCode from `from` to `to` (inclusive) in the work calendar
// (EMP_CLD, TableEmpCalender): 1.00 per "F" row, 0.50 per "H" row, nothing for other work codes;
// every row counts 1.00 when PAYPARA1.HIRE_TERMINATE_PRORATE is "5". The calendar must have a
// row exactly on `from`; without one the result is 15.00, or 0 with an error-log row while
// ReportMissingCalendar is set. For a semi-monthly daily-rated employee whose pay group has no
// mid date, the mid-month cycle counts 0 and the end-month cycle may count from the mid date
// (hire and termination decide).
Amount WorkingDays(TCountPayTrxObject& run, DateTime from, DateTime to);

// WorkingDays(run, from, mid) and WorkingDays(run, mid + 1, to), with their logs, from one read
// of the calendar.
std::pair<Amount, Amount> WorkingDaysOfHalves(TCountPayTrxObject& run, DateTime from, DateTime mid,
                                              DateTime to);

// True when WorkingDays(run, from, to) differs from the expected count.
bool WorkingDaysDiffer(TCountPayTrxObject& run, DateTime from, DateTime to, Amount expected);

// The working days of several spans of the employee's calendar from one read of it: each span
// counts as WorkingDays counts it with the run as it stood when the span was added (its start
// moved or its count 0 for a period without a mid date, its missing calendar logged or not by
// ReportMissingCalendar), and count() writes the spans' log rows in the order they were added.
class WorkingDaysOfSpans {
 public:
  // Throws the error of ThrowNotOpen when the run has no work calendar.
  explicit WorkingDaysOfSpans(TCountPayTrxObject& run);
  // Adds the span from..to and returns its number for days().
  size_t add(DateTime from, DateTime to);
  // Counts every span added: from one read of the calendar when the spans lie within two months.
  void count();
  Amount days(size_t span) const { return spans_.at(span).days; }

 private:
  struct Span {
    DateTime from, to;
    bool zero = false;    // nothing to read: the count is 0
    bool report = false;  // a missing calendar is logged
    bool found = false;   // the calendar has a row on `from`
    Amount days;
  };
  TCountPayTrxObject& run_;
  std::vector<Span> spans_;
};

}  // namespace kalvo::engine
