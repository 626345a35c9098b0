// Day- and hour-rated allowances.
#include "engine/rules/rate_allowances.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/count_pay_trx.h"
#include "engine/rate_formulas.h"
#include "engine/round_util.h"
#include "engine/rules/allowance_pass.h"
#include "engine/rules/overtime_shift.h"
#include "engine/rules/rule_support.h"
#include "engine/salary_history.h"
#include "engine/str_util.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// IS_GROSS_RATEPAY code that divides by 21.75 days (day-rated allowances only).
constexpr std::string_view kRateDiv21p75 = "B";

// An empty code is never a group code.
bool isGroupCode(const std::string& code) { return !code.empty() && code[0] == '&'; }

// TYPE "C" and an empty TYPE both mean the current salary.
bool isCurrentType(const std::string& type) { return type.empty() || type == "C"; }

// The detail cursors of the pay header that the group pass walks. They are held still (controls
// disabled) while the rate is worked out, and put back on the rows they stood on, or on their
// first row when they stood on none, also when the computation throws.
class DetailCursors {
 public:
  // A bookmark is taken only for an open table that stands on a row. Controls are disabled on
  // every non-null table, open or not, after its bookmark is taken.
  explicit DetailCursors(TCountPayTrxObject& run)
      : tables_{run.TablePayTrxOT,      run.TablePayTrxAllowance, run.TablePayTrxNPLday,
                run.TablePayTrxNPLhour, run.TablePayTrxAbsent,    run.TablePayTrxShf,
                run.TablePayTrxRD} {
    for (size_t i = 0; i < tables_.size(); ++i) {
      db::Table* t = tables_[i];
      if (t == nullptr) continue;
      if (t->isOpen() && !t->eof()) marks_[i] = t->bookmark();
      t->disableControls();
    }
  }
  DetailCursors(const DetailCursors&) = delete;
  DetailCursors& operator=(const DetailCursors&) = delete;
  // If restore() has already run, explicitly or partly, it is not run again.
  ~DetailCursors() {
    if (restored_) return;
    try {
      restore();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the first error is the one that propagates
    }
  }
  void restore() {
    // The flag is set before the walk, so a throw midway through restore is not retried by the
    // destructor.
    restored_ = true;
    for (size_t i = 0; i < tables_.size(); ++i) {
      db::Table* t = tables_[i];
      if (t == nullptr) continue;
      t->enableControls();
      if (!t->isOpen()) continue;
      // A table with no mark, or whose bookmark can no longer be reached, is put on its first row.
      if (!marks_[i].valid() || !t->gotoBookmark(marks_[i])) t->first();
    }
  }

 private:
  std::array<db::Table*, 7> tables_;
  // The marks_ entries match tables_ by index. A default mark is invalid, which stands for "on no
  // row".
  std::array<db::Bookmark, 7> marks_{};
  bool restored_ = false;
};

// The TYPE of the P_DTRXLV line of the item being priced, when the rate-line cursor stands on it.
std::string lineType(TCountPayTrxObject& run) {
  db::Table& lines = run.rateLines();
  if (!lines.isOpen() || lines.eof()) return {};
  // The cursor must stand on this period's, cycle's, employee's and pay code's line. Any other row
  // gives the empty TYPE, which isCurrentType reads as the current salary.
  if (lines.field("PERIOD").asString() != run.PayPeriod ||
      lines.field("CYCLE").asString() != run.PayCycle ||
      lines.field("EMPCODE").asString() != run.emp.EmpCode ||
      lines.field("ALLW_DED_CODE").asString() != run.emp.CurrentPayCode) {
    return {};
  }
  return lines.field("TYPE").asString();
}

// IS_GROSS_RATEPAY of the pay code's ALLOWNCE row; "0" (24 days) when there is no row.
std::string divisorCode(TCountPayTrxObject& run) {
  // locate moves the ALLOWNCE query's cursor. A null or closed query is treated like a missing
  // row.
  db::Query* allowances = run.wwTableAllowance;
  if (allowances == nullptr || !allowances->isOpen() ||
      !allowances->locate({"ALLOW_CODE"}, {run.emp.CurrentPayCode})) {
    return std::string(kRateDiv24);
  }
  return allowances->field("IS_GROSS_RATEPAY").asString();
}

