// Salary history: the employee's salary at a date from the salary records (EMP_PROS), and the
// basic pay and basic units of a pay cycle.
#include "engine/salary_history.h"

#include <string>

#include "engine/count_pay_trx.h"
#include "engine/round_util.h"
#include "engine/str_util.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

bool isCycle(const std::string& cycle, std::initializer_list<const char*> cycles) {
  for (const char* each : cycles) {
    if (cycle == each) return true;
  }
  return false;
}

// Whether the salary record on which the cursor stands belongs to the employee.
bool recordOfEmployee(db::Table& pros, const std::string& employeeCode) {
  return !pros.eof() && pros.field("EMP_CODE").asString() == employeeCode;
}

// The reference date of a mode. For BeforeChange in cycles "E" and "S" of a semi-monthly
// employee whose salary changed in the first half, `firstHalfChange` is set and the date is the
// mid date: the salary before that change.
DateTime referenceDate(TCountPayTrxObject& run, SalaryMode mode, bool& firstHalfChange) {
  const std::string& cycle = run.PayCycle;
  firstHalfChange = false;
  if (mode == SalaryMode::Current) {
    if (cycle == "M") return run.PeriodMid;
    if (isCycle(cycle, {"E", "S", "B"})) return run.PeriodEnd;
    return DateTime();  // cycles the login never offers
  }
  if (mode == SalaryMode::BeforeChange) {
    if (isCycle(cycle, {"E", "S"}) && SalaryChangeInFirstHalf(run)) {
      firstHalfChange = true;
      return run.PeriodMid;
    }
    return run.PeriodEnd;
  }
  const std::string payGroup = run.employeeText("PAY_GROUP");
  if (mode == SalaryMode::LastMonth || mode == SalaryMode::TwoMonthsBack) {
    db::Table& periods = run.payGroupPeriods();
    const bool found = periods.findKey({payGroup, PrevPeriod(run.PayPeriod)});
    if (mode == SalaryMode::LastMonth)
      return found ? periods.field("END_DATE").asDate() : run.PeriodEnd;
    return (found ? periods.field("START_DATE").asDate() : run.PeriodEnd) + -1.0;
  }
  // LastYear
  db::Table& periods = run.payGroupPeriods();
  if (periods.findKey({payGroup, std::to_string(run.PeriodYear - 1) + "12"}) ||
      periods.findKey({payGroup, std::to_string(run.PeriodYear) + "01"})) {
    return periods.field("END_DATE").asDate();
  }
  return DateTime();
}

// PERCENT of the record on which the cursor stands; an empty value means 100.
double recordPercentage(db::Table& pros) {
  db::Field& percent = pros.field("PERCENT");
  return percent.isNull() ? 100.0 : percent.asDouble();
}

// Mode "NEW": the side values of the salary record in effect.
void takeSideValues(TCountPayTrxObject& run, db::Table& pros, bool captureNvc) {
  run.IncrementEffectiveDate = pros.field("PAY_EFFECTIVE_DATE").asDate();
  run.IncrementProgressionDate = pros.field("PROGRESSION_DATE").asDate();
  run.StampCompany = pros.field("COMPANY").asString();
  run.StampDepartment = pros.field("DEPARTMENT").asString();
  run.StampCostCentre = pros.field("COST_CENTRE").asString();
  run.StampCategory = pros.field("CATEGORY").asString();
  const std::string code = pros.field("CODE").asString();
  if (code == "ENDCON" || code == "ENDPRM") {
    run.ContractEndDate = run.IncrementEffectiveDate;
    run.ContractEndSalary = pros.field("OLD_SALARY").asAmount();
  }
  if (code == "STARTCON" || code == "STARTPRM") {
    run.ContractStartDate = run.IncrementEffectiveDate;
    run.ContractStartSalary = pros.field("NEW_SALARY").asAmount();
  }
  run.MvpIndicator = pros.field("MVP_INDICATOR").asString() == "T";
  run.Mvp2000Indicator = pros.field("MVP2000_INDICATOR").asString() == "T";
  if (captureNvc) run.AccumulatedNvc = pros.field("NVCACCUM").asAmount();
}

double product(Amount a, Amount b) { return a.toDouble() * b.toDouble(); }

}  // namespace

