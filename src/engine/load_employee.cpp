// LoadEmployee and its steps: the per-employee values of the run context.
#include "engine/load_employee.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/count_pay_trx.h"
#include "engine/date_util.h"
#include "engine/rate_formulas.h"
#include "engine/round_util.h"
#include "engine/rules/overtime_shift.h"
#include "engine/salary_history.h"
#include "engine/str_util.h"
#include "engine/working_days.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// The year code of the ratio-factor lookup. The payroll application's setting for it is not
// available to this system, so the lookup finds only YRCODE rows whose YRCODE is empty.
const char kRatioYearCode[] = "";

std::string periodYear(const TCountPayTrxObject& run) { return CopyAt(run.PayPeriod, 1, 4); }

// Stops on a blank cycle or period before anything is looked up with it.
void checkBlankRun(const TCountPayTrxObject& run) {
  if (run.PayCycle.empty()) throw Error("Invalid Blank Cycle!");
  if (run.PayPeriod.empty()) throw Error("Invalid Blank Period!");
}

// RatioBase from FUND_INITIAL: 12 when empty, 0 or not a whole number.
int32_t ratioBaseOf(const std::string& fundInitial) {
  if (BlankTrim(fundInitial).empty()) return 12;
  try {
    const long long base = parseInt(fundInitial);
    return base == 0 ? 12 : static_cast<int32_t>(base);
  } catch (const Error&) {
    return 12;
  }
}

// RATE of the previous period's line (EmpCode, PrevPayPeriod, PayCycle, type); 0 when missing.
Amount previousRate(TCountPayTrxObject& run, db::Table* lines, const char* type) {
  if (lines == nullptr) return Amount();
  if (!lines->findKey({run.emp.EmpCode, run.emp.PrevPayPeriod, run.PayCycle, type}))
    return Amount();
  return lines->field("RATE").asAmount();
}

void relinkToHeader(TCountPayTrxObject& run, db::Table* detail) {
  db::Table* header = run.DataSource6 != nullptr ? run.DataSource6 : run.TableEmployeeHTRX;
  if (detail != nullptr && header != nullptr) detail->setMaster(header, "PERIOD;CYCLE;EMPCODE");
}

// Cycles "E" and "M" link the no-pay-leave and absence lines to the pay header again.
void relinkDetailsToHeader(TCountPayTrxObject& run) {
  if (run.PayCycle != "E" && run.PayCycle != "M") return;
  relinkToHeader(run, run.TablePayTrxNPLhour);
  relinkToHeader(run, run.TablePayTrxAbsent);
  relinkToHeader(run, run.TablePayTrxNPLday);
}

void loadRatioFactor(TCountPayTrxObject& run) {
  const std::string empNo = run.employeeText("EMP_NO");
  const std::string workCode = run.employeeText("IS_CP22A_OLD");
  const std::string text =
      std::string("Year : ") + kRatioYearCode + " Employee : " + empNo + " Work code : " + workCode;
  db::Table* yrcode = run.AdsTableYrcode;
  const bool found = yrcode != nullptr && yrcode->isOpen() &&
                     yrcode->findKey({std::string(kRatioYearCode), workCode});
  // A miss leaves no factor of an earlier employee behind.
  run.emp.RatioFactor = found ? Amount::fromDouble(yrcode->field("VALUE").asDouble()) : Amount();
  if (run.employeeText("NPLRATE_FMLR_CODE") == "A") {
    if (!found) run.WriteErrorLog(text + " undefined !");
    if (run.emp.RatioFactor.isZero()) run.WriteErrorLog(text + " zero value!");
  } else if (found && run.emp.RatioFactor.isZero()) {
    run.WriteErrorLog(text + " zero value!");
  }
}

}  // namespace

void LoadPayGroupDates(TCountPayTrxObject& run) {
  const std::string group = run.employeeText("PAY_GROUP");
  db::Table& periods = run.payGroupPeriods();
  if (periods.findKey({group, run.PayPeriod})) {
    run.emp.PeriodStart = periods.field("START_DATE").asDate();
    run.emp.PeriodEnd = periods.field("END_DATE").asDate();
    run.emp.PeriodMid = periods.field("MID_DATE").asDate();
    return;
  }
  // Without the period's dates the salary in effect and the working days cannot be found: the
  // employee is not computed rather than priced on some other date.
  run.ui().message("Warning , Pay Group " + group + "not defined !");
  throw Error("Employee# " + run.emp.EmpCode + ": pay group " + group + " has no period " +
              run.PayPeriod + ", so the employee is not computed.");
}

