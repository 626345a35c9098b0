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
bool adjustFromForPeriodWithoutMidDate(TCountPayTrxObject& c, DateTime& from, DateTime to) {
  if (c.PayCycle == "M") return false;
  if (c.PayCycle != "E") return true;
  db::Dataset& emp = *c.TableEmployee;
  const DateTime terminated = emp.field("TERMINATION_DATE").asDate();
  const DateTime hired = emp.field("HIRED_DATE").asDate();
  const bool terminatedIn = within(terminated, c.PeriodStart, c.PeriodEnd);
  const bool hiredIn = within(hired, c.PeriodStart, c.PeriodEnd);
  if (terminatedIn && hiredIn) return true;
  if (terminatedIn) {
    from = c.PeriodMid;
  } else if (!hiredIn && from == c.PeriodMid + 1.0 && to == c.PeriodEnd) {
    from = c.PeriodMid;
  }
  return true;
}

}  // namespace

Amount WorkingDays(DateTime from, DateTime to) {
  if (CountPayTrxObject == nullptr) throw Error("No pay calculation is running.");
  TCountPayTrxObject& c = *CountPayTrxObject;
  if (c.TableEmployee == nullptr) throw Error("The employee records are not open.");
  if (c.TableEmpCalender == nullptr) throw Error("The work calendars (EMP_CLD) are not open.");
  if (c.TableCompanySetup == nullptr) {
    throw Error("The company parameters (PAYPARA1) are not open.");
  }

  const std::string payType = c.TableEmployee->field("PAY_TYPE").asString();
  if (!payType.empty() && payType.front() == 'D' && c.SemiMonthly && c.PeriodMid == c.PeriodStart) {
    if (!adjustFromForPeriodWithoutMidDate(c, from, to)) return Amount();
  }

  const std::string employeeCode = BlankTrimRight(c.EmpCode);
  db::Table& calendar = *c.TableEmpCalender;
  // One calendar row a day at most: the walk visits the days of the span and the row after it.
  const double span = to.serial() - from.serial();
  if (span >= 0 && span < 62) calendar.expectWalk(static_cast<int64_t>(span) + 2);
  if (!calendar.findKey({employeeCode, from})) {
    if (c.ReportMissingCalendar) {
      c.WriteErrorLog("Working Calendar is not defined! Employee : " + c.EmpCode + " Date " +
                      from.format("dd/mm/yyyy"));
      return Amount();
    }
    return kMissingCalendarDays;
  }

  const bool everyDayCounts =
      c.TableCompanySetup->field("HIRE_TERMINATE_PRORATE").asString() == "5";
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

bool WorkingDaysDiffer(DateTime from, DateTime to, Amount expected) {
  return WorkingDays(from, to) != expected;
}

}  // namespace kalvo::engine