// The salary that a monthly-rated employee's day rate divides, by TYPE.
Amount monthlyRateSalary(TCountPayTrxObject& run, AllowanceRateKind kind, const std::string& type) {
  // The group extra is added only for kind Group. "H" is recognised only for groups. "X" never
  // carries the extra, and "P" takes GRP_ALLOWANCE of two periods back instead of
  // RateAllowanceAmount. Any unlisted TYPE, such as "L", uses last month's salary.
  const bool group = kind == AllowanceRateKind::Group;
  const Amount extra = group ? run.emp.RateAllowanceAmount : Amount();
  if (group && type == "H") return run.emp.ContractEndSalary + extra;
  if (type == "X") return SalaryByMode(run, SalaryMode::LastYear);
  if (type == "P") {
    const Amount salary = SalaryByMode(run, SalaryMode::TwoMonthsBack);
    return group ? salary + GroupAllowanceTwoBack(run) : salary;
  }
  if (isCurrentType(type)) return run.emp.CurrentSalary + extra;
  return SalaryByMode(run, SalaryMode::LastMonth) + extra;
}

// The rate formula that the divisor code names, applied to RateSalary.
Amount dividedRate(TCountPayTrxObject& run, const std::string& code, const std::string& type) {
  // With the work-days code, "P" has its own two-periods-back rate. Any other TYPE passes `type !=
  // "L"` to RateByWorkDays. An unknown code yields 0.
  if (code == kRateByWorkDays) {
    if (type == "P") return DailyRateTwoPeriodsBack(run);
    return RateByWorkDays(run, type != "L");
  }
  if (code == kRateDiv21p75) return RateDiv21p75(run);
  return RateForFormulaCode(run, code).value_or(Amount());
}

// The hourly salary basis of the item by TYPE.
Amount hourlyBasis(TCountPayTrxObject& run, const std::string& type) {
  // TYPE "X", "C", empty and any other TYPE all use the current salary for the hourly basis.
  if (type == "P") return SalaryByMode(run, SalaryMode::TwoMonthsBack);
  if (type == "L") return SalaryByMode(run, SalaryMode::LastMonth);
  return run.emp.CurrentSalary;
}

double hourlyRate(TCountPayTrxObject& run, AllowanceRateKind kind, const std::string& type) {
  const double basis = hourlyBasis(run, type).toDouble();
  const double extra =
      kind == AllowanceRateKind::Group ? run.emp.RateAllowanceAmount.toDouble() : 0.0;
  // An hourly-rated employee gets the basis unrounded and without the group extra, and neither
  // zero check below is reached.
  if (!run.emp.MonthlyRated && !run.emp.DailyRated) return basis;  // the hourly salary itself
  if (run.emp.HoursPerYear.isZero()) {
    throw Error("Employee " + run.emp.EmpCode +
                ": the hours worked per year are zero, so the hourly rate of pay code " +
                run.emp.CurrentPayCode + " cannot be computed.");
  }
  const double months = run.emp.MonthsPerYear;
  if (run.emp.MonthlyRated) {
    // Example: basis 3000 with no extra, 12 months and 2080 hours a year gives 36000 / 2080 =
    // 17.3077, which rounds to 17.31.
    return RoundDec(2, (basis + extra) * months / run.emp.HoursPerYear.toDouble());
  }
  if (run.emp.DailyHours.isZero()) {
    throw Error("Employee " + run.emp.EmpCode +
                ": the daily hours of the pay type are zero, so the hourly rate of pay code " +
                run.emp.CurrentPayCode + " cannot be computed.");
  }
  // A daily-rated employee's hourly rate is the daily salary over DailyHours, plus the monthly
  // extra spread over the year's hours. For example, 120 / 8 = 15.00 with no extra.
  return RoundDec(
      2, basis / run.emp.DailyHours.toDouble() + months * extra / run.emp.HoursPerYear.toDouble());
}

