// Working days: the day count of the employee's work calendar between two dates.
#include "engine/working_days.h"

#include <string>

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

}  // namespace

Amount WorkingDays(TCountPayTrxObject& run, DateTime from, DateTime to) {
  db::Table& calendar = run.workCalendar();
  const std::string payType = run.employeeText("PAY_TYPE");
  if (!payType.empty() && payType.front() == 'D' && run.SemiMonthly &&
      run.PeriodMid == run.PeriodStart) {
    if (!adjustFromForPeriodWithoutMidDate(run, from, to)) return Amount();
  }

  const std::string employeeCode = BlankTrimRight(run.EmpCode);
  // One calendar row a day at most: the walk visits the days of the span and the row after it.
  const double span = to.serial() - from.serial();
  if (span >= 0 && span < 62) calendar.expectWalk(static_cast<int64_t>(span) + 2);
  if (!calendar.findKey({employeeCode, from})) {
    if (run.ReportMissingCalendar) {
      const std::string date = from.isEmpty() ? "not set" : from.format("dd/mm/yyyy");
      run.WriteErrorLog("Working Calendar is not defined! Employee : " + run.EmpCode + " Date " +
                        date);
      return Amount();
    }
    return kMissingCalendarDays;
  }

  const bool everyDayCounts = run.companyOption("HIRE_TERMINATE_PRORATE") == "5";
  db::Field& empNo = calendar.field("EMP_NO");
  db::Field& date = calendar.field("DATE");
  db::Field& workCode = calendar.field("WORKCODE");
  Amount days;
  for (; !calendar.eof(); calendar.next()) {
    if (empNo.asString() != employeeCode || date.asDate() > to) break;
    if (everyDayCounts) {
      days += kFullDay;
    } else {
      const std::string code = workCode.asString();
      if (code == "F") {
        days += kFullDay;
      } else if (code == "H") {
        days += kHalfDay;
      }
    }
  }
  return days;
}

bool WorkingDaysDiffer(TCountPayTrxObject& run, DateTime from, DateTime to, Amount expected) {
  return WorkingDays(run, from, to) != expected;
}

}  // namespace kalvo::engine
