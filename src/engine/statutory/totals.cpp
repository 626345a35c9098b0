// ComputeTotals and its own steps: variable component, no-pay totals, levy item for no-pay days,
// statutory block, voluntary CPF, PR proration, CPF wage, warnings.
#include "engine/statutory/totals.h"

#include <cmath>
#include <string_view>

#include "engine/compute_employee_pay.h"
#include "engine/count_pay_trx.h"
#include "engine/round_util.h"
#include "engine/rules/rule_support.h"
#include "engine/statutory/cpf_scheme.h"
#include "engine/statutory/gross_nett.h"
#include "engine/statutory/levy.h"
#include "engine/statutory/sdf_funds.h"
#include "engine/statutory/union_funds.h"
#include "engine/statutory/wage_summary.h"
#include "engine/stored_value.h"
#include "engine/str_util.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// Pay code of the no-pay levy item, and the CATEGORY its levy row must carry.
const char kLevyCode[] = "FWL";

// Fund classes whose CPF wage is the cycle's CPF total wage.
bool cpfWageIsTotalWage(const std::string& fundLevy) {
  // Exact matches only. "NONE" is not listed, so writeCpfWage decides "NONE" in its own branches;
  // "PENSION" is listed here.
  static const char* const kClasses[] = {"PR_ER", "PR",   "PENSION", "CSM",    "MPF",
                                         "FIX",   "VOL1", "VOL2",    "VOL3",   "VOL4",
                                         "VOL5",  "PEN",  "NPE",     "CLASS1", "COW"};
  for (const char* c : kClasses) {
    if (fundLevy == c) return true;
  }
  return false;
}

bool within(DateTime d, DateTime from, DateTime to) {
  // Only date parts are compared, so times of day are ignored; both bounds are inclusive.
  return !d.isEmpty() && d.datePart() >= from.datePart() && d.datePart() <= to.datePart();
}

DateTime employeeDate(TCountPayTrxObject& run, const char* column) {
  return run.employee().field(column).asDate();
}

// The lines of one linked detail table of time items: the sum of their AMOUNT, and where the
// table has a type column, of their FREQUENCY (days) and the days of the lines of `countedType`.
// The table stays open while it is walked, so its fields are looked up once.
struct TimeLineSums {
  Amount amount, days, countedDays;
};
TimeLineSums sumTimeLines(db::Table* lines, const char* typeColumn = nullptr,
                          std::string_view countedType = {}) {
  TimeLineSums sums;
  // A table that is not open sums to zeros. Without a type column only AMOUNT is summed and the
  // day sums stay 0.
  if (lines == nullptr) return sums;
  db::Field& amount = lines->field("AMOUNT");
  db::Field* frequency = typeColumn != nullptr ? &lines->field("FREQUENCY") : nullptr;
  db::Field* type = typeColumn != nullptr ? &lines->field(typeColumn) : nullptr;
  for (lines->first(); !lines->eof(); lines->next()) {
    sums.amount += amount.asAmount();
    if (type == nullptr) continue;
    // FREQUENCY is read as a double and converted, so fractional days such as 0.5 are kept.
    const Amount days = Amount::fromDouble(frequency->asDouble());
    sums.days += days;
    if (FieldTextIs(*type, countedType)) sums.countedDays += days;
  }
  return sums;
}

Amount magnitude(Amount a) { return a < Amount() ? -a : a; }

// Step 2: NVC and BASICNVC.
void writeVariableComponent(TCountPayTrxObject& run, db::Table& h) {
  // Without a salary or accumulated NVC, BASICNVC is the basic pay and NVC keeps the 0 that
  // ComputeTotals wrote.
  if (run.emp.CurrentSalary.isZero() || run.AccumulatedNvc.isZero()) {
    SetAsText(h.field("BASICNVC"), run.emp.BasicPay);
    return;
  }
  const double accumulated = run.AccumulatedNvc.toDouble();
  // Monthly and semi-monthly staff take the accumulated NVC in proportion to basic over salary,
  // e.g. 100 × 1500 / 3000 = 50. Others take the header's pay days times it.
  const double x =
      run.emp.MonthlyRated || run.emp.SemiMonthly
          ? accumulated * run.emp.BasicPay.toDouble() / run.emp.CurrentSalary.toDouble()
          : h.field("PAYDAY").asDouble() * accumulated;
  const Amount nvc = RoundNvc(run, x);
  SetAsNumber(h.field("NVC"), nvc);
  SetAsNumber(h.field("BASICNVC"), run.emp.BasicPay - nvc);
}

