// Overtime and shift pay: the hours ceiling, the overtime rates and the shift amounts.
#include "engine/rules/overtime_shift.h"

#include <string>
#include <vector>

#include "engine/count_pay_trx.h"
#include "engine/rules/allowance_pass.h"
#include "engine/rules/rule_support.h"
#include "platform/base/error.h"
#include "platform/base/format.h"

namespace kalvo::engine {

using rules::addByFundFlag;
using rules::FundSource;
using rules::isSet;

namespace {

db::Table& otLines(TCountPayTrxObject& run) {
  return Required(run.TablePayTrxOT, "overtime lines (P_DTRXOT)");
}
db::Table& otByEmployee(TCountPayTrxObject& run) {
  return Required(run.OTTable, "overtime lines (P_DTRXOT)");
}

// OTTYPE is a digit; the ceiling's lists hold it as a number.
std::string otTypeText(Amount type) { return type.toString(0); }

// One overtime row of the cycle as the ceiling sees it.
struct CycleOtRow {
  std::string type;
  Amount hours;
};

// The hours of the employee's overtime rows of the period: the total over all cycles, and the
// rows of the run's cycle in OTTYPE order.
Amount periodOtHours(TCountPayTrxObject& run, std::vector<CycleOtRow>& cycleRows) {
  db::Table& rows = otByEmployee(run);
  Amount total;
  rows.findNearest({run.EmpCode, run.PayPeriod});
  for (; !rows.eof(); rows.next()) {
    if (rows.field("EMPCODE").asString() != run.EmpCode ||
        rows.field("PERIOD").asString() != run.PayPeriod) {
      break;
    }
    const Amount hours = Amount::fromDouble(rows.field("OTHRS").asDouble());
    total += hours;
    if (rows.field("CYCLE").asString() == run.PayCycle) {
      cycleRows.push_back({rows.field("OTTYPE").asString(), hours});
    }
  }
  return total;
}

// The OT type as a number; kalvo::Error when it is none.
Amount otTypeNumber(TCountPayTrxObject& run, const std::string& type) {
  try {
    return Amount::fromDouble(parseFloat(type));
  } catch (const Error&) {
    throw Error("Employee# " + run.EmpCode + " Overtime type [" + type +
                "] is not a number: its hours above the OT ceiling cannot be cut.");
  }
}

// The salary whose hourly rate prices the overtime row, or the rate itself when last period's
// rate is reused.
struct OtRateSource {
  double salary = 0.0;
  bool isRate = false;
};

// ReusePrevOtRate: OTRATE of the first of the employee's rows of the previous period and the
// same cycle (OTTYPE order) whose OT_TYPE is "C" and whose OTFACTOR equals `factorText`.
bool previousOtRate(TCountPayTrxObject& run, const std::string& factorText, Amount& rate) {
  if (run.PayCycle == "S" || run.PayCycle == "B") return false;
  db::Table& rows = otByEmployee(run);
  rows.findNearest({run.EmpCode, run.PrevPayPeriod, run.PayCycle});
  for (; !rows.eof(); rows.next()) {
    if (rows.field("EMPCODE").asString() != run.EmpCode ||
        rows.field("PERIOD").asString() != run.PrevPayPeriod ||
        rows.field("CYCLE").asString() != run.PayCycle) {
      break;
    }
    if (rows.field("OT_TYPE").asString() == "C" &&
        rows.field("OTFACTOR").asString() == factorText) {
      rate = rows.field("OTRATE").asAmount();
      return true;
    }
  }
  return false;
}

OtRateSource otRateSource(TCountPayTrxObject& run, const std::string& status,
                          const std::string& factorText) {
  if (status == "C") return {run.CurrentSalary.toDouble(), false};
  const std::string code1 = run.companyText("CODE1");
  if (code1 == "R") return {run.OtBaseSalary.toDouble(), false};
  if (code1 == "T") {
    // Last period's rate is a rate: it is used as it stands, not priced again as a salary.
    Amount previous;
    if (previousOtRate(run, factorText, previous)) return {previous.toDouble(), true};
    return {(run.OtOnCurrentSalary ? run.CurrentSalary : run.LastMonthSalary).toDouble(), false};
  }
  return {(run.OtOnCurrentSalary ? run.CurrentSalary : run.OtBaseSalary).toDouble(), false};
}

// The employee's OTCEILING row when the classification has one.
db::Table* ceilingRow(TCountPayTrxObject& run) {
  const std::string classification = run.employeeText("CLASSIFICATION_CODE");
  if (classification.empty()) return nullptr;
  db::Table& ceilings = Required(run.TableOTCeling, "OT ceilings (OTCEILING)");
  return ceilings.findKey({classification}) ? &ceilings : nullptr;
}

}  // namespace

void CapOvertimeHours(TCountPayTrxObject& run) {
  run.CappedOtTypes.fill(Amount());
  run.CappedOtHours.fill(Amount());
  run.CappedOtCount = 0;
  run.OtHoursCeiling = Amount::fromDouble(run.companySetup().field("OT_HRS_CEILING").asDouble());

  std::vector<CycleOtRow> rows;
  const Amount total = periodOtHours(run, rows);
  if (run.OtHoursCeiling >= total) return;
  Amount excess = total - run.OtHoursCeiling;

  // The cuts, highest OT type first, planned and checked before any row changes.
  struct Cut {
    std::string type;
    Amount number;
    Amount removed;
    Amount left;
  };
  std::vector<Cut> cuts;
  for (auto row = rows.rbegin(); row != rows.rend() && !excess.isZero(); ++row) {
    if (row->hours.isZero()) continue;
    const Amount removed = row->hours < excess ? row->hours : excess;
    cuts.push_back({row->type, otTypeNumber(run, row->type), removed, row->hours - removed});
    excess -= removed;
  }
  if (cuts.size() > static_cast<size_t>(TCountPayTrxObject::kMaxCappedOtRows)) {
    throw Error("Employee# " + run.EmpCode + " More than " +
                std::to_string(TCountPayTrxObject::kMaxCappedOtRows) +
                " overtime rows exceed the OT ceiling.");
  }

  db::Table& lines = otByEmployee(run);
  for (const Cut& cut : cuts) {
    if (!lines.findKey({run.EmpCode, run.PayPeriod, run.PayCycle, cut.type})) {
      throw Error("Employee# " + run.EmpCode + " Overtime type [" + cut.type +
                  "] was removed while its hours were cut.");
    }
    try {
      lines.edit();
      lines.field("OTHRS").setDouble(cut.left.toDouble());
      lines.post();
    } catch (...) {
      rules::cancelPending(lines);
      throw;
    }
    run.CappedOtTypes[run.CappedOtCount] = cut.number;
    run.CappedOtHours[run.CappedOtCount] = cut.removed;
    ++run.CappedOtCount;
  }
}

void PostOtAllowance(TCountPayTrxObject& run) {
  db::Table& lines = otByEmployee(run);
  Amount sum;
  for (int i = 0; i < run.CappedOtCount; ++i) {
    const std::string type = otTypeText(run.CappedOtTypes[i]);
    const Amount hours = run.CappedOtHours[i];
    const bool found = lines.findKey({run.EmpCode, run.PayPeriod, run.PayCycle, type});
    const Amount rate = found ? lines.field("OTRATE").asAmount() : Amount();
    if (rate.isZero()) {
      rules::logOnce(run, "Employee# " + run.EmpCode + " Overtime type [" + type + "] " +
                              hours.toString() +
                              " hours above the OT ceiling not paid: overtime rate is 0 !");
      continue;
    }
    sum += RoundCents(rate.toDouble() * hours.toDouble());
  }

  db::Table& items = run.payItems();
  const bool found = items.findKey({run.PayPeriod, run.PayCycle, run.EmpCode, kOtAllowanceCode});
  if (!found && sum.isZero()) return;
  const Amount old = found ? items.field("AMOUNT").asAmount() : Amount();
  if (found && old == sum) return;
  const bool unionCodeLine =
      found && !items.field("NO").isNull() && items.field("NO").asInt() == -1;
  try {
    if (found) {
      items.edit();
    } else {
      db::Table& header = run.payHeader();
      items.append();
      items.field("PERIOD").setString(header.field("PERIOD").asString());
      items.field("CYCLE").setString(header.field("CYCLE").asString());
      items.field("EMPCODE").setString(header.field("EMPCODE").asString());
      items.field("ALLW_DED_CODE").setString(kOtAllowanceCode);
    }
    items.field("AMOUNT").setAmount(sum);
    items.post();
  } catch (...) {
    rules::cancelPending(items);
    throw;
  }
  // The allowance pass of this pass counted the item at its old amount.
  if (found) AddPayItemToSums(run, kOtAllowanceCode, unionCodeLine, old, -1);
  AddPayItemToSums(run, kOtAllowanceCode, unionCodeLine, sum, 1);
}

void ComputeOvertime(TCountPayTrxObject& run) {
  run.SetRateFormat();
  run.OtAmountTotal = Amount();
  db::Table& setup = Required(run.TableCompanyOTsetup, "overtime setup (PPARA_OT)");
  db::Table& lines = otLines(run);
  const std::string empNo = run.employeeText("EMP_NO");
  for (setup.first(); !setup.eof(); setup.next()) {
    const std::string type = setup.field("OTTYPE").asString();
    const double factor = setup.field("OT_RATE").asDouble();
    const bool found = lines.findKey({run.PayPeriod, run.PayCycle, empNo, type});
    try {
      if (!(factor > 0)) {
        if (found) {
          lines.edit();
          lines.field("OTAMT").setAmount(Amount());
          lines.field("OTRATE").setAmount(Amount());
          lines.post();
        }
        continue;
      }
      if (found) {
        lines.edit();
      } else {
        lines.append();
        lines.field("EMPCODE").setString(empNo);
        lines.field("PERIOD").setString(run.PayPeriod);
        lines.field("CYCLE").setString(run.PayCycle);
        lines.field("OTTYPE").setString(type);
        lines.field("OTHRS").setDouble(0.0);
      }
      lines.field("OT_DESC").setString(setup.field("OT_DESC").asString());
      lines.field("OTFACTOR").setDouble(factor);
      const std::string status = setup.field("OT_STATUS").asString();
      lines.field("OT_TYPE").setString(status);

      const OtRateSource source = otRateSource(run, status, lines.field("OTFACTOR").asString());
      const double rate = source.isRate ? source.salary : OtHourlyRate(run, source.salary);
      lines.field("OTRATE").setAmount(Amount::parse(formatFloat(rate, run.RateFormat)));
      const Amount amount =
          RoundCents(lines.field("OTRATE").asAmount().toDouble() * lines.field("OTHRS").asDouble());
      lines.field("OTAMT").setAmount(amount);
      lines.post();

      if (run.AddToFundWages) {
        run.OtAmountTotal += amount;
        if (isSet(setup, "IS_SOCSO")) run.MsoWage += amount;
        addByFundFlag(run, setup.field("IS_FUND").asString(), amount, FundSource::Overtime);
      }
    } catch (...) {
      rules::cancelPending(lines);
      throw;
    }
  }
}

double OtHourlyRate(TCountPayTrxObject& run, double salary) {
  const Amount extras = run.OtBaseAdjustAmount + run.OtBaseShiftAmount + run.OtBaseRestDayAmount;
  const bool lastPeriodWage = run.companyText("CODE1") == "R";
  run.OtWageExtras = lastPeriodWage ? run.PrevPeriodOtWage : extras;
  const double factor = otLines(run).field("OTFACTOR").asDouble();
  db::Table& setup = Required(run.TableCompanyOTsetup, "overtime setup (PPARA_OT)");
  const double minimum = setup.field("SDF_MIN").asAmount().toDouble();
  const double hoursPerYear = run.HoursPerYear.toDouble();

  double rate = 0.0;
  if (factor != 0) {
    const Amount midMonthWage =
        lastPeriodWage ? Amount() : OtWageOfPeriod(run, OtWageMode::MidMonth, run.PayPeriod);
    const Amount wage = midMonthWage + run.OtWageExtras;
    if (run.MonthlyRated) {
      run.OtMonthlyBase = OTCeilingBase(run, Amount::fromDouble(salary), wage).toDouble();
      rate = factor * 12 * run.OtMonthlyBase / hoursPerYear;
    } else if (run.DailyRated || run.HourlyRated) {
      run.OtWagePerHour = Amount::fromDouble(wage.toDouble() * 12 / hoursPerYear);
      double hourly = salary;
      if (run.DailyRated) {
        if (run.DailyHours.isZero()) {
          throw Error("Employee " + run.EmpCode +
                      ": the daily hours of the pay type are zero, so the overtime rate cannot "
                      "be computed.");
        }
        hourly = salary / run.DailyHours.toDouble();
      }
      rate = factor * (hourly + run.OtWagePerHour.toDouble());
    }
    if (minimum > 0) rate += ServicePointAmount(run).toDouble() * 12 / hoursPerYear;
    db::Table* ceiling = ceilingRow(run);
    if (run.employeeText("PAY_TYPE") == "SE") {
      rate = 0.0;
    } else if (ceiling != nullptr && ceiling->field("FIXRATE").asDouble() != 0 &&
               ceiling->field("OT_CEILING_BASIC").asString() == "3") {
      rate = factor * ceiling->field("FIXRATE").asDouble();
    } else if (minimum != 0 && minimum > rate) {
      rate = minimum;
    }
  }
  if (run.RateFormat == "0.00") rate = RoundDec(2, rate);
  run.OtWageExtras = extras;
  return rate;
}

Amount OTCeilingBase(TCountPayTrxObject& run, Amount salary, Amount wage) {
  if (run.employeeText("PAY_TYPE") == "SE") return Amount();
  db::Dataset* limits = ceilingRow(run);
  if (limits == nullptr) limits = &run.companySetup();
  const std::string basis = limits->field("OT_CEILING_BASIC").asString();
  const Amount maximum = Amount::fromDouble(limits->field("OT_CEILING_MAX").asDouble());
  const Amount minimum = Amount::fromDouble(limits->field("OT_CEILING_MIN").asDouble());
  if (basis == "0") return salary + wage;
  if (basis != "1" && basis != "2") return Amount();
  Amount base = basis == "1" ? salary + wage : salary;
  if (!(base < maximum)) base = maximum;
  if (minimum > base) base = minimum;
  return base;
}

void ComputeShiftPay(TCountPayTrxObject& run) {
  run.ShiftTotal = Amount();
  db::Table& setup = Required(run.TableCompanyShfsetup, "shift setup (PPARA_SF)");
  db::Table& lines = Required(run.TablePayTrxShf, "shift lines (P_DTRXSF)");
  const std::string empNo = run.employeeText("EMP_NO");
  for (setup.first(); !setup.eof(); setup.next()) {
    const db::Field& rateField = setup.field("RATE");
    if (rateField.isNull() || !(rateField.asDouble() > 0)) continue;
    const int64_t status = setup.field("SHIFT_STATUS").asInt();
    try {
      if (lines.findKey({run.PayPeriod, run.PayCycle, empNo, status})) {
        lines.edit();
      } else {
        lines.append();
        lines.field("SHIFT_NO").setDouble(0.0);
        lines.field("EMPCODE").setString(empNo);
        lines.field("PERIOD").setString(run.PayPeriod);
        lines.field("CYCLE").setString(run.PayCycle);
        lines.field("SHIFT_STATUS").setInt(status);
      }
      lines.field("SHIFT_DESC").setString(setup.field("SHIFT_DESC").asString());
      lines.field("SHIFT_RATE").setDouble(Amount::fromDouble(rateField.asDouble()).toDouble());
      const Amount count = Amount::fromDouble(lines.field("SHIFT_NO").asDouble());
      const Amount rate = Amount::fromDouble(lines.field("SHIFT_RATE").asDouble());
      const Amount amount = RoundCents(count.toDouble() * rate.toDouble());
      lines.field("SHIFTAMT").setAmount(amount);
      run.ShiftTotal += amount;
      lines.post();
    } catch (...) {
      rules::cancelPending(lines);
      throw;
    }
  }
}

}  // namespace kalvo::engine