double dailyRate(TCountPayTrxObject& run, AllowanceRateKind kind, const std::string& type) {
  const bool group = kind == AllowanceRateKind::Group;
  // The order matters. The two allowance passes and overtime bring RateAllowanceAmount up to date
  // before ShiftAverage is added to it, and every rate below reads the result.
  if (group) {
    RunAllowancePass(run, AllowancePassMode::Normal);
    ComputeOvertime(run);
    RunAllowancePass(run, AllowancePassMode::OtNpl);
    run.emp.RateAllowanceAmount += ShiftAverage(run);
  }

  // An hourly-rated employee: a day of the hourly salary; the divisor code plays no part.
  if (!run.emp.MonthlyRated && !run.emp.DailyRated) {
    if (type == "X") return RoundDec(2, SalaryByMode(run, SalaryMode::LastYear).toDouble());
    const double hours = run.emp.DailyHours.toDouble();
    if (isCurrentType(type)) return RoundDec(2, run.emp.CurrentSalary.toDouble() * hours);
    if (type == "L") {
      return RoundDec(2, SalaryByMode(run, SalaryMode::LastMonth).toDouble() * hours);
    }
    if (type == "P") {
      return RoundDec(2, SalaryByMode(run, SalaryMode::TwoMonthsBack).toDouble() * hours);
    }
    // A TYPE other than "X", current, "L" or "P" gives an hourly-rated employee a daily rate of 0.
    return 0.0;
  }

  // A daily-rated employee divides only the group extra, whatever the cycle; the daily salary
  // itself is added below.
  run.emp.RateSalary = run.emp.DailyRated ? (group ? run.emp.RateAllowanceAmount : Amount())
                                          : monthlyRateSalary(run, kind, type);
  const std::string code = divisorCode(run);
  // For a daily-rated employee this is only the divided group extra. "X" then replaces it with
  // last year's salary, and a TYPE outside the four listed leaves just that share.
  double rate = dividedRate(run, code, type).toDouble();
  if (run.emp.DailyRated) {
    if (type == "X") {
      rate = SalaryByMode(run, SalaryMode::LastYear).toDouble();
    } else if (isCurrentType(type)) {
      rate += run.emp.CurrentSalary.toDouble();
    } else if (type == "L") {
      rate += SalaryByMode(run, SalaryMode::LastMonth).toDouble();
    } else if (type == "P") {
      rate += SalaryByMode(run, SalaryMode::TwoMonthsBack).toDouble();
    }
  }
  // For a monthly-rated employee, the codes that the header names "1" and "2" return the formula's
  // value unrounded.
  if (run.emp.MonthlyRated && (code == kRateByWorkDays || code == kHourlyRateByWeek)) return rate;
  return RoundDec(2, rate);
}

// Value of a float column (null reads as 0).
double floatOf(db::Table& t, const char* column) {
  // A null DAY or HOUR counts as 0, so an empty line prices to 0.00.
  const db::Field& f = t.field(column);
  return f.isNull() ? 0.0 : f.asDouble();
}

}  // namespace

double AllowanceDailyRate(TCountPayTrxObject& run, AllowanceRateKind kind) {
  // TYPE is read before anything else runs, while the rate-line cursor still stands where the
  // caller left it; the group pass in dailyRate may move it.
  const std::string type = lineType(run);
  DetailCursors cursors(run);
  const double rate = dailyRate(run, kind, type);
  // Restoring explicitly on the normal path lets an error from restore propagate. On a throw, the
  // destructor restores and swallows its own error.
  cursors.restore();
  return rate;
}

