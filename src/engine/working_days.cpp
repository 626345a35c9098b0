// Working days: the day count of the employee's work calendar between two dates.
#include "engine/working_days.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/count_pay_trx.h"
#include "engine/str_util.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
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
  const bool terminatedIn = within(terminated, run.emp.PeriodStart, run.emp.PeriodEnd);
  const bool hiredIn = within(hired, run.emp.PeriodStart, run.emp.PeriodEnd);
  if (terminatedIn && hiredIn) return true;
  if (terminatedIn) {
    from = run.emp.PeriodMid;
  } else if (!hiredIn && from == run.emp.PeriodMid + 1.0 && to == run.emp.PeriodEnd) {
    from = run.emp.PeriodMid;
  }
  return true;
}

// Whether the span's start may move: a semi-monthly daily-rated employee whose pay group has no
// mid date.
bool periodWithoutMidDate(TCountPayTrxObject& run) {
  const std::string payType = run.employeeText("PAY_TYPE");
  return !payType.empty() && payType.front() == 'D' && run.emp.SemiMonthly &&
         run.emp.PeriodMid == run.emp.PeriodStart;
}

// What a calendar row of the work code counts.
Amount dayOfWorkCode(std::string_view code, bool everyDayCounts) {
  if (everyDayCounts) return kFullDay;
  if (code == "F") return kFullDay;
  if (code == "H") return kHalfDay;
  return Amount();
}

// The rows of one employee's calendar, walked in date order, and what each counts.
class CalendarWalk {
 public:
  explicit CalendarWalk(TCountPayTrxObject& run)
      : run_(run), calendar_(run.workCalendar()), employeeCode_(BlankTrimRight(run.emp.EmpCode)) {}

  // Puts the cursor on the row exactly on `from` (`exact`) or on the first row from `from` on,
  // with a read-ahead hint up to `to`. False when there is no such row.
  bool seek(DateTime from, DateTime to, bool exact = true) {
    // One calendar row a day at most: the walk visits the days of the span and the row after it.
    const double span = to.serial() - from.serial();
    db::SeekOptions seek;
    if (span >= 0 && span < kLongestWalk) seek.walk = static_cast<int64_t>(span) + 2;
    const bool found = exact ? calendar_.findKey({employeeCode_, from}, seek)
                             : calendar_.findNearest({employeeCode_, from}, seek);
    if (!found) return false;
    everyDayCounts_ = run_.companyOption("HIRE_TERMINATE_PRORATE") == "5";
    empNo_ = &calendar_.field("EMP_NO");
    date_ = &calendar_.field("DATE");
    workCode_ = &calendar_.field("WORKCODE");
    return true;
  }

  // The days from the current row up to `to`; the cursor stops on the row after them.
  Amount countTo(DateTime to) {
    Amount days;
    for (; onEmployee() && date_->asDate() <= to; calendar_.next()) days += dayOfRow();
    return days;
  }

  // The rows from the current row up to `to` with what each counts, in walk order; the cursor
  // stops on the row after them.
  void readTo(DateTime to, std::vector<std::pair<DateTime, Amount>>& rows) {
    for (; onEmployee(); calendar_.next()) {
      const DateTime date = date_->asDate();
      if (!(date <= to)) break;
      rows.emplace_back(date, dayOfRow());
    }
  }

  // The longest span (in days) read ahead in one go.
  static constexpr double kLongestWalk = 62;

 private:
  bool onEmployee() { return !calendar_.eof() && FieldTextIs(*empNo_, employeeCode_); }

  Amount dayOfRow() { return dayOfWorkCode(FieldText(*workCode_, scratch_), everyDayCounts_); }

  TCountPayTrxObject& run_;
  db::Table& calendar_;
  std::string employeeCode_;
  bool everyDayCounts_ = false;
  db::Field* empNo_ = nullptr;
  db::Field* date_ = nullptr;
  db::Field* workCode_ = nullptr;
  std::string scratch_;
};

// On SQLite: the rows of the employee's calendar from `low` to `high`, in date order, with what
// each counts, as a walk of the calendar's cursor from the first of them reads them. A query of
// the two columns that count reads them without the cursor's read-ahead and memo; its conditions
// and order are written as the calendar's index (EMP_NO;DATE) orders its rows, so that SQLite
// reads one range of that index.
// Sets `everyDayCounts` to the every-day rule the rows were counted by when there are rows.
void readCalendarRange(TCountPayTrxObject& run, DateTime low, DateTime high,
                       std::vector<std::pair<DateTime, Amount>>& rows, bool& everyDayCounts) {
  db::Query query(run.workCalendar().connection(),
                  "SELECT DATE, WORKCODE FROM EMP_CLD WHERE COALESCE(EMP_NO,'') = :EMP "
                  "AND COALESCE(DATE,-1e308) >= :LOW AND COALESCE(DATE,-1e308) <= :HIGH "
                  "ORDER BY COALESCE(DATE,-1e308)");
  query.setParam("EMP", BlankTrimRight(run.emp.EmpCode));
  query.setParam("LOW", low.serial());
  query.setParam("HIGH", high.serial());
  query.open();
  if (query.eof()) return;
  everyDayCounts = run.companyOption("HIRE_TERMINATE_PRORATE") == "5";
  db::Field& date = query.field("DATE");
  db::Field& workCode = query.field("WORKCODE");
  std::string scratch;
  for (; !query.eof(); query.next()) {
    rows.emplace_back(date.asDate(), dayOfWorkCode(FieldText(workCode, scratch), everyDayCounts));
  }
}

