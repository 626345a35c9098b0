// Overtime and shift pay: the hours ceiling, the overtime rates and the shift amounts.
#include "engine/rules/overtime_shift.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/count_pay_trx.h"
#include "engine/rules/allowance_pass.h"
#include "engine/rules/rule_support.h"
#include "platform/base/error.h"
#include "platform/base/format.h"

namespace kalvo::engine {

using rules::addByFundFlag;
using rules::assign;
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
  if (!rows.findNearest({run.emp.EmpCode, run.PayPeriod})) return total;
  for (; !rows.eof(); rows.next()) {
    if (rows.field("EMPCODE").asString() != run.emp.EmpCode ||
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
    throw Error("Employee# " + run.emp.EmpCode + " Overtime type [" + type +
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
  if (!rows.findNearest({run.emp.EmpCode, run.emp.PrevPayPeriod, run.PayCycle})) return false;
  for (; !rows.eof(); rows.next()) {
    if (rows.field("EMPCODE").asString() != run.emp.EmpCode ||
        rows.field("PERIOD").asString() != run.emp.PrevPayPeriod ||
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
  if (status == "C") return {run.emp.CurrentSalary.toDouble(), false};
  const std::string code1 = run.companyOption("CODE1");
  if (code1 == "R") return {run.emp.OtBaseSalary.toDouble(), false};
  if (code1 == "T") {
    // Last period's rate is a rate: it is used as it stands, not priced again as a salary.
    Amount previous;
    if (previousOtRate(run, factorText, previous)) return {previous.toDouble(), true};
    return {
        (run.emp.OtOnCurrentSalary ? run.emp.CurrentSalary : run.emp.LastMonthSalary).toDouble(),
        false};
  }
  return {(run.emp.OtOnCurrentSalary ? run.emp.CurrentSalary : run.emp.OtBaseSalary).toDouble(),
          false};
}

// The employee's OTCEILING row when the classification has one.
db::Table* ceilingRow(TCountPayTrxObject& run) {
  const std::string classification = run.employeeText("CLASSIFICATION_CODE");
  if (classification.empty()) return nullptr;
  db::Table& ceilings = Required(run.TableOTCeling, "OT ceilings (OTCEILING)");
  return ceilings.findKey({classification}) ? &ceilings : nullptr;
}

// What the overtime rates of one employee rest on besides the salary and the factor, read once
// for all overtime types of a computation.
struct OtRateBasis {
  bool lastPeriodWage = false;  // PAYPARA1.CODE1 "R": last period's OT wage, no mid-month wage
  Amount extras;                // the OT base amounts of the allowance pass
  Amount midMonthWage;          // OT wage of the period's "M" run
  bool exempt = false;          // pay type "SE"
  std::string basis;            // OT_CEILING_BASIC of the classification or the company
  Amount maximum, minimum;      // OT_CEILING_MAX, OT_CEILING_MIN
  double fixedRate = 0.0;       // FIXRATE of the classification's row "3"
  double servicePointPay = 0.0;
};

OtRateBasis otRateBasis(TCountPayTrxObject& run) {
  OtRateBasis b;
  b.lastPeriodWage = run.companyOption("CODE1") == "R";
  b.extras = run.emp.OtBaseAdjustAmount + run.emp.OtBaseShiftAmount + run.emp.OtBaseRestDayAmount;
  if (!b.lastPeriodWage) {
    if (!run.emp.MidMonthOtWageRead) {
      run.emp.MidMonthOtWage = OtWageOfPeriod(run, OtWageMode::MidMonth, run.PayPeriod);
      run.emp.MidMonthOtWageRead = true;
    } else if (const RunCache& cache = run.cache(run.payHeader().connection()); cache.checking()) {
      cache.check("mid-month OT wage", run.emp.EmpCode, run.emp.MidMonthOtWage,
                  OtWageOfPeriod(run, OtWageMode::MidMonth, run.PayPeriod));
    }
    b.midMonthWage = run.emp.MidMonthOtWage;
  }
  b.exempt = run.employeeText("PAY_TYPE") == "SE";
  // The limits of the employee's classification, else the company's.
  if (db::Table* ceiling = ceilingRow(run)) {
    b.basis = ceiling->field("OT_CEILING_BASIC").asString();
    b.maximum = Amount::fromDouble(ceiling->field("OT_CEILING_MAX").asDouble());
    b.minimum = Amount::fromDouble(ceiling->field("OT_CEILING_MIN").asDouble());
    if (b.basis == "3") b.fixedRate = ceiling->field("FIXRATE").asDouble();
  } else {
    b.basis = run.companyOption("OT_CEILING_BASIC");
    b.maximum = Amount::fromDouble(run.companyNumber("OT_CEILING_MAX"));
    b.minimum = Amount::fromDouble(run.companyNumber("OT_CEILING_MIN"));
  }
  b.servicePointPay = ServicePointAmount(run).toDouble();
  return b;
}

// OTCeilingBase: the overtime base of a monthly-rated employee for `salary` and overtime `wage`,
// by the OT_CEILING_BASIC rule of the employee's OTCEILING row (or PAYPARA1's): "0" salary + wage;
// "1" salary + wage capped at OT_CEILING_MAX and raised to OT_CEILING_MIN; "2" the salary capped
// and raised the same way; anything else, and pay type "SE", 0.
Amount ceilingBase(const OtRateBasis& b, Amount salary, Amount wage) {
  if (b.exempt) return Amount();
  if (b.basis == "0") return salary + wage;
  if (b.basis != "1" && b.basis != "2") return Amount();
  Amount base = b.basis == "1" ? salary + wage : salary;
  if (!(base < b.maximum)) base = b.maximum;
  if (b.minimum > base) base = b.minimum;
  return base;
}

// OtHourlyRate: the hourly overtime rate of `salary` for an overtime factor and the type's
// minimum rate (SDF_MIN), by the employee's pay type; rounded to cents while RateFormat is "0.00".
// Throws kalvo::Error for a daily-rated employee without daily hours.
double hourlyOtRate(TCountPayTrxObject& run, const OtRateBasis& b, double salary, double factor,
                    double minimum) {
  run.emp.OtWageExtras = b.lastPeriodWage ? run.emp.PrevPeriodOtWage : b.extras;
  const double hoursPerYear = run.emp.HoursPerYear.toDouble();
  double rate = 0.0;
  if (factor != 0) {
    const Amount wage = b.midMonthWage + run.emp.OtWageExtras;
    if (run.emp.MonthlyRated) {
      run.emp.OtMonthlyBase = ceilingBase(b, Amount::fromDouble(salary), wage).toDouble();
      rate = factor * 12 * run.emp.OtMonthlyBase / hoursPerYear;
    } else if (run.emp.DailyRated || run.emp.HourlyRated) {
      run.emp.OtWagePerHour = Amount::fromDouble(wage.toDouble() * 12 / hoursPerYear);
      double hourly = salary;
      if (run.emp.DailyRated) {
        if (run.emp.DailyHours.isZero()) {
          throw Error("Employee " + run.emp.EmpCode +
                      ": the daily hours of the pay type are zero, so the overtime rate cannot "
                      "be computed.");
        }
        hourly = salary / run.emp.DailyHours.toDouble();
      }
      rate = factor * (hourly + run.emp.OtWagePerHour.toDouble());
    }
    if (minimum > 0) rate += b.servicePointPay * 12 / hoursPerYear;
    if (b.exempt) {
      rate = 0.0;
    } else if (b.fixedRate != 0) {
      rate = factor * b.fixedRate;
    } else if (minimum != 0 && minimum > rate) {
      rate = minimum;
    }
  }
  if (run.emp.RateFormat == "0.00") rate = RoundDec(2, rate);
  run.emp.OtWageExtras = b.extras;
  return rate;
}

}  // namespace

void CapOvertimeHours(TCountPayTrxObject& run) {
  run.emp.CappedOtTypes.fill(Amount());
  run.emp.CappedOtHours.fill(Amount());
  run.emp.CappedOtCount = 0;
  run.emp.OtHoursCeiling = Amount::fromDouble(run.companyNumber("OT_HRS_CEILING"));

  std::vector<CycleOtRow> rows;
  const Amount total = periodOtHours(run, rows);
  if (run.emp.OtHoursCeiling >= total) return;
  Amount excess = total - run.emp.OtHoursCeiling;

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
  if (cuts.size() > static_cast<size_t>(EmployeeValues::kMaxCappedOtRows)) {
    throw Error("Employee# " + run.emp.EmpCode + " More than " +
                std::to_string(EmployeeValues::kMaxCappedOtRows) +
                " overtime rows exceed the OT ceiling.");
  }

  db::Table& lines = otByEmployee(run);
  for (const Cut& cut : cuts) {
    if (!lines.findKey({run.emp.EmpCode, run.PayPeriod, run.PayCycle, cut.type})) {
      throw Error("Employee# " + run.emp.EmpCode + " Overtime type [" + cut.type +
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
    run.emp.CappedOtTypes[run.emp.CappedOtCount] = cut.number;
    run.emp.CappedOtHours[run.emp.CappedOtCount] = cut.removed;
    ++run.emp.CappedOtCount;
  }
}

void PostOtAllowance(TCountPayTrxObject& run) {
  db::Table& lines = otByEmployee(run);
  Amount sum;
  for (int i = 0; i < run.emp.CappedOtCount; ++i) {
    const std::string type = otTypeText(run.emp.CappedOtTypes[i]);
    const Amount hours = run.emp.CappedOtHours[i];
    const bool found = lines.findKey({run.emp.EmpCode, run.PayPeriod, run.PayCycle, type});
    const Amount rate = found ? lines.field("OTRATE").asAmount() : Amount();
    if (rate.isZero()) {
      rules::logOnce(run, "Employee# " + run.emp.EmpCode + " Overtime type [" + type + "] " +
                              hours.toString() +
                              " hours above the OT ceiling not paid: overtime rate is 0 !");
      continue;
    }
    sum += RoundCents(rate.toDouble() * hours.toDouble());
  }

  db::Table& items = run.payItems();
  const bool found =
      items.findKey({run.PayPeriod, run.PayCycle, run.emp.EmpCode, kOtAllowanceCode});
  if (!found && sum.isZero()) return;
  const Amount old = found ? items.field("AMOUNT").asAmount() : Amount();
  if (found && old == sum) return;
  const bool unionCodeLine =
      found && !items.field("NO").isNull() && items.field("NO").asInt() == -1;
  try {
    if (found) {
      items.edit();
    } else {
      rules::appendPayItem(run, kOtAllowanceCode);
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
  run.emp.OtAmountTotal = Amount();
  const std::shared_ptr<const TimeSetup> timeSetup = rules::timeSetup(run);
  db::Table& lines = otLines(run);
  const std::string empNo = run.employeeText("EMP_NO");
  std::optional<OtRateBasis> basis;  // read at the first type that is priced
  // The lines stay open while they are walked: their fields stand for the current row.
  db::Field& otType = lines.field("OTTYPE");
  db::Field& otAmount = lines.field("OTAMT");
  db::Field& otRate = lines.field("OTRATE");
  db::Field& otHours = lines.field("OTHRS");
  db::Field& otFactor = lines.field("OTFACTOR");
  // The setup's types and the employee's overtime rows are both in OTTYPE order: one walk of the
  // rows meets each type's row, or the place where it is added.
  std::string scratch;
  lines.first();
  for (const OtTypeSetup& setup : timeSetup->otTypes) {
    while (!lines.eof() && FieldText(otType, scratch) < setup.type) lines.next();
    const bool found = !lines.eof() && FieldTextIs(otType, setup.type);
    try {
      if (!(setup.factor > 0)) {
        if (found) {
          lines.edit();
          assign(otAmount, Amount());
          assign(otRate, Amount());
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
        otType.setString(setup.type);
        otHours.setDouble(0.0);
      }
      // Only the values that change are written.
      assign(lines.field("OT_DESC"), setup.desc);
      assign(otFactor, setup.factor);
      assign(lines.field("OT_TYPE"), setup.status);

      const OtRateSource source = otRateSource(run, setup.status, otFactor.asString());
      double rate = source.salary;
      if (!source.isRate) {
        if (!basis) basis = otRateBasis(run);
        rate = hourlyOtRate(run, *basis, source.salary, setup.factor, setup.minimum.toDouble());
      }
      assign(otRate, Amount::parse(formatFloat(rate, run.emp.RateFormat)));
      const Amount amount = RoundCents(otRate.asAmount().toDouble() * otHours.asDouble());
      assign(otAmount, amount);
      lines.post();

      if (run.emp.AddToFundWages) {
        run.emp.OtAmountTotal += amount;
        if (setup.isSocso) run.emp.MsoWage += amount;
        addByFundFlag(run, setup.fund, amount, FundSource::Overtime);
      }
    } catch (...) {
      rules::cancelPending(lines);
      throw;
    }
  }
}

void ComputeShiftPay(TCountPayTrxObject& run) {
  run.emp.ShiftTotal = Amount();
  const std::shared_ptr<const TimeSetup> timeSetup = rules::timeSetup(run);
  db::Table& lines = Required(run.TablePayTrxShf, "shift lines (P_DTRXSF)");
  const std::string empNo = run.employeeText("EMP_NO");
  // The lines stay open while they are walked: their fields stand for the current row.
  db::Field& status = lines.field("SHIFT_STATUS");
  db::Field& shiftCount = lines.field("SHIFT_NO");
  db::Field& shiftRate = lines.field("SHIFT_RATE");
  db::Field& shiftAmount = lines.field("SHIFTAMT");
  // The setup's statuses and the employee's shift rows are both in SHIFT_STATUS order.
  lines.first();
  for (const ShiftStatusSetup& setup : timeSetup->shiftStatuses) {
    if (!setup.hasRate || !(setup.rate > 0)) continue;
    while (!lines.eof() && status.asInt() < setup.status) lines.next();
    const bool found = !lines.eof() && status.asInt() == setup.status;
    try {
      if (found) {
        lines.edit();
      } else {
        lines.append();
        shiftCount.setDouble(0.0);
        lines.field("EMPCODE").setString(empNo);
        lines.field("PERIOD").setString(run.PayPeriod);
        lines.field("CYCLE").setString(run.PayCycle);
        status.setInt(setup.status);
      }
      // Only the values that change are written.
      assign(lines.field("SHIFT_DESC"), setup.desc);
      assign(shiftRate, Amount::fromDouble(setup.rate).toDouble());
      const Amount count = Amount::fromDouble(shiftCount.asDouble());
      const Amount rate = Amount::fromDouble(shiftRate.asDouble());
      const Amount amount = RoundCents(count.toDouble() * rate.toDouble());
      assign(shiftAmount, amount);
      run.emp.ShiftTotal += amount;
      lines.post();
    } catch (...) {
      rules::cancelPending(lines);
      throw;
    }
  }
}

Amount ServicePointAmount(TCountPayTrxObject& run) {
  db::Dataset& emp = run.employee();
  return RoundCents(emp.field("SERVICE_POINT").asDouble() * emp.field("POINT_AMT").asDouble());
}

Amount OtWageOfPeriod(TCountPayTrxObject& run, OtWageMode mode, const std::string& period) {
  const bool midMonth = mode == OtWageMode::MidMonth;
  if (midMonth && run.companyOption("CODE1") == "R") return Amount();
  db::Table& summaries = Required(run.TableYtdEmpl, "wage summaries (YTDEMPL)");
  Amount result;
  // The run's own row of the period adds its overtime wage to the period's total only.
  if ((midMonth || period != run.PayPeriod) && !run.HasOtherWageSummaries()) return result;
  // An exact seek of the period's rows: a nearest seek that finds none goes on to look for the
  // employee's later rows or the next employee's, which costs more than the walk itself.
  if (!summaries.findKey({run.emp.EmpCode, period})) return result;
  for (; !summaries.eof(); summaries.next()) {
    if (summaries.field("EMPCODE").asString() != run.emp.EmpCode ||
        summaries.field("PERIOD").asString() != period) {
      break;
    }
    if (!midMonth) {
      result += summaries.field("OTWAGE").asAmount();
    } else if (summaries.field("CYCLE").asString() == "M") {
      if (run.PayCycle == "E" || run.PayCycle == "S") result = summaries.field("OTWAGE").asAmount();
    }
  }
  return result;
}

}  // namespace kalvo::engine