StatutoryFacts statutoryFacts(TCountPayTrxObject& run) {
  StatutoryFacts f;
  // StatutoryStepsOf treats status "M" as leaving in the first half.
  f.leftInFirstHalf = GetEmploymentStatus(run) == "M";
  f.prApprovedInPeriodDates =
      within(employeeDate(run, "PR_APPROVE_DATE"), run.emp.PeriodStart, run.emp.PeriodEnd);
  const DateTime terminated = employeeDate(run, "TERMINATION_DATE");
  const double start = run.emp.PeriodStart.datePart();
  // Terminated before the period start but paid on or after it.
  f.paidAfterEarlierTermination = !terminated.isEmpty() && terminated.datePart() < start &&
                                  employeeDate(run, "LAST_PAYMENT_DATE").datePart() >= start;
  return f;
}

// Step 8.
void runStatutoryBlock(TCountPayTrxObject& run, db::Table& h) {
  // Steps run in the returned order, and each reads what earlier ones set; for example, SDF uses
  // the CPF total wage left by the levy step.
  for (StatutoryStep step : StatutoryStepsOf(run.PayCycle, statutoryFacts(run))) {
    switch (step) {
      case StatutoryStep::StoreLevy:
        SetAsNumber(h.field("FWL"), DetermineLevyScheme(run));
        break;
      case StatutoryStep::LevyUnstored:
        // Runs only for its effects on PrRatio and the CPF wages; the levy amount is dropped.
        DetermineLevyScheme(run);
        break;
      case StatutoryStep::ZeroLevy:
        SetAsNumber(h.field("FWL"), Amount());
        break;
      case StatutoryStep::CpfScheme:
        SelectCpfScheme(run);
        break;
      case StatutoryStep::StoreSdf:
        SetAsText(h.field("SDF"), ComputeSdf(run));
        break;
      case StatutoryStep::ZeroSdf:
        SetAsNumber(h.field("SDF"), Amount());
        break;
      case StatutoryStep::FundDeductions:
        ComputeFundDeductions(run);
        break;
    }
  }
}

// Step 10: the voluntary CPF by EMPLOYEE.VOLNTRY_DESC.
void applyVoluntaryCpf(TCountPayTrxObject& run, db::Table& h) {
  const std::string scheme = run.employeeText("VOLNTRY_DESC");
  db::Field& employeeCpf = h.field("CPFEMPEE");
  db::Field& employerCpf = h.field("CPFEMPER");
  // Only these exact scheme texts contribute.
  if (scheme == "$CPFVOL3.0") {
    // The rate is the scheme's own figure: "3.0" percent.
    SetAsNumber(employerCpf,
                employerCpf.asAmount() + PostVoluntaryCpfAtRate(run, CopyAt(scheme, 8, 3)));
  } else if (scheme == "$CPFVOL1.5") {
    SetAsNumber(employerCpf, employerCpf.asAmount() + PostVoluntaryCpfHalfPercent(run));
  } else if (scheme == "FIXCPF" && run.PayCycle == "E") {
    db::Dataset& emp = run.employee();
    SetAsNumber(employeeCpf, employeeCpf.asAmount() + emp.field("EE_VOLNTRY_FUND").asAmount());
    SetAsNumber(employerCpf, employerCpf.asAmount() + emp.field("ER_VOLNTRY_FUND").asAmount());
  } else if (scheme == "FIXCPF") {
    // No contribution outside the end-month run: the run's amounts go with the header's, so the
    // wage summary and the period's later cycles do not count contributions never charged.
    SetAsNumber(employeeCpf, Amount());
    SetAsNumber(employerCpf, Amount());
    SetAsNumber(h.field("TOTAL_CPF"), Amount());
    run.emp.CpfEmployeeAmount = run.emp.CpfEmployerAmount = Amount();
    return;
  } else {
    return;
  }
  // The run's CPF amounts are taken back from the header after the addition. TOTAL_CPF is written
  // here as |employee| + employer and rewritten by ComputeTotals after the nett wage.
  run.emp.CpfEmployeeAmount = employeeCpf.asAmount();
  run.emp.CpfEmployerAmount = employerCpf.asAmount();
  SetAsNumber(h.field("TOTAL_CPF"), magnitude(employeeCpf.asAmount()) + employerCpf.asAmount());
}