// The rows of the employee's calendar from `low` to `high` as readCalendarRange reads them. While
// the run keeps calendar rows (the computation of an employee, which writes no calendar), they
// are the rows the run's cache kept from an earlier read of the employee's calendar when those
// answer for the range (KeptCalendar::answers); else they are read and kept. Otherwise they are
// read into `read`.
const std::vector<std::pair<DateTime, Amount>>& calendarRange(
    TCountPayTrxObject& run, DateTime low, DateTime high,
    std::vector<std::pair<DateTime, Amount>>& read) {
  bool everyDayCounts = false;
  if (!run.CalendarRowsKept()) {
    readCalendarRange(run, low, high, read, everyDayCounts);
    return read;
  }
  RunCache& cache = run.cache(run.workCalendar().connection());
  std::string key = RunCache::calendarKey(run.emp.EmpCode);
  if (const KeptCalendar* rows = cache.calendar.find(key);
      rows != nullptr && rows->answers(low.serial(), high.serial(),
                                       run.companyOption("HIRE_TERMINATE_PRORATE") == "5")) {
    if (cache.checking()) {
      readCalendarRange(run, low, high, read, everyDayCounts);
      cache.check("work-calendar rows",
                  key + " " + low.format("dd/mm/yyyy") + "-" + high.format("dd/mm/yyyy"),
                  rows->within(low.serial(), high.serial()), read);
    }
    return rows->rows;
  }
  cache.calendar.drop();
  KeptCalendar rows;
  readCalendarRange(run, low, high, rows.rows, everyDayCounts);
  rows.everyDayCounts = everyDayCounts;
  rows.low = low.serial();
  rows.high = high.serial();
  return (cache.calendar.keep(std::move(key)) = std::move(rows)).rows;
}

Amount missingCalendarDays(TCountPayTrxObject& run, DateTime from, bool report) {
  if (report) {
    const std::string date = from.isEmpty() ? "not set" : from.format("dd/mm/yyyy");
    run.WriteErrorLog("Working Calendar is not defined! Employee : " + run.emp.EmpCode + " Date " +
                      date);
    return Amount();
  }
  return kMissingCalendarDays;
}

}  // namespace

WorkingDaysOfSpans::WorkingDaysOfSpans(TCountPayTrxObject& run) : run_(run) {
  run.workCalendar();  // the calendar is asked for first, whatever the spans
}

size_t WorkingDaysOfSpans::add(DateTime from, DateTime to) {
  Span span;
  span.report = run_.emp.ReportMissingCalendar;
  span.from = from;
  span.to = to;
  if (periodWithoutMidDate(run_) && !adjustFromForPeriodWithoutMidDate(run_, span.from, span.to)) {
    span.zero = true;
  }
  spans_.push_back(span);
  return spans_.size() - 1;
}

void WorkingDaysOfSpans::count() {
  // The spans with dates, when they lie close together, are counted from one read of the rows
  // from the earliest date to the latest: a span's rows are those from the row on its start date
  // up to its end date, in the order a walk from that row would visit them.
  double low = 0, high = 0;
  bool together = false;
  for (const Span& span : spans_) {
    if (span.zero) continue;
    if (span.from.isEmpty() || span.to.isEmpty()) {
      together = false;
      break;
    }
    const double first = std::min(span.from.serial(), span.to.serial());
    const double last = std::max(span.from.serial(), span.to.serial());
    low = together ? std::min(low, first) : first;
    high = together ? std::max(high, last) : last;
    together = true;
  }
  // A seek cuts an employee number longer than the calendar keeps, which only the walk from the
  // start row tells apart.
  const int width = run_.workCalendar().field("EMP_NO").width();
  const bool seekable =
      width <= 0 || BlankTrimRight(run_.emp.EmpCode).size() <= static_cast<size_t>(width);
  if (together && seekable && high - low < CalendarWalk::kLongestWalk) {
    std::vector<std::pair<DateTime, Amount>> read;
    const std::vector<std::pair<DateTime, Amount>>& rows =
        calendarRange(run_, DateTime(low), DateTime(high), read);
    for (Span& span : spans_) {
      if (span.zero) continue;
      auto row = std::find_if(rows.begin(), rows.end(),
                              [&](const auto& r) { return r.first == span.from; });
      span.found = row != rows.end();
      for (; row != rows.end() && row->first <= span.to; ++row) span.days += row->second;
    }
  } else {
    for (Span& span : spans_) {
      if (span.zero) continue;
      CalendarWalk walk(run_);
      span.found = walk.seek(span.from, span.to);
      if (span.found) span.days = walk.countTo(span.to);
    }
  }
  // The spans whose start row is missing, logged in the order they were added.
  for (Span& span : spans_) {
    if (!span.zero && !span.found) span.days = missingCalendarDays(run_, span.from, span.report);
  }
}

Amount WorkingDays(TCountPayTrxObject& run, DateTime from, DateTime to) {
  WorkingDaysOfSpans spans(run);
  const size_t span = spans.add(from, to);
  spans.count();
  return spans.days(span);
}

std::pair<Amount, Amount> WorkingDaysOfHalves(TCountPayTrxObject& run, DateTime from, DateTime mid,
                                              DateTime to) {
  WorkingDaysOfSpans spans(run);
  const size_t first = spans.add(from, mid);
  const size_t second = spans.add(mid + 1.0, to);
  spans.count();
  return {spans.days(first), spans.days(second)};
}

bool WorkingDaysDiffer(TCountPayTrxObject& run, DateTime from, DateTime to, Amount expected) {
  return WorkingDays(run, from, to) != expected;
}

}  // namespace kalvo::engine
