// Salary history: the employee's salary at a date from the salary records (EMP_PROS), and the
// basic pay and basic units of a pay cycle.
#include "engine/salary_history.h"

#include <string>

#include "engine/count_pay_trx.h"
#include "engine/round_util.h"
#include "engine/str_util.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// Where an empty date sorts in the salary records' index.
constexpr double kNoDateKey = -1e308;

bool isCycle(const std::string& cycle, std::initializer_list<const char*> cycles) {
  for (const char* each : cycles) {
    if (cycle == each) return true;
  }
  return false;
}

// The reference date of a mode. For BeforeChange in cycles "E" and "S" of a semi-monthly
// employee whose salary changed in the first half, `firstHalfChange` is set and the date is the
// mid date: the salary before that change.
DateTime referenceDate(TCountPayTrxObject& run, SalaryMode mode, bool& firstHalfChange) {
  const std::string& cycle = run.PayCycle;
  firstHalfChange = false;
  if (mode == SalaryMode::Current) {
    if (cycle == "M") return run.emp.PeriodMid;
    if (isCycle(cycle, {"E", "S", "B"})) return run.emp.PeriodEnd;
    return DateTime();  // cycles the login never offers
  }
  if (mode == SalaryMode::BeforeChange) {
    if (isCycle(cycle, {"E", "S"}) && SalaryChangeInFirstHalf(run)) {
      firstHalfChange = true;
      return run.emp.PeriodMid;
    }
    return run.emp.PeriodEnd;
  }
  const std::string payGroup = run.employeeText("PAY_GROUP");
  if (mode == SalaryMode::LastMonth || mode == SalaryMode::TwoMonthsBack) {
    db::Table& periods = run.payGroupPeriods();
    const bool found = periods.findKey({payGroup, PrevPeriod(run.PayPeriod)});
    if (mode == SalaryMode::LastMonth)
      return found ? periods.field("END_DATE").asDate() : run.emp.PeriodEnd;
    return (found ? periods.field("START_DATE").asDate() : run.emp.PeriodEnd) + -1.0;
  }
  // LastYear
  db::Table& periods = run.payGroupPeriods();
  if (periods.findKey({payGroup, std::to_string(run.emp.PeriodYear - 1) + "12"}) ||
      periods.findKey({payGroup, std::to_string(run.emp.PeriodYear) + "01"})) {
    return periods.field("END_DATE").asDate();
  }
  return DateTime();
}

// Mode "NEW": the side values of the salary record in effect.
void takeSideValues(TCountPayTrxObject& run, const SalaryRecords::Record& record, bool captureNvc) {
  run.emp.IncrementEffectiveDate = record.effective;
  run.emp.IncrementProgressionDate = record.progression;
  run.emp.StampCompany = record.company;
  run.emp.StampDepartment = record.department;
  run.emp.StampCostCentre = record.costCentre;
  run.emp.StampCategory = record.category;
  if (record.code == "ENDCON" || record.code == "ENDPRM") {
    run.emp.ContractEndDate = run.emp.IncrementEffectiveDate;
    run.emp.ContractEndSalary = record.oldSalary;
  }
  if (record.code == "STARTCON" || record.code == "STARTPRM") {
    run.emp.ContractStartDate = run.emp.IncrementEffectiveDate;
    run.emp.ContractStartSalary = record.newSalary;
  }
  run.emp.MvpIndicator = record.mvp;
  run.emp.Mvp2000Indicator = record.mvp2000;
  if (captureNvc) run.AccumulatedNvc = record.nvcAccumulated;
}

// A date as the index orders it: no date before every date.
double keyOf(DateTime date) { return date.isEmpty() ? kNoDateKey : date.serial(); }

double product(Amount a, Amount b) { return a.toDouble() * b.toDouble(); }

}  // namespace