void ComputeRateAllowance(TCountPayTrxObject& run) {
  db::Table& lines = run.rateLines();
  const std::vector<db::Value> key = {run.PayPeriod, run.PayCycle, run.emp.EmpCode,
                                      run.emp.CurrentPayCode};
  const bool found = lines.findKey(key);
  // TYPE, DAY and HOUR are captured before any rate is computed. A line that is not found counts
  // as an empty TYPE with no days and no hours.
  const std::string type = found ? lines.field("TYPE").asString() : std::string();
  const double days = found ? floatOf(lines, "DAY") : 0.0;
  const double hours = found ? floatOf(lines, "HOUR") : 0.0;

  const AllowanceRateKind kind =
      isGroupCode(run.emp.CurrentPayCode) ? AllowanceRateKind::Group : AllowanceRateKind::Single;
  const Amount daily = Amount::fromDouble(AllowanceDailyRate(run, kind));
  // The hourly rate is computed after the daily one, so a group code's hourly rate already
  // includes the extra and shift average that the group pass has just set.
  const Amount hourly = Amount::fromDouble(hourlyRate(run, kind, type));
  const Amount dailyAmount = Amount::fromDouble(RoundDec(2, days * daily.toDouble()));
  // Example: 2.5 days × 120.00 = 300.00 and 3 hours × 17.31 = 51.93, so AMOUNT is 351.93.
  const Amount hourlyAmount = Amount::fromDouble(RoundDec(2, hours * hourly.toDouble()));

  // The group pass may have moved the rate-line cursor: find the line again to write it.
  try {
    rules::editOrAppendRateLine(run, run.emp.CurrentPayCode);
    lines.field("DAILYRATE").setAmount(daily);
    lines.field("HOURLYRATE").setAmount(hourly);
    lines.field("DAILYAMT").setAmount(dailyAmount);
    lines.field("HOURLYAMT").setAmount(hourlyAmount);
    lines.field("AMOUNT").setAmount(dailyAmount + hourlyAmount);
    lines.post();
  } catch (...) {
    // A failed write cancels the pending edit, leaving the line unchanged, and rethrows.
    if (lines.state() != db::DatasetState::Browse) lines.cancel();
    throw;
  }
}

Amount SumGroupShiftMonth(TCountPayTrxObject& run, int mode, const std::string& month) {
  db::Table& shifts = mode == 1 ? Required(run.TableSHF, "shift lines (P_DTRXSF)")
                                : Required(run.TablePayTrxShf, "shift lines (P_DTRXSF)");
  db::Table& setup = Required(run.TableCompanyShfsetup, "shift setup (PPARA_SF)");
  bool onRow = false;
  if (mode == 1) {
    // The index is switched only when it differs, and the table keeps it afterwards.
    if (shifts.indexFields() != std::vector<std::string>{"EMPCODE", "PERIOD"}) {
      shifts.setIndex("EMPCODE;PERIOD");
    }
    onRow = shifts.findNearest({run.emp.EmpCode, month});
  } else {
    shifts.first();
    onRow = !shifts.eof();
  }
  Amount sum;
  for (; onRow && !shifts.eof(); shifts.next()) {
    if (shifts.field("EMPCODE").asString() != run.emp.EmpCode) break;
    // PERIOD values are compared as strings, so zero-padded year-month keys order correctly. In
    // mode 1 the walk starts at `month`, so only that month's rows count. In mode 2 every earlier
    // row of the header counts too.
    if (shifts.field("PERIOD").asString() > month) break;
    const int64_t status = shifts.field("SHIFT_STATUS").asInt();
    // The setup lookup moves the PPARA_SF cursor to the row's status. A status with no setup row,
    // or with IS_GRP other than "T", adds nothing.
    if (setup.findKey({run.login().payYear, status}) && setup.field("IS_GRP").asString() == "T") {
      sum += shifts.field("SHIFTAMT").asAmount();
    }
  }
  return sum;
}