// Step 11: the CPF total wage of an employee who became a permanent resident within the period.
void prorateCpfWageForPr(TCountPayTrxObject& run) {
  // An exact ratio of 1 skips proration; DetermineLevyScheme caps it at 1, so it is never above.
  if (run.emp.PrRatio == 1.0) return;
  // For example, an OW of 3000 at a ratio of 0.5 gives 1500.00.
  const Amount prorated = RoundCents(run.emp.CpfOrdinaryWage.toDouble() * run.emp.PrRatio);
  run.emp.PrProratedOw =
      RoundCents((run.emp.OtherCyclesOwWage + run.emp.CpfOrdinaryWage).toDouble() *
                 run.emp.PrRatio) +
      run.emp.OtherCyclesAwWage + run.emp.CpfAdditionalWage;
  run.emp.PrRecordedWage = prorated + run.emp.OtherCyclesCpfOwWage + run.emp.OtherCyclesCpfAwWage +
                           run.emp.CpfAdditionalWage;
  // Without other cycles, PrProratedOw and PrRecordedWage are both 1500 + AW, so the difference is
  // 0 and the total wage is 1500 + AW. The other cycles' amounts enter only through that
  // difference.
  run.emp.CpfTotalWage = prorated + run.emp.CpfAdditionalWage -
                         magnitude(run.emp.PrProratedOw - run.emp.PrRecordedWage);
}

// Step 12: CPF_WAGE, and in ANLV_YTD the wage that bore no CPF.
void writeCpfWage(TCountPayTrxObject& run, db::Table& h) {
  db::Field& cpfWage = h.field("CPF_WAGE");
  db::Field& noCpfWage = h.field("ANLV_YTD");
  // ANLV_YTD is reset each call and set only where no CPF wage is recorded.
  SetAsText(noCpfWage, 0.0);
  const Amount zero;
  const std::string fundLevyColumn = run.employeeText("FUND_LEVY");
  const DateTime prApproved = employeeDate(run, "PR_APPROVE_DATE");
  const Amount wageBeforeStatutory = run.emp.OwBeforeStatutory + run.emp.AwBeforeStatutory;
  // "NONE" approved within the period with wages records OW + AW as the CPF wage.
  if (fundLevyColumn == "NONE" &&
      (run.emp.CpfOrdinaryWage > zero || !run.emp.CpfAdditionalWage.isZero()) &&
      within(prApproved, run.emp.PeriodStart, run.emp.PeriodEnd)) {
    SetAsNumber(cpfWage, run.emp.CpfOrdinaryWage + run.emp.CpfAdditionalWage);
  } else if ((fundLevyColumn == "NONE" && run.emp.CpfTotalWage.isZero()) ||
             (h.field("FWL").asAmount() > zero && !run.emp.PrApprovedInPeriod)) {
    SetAsText(cpfWage, 0.0);
    SetAsText(noCpfWage, wageBeforeStatutory);
  } else if (cpfWageIsTotalWage(run.emp.FundLevy)) {
    SetAsNumber(cpfWage, run.emp.CpfTotalWage);
  } else {
    SetAsText(cpfWage, 0.0);
    SetAsText(noCpfWage, wageBeforeStatutory);
    // The exception: "NONE" approved in this pay period with other cycles' NSP OT and a CPF total
    // records that total instead.
    if (!run.emp.OtherCyclesNspOt.isZero() && !run.emp.CpfTotalWage.isZero() &&
        run.emp.FundLevy == "NONE" && prApproved.format("yyyymm") == run.PayPeriod) {
      SetAsText(noCpfWage, 0.0);
      SetAsNumber(cpfWage, run.emp.CpfTotalWage);
    }
  }
}

}  // namespace

std::vector<StatutoryStep> StatutoryStepsOf(const std::string& cycle, const StatutoryFacts& facts) {
  using S = StatutoryStep;
  // Cycles "1" to "5" compute CPF and SDF, adding the levy and fund deductions only when leaving
  // in the first half.
  if (cycle.size() == 1 && cycle[0] >= '1' && cycle[0] <= '5') {
    if (facts.leftInFirstHalf) {
      return {S::CpfScheme, S::StoreSdf, S::StoreLevy, S::FundDeductions};
    }
    return {S::CpfScheme, S::StoreSdf};
  }
  if (cycle == "E" || (cycle == "M" && facts.leftInFirstHalf)) {
    return {S::StoreLevy, S::CpfScheme, S::StoreSdf, S::FundDeductions};
  }
  // In these cycles FWL is zeroed first. With a PR approval in the period dates the levy is still
  // computed for its CPF effects.
  if (cycle == "C" || cycle == "D" || cycle == "S" || cycle == "B") {
    if (facts.prApprovedInPeriodDates) {
      return {S::ZeroLevy, S::LevyUnstored, S::CpfScheme, S::FundDeductions, S::StoreSdf};
    }
    return {S::ZeroLevy, S::CpfScheme, S::FundDeductions, S::StoreSdf};
  }
  // The mid-month run computes the levy for its effects and then zeroes FWL and SDF. Someone paid
  // after an earlier termination also gets fund deductions and a stored SDF.
  if (cycle == "M") {
    if (facts.paidAfterEarlierTermination) {
      return {S::LevyUnstored, S::CpfScheme,      S::ZeroLevy,
              S::ZeroSdf,      S::FundDeductions, S::StoreSdf};
    }
    return {S::LevyUnstored, S::CpfScheme, S::ZeroLevy, S::ZeroSdf};
  }
  return {};
}