SalaryRecords::SalaryRecords(TCountPayTrxObject& run) {
  db::Table& pros = run.salaryHistory();
  const std::string employeeCode = BlankTrimRight(run.emp.EmpCode);
  // From the employee's first record on (the records without a date sort first). A seek on the
  // employee number alone reads the rows after the employee's with them (most employees have one
  // or two records), so the walk mostly learns where they end without a read of its own.
  if (!pros.findNearest({employeeCode}, {.walk = 2})) return;
  db::Field& code = pros.field("EMP_CODE");
  db::Field& effective = pros.field("PAY_EFFECTIVE_DATE");
  for (; !pros.eof() && code.asString() == employeeCode; pros.next()) {
    Record r;
    r.key = effective.isNull() ? kNoDateKey : effective.asDate().serial();
    r.effective = effective.asDate();
    r.progression = pros.field("PROGRESSION_DATE").asDate();
    r.newSalary = pros.field("NEW_SALARY").asAmount();
    r.oldSalary = pros.field("OLD_SALARY").asAmount();
    r.nvcAccumulated = pros.field("NVCACCUM").asAmount();
    db::Field& percent = pros.field("PERCENT");
    r.percentage = percent.isNull() ? 100.0 : percent.asDouble();
    r.yearly = pros.field("SALTYPE").asString() == "Y";
    r.code = pros.field("CODE").asString();
    r.company = pros.field("COMPANY").asString();
    r.department = pros.field("DEPARTMENT").asString();
    r.costCentre = pros.field("COST_CENTRE").asString();
    r.category = pros.field("CATEGORY").asString();
    r.mvp = pros.field("MVP_INDICATOR").asString() == "T";
    r.mvp2000 = pros.field("MVP2000_INDICATOR").asString() == "T";
    records_.push_back(std::move(r));
  }
}

size_t SalaryRecords::firstFrom(DateTime date) const {
  const double key = keyOf(date);
  size_t i = 0;
  while (i < records_.size() && records_[i].key < key) ++i;
  return i;
}

Amount SalaryByMode(TCountPayTrxObject& run, SalaryMode mode) {
  return SalaryByMode(run, mode, SalaryRecords(run));
}

Amount SalaryByMode(TCountPayTrxObject& run, SalaryMode mode, const SalaryRecords& records) {
  db::Dataset& emp = run.employee();

  double percentage = 100.0;
  bool yearly = false;
  Amount salary;
  Amount firstOldSalary;
  bool firstInPeriodSeen = false;
  bool firstHalfChange = false;
  const DateTime reference = referenceDate(run, mode, firstHalfChange);
  const bool newMode = mode == SalaryMode::Current;
  const bool oldMode = mode == SalaryMode::BeforeChange;
  // The salary before a change in the first half reads the old salary of the records up to the
  // mid date, but starts from the first record's new salary.
  const bool takesNewSalary =
      newMode || mode == SalaryMode::LastMonth || mode == SalaryMode::LastYear;
  const bool startsFromOldSalary = oldMode && !firstHalfChange;
  bool captureNvc = false;
  if (newMode) {
    captureNvc = run.companyOption("MVC") >= "1";
  }

  // The records from the date of birth on.
  const std::vector<SalaryRecords::Record>& all = records.records();
  const SalaryRecords::Record* source = nullptr;  // the record the salary was taken from
  size_t i = records.firstFrom(emp.field("DOB").asDate());
  if (i < all.size()) {
    // The first record's salary stands when no record is in effect at the reference date (the
    // salary history starts later); its percentage and salary type then apply to it as well.
    const SalaryRecords::Record& first = all[i];
    salary = startsFromOldSalary ? first.oldSalary : first.newSalary;
    source = &first;
    percentage = first.percentage;
    yearly = first.yearly;
    if (captureNvc) run.AccumulatedNvc = first.nvcAccumulated;
  }

  for (; i < all.size(); ++i) {
    const SalaryRecords::Record& record = all[i];
    const DateTime effective = record.effective;
    if (captureNvc && effective <= run.emp.PeriodEnd) {
      run.AccumulatedNvc = record.nvcAccumulated;
    }
    if (effective > reference) {
      if (newMode && run.emp.IncrementEffectiveDate.isEmpty()) {
        run.emp.IncrementEffectiveDate = effective;
        run.emp.IncrementProgressionDate = record.progression;
      }
      break;
    }
    percentage = record.percentage;
    if (effective >= run.emp.PeriodStart && !firstInPeriodSeen) {
      firstInPeriodSeen = true;
      firstOldSalary = record.oldSalary;
    }
    yearly = record.yearly;
    salary = takesNewSalary ? record.newSalary : record.oldSalary;
    source = &record;
    if (newMode) takeSideValues(run, record, captureNvc);
  }

  if (oldMode && firstOldSalary > Amount()) salary = firstOldSalary;
  // A salary below zero would pay negative rates and turn no-pay leave into pay.
  if (salary < Amount() && source != nullptr) {
    throw Error("Employee# " + run.emp.EmpCode + ": the salary record effective " +
                (source->effective.isEmpty() ? std::string("(no date)")
                                             : source->effective.format("dd/mm/yyyy")) +
                " holds a salary below zero (" + formatAmount(salary, "#0.00") +
                "). Correct it in EMP_PROS.");
  }

  if (percentage > 100.0) {
    throw Error("Employee " + run.emp.EmpCode + " Invalid Salary Percentage !");
  }
  if (percentage < 0.0) {
    throw Error("Employee " + run.emp.EmpCode + "Invalid Salary Percentage !");
  }
  const double result =
      yearly ? salary.toDouble() / 12 * percentage / 100 : salary.toDouble() * percentage / 100;
  return RoundCents(result);
}