namespace {

// SumGroupShiftMonth of mode 1 for each of `periods` (distinct months), in one walk of the
// employee's shift lines from the earliest of them to the latest.
std::vector<Amount> groupShiftMonths(TCountPayTrxObject& run,
                                     const std::vector<std::string>& periods) {
  std::vector<Amount> sums(periods.size());
  if (periods.empty()) return sums;
  db::Table& shifts = Required(run.TableSHF, "shift lines (P_DTRXSF)");
  db::Table& setup = Required(run.TableCompanyShfsetup, "shift setup (PPARA_SF)");
  if (shifts.indexFields() != std::vector<std::string>{"EMPCODE", "PERIOD"}) {
    shifts.setIndex("EMPCODE;PERIOD");
  }
  const auto [earliest, latest] = std::minmax_element(periods.begin(), periods.end());
  // One walk from the earliest to the latest period covers all months. For example, {"202405",
  // "202404", "202403"} starts at 202403 and ends at the first row after 202405.
  for (bool on = shifts.findNearest({run.emp.EmpCode, *earliest}); on && !shifts.eof();
       shifts.next()) {
    if (shifts.field("EMPCODE").asString() != run.emp.EmpCode) break;
    const std::string period = shifts.field("PERIOD").asString();
    if (period > *latest) break;
    const auto slot = std::find(periods.begin(), periods.end(), period);
    // A period inside the span but not in the list is skipped. Each sum lands in the slot of its
    // period's position in `periods`.
    if (slot == periods.end()) continue;
    const int64_t status = shifts.field("SHIFT_STATUS").asInt();
    if (setup.findKey({run.login().payYear, status}) && setup.field("IS_GRP").asString() == "T") {
      sums[static_cast<size_t>(slot - periods.begin())] += shifts.field("SHIFTAMT").asAmount();
    }
  }
  return sums;
}

}  // namespace

Amount GroupAllowanceTwoBack(TCountPayTrxObject& run) {
  db::Table& summary = Required(run.TableYtdEmpl, "wage summaries (YTDEMPL)");
  // The bookmark is taken before findKey so that the cursor can be put back. If it stood on no
  // row, it stays where findKey left it.
  const db::Bookmark mark = summary.bookmark();
  const std::string period = PrevPeriod(PrevPeriod(run.PayPeriod));
  Amount value;
  if (summary.findKey({run.emp.EmpCode, period, std::string("E")})) {
    value = summary.field("GRP_ALLOWANCE").asAmount();
  }
  if (mark.valid()) (void)summary.gotoBookmark(mark);
  return value;
}

Amount ShiftAverage(TCountPayTrxObject& run) {
  run.emp.GroupShiftMonths.fill(Amount());
  Amount total;
  int monthsWithPay = 0;
  size_t slot = 0;
  // Only months with a positive sum count toward the divisor, but every month adds to the total.
  // Slots beyond GroupShiftMonths' size are not written.
  const auto keep = [&](Amount month) {
    if (month > Amount()) ++monthsWithPay;
    total += month;
    if (slot < run.emp.GroupShiftMonths.size()) run.emp.GroupShiftMonths[slot] = month;
    ++slot;
  };

  const int months = static_cast<int>(run.companyNumber("SHF_AVG_MTH"));
  if (months > 0) {
    std::vector<std::string> periods;  // the latest month first
    int year = run.emp.PeriodYear;
    int month = run.emp.PeriodMonth;
    for (int i = 0; i < months; ++i) {
      // The month is decremented before use, so the current month is never included. For pay month
      // 2 of 2024 and three months, the periods are 202401, 202312 and 202311.
      if (--month < 1) {
        month = 12;
        --year;
      }
      periods.push_back(std::to_string(year) + (month < 10 ? "0" : "") + std::to_string(month));
    }
    for (Amount sum : groupShiftMonths(run, periods)) keep(sum);
    if (months > static_cast<int>(run.emp.GroupShiftMonths.size()) &&
        !run.emp.ShiftMonthsCapLogged) {
      run.emp.ShiftMonthsCapLogged = true;
      run.WriteErrorLog("Employee# " + run.emp.EmpCode + ": the shift average covers " +
                        std::to_string(months) +
                        " months; the wage summary keeps the totals of the latest 6.");
    }
  } else {
    keep(SumGroupShiftMonth(run, 2, run.PayPeriod));
  }
  // With no positive month, the total is returned undivided. Otherwise, for example, 300, 0 and
  // 150 average to 450 / 2 = 225.
  if (monthsWithPay == 0) return total;
  return Amount::fromDouble(total.toDouble() / monthsWithPay);
}

}  // namespace kalvo::engine