Amount SalaryByMode(TCountPayTrxObject& run, SalaryMode mode) {
  db::Table& pros = run.salaryHistory();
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

  const std::string employeeCode = BlankTrimRight(run.EmpCode);
  const bool found = pros.findNearest({employeeCode, emp.field("DOB").asDate()});
  if (found && recordOfEmployee(pros, employeeCode)) {
    // The first record's salary stands when no record is in effect at the reference date (the
    // salary history starts later); its percentage and salary type then apply to it as well.
    salary = pros.field(startsFromOldSalary ? "OLD_SALARY" : "NEW_SALARY").asAmount();
    percentage = recordPercentage(pros);
    yearly = pros.field("SALTYPE").asString() == "Y";
    if (captureNvc) run.AccumulatedNvc = pros.field("NVCACCUM").asAmount();
  }

  for (; recordOfEmployee(pros, employeeCode); pros.next()) {
    const DateTime effective = pros.field("PAY_EFFECTIVE_DATE").asDate();
    if (captureNvc && effective <= run.PeriodEnd) {
      run.AccumulatedNvc = pros.field("NVCACCUM").asAmount();
    }
    if (effective > reference) {
      if (newMode && run.IncrementEffectiveDate.isEmpty()) {
        run.IncrementEffectiveDate = effective;
        run.IncrementProgressionDate = pros.field("PROGRESSION_DATE").asDate();
      }
      break;
    }
    percentage = recordPercentage(pros);
    if (effective >= run.PeriodStart && !firstInPeriodSeen) {
      firstInPeriodSeen = true;
      firstOldSalary = pros.field("OLD_SALARY").asAmount();
    }
    yearly = pros.field("SALTYPE").asString() == "Y";
    salary = pros.field(takesNewSalary ? "NEW_SALARY" : "OLD_SALARY").asAmount();
    if (newMode) takeSideValues(run, pros, captureNvc);
  }

  if (oldMode && firstOldSalary > Amount()) salary = firstOldSalary;

  if (percentage > 100.0) {
    throw Error("Employee " + run.EmpCode + " Invalid Salary Percentage !");
  }
  if (percentage < 0.0) {
    throw Error("Employee " + run.EmpCode + "Invalid Salary Percentage !");
  }
  const double result =
      yearly ? salary.toDouble() / 12 * percentage / 100 : salary.toDouble() * percentage / 100;
  return RoundCents(result);
}

bool SalaryChangeInFirstHalf(TCountPayTrxObject& run) {
  if (!run.SemiMonthly) return false;
  db::Table& pros = run.salaryHistory();
  const std::string employeeCode = BlankTrimRight(run.EmpCode);
  if (!pros.findNearest({employeeCode, run.PeriodStart})) return false;
  return recordOfEmployee(pros, employeeCode) &&
         pros.field("PAY_EFFECTIVE_DATE").asDate() <= run.PeriodMid;
}

Amount BasicForCycle(TCountPayTrxObject& run) {
  const Amount salary = SalaryByMode(run, SalaryMode::Current);
  const std::string& cycle = run.PayCycle;
  const Amount firstHalf = run.WorkDaysFirstHalf;
  const Amount secondHalf = run.WorkDaysSecondHalf;
  const Amount wholeMonth = firstHalf + secondHalf;
  db::Dataset& emp = run.employee();

  if (cycle == "M") {
    if (run.HourlyRated)
      return Amount::fromDouble(product(salary, run.DailyHours) * firstHalf.toDouble());
    if (run.DailyRated) return Amount::fromDouble(product(salary, firstHalf));
    const double percent = emp.field("MID_MTH_PERCENT").asDouble();
    if (percent > 0) return Amount::fromDouble(percent / 100 * salary.toDouble());
    return emp.field("MID_MTH_AMT").asAmount();
  }
  if (!isCycle(cycle, {"E", "S"})) return Amount();

  if (run.SemiMonthly) {
    if (run.HourlyRated) {
      return Amount::fromDouble(product(salary, run.DailyHours) * secondHalf.toDouble());
    }
    if (run.DailyRated) return Amount::fromDouble(product(salary, secondHalf));
    const double percent = emp.field("MID_MTH_PERCENT").asDouble();
    if (percent > 0) {
      db::Table& headers = run.payHeaderByEmployee();
      if (headers.findKey({BlankTrimRight(run.EmpCode), run.PayPeriod, "M"})) {
        return salary - headers.field("BASIC").asAmount();
      }
      return Amount::fromDouble((100 - percent) * salary.toDouble() / 100);
    }
    return salary - emp.field("MID_MTH_AMT").asAmount();
  }
  if (run.HourlyRated) {
    return Amount::fromDouble(product(salary, wholeMonth) * run.DailyHours.toDouble());
  }
  if (run.DailyRated) return Amount::fromDouble(product(salary, wholeMonth));
  return salary;
}

void BasicUnitsForCycle(TCountPayTrxObject& run) {
  const std::string& cycle = run.PayCycle;
  Amount days;
  if (cycle == "M") {
    days = run.WorkDaysFirstHalf;
  } else if (isCycle(cycle, {"E", "S"})) {
    days =
        run.SemiMonthly ? run.WorkDaysSecondHalf : run.WorkDaysFirstHalf + run.WorkDaysSecondHalf;
  } else {
    return;
  }
  run.BasicUnits = run.HourlyRated ? Amount::fromDouble(product(days, run.DailyHours)) : days;
}

}  // namespace kalvo::engine