Amount RoundNvc(TCountPayTrxObject& run, double x) {
  // NVCROUND "1", "3" and "4" choose their own rounding; any other value, blank included, rounds
  // to two decimals.
  const std::string rule = run.companyOption("NVCROUND");
  double rounded = 0.0;
  if (rule == "1") {
    rounded = RoundUpToHalf(x);
  } else if (rule == "3") {
    rounded = RoundAtLeastOne(x);
  } else if (rule == "4") {
    rounded = RoundUpWhole(x);
  } else {
    rounded = RoundDec(2, x);
  }
  return Amount::fromDouble(rounded);
}

void SumNplAndAbsenceRows(TCountPayTrxObject& run) {
  // Every total is cleared first, so an unopened detail table contributes 0.
  run.emp.NplAbsentDays = run.emp.NplAbsentAmount = Amount();
  run.emp.NplAmount = run.emp.LatenessAmount = run.emp.AbsentAmount = Amount();
  run.emp.NplDayCount = run.emp.AbsentDayCount = Amount();
  // Only "NPL Day-C" lines count toward NplDayCount, but every line's days go into NplAbsentDays.
  const TimeLineSums nplDays = sumTimeLines(run.TablePayTrxNPLday, "NPL_DAY_TYPE", "NPL Day-C");
  run.emp.NplAmount = nplDays.amount;
  run.emp.NplAbsentDays = nplDays.days;
  run.emp.NplDayCount = nplDays.countedDays;
  // Lateness lines carry amounts only.
  run.emp.LatenessAmount = sumTimeLines(run.TablePayTrxNPLhour).amount;
  const TimeLineSums absence = sumTimeLines(run.TablePayTrxAbsent, "ABSENT_TYPE", "Absent-C");
  run.emp.AbsentAmount = absence.amount;
  // Absence days add to the no-pay days that PostLevyForNplDays charges.
  run.emp.NplAbsentDays += absence.days;
  run.emp.AbsentDayCount = absence.countedDays;
  run.emp.NplAbsentAmount = run.emp.NplAmount + run.emp.LatenessAmount + run.emp.AbsentAmount;
}

void TotalNplAndAbsence(TCountPayTrxObject& run) { SumNplAndAbsenceRows(run); }

void PostNplLevyItem(TCountPayTrxObject& run, Amount dailyRate) {
  db::Table& items = run.payItems();
  rules::editOrAppendPayItem(run, kLevyCode);
  // Posted as a negative amount: a daily rate of 12.00 over 2.5 days gives -30.00.
  SetAsNumber(items.field("AMOUNT"),
              -RoundCents(dailyRate.toDouble() * run.emp.NplAbsentDays.toDouble()));
  items.post();
}

void PostLevyForNplDays(TCountPayTrxObject& run) {
  // Needs company option CODE4 "T" and some no-pay or absence days.
  if (run.companyOption("CODE4") != "T" || run.emp.NplAbsentDays.isZero()) return;
  // The category is that of the row this lookup found, never of a row an earlier lookup left.
  if (!LocateLevyByHalfYear(run, run.emp.FundLevy)) return;
  db::Table& levies = Required(run.TableFWL, "foreign-worker levies (FW_LEVY)");
  if (levies.field("CATEGORY").asString() != kLevyCode) return;
  PostNplLevyItem(run, levies.field("DAILY_RATE").asAmount());
}

void RelinkDetailsAndApplyNpl(TCountPayTrxObject& run) {
  // The pay items, overtime and shift lines stay linked to the pay header for the whole run: the
  // data module links them and no step unlinks them, so there is nothing to link again (linking
  // again would only cost each table a seek to its first row, which no later step relies on).
  run.emp.CpfOrdinaryWage += run.emp.NplAbsentAmount;
  run.emp.CpfTotalWage += run.emp.NplAbsentAmount;
  run.emp.MsoWage += run.emp.NplAbsentAmount;
}