bool SalaryChangeInFirstHalf(TCountPayTrxObject& run) {
  if (!run.emp.SemiMonthly) return false;
  db::Table& pros = run.salaryHistory();
  const std::string employeeCode = BlankTrimRight(run.emp.EmpCode);
  if (!pros.findNearest({employeeCode, run.emp.PeriodStart})) return false;
  return !pros.eof() && pros.field("EMP_CODE").asString() == employeeCode &&
         pros.field("PAY_EFFECTIVE_DATE").asDate() <= run.emp.PeriodMid;
}

Amount BasicForCycle(TCountPayTrxObject& run) {
  const Amount salary = SalaryByMode(run, SalaryMode::Current);
  const std::string& cycle = run.PayCycle;
  const Amount firstHalf = run.emp.WorkDaysFirstHalf;
  const Amount secondHalf = run.emp.WorkDaysSecondHalf;
  const Amount wholeMonth = firstHalf + secondHalf;
  db::Dataset& emp = run.employee();

  if (cycle == "M") {
    if (run.emp.HourlyRated) {
      return Amount::fromDouble(product(salary, run.emp.DailyHours) * firstHalf.toDouble());
    }
    if (run.emp.DailyRated) return Amount::fromDouble(product(salary, firstHalf));
    const double percent = emp.field("MID_MTH_PERCENT").asDouble();
    if (percent > 0) return Amount::fromDouble(percent / 100 * salary.toDouble());
    return emp.field("MID_MTH_AMT").asAmount();
  }
  if (!isCycle(cycle, {"E", "S"})) return Amount();

  if (run.emp.SemiMonthly) {
    if (run.emp.HourlyRated) {
      return Amount::fromDouble(product(salary, run.emp.DailyHours) * secondHalf.toDouble());
    }
    if (run.emp.DailyRated) return Amount::fromDouble(product(salary, secondHalf));
    const double percent = emp.field("MID_MTH_PERCENT").asDouble();
    if (percent > 0) {
      db::Table& headers = run.payHeaderByEmployee();
      if (headers.findKey({BlankTrimRight(run.emp.EmpCode), run.PayPeriod, "M"})) {
        return salary - headers.field("BASIC").asAmount();
      }
      return Amount::fromDouble((100 - percent) * salary.toDouble() / 100);
    }
    return salary - emp.field("MID_MTH_AMT").asAmount();
  }
  if (run.emp.HourlyRated) {
    return Amount::fromDouble(product(salary, wholeMonth) * run.emp.DailyHours.toDouble());
  }
  if (run.emp.DailyRated) return Amount::fromDouble(product(salary, wholeMonth));
  return salary;
}

void BasicUnitsForCycle(TCountPayTrxObject& run) {
  const std::string& cycle = run.PayCycle;
  Amount days;
  if (cycle == "M") {
    days = run.emp.WorkDaysFirstHalf;
  } else if (isCycle(cycle, {"E", "S"})) {
    days = run.emp.SemiMonthly ? run.emp.WorkDaysSecondHalf
                               : run.emp.WorkDaysFirstHalf + run.emp.WorkDaysSecondHalf;
  } else {
    return;
  }
  run.emp.BasicUnits =
      run.emp.HourlyRated ? Amount::fromDouble(product(days, run.emp.DailyHours)) : days;
}

}  // namespace kalvo::engine
