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

TCountPayTrxObject& run() {
  if (CountPayTrxObject == nullptr) throw Error("No pay calculation is running.");
  TCountPayTrxObject& c = *CountPayTrxObject;
  if (c.TableEmployee == nullptr) throw Error("The employee records are not open.");
  if (c.TabletrxPros == nullptr) throw Error("The salary records (EMP_PROS) are not open.");
  return c;
}

db::Table& payGroupPeriods(TCountPayTrxObject& c) {
  if (c.TablePayGrpPeriod == nullptr) throw Error("The pay-group periods are not open.");
  return *c.TablePayGrpPeriod;
}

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

// The reference date of a mode, and the mode itself ("OLD" may become "OLDN": the salary before
// a change in the first half of a semi-monthly period).
DateTime referenceDate(TCountPayTrxObject& c, std::string& mode) {
  const std::string& cycle = c.PayCycle;
  if (mode == "NEW") {
    if (cycle == "M") return c.PeriodMid;
    if (isCycle(cycle, {"E", "S", "B"})) return c.PeriodEnd;
    return DateTime();  // cycles the login never offers
  }
  if (mode == "OLD") {
    if (isCycle(cycle, {"E", "S"}) && SalaryChangeInFirstHalf()) {
      mode = "OLDN";
      return c.PeriodMid;
    }
    return c.PeriodEnd;
  }
  const std::string payGroup = c.TableEmployee->field("PAY_GROUP").asString();
  if (mode == "LMTH" || mode == "L2MTH") {
    db::Table& periods = payGroupPeriods(c);
    const bool found = periods.findKey({payGroup, PrevPeriod(c.PayPeriod)});
    if (mode == "LMTH") return found ? periods.field("END_DATE").asDate() : c.PeriodEnd;
    return (found ? periods.field("START_DATE").asDate() : c.PeriodEnd) + -1.0;
  }
  if (mode == "LAST") {
    db::Table& periods = payGroupPeriods(c);
    if (periods.findKey({payGroup, std::to_string(c.PeriodYear - 1) + "12"}) ||
        periods.findKey({payGroup, std::to_string(c.PeriodYear) + "01"})) {
      return periods.field("END_DATE").asDate();
    }
    return DateTime();
  }
  throw Error("Employee " + c.EmpCode + ": unknown salary mode \"" + mode + "\".");
}

// PERCENT of the record on which the cursor stands; an empty value means 100.
double recordPercentage(db::Table& pros) {
  db::Field& percent = pros.field("PERCENT");
  return percent.isNull() ? 100.0 : percent.asDouble();
}

// Mode "NEW": the side values of the salary record in effect.
void takeSideValues(TCountPayTrxObject& c, db::Table& pros, bool captureNvc) {
  c.IncrementEffectiveDate = pros.field("PAY_EFFECTIVE_DATE").asDate();
  c.IncrementProgressionDate = pros.field("PROGRESSION_DATE").asDate();
  c.StampCompany = pros.field("COMPANY").asString();
  c.StampDepartment = pros.field("DEPARTMENT").asString();
  c.StampCostCentre = pros.field("COST_CENTRE").asString();
  c.StampCategory = pros.field("CATEGORY").asString();
  const std::string code = pros.field("CODE").asString();
  if (code == "ENDCON" || code == "ENDPRM") {
    c.ContractEndDate = c.IncrementEffectiveDate;
    c.ContractEndSalary = pros.field("OLD_SALARY").asAmount();
  }
  if (code == "STARTCON" || code == "STARTPRM") {
    c.ContractStartDate = c.IncrementEffectiveDate;
    c.ContractStartSalary = pros.field("NEW_SALARY").asAmount();
  }
  c.MvpIndicator = pros.field("MVP_INDICATOR").asString() == "T";
  c.Mvp2000Indicator = pros.field("MVP2000_INDICATOR").asString() == "T";
  if (captureNvc) c.AccumulatedNvc = pros.field("NVCACCUM").asAmount();
}

double product(Amount a, Amount b) { return a.toDouble() * b.toDouble(); }

}  // namespace