void ComputeTotals(TCountPayTrxObject& run) {
  db::Table& h = run.payHeader();
  // A header already in edit stays so; only browse is switched to edit.
  if (h.state() == db::DatasetState::Browse) h.edit();

  SetAsText(h.field("BASIC"), run.emp.BasicPay);
  // Cleared before writeVariableComponent, so a run without NVC stores 0.
  SetAsNumber(h.field("NVC"), Amount());
  SetAsNumber(h.field("BASICNVC"), Amount());
  writeVariableComponent(run, h);

  // The no-pay days must be totalled before the levy item uses them, and before their amount
  // enters the wages.
  TotalNplAndAbsence(run);
  PostLevyForNplDays(run);
  RelinkDetailsAndApplyNpl(run);
  SetAsText(h.field("NPL_AMT"), run.emp.NplAmount);
  SetAsText(h.field("LATENESS_AMT"), run.emp.LatenessAmount);
  SetAsText(h.field("ABSENT_AMT"), run.emp.AbsentAmount);
  SetAsText(h.field("TOTAL_NPL"), run.emp.NplAbsentAmount);
  SetAsNumber(h.field("SHIFTAMT"), run.emp.ShiftTotal);
  SetAsText(h.field("OTAMT"), run.emp.OtAmountTotal);
  SetAsText(h.field("RESTAMT"), run.emp.RestDayTotal);

  // Snapshot before the statutory block. The SDF fallback and writeCpfWage's no-CPF wage read it.
  run.emp.OwBeforeStatutory = run.emp.CpfOrdinaryWage;
  run.emp.AwBeforeStatutory = run.emp.CpfAdditionalWage;
  runStatutoryBlock(run, h);
  // The header starts from the run's CPF amounts, which applyVoluntaryCpf then adds to.
  SetAsNumber(h.field("CPFEMPEE"), run.emp.CpfEmployeeAmount);
  SetAsNumber(h.field("CPFEMPER"), run.emp.CpfEmployerAmount);
  applyVoluntaryCpf(run, h);
  prorateCpfWageForPr(run);
  writeCpfWage(run, h);
  SetAsText(h.field("SICKLV_YTD"), run.emp.NonFundWage);

  ClassifyAllowances(run);
  WriteAllowanceTotals(run);
  SetAsText(h.field("GROSS_WAGE"), ComputeGrossWage(run));
  SetAsText(h.field("NETT_WAGE"), ComputeNettWage(run));

  // Only logged; the header is still posted.
  if ((run.PayCycle == "M" || run.PayCycle == "E") && h.field("BASIC").asAmount().isZero() &&
      h.field("PAYDAY").isNull()) {
    run.WriteErrorLog("Employee# " + run.emp.EmpCode +
                      " Warning,Working Day is null Value.Please verify the Basic salary is "
                      "computed.");
  }
  // The nett wage is split only when the header has a CHEQAMT column.
  if (h.findField("CHEQAMT") != nullptr) SplitNettWage(run);
  // Replaces the TOTAL_CPF written by applyVoluntaryCpf with employer minus employee.
  SetAsNumber(h.field("TOTAL_CPF"),
              h.field("CPFEMPER").asAmount() - h.field("CPFEMPEE").asAmount());
  // The stamped department, cost centre, company and category go on the header just before the
  // post.
  h.field("DEPARTMENT").setString(run.emp.StampDepartment);
  h.field("COSTCENTE").setString(run.emp.StampCostCentre);
  h.field("COMPANY").setString(run.emp.StampCompany);
  h.field("CATEGORY").setString(run.emp.StampCategory);
  h.post();

  // The wage summary is written after the header is posted, from the run's final CPF amounts.
  WriteWageSummary(run, run.emp.CpfEmployeeAmount, run.emp.CpfEmployerAmount);
  // Salaried staff whose posted BASIC exceeds their current salary get a logged warning.
  if (run.employeeText("PAY_TYPE").starts_with("S") &&
      h.field("BASIC").asAmount() > run.emp.CurrentSalary) {
    run.WriteErrorLog("Warning 9002. Employee# " + run.emp.EmpCode +
                      " Modified Salaries greater than Basic Salaries!.");
  }
  // Rows reach the disk when the import commits the employee's transaction; there is no
  // separate flush of a local server's buffers.
}

}  // namespace kalvo::engine