void LoadPayTypeSettings(TCountPayTrxObject& run) {
  run.emp.MonthlyRated = run.emp.HourlyRated = run.emp.DailyRated = false;
  run.emp.SemiMonthly = run.employeeText("IS_SEMI_MTH") == "T";
  run.emp.AddToFundWages = false;

  const std::string payType = run.employeeText("PAY_TYPE");
  std::string dayKind = payType;
  if (payType == "HRW") dayKind = "HR1";
  if (payType == "D1W") dayKind = "D1";
  if (payType == "SNW") dayKind = "SN";
  db::Table& daily = run.dailySetup();
  if (daily.findKey({periodYear(run), dayKind})) {
    run.emp.DailyHours = Amount::fromDouble(daily.field("DAILY_HOUR").asDouble());
  } else {
    run.emp.DailyHours = Amount();
    run.WriteErrorLog("Employee# " + run.employeeText("EMP_NO") + " PayType : " + payType +
                      " Hour not found !");
  }

  const char kind = payType.empty() ? ' ' : payType[0];
  if (kind == 'H') {
    run.emp.HourlyRated = true;
  } else if (kind == 'D') {
    run.emp.DailyRated = true;
  } else {
    run.emp.MonthlyRated = true;
  }
}

void LoadWorkingTime(TCountPayTrxObject& run) {
  db::Dataset& emp = run.employee();
  const std::string empNo = emp.field("EMP_NO").asString();
  run.emp.HoursPerYear = Amount::fromDouble(emp.field("HRS_WORK_PERYEAR").asDouble());
  run.emp.DaysPerWeek = Amount::fromDouble(emp.field("DAY_WORK_PERWEEK").asDouble());
  if (run.emp.HoursPerYear <= Amount()) {
    throw Error(" Employee : " + empNo + " Invalid Hours Worked PerYear ");
  }
  if (run.emp.DaysPerWeek <= Amount()) {
    throw Error(" Employee : " + empNo + " Invalid Days Worked Per Week");
  }

  loadRatioFactor(run);

  // The halves and the previous period are counted from one read of the calendar.
  WorkingDaysOfSpans spans(run);
  size_t firstHalf = 0, secondHalf = 0;
  const bool halves = run.emp.PeriodStart != run.emp.PeriodMid;
  if (halves) {
    firstHalf = spans.add(run.emp.PeriodStart, run.emp.PeriodMid);
    secondHalf = spans.add(run.emp.PeriodMid + 1.0, run.emp.PeriodEnd);
  } else {
    // No mid date: the whole period is one half.
    secondHalf = spans.add(run.emp.PeriodStart, run.emp.PeriodEnd);
    if (run.PayCycle == "M") run.emp.PeriodMid = run.emp.PeriodEnd;
    if (run.PayCycle == "E") run.emp.SemiMonthly = false;
  }

  run.emp.PrevPayPeriod = PrevPeriod(run.PayPeriod);

  // A previous period without a work calendar counts 15.00 days without a log row.
  run.emp.ReportMissingCalendar = false;
  db::Table& periods = run.payGroupPeriods();
  const bool prevFound =
      periods.findKey({emp.field("PAY_GROUP").asString(), run.emp.PrevPayPeriod});
  size_t prev = 0;
  if (prevFound) {
    prev = spans.add(periods.field("START_DATE").asDate(), periods.field("END_DATE").asDate());
  }
  run.emp.ReportMissingCalendar = true;

  spans.count();
  run.emp.WorkDaysFirstHalf = halves ? spans.days(firstHalf) : Amount();
  run.emp.WorkDaysSecondHalf = spans.days(secondHalf);
  run.emp.WorkDaysPrevPeriod =
      prevFound ? spans.days(prev) : run.emp.WorkDaysFirstHalf + run.emp.WorkDaysSecondHalf;

  run.emp.PrevPeriodOtWage = Amount();
  if (run.companyOption("CODE1") == "R")
    run.emp.PrevPeriodOtWage = OtWageOfPeriod(run, OtWageMode::Period, run.emp.PrevPayPeriod);

  run.emp.PeriodMonth = static_cast<int32_t>(parseInt(CopyAt(run.PayPeriod, 5, 2)));
  run.emp.PeriodYear = static_cast<int32_t>(parseInt(CopyAt(run.PayPeriod, 1, 4)));
}

void CheckLastSalaryChange(TCountPayTrxObject& run) {
  CheckLastSalaryChange(run, SalaryRecords(run));
}

