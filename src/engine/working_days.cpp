// Working days: the day count of the employee's work calendar between two dates.
#include "engine/working_days.h"

#include <string>
#include <utility>

#include "engine/count_pay_trx.h"
#include "engine/str_util.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

const Amount kFullDay = Amount::fromUnits(1);
const Amount kHalfDay = Amount::fromRaw(5000);
// Days assumed for a span whose work calendar is missing while nothing is reported.
const Amount kMissingCalendarDays = Amount::fromUnits(15);

bool within(DateTime d, DateTime from, DateTime to) { return d >= from && d <= to; }

// A semi-monthly daily-rated employee whose pay group has no mid date (the period is paid in
// one end-month run): the mid-month run counts no days, and the end-month run counts from the
// mid date unless a hire inside the period decides where the count starts. Returns false when
// the mid-month run counts nothing.
bool adjustFromForPeriodWithoutMidDate(TCountPayTrxObject& run, DateTime& from, DateTime to) {
  if (run.PayCycle == "M") return false;
  if (run.PayCycle != "E") return true;
  db::Dataset& emp = run.employee();
  const DateTime terminated = emp.field("TERMINATION_DATE").asDate();
  const DateTime hired = emp.field("HIRED_DATE").asDate();
  const bool terminatedIn = within(terminated, run.PeriodStart, run.PeriodEnd);
  const bool hiredIn = within(hired, run.PeriodStart, run.PeriodEnd);
  if (terminatedIn && hiredIn) return true;
  if (terminatedIn) {
    from = run.PeriodMid;
  } else if (!hiredIn && from == run.PeriodMid + 1.0 && to == run.PeriodEnd) {
    from = run.PeriodMid;
  }
  return true;
}

// Whether the span's start may move: a semi-monthly daily-rated employee whose pay group has no
// mid date.
bool periodWithoutMidDate(TCountPayTrxObject& run) {
  const std::string payType = run.employeeText("PAY_TYPE");
  return !payType.empty() && payType.front() == 'D' && run.SemiMonthly &&
         run.PeriodMid == run.PeriodStart;
}

// The rows of one employee's calendar, walked in date order, and what each counts.
class CalendarWalk {
 public:
  explicit CalendarWalk(TCountPayTrxObject& run)
      : run_(run), calendar_(run.workCalendar()), employeeCode_(BlankTrimRight(run.EmpCode)) {}

  // Puts the cursor on the row exactly on `from`, with a read-ahead hint up to `to`.
  bool seek(DateTime from, DateTime to) {
    // One calendar row a day at most: the walk visits the days of the span and the row after it.
    const double span = to.serial() - from.serial();
    if (span >= 0 && span < 62) calendar_.expectWalk(static_cast<int64_t>(span) + 2);
    if (!calendar_.findKey({employeeCode_, from})) return false;
    everyDayCounts_ = run_.companyOption("HIRE_TERMINATE_PRORATE") == "5";
    empNo_ = &calendar_.field("EMP_NO");
    date_ = &calendar_.field("DATE");
    workCode_ = &calendar_.field("WORKCODE");
    return true;
  }

  // The days from the current row up to `to`; the cursor stops on the row after them.
  Amount countTo(DateTime to) {
    Amount days;
    for (; onEmployee() && date_->asDate() <= to; calendar_.next()) {
      if (everyDayCounts_) {
        days += kFullDay;
      } else {
        const std::string code = workCode_->asString();
        if (code == "F") {
          days += kFullDay;
        } else if (code == "H") {
          days += kHalfDay;
        }
      }
    }
    return days;
  }

  // Whether the cursor stands on the employee's row of exactly `date`.
  bool onDate(DateTime date) { return onEmployee() && date_->asDate() == date; }

 private:
  bool onEmployee() { return !calendar_.eof() && empNo_->asString() == employeeCode_; }

  TCountPayTrxObject& run_;
  db::Table& calendar_;
  std::string employeeCode_;
  bool everyDayCounts_ = false;
  db::Field* empNo_ = nullptr;
  db::Field* date_ = nullptr;
  db::Field* workCode_ = nullptr;
};

Amount missingCalendarDays(TCountPayTrxObject& run, DateTime from) {
  if (run.ReportMissingCalendar) {
    const std::string date = from.isEmpty() ? "not set" : from.format("dd/mm/yyyy");
    run.WriteErrorLog("Working Calendar is not defined! Employee : " + run.EmpCode + " Date " +
                      date);
    return Amount();
  }
  return kMissingCalendarDays;
}

}  // namespace

Amount WorkingDays(TCountPayTrxObject& run, DateTime from, DateTime to) {
  CalendarWalk walk(run);
  if (periodWithoutMidDate(run) && !adjustFromForPeriodWithoutMidDate(run, from, to)) {
    return Amount();
  }
  if (!walk.seek(from, to)) return missingCalendarDays(run, from);
  return walk.countTo(to);
}

std::pair<Amount, Amount> WorkingDaysOfHalves(TCountPayTrxObject& run, DateTime from, DateTime mid,
                                              DateTime to) {
  const DateTime secondFrom = mid + 1.0;
  CalendarWalk walk(run);
  if (periodWithoutMidDate(run) || !walk.seek(from, to)) {
    // What two counts do: the start may move, or the first span logs its missing start row.
    const Amount first = WorkingDays(run, from, mid);
    return {first, WorkingDays(run, secondFrom, to)};
  }
  const Amount first = walk.countTo(mid);
  // The second span goes on from the row after the first only when that row is its start row;
  // otherwise it is counted on its own, as it would have been.
  if (!walk.onDate(secondFrom)) return {first, WorkingDays(run, secondFrom, to)};
  return {first, walk.countTo(to)};
}

bool WorkingDaysDiffer(TCountPayTrxObject& run, DateTime from, DateTime to, Amount expected) {
  return WorkingDays(run, from, to) != expected;
}

}  // namespace kalvo::engine