Amount SalaryByMode(std::string_view modeIn) {
  TCountPayTrxObject& c = run();
  db::Table& pros = *c.TabletrxPros;
  std::string mode(modeIn);

  double percentage = 100.0;
  bool yearly = false;
  Amount salary;
  Amount firstOldSalary;
  bool firstInPeriodSeen = false;
  const DateTime reference = referenceDate(c, mode);
  const bool newMode = mode == "NEW";
  const bool oldMode = mode == "OLD" || mode == "OLDN";
  const bool takesNewSalary = newMode || mode == "LMTH" || mode == "LAST";
  bool captureNvc = false;
  if (newMode) {
    if (c.TableCompanySetup == nullptr) {
      throw Error("The company parameters (PAYPARA1) are not open.");
    }
    captureNvc = c.TableCompanySetup->field("MVC").asString() >= "1";
  }

  const std::string employeeCode = BlankTrimRight(c.EmpCode);
  const bool found = pros.findNearest({employeeCode, c.TableEmployee->field("DOB").asDate()});
  if (found && recordOfEmployee(pros, employeeCode)) {
    // The first record's salary stands when no record is in effect at the reference date (the
    // salary history starts later); its percentage and salary type then apply to it as well.
    salary = pros.field(mode == "OLD" ? "OLD_SALARY" : "NEW_SALARY").asAmount();
    percentage = recordPercentage(pros);
    yearly = pros.field("SALTYPE").asString() == "Y";
    if (captureNvc) c.AccumulatedNvc = pros.field("NVCACCUM").asAmount();
  }

  for (; recordOfEmployee(pros, employeeCode); pros.next()) {
    const DateTime effective = pros.field("PAY_EFFECTIVE_DATE").asDate();
    if (captureNvc && effective <= c.PeriodEnd) {
      c.AccumulatedNvc = pros.field("NVCACCUM").asAmount();
    }
    if (effective > reference) {
      if (newMode && c.IncrementEffectiveDate.isEmpty()) {
        c.IncrementEffectiveDate = effective;
        c.IncrementProgressionDate = pros.field("PROGRESSION_DATE").asDate();
      }
      break;
    }
    percentage = recordPercentage(pros);
    if (effective >= c.PeriodStart && !firstInPeriodSeen) {
      firstInPeriodSeen = true;
      firstOldSalary = pros.field("OLD_SALARY").asAmount();
    }
    yearly = pros.field("SALTYPE").asString() == "Y";
    salary = pros.field(takesNewSalary ? "NEW_SALARY" : "OLD_SALARY").asAmount();
    if (newMode) takeSideValues(c, pros, captureNvc);
  }

  if (oldMode && firstOldSalary > Amount()) salary = firstOldSalary;

  if (percentage > 100.0) {
    throw Error("Employee " + c.EmpCode + " Invalid Salary Percentage !");
  }
  if (percentage < 0.0) {
    throw Error("Employee " + c.EmpCode + "Invalid Salary Percentage !");
  }
  const double result =
      yearly ? salary.toDouble() / 12 * percentage / 100 : salary.toDouble() * percentage / 100;
  return Amount::fromDouble(RoundDec(2, result));
}

bool SalaryChangeInFirstHalf() {
  TCountPayTrxObject& c = run();
  if (!c.SemiMonthly) return false;
  db::Table& pros = *c.TabletrxPros;
  const std::string employeeCode = BlankTrimRight(c.EmpCode);
  if (!pros.findNearest({employeeCode, c.PeriodStart})) return false;
  return recordOfEmployee(pros, employeeCode) &&
         pros.field("PAY_EFFECTIVE_DATE").asDate() <= c.PeriodMid;
}

Amount BasicForCycle() {
  TCountPayTrxObject& c = run();
  const Amount salary = SalaryByMode("NEW");
  const std::string& cycle = c.PayCycle;
  const Amount firstHalf = c.WorkDaysFirstHalf;
  const Amount secondHalf = c.WorkDaysSecondHalf;
  const Amount wholeMonth = firstHalf + secondHalf;
  db::Dataset& emp = *c.TableEmployee;

  if (cycle == "M") {
    if (c.HourlyRated)
      return Amount::fromDouble(product(salary, c.DailyHours) * firstHalf.toDouble());
    if (c.DailyRated) return Amount::fromDouble(product(salary, firstHalf));
    const double percent = emp.field("MID_MTH_PERCENT").asDouble();
    if (percent > 0) return Amount::fromDouble(percent / 100 * salary.toDouble());
    return emp.field("MID_MTH_AMT").asAmount();
  }
  if (!isCycle(cycle, {"E", "S"})) return Amount();

  if (c.SemiMonthly) {
    if (c.HourlyRated) {
      return Amount::fromDouble(product(salary, c.DailyHours) * secondHalf.toDouble());
    }
    if (c.DailyRated) return Amount::fromDouble(product(salary, secondHalf));
    const double percent = emp.field("MID_MTH_PERCENT").asDouble();
    if (percent > 0) {
      db::Table* headers = c.TableEmployeeHTRX1;
      if (headers == nullptr) throw Error("The pay headers (P_HTRX) are not open.");
      if (headers->findKey({BlankTrimRight(c.EmpCode), c.PayPeriod, "M"})) {
        return salary - headers->field("BASIC").asAmount();
      }
      return Amount::fromDouble((100 - percent) * salary.toDouble() / 100);
    }
    return salary - emp.field("MID_MTH_AMT").asAmount();
  }
  if (c.HourlyRated) {
    return Amount::fromDouble(product(salary, wholeMonth) * c.DailyHours.toDouble());
  }
  if (c.DailyRated) return Amount::fromDouble(product(salary, wholeMonth));
  return salary;
}

void BasicUnitsForCycle() {
  TCountPayTrxObject& c = run();
  const std::string& cycle = c.PayCycle;
  Amount days;
  if (cycle == "M") {
    days = c.WorkDaysFirstHalf;
  } else if (isCycle(cycle, {"E", "S"})) {
    days = c.SemiMonthly ? c.WorkDaysSecondHalf : c.WorkDaysFirstHalf + c.WorkDaysSecondHalf;
  } else {
    return;
  }
  c.BasicUnits = c.HourlyRated ? Amount::fromDouble(product(days, c.DailyHours)) : days;
}

}  // namespace kalvo::engine