void CheckLastSalaryChange(TCountPayTrxObject& run, const SalaryRecords& records) {
  run.emp.OtOnCurrentSalary = false;
  // The records are those of the employee number without trailing blanks, which a run's EmpCode
  // never has; one that had would find none of them.
  if (BlankTrimRight(run.emp.EmpCode) != run.emp.EmpCode) return;
  const std::vector<SalaryRecords::Record>& all = records.records();
  if (all.empty()) return;
  // The first record from PeriodStart on; without one the record before it, the last.
  const size_t from = records.firstFrom(run.emp.PeriodStart);
  if (from < all.size()) {
    const DateTime effective = all[from].effective;
    run.emp.OtOnCurrentSalary =
        effective > run.emp.PeriodEnd || MonthsApart(run.emp.PeriodStart, effective) > 2;
    return;
  }
  run.emp.OtOnCurrentSalary = MonthsApart(run.emp.PeriodStart, all.back().effective) > 2;
}

namespace {
// LoadEmployee's load when no kept load stands for it.
void loadAfresh(TCountPayTrxObject& run);
}  // namespace

void LoadEmployee(TCountPayTrxObject& run) {
  db::Dataset& emp = run.employee();

  // Computing one employee's pay from another employee's record would be wrong pay: stop.
  if (emp.field("EMP_NO").asString() != run.emp.EmpCode) {
    throw Error("ERR code 9000 Employee#" + run.emp.EmpCode + " Record not consistent.");
  }

  if (run.FirstPayPeriod.empty()) {
    run.FirstPayPeriod = run.PayPeriod;
  } else if (run.PayPeriod != run.FirstPayPeriod) {
    run.WriteErrorLog("ERR code 5000. Period is reset to : " + run.FirstPayPeriod + " Employee#" +
                      run.emp.EmpCode);
    run.PayPeriod = run.FirstPayPeriod;
  }
  checkBlankRun(run);

  RunCache& cache = run.cache(run.companySetup().connection());
  const KeptEmployeeLoad* kept = std::exchange(cache.keptLoad, nullptr);
  if (kept != nullptr && kept->standsFor(run)) {
    if (cache.checking()) {
      // Check mode: the load is made the plain way and must give what was kept.
      loadAfresh(run);
      kept->check(run);
      return;
    }
    kept->restore(run);
    db::Table& setup = run.companySetup();
    if (!setup.findKey({periodYear(run)})) run.ui().message("Database Year not defined yet !");
    relinkDetailsToHeader(run);
    return;
  }
  loadAfresh(run);
}

namespace {

void loadAfresh(TCountPayTrxObject& run) {
  db::Dataset& emp = run.employee();
  run.ResetForEmployee();
  run.emp.ReportMissingCalendar = true;

  db::Table& setup = run.companySetup();
  if (!setup.findKey({periodYear(run)})) run.ui().message("Database Year not defined yet !");

  LoadPayGroupDates(run);
  LoadPayTypeSettings(run);
  LoadWorkingTime(run);

  // The salary records are read once for the checks and salaries of the load.
  const SalaryRecords records(run);
  CheckLastSalaryChange(run, records);

  const std::string code1 = run.companyOption("CODE1");
  if (code1 == "R") run.emp.OtBaseSalary = SalaryByMode(run, SalaryMode::LastMonth, records);
  if (code1 == "F") run.emp.OtBaseSalary = SalaryByMode(run, SalaryMode::BeforeChange, records);

  run.emp.StampCompany = run.emp.StampDepartment = run.emp.StampCostCentre = run.emp.StampCategory =
      "NONE";

  run.emp.LastMonthSalary = SalaryByMode(run, SalaryMode::LastMonth, records);
  run.emp.CurrentSalary = SalaryByMode(run, SalaryMode::Current, records);

  run.emp.HoursPerYear = Amount::fromDouble(emp.field("HRS_WORK_PERYEAR").asDouble());
  run.emp.RatioBase = ratioBaseOf(emp.field("FUND_INITIAL").asString());
  run.emp.MonthsPerYear = 12;

  run.emp.DailyRate = RoundCents(DailyRateForBasic(run, RateCodeKind::Daily));
  run.emp.HourlyRate = RoundCents(
      HourlyRateByPayType(run, HourlyRateKind::Basic, run.emp.CurrentSalary, run.emp.HoursPerYear));

  run.emp.FundLevy = emp.field("FUND_LEVY").asString();
  if (run.emp.FundLevy == "PR_ER" || run.emp.FundLevy == "PR") {
    // PR status approved after the period does not count yet.
    if (emp.field("PR_APPROVE_DATE").asDate().format("yyyymm") > run.PayPeriod) {
      run.emp.FundLevy = "NONE";
    }
  }

  if (run.onCompanyYear()) {
    run.SetRateFormat();
  } else {
    run.emp.RateDecimals = 2;
    run.emp.RateFormat = "0.00";
  }

  if (run.PayCycle == "E" || run.PayCycle == "M") {
    run.emp.PrevAbsentRate = previousRate(run, run.TablePayTrxAbsent1, "Absent-C");
    run.emp.PrevNplHourRate = previousRate(run, run.TablePayTrxNPLhour1, "NPL Hr-C");
    run.emp.PrevNplDayRate = previousRate(run, run.TablePayTrxNPLday1, "NPL Day-C");
  }
  relinkDetailsToHeader(run);
}

}  // namespace

KeptEmployeeLoad::KeptEmployeeLoad(TCountPayTrxObject& run) : run_(run) {
  RunCache& cache = run.cache(run.companySetup().connection());
  cache.keptLoad = nullptr;
  // A load that logs is not kept: the next load logs again. Every row logged moves the log's
  // cursor to it.
  db::Table* log = run.AdsQueryLog;
  const bool logOpen = log != nullptr && log->isOpen();
  const int64_t logMark = logOpen ? log->rowId() : 0;
  LoadEmployee(run);
  if (!logOpen || log->rowId() != logMark) return;
  key_ = RunCache::employeeKey(run.emp.EmpCode, run.PayPeriod, run.PayCycle);
  employee_ = run.emp;
  carried_ = run;
  // Kept under the run cache's rule: another user's change seen before the next load drops it.
  run.cache(run.companySetup().connection()).keptLoad = this;
}

KeptEmployeeLoad::~KeptEmployeeLoad() { run_.ForgetKeptLoad(this); }

bool KeptEmployeeLoad::standsFor(const TCountPayTrxObject& run) const {
  return &run == &run_ &&
         RunCache::employeeKey(run.emp.EmpCode, run.PayPeriod, run.PayCycle) == key_;
}

void KeptEmployeeLoad::restore(TCountPayTrxObject& run) const {
  run.emp = employee_;
  static_cast<CarriedValues&>(run) = carried_;
}

void KeptEmployeeLoad::check(const TCountPayTrxObject& run) const {
  std::string groups;
  const auto group = [&](const char* name, bool same) {
    if (!same) groups += std::string(groups.empty() ? "" : ", ") + name;
  };
  const EmployeeState& a = employee_;
  const EmployeeState& b = run.emp;
  group("EmployeeIdentity",
        static_cast<const EmployeeIdentity&>(a) == static_cast<const EmployeeIdentity&>(b));
  group("EmployeeValues",
        static_cast<const EmployeeValues&>(a) == static_cast<const EmployeeValues&>(b));
  group("EmployeeStepValues",
        static_cast<const EmployeeStepValues&>(a) == static_cast<const EmployeeStepValues&>(b));
  group("RateAdditions",
        static_cast<const RateAdditions&>(a) == static_cast<const RateAdditions&>(b));
  group("WageSums", static_cast<const WageSums&>(a) == static_cast<const WageSums&>(b));
  group("CpfValues", static_cast<const CpfValues&>(a) == static_cast<const CpfValues&>(b));
  group("CpfCatchUpValues",
        static_cast<const CpfCatchUpValues&>(a) == static_cast<const CpfCatchUpValues&>(b));
  group("TotalsValues", static_cast<const TotalsValues&>(a) == static_cast<const TotalsValues&>(b));
  group("CarriedValues", carried_ == static_cast<const CarriedValues&>(run));
  if (groups.empty()) return;
  const auto values = [&](const EmployeeState& e, const CarriedValues& c) {
    return "(" + groups + " differ) CurrentSalary " + e.CurrentSalary.toString() +
           " LastMonthSalary " + e.LastMonthSalary.toString() + " DailyRate " +
           e.DailyRate.toString() + " HourlyRate " + e.HourlyRate.toString() + " PeriodStart " +
           e.PeriodStart.format("dd/mm/yyyy") + " AccumulatedNvc " + c.AccumulatedNvc.toString();
  };
  RunCache::checkFailed("employee load", key_, values(a, carried_), values(b, run));
}

}  // namespace kalvo::engine
