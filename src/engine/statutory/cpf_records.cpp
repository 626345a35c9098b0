// CPF records: the other cycles' and earlier months' wage summaries, CPFTRX, recurring OW.
#include "engine/statutory/cpf_records.h"

#include "engine/count_pay_trx.h"
#include "engine/statutory/cpf_internal.h"
#include "engine/statutory/cpf_wages.h"
#include "platform/base/format.h"

namespace kalvo::engine {

namespace {

using cpf::D;

// The spare table is shared with other uses, so openCpfTrx switches it to this name only when it
// stands on another table.
const char kCpfTrxTable[] = "CPFTRX";
// The processing period, employee, priced period and processing cycle: the catch-ups that two
// cycles of one period price for the same month are kept apart.
const char kCpfTrxIndex[] = "PPERIOD;EMPCODE;PERIOD;PCYCLE";

// Reads a column of the row on which `t` stands as an Amount; every sum in this file goes through
// it.
Amount column(db::Table& t, const char* name) { return t.field(name).asAmount(); }

// The wage-summary columns that every other cycle brings in, whatever its CPF.
void addCommonSums(TCountPayTrxObject& run, db::Table& y) {
  // Unlike addCpfSums, this adds no contributions, no ORI_ or CPF OW/AW split and no
  // ACTUAL_AW_PAID. A cycle kept apart from "B" therefore brings in its wages but none of its CPF.
  run.emp.OtherCyclesGrossWage += column(y, "GROSSWAGE");
  const Amount cpfWage = column(y, "CPFOWWAGE") + column(y, "CPFAWWAGE");
  if (!cpfWage.isZero()) run.emp.OtherCyclesCpfWage += cpfWage;
  // AddNspAmounts reads the current row of cpf::WageSummaries, which is `y` in
  // SumOtherCycleCpfWages, the only caller here.
  AddNspAmounts(run);
  run.emp.OtherCyclesMsoWage += column(y, "MSOWAGE");
  run.emp.OtherCyclesMso += column(y, "MSO");
  run.emp.OtherCyclesMsoAdd += column(y, "MSOADD");
  run.emp.OtherCyclesMsoAddWage += column(y, "MSOADDWAGE");
  run.emp.OtherCyclesUnionWage += column(y, "UNIONWAGE");
  run.emp.OtherCyclesNspOtSum += column(y, "NSPOT");
  run.emp.OtherCyclesNspShiftSum += column(y, "NSPSHIFT");
}

// Everything a cycle that shares the month's CPF brings in.
void addCpfSums(TCountPayTrxObject& run, db::Table& y) {
  run.emp.OtherCyclesUnionWage += column(y, "UNIONWAGE");
  run.emp.OtherCyclesMsoWage += column(y, "MSOWAGE");
  run.emp.OtherCyclesMso += column(y, "MSO");
  const Amount msoAddWage = column(y, "MSOADDWAGE");
  // MSOADD is added only when the row has an MSO add wage, whereas addCommonSums adds it
  // unconditionally.
  if (!msoAddWage.isZero()) run.emp.OtherCyclesMsoAdd += column(y, "MSOADD");
  run.emp.OtherCyclesMsoAddWage += msoAddWage;
  const Amount cpfOw = column(y, "CPFOWWAGE");
  const Amount cpfAw = column(y, "CPFAWWAGE");
  if (!(cpfOw + cpfAw).isZero()) run.emp.OtherCyclesCpfWage += cpfOw + cpfAw;
  AddNspAmounts(run);
  run.emp.OtherCyclesEmployeeCpf += column(y, "EMPLOYEECPF");
  run.emp.OtherCyclesEmployerCpf += column(y, "EMPLOYERCPF");
  // The ORI_ columns hold the wages as WriteWageSummaryCpfColumns stores them unscaled. CPFOWWAGE
  // is the OW times PrRatio, rounded to cents.
  run.emp.OtherCyclesOwWage += column(y, "ORI_OWWAGE");
  run.emp.OtherCyclesAwWage += column(y, "ORI_AWWAGE");
  run.emp.OtherCyclesCpfOwWage += cpfOw;
  run.emp.OtherCyclesCpfAwWage += cpfAw;
  run.emp.OtherCyclesNspOtSum += column(y, "NSPOT");
  run.emp.OtherCyclesNspShiftSum += column(y, "NSPSHIFT");
  run.emp.OtherCyclesGrossWage += column(y, "GROSSWAGE");
  run.emp.OtherCyclesAwPaid += column(y, "ACTUAL_AW_PAID");
}

// The spare table on CPFTRX in the order of its key.
db::Table& openCpfTrx(TCountPayTrxObject& run) {
  // The index is set on every call. cancelRange drops any range left on the table, so findKey and
  // setRange see all CPFTRX rows.
  db::Table& t = cpf::SpareTable(run);
  if (db::canonicalTableName(t.tableName()) != kCpfTrxTable) t.setTableName(kCpfTrxTable);
  t.setIndex(kCpfTrxIndex);
  t.open();
  t.cancelRange();
  return t;
}

std::string twoDecimals(double v) { return formatFloat(v, "0.00"); }

// The rate of the loaded band in percent: rates are fractions from 200707, percentages before.
double ratePercent(const TCountPayTrxObject& run, Amount rate) {
  // Rates after 200706 are fractions and rates before are already percentages. For example, 0.2 in
  // 200801 gives 20, while 20 in 200612 stays 20.
  return run.PayPeriod > "200706" ? D(rate) * 100 : D(rate);
}

}  // namespace

void WriteWageSummaryCpfColumns(TCountPayTrxObject& run, db::Table& row, Amount employeeCpf,
                                Amount employerCpf) {
  // Without a CPF wage every wage column is written as 0. The contributions handed in are still
  // written as they are.
  const bool noCpfWage = run.emp.CpfTotalWage.isZero();
  const Amount zero;
  row.field("EMPLOYEECPF").setAmount(employeeCpf);
  row.field("EMPLOYERCPF").setAmount(employerCpf);
  // For example, an OW of 3,000.00 at PrRatio 0.5 stores CPFOWWAGE 1,500.00, while ORI_OWWAGE
  // keeps 3,000.00.
  const Amount cpfOw = noCpfWage ? zero : RoundCents(D(run.emp.CpfOrdinaryWage) * run.emp.PrRatio);
  row.field("CPFOWWAGE").setAmount(cpfOw);
  row.field("CPFAWWAGE").setAmount(noCpfWage ? zero : RoundCents(run.emp.CpfAdditionalWage));
  row.field("ORI_OWWAGE").setAmount(noCpfWage ? zero : run.emp.CpfOrdinaryWage);
  row.field("ORI_AWWAGE").setAmount(noCpfWage ? zero : run.emp.CpfAdditionalWage);
  const Amount awPaid = noCpfWage ? zero : RoundCents(run.emp.CpfAwSubject);
  row.field("ACTUAL_AW_PAID").setAmount(awPaid);
  row.field("ADJCPFWAGE").setAmount(RoundCents(run.emp.ProjectedOwBalance));
  // The AW that bore CPF joins the period's running total. With no CPF wage it adds 0.
  run.emp.PeriodOtherCyclesAwPaid += awPaid;
  // Each share is written only when its matching wage is non-zero, so a row without AW (or OW)
  // carries no AW (or OW) share.
  row.field("AWCPFEMPEE").setAmount(awPaid.isZero() ? zero : RoundCents(run.emp.AwEmployeeCpf));
  row.field("OWCPFEMPEE").setAmount(cpfOw.isZero() ? zero : RoundCents(run.emp.OwEmployeeCpf));
  row.field("AWCPFEMPER").setAmount(awPaid.isZero() ? zero : RoundCents(run.emp.AwEmployerCpf));
  row.field("OWCPFEMPER").setAmount(cpfOw.isZero() ? zero : RoundCents(run.emp.OwEmployerCpf));
}

void AddNspAmounts(TCountPayTrxObject& run) {
  db::Table& y = cpf::WageSummaries(run);
  const Amount ot = column(y, "NSPOT");
  const Amount shift = column(y, "NSPSHIFT");
  // Zero amounts are skipped. The callers also add the same two columns to the OtherCyclesNsp*Sum
  // fields.
  if (!ot.isZero()) run.emp.OtherCyclesNspOt += ot;
  if (!shift.isZero()) run.emp.OtherCyclesNspShift += shift;
}

void SumOtherCycleCpfWages(TCountPayTrxObject& run) {
  // Every sum starts from 0, so calling this again for the same employee does not count the rows
  // twice.
  run.emp.OtherCyclesOwWage = run.emp.OtherCyclesAwWage = Amount();
  run.emp.OtherCyclesCpfOwWage = run.emp.OtherCyclesCpfAwWage = run.emp.OtherCyclesCpfWage =
      Amount();
  run.emp.OtherCyclesEmployeeCpf = run.emp.OtherCyclesEmployerCpf = run.emp.OtherCyclesAwPaid =
      Amount();
  run.emp.OtherCyclesGrossWage = run.emp.OtherCyclesUnionWage = Amount();
  run.emp.OtherCyclesMsoWage = run.emp.OtherCyclesMso = Amount();
  run.emp.OtherCyclesMsoAdd = run.emp.OtherCyclesMsoAddWage = Amount();
  run.emp.OtherCyclesNspOt = run.emp.OtherCyclesNspShift = Amount();
  run.emp.OtherCyclesNspOtSum = run.emp.OtherCyclesNspShiftSum = Amount();
  run.emp.PeriodOtherCyclesAwPaid = Amount();

  db::Table& cycles = cpf::Cycles(run);
  // CycleBFlag is the FLAG of the period's "B" row in the cycle table, or blank without one. Only
  // "L" keeps "B" apart.
  run.emp.CycleBFlag =
      cycles.findKey({run.PayPeriod, "B"}) ? cycles.field("FLAG").asString() : std::string();
  const bool flaggedB = run.emp.CycleBFlag == "L";

  // Without other wage summaries the sums stay 0, but CycleBFlag has still been set for the steps
  // that read it, such as reselectBand.
  if (!run.HasOtherWageSummaries()) return;
  db::Table& y = cpf::WageSummaries(run);
  // The period's rows from the first one on (a period without rows costs one lookup).
  for (bool on = y.findKey({run.emp.EmpCode, run.PayPeriod}, {.walk = 4}); on && !y.eof();
       y.next()) {
    // The walk ends at the first row of another employee or period.
    if (y.field("EMPCODE").asString() != run.emp.EmpCode ||
        y.field("PERIOD").asString() != run.PayPeriod) {
      break;
    }
    const std::string cycle = y.field("CYCLE").asString();
    // The run's own cycle is left out; only the other cycles are summed.
    if (cycle == run.PayCycle) continue;
    // With "B" flagged "L", a "B" run and the other cycles see each other only through the common
    // sums. For example, an "M" run adds B's GROSSWAGE but not its EMPLOYEECPF.
    if (flaggedB && (run.PayCycle == "B" || cycle == "B")) {
      addCommonSums(run, y);
    } else {
      addCpfSums(run, y);
    }
  }
}

void SumCpfWagesToDate(TCountPayTrxObject& run, const std::string& startPeriod,
                       const std::string& endPeriod) {
  run.emp.PeriodOtherCyclesAwPaid = Amount();
  db::Table& y = cpf::WageSummaries(run);
  // An employee without wage summaries has nothing to sum. The nearest seek would go on to the
  // next employee's rows, where the walk (and the walk that goes on from here) stops at once;
  // that search costs far more than one exact lookup. The run's own row adds nothing either.
  if (!run.HasOtherWageSummaries() || !y.findKey({run.emp.EmpCode})) {
    // Adds min(0, ceiling), which is 0, so YtdCappedOw is left as it was.
    run.emp.YtdCappedOw += CapOwToYearCeiling(run, endPeriod, Amount());
    return;
  }
  const bool found = y.findNearest({run.emp.EmpCode, startPeriod});
  // Starting openMonth at the first row's period makes that row add to monthOw instead of closing
  // an empty month.
  std::string openMonth = found ? y.field("PERIOD").asString() : std::string();
  Amount monthOw;
  for (; !y.eof(); y.next()) {
    if (y.field("EMPCODE").asString() != run.emp.EmpCode) break;
    const std::string period = y.field("PERIOD").asString();
    // This test comes before the endPeriod test, so a PayPeriod row reached past endPeriod still
    // adds its AW paid until a later month stops the walk.
    if (period == run.PayPeriod) {
      if (y.field("CYCLE").asString() != run.PayCycle) {
        run.emp.PeriodOtherCyclesAwPaid += column(y, "ACTUAL_AW_PAID");
      }
      continue;
    }
    if (period > endPeriod) break;
    // Each month's OW is summed over its cycles and capped once. For example, two cycles of
    // 3,000.00 in 201201 give 6,000.00, capped to 5,000.00.
    if (period != openMonth) {
      run.emp.YtdCappedOw += CapOwToYearCeiling(run, openMonth, monthOw);
      openMonth = period;
      monthOw = column(y, "CPFOWWAGE");
    } else {
      monthOw += column(y, "CPFOWWAGE");
    }
    // The AW is summed without any cap.
    run.emp.YtdAw += column(y, "CPFAWWAGE");
  }
  // The month still open when the walk ends is capped here with endPeriod's ceiling.
  run.emp.YtdCappedOw += CapOwToYearCeiling(run, endPeriod, monthOw);
}

void WriteCpfTrxRecord(TCountPayTrxObject& run, const std::string& processingPeriod,
                       const std::string& band, const std::string& scheme,
                       const std::string& period) {
  db::Table& t = openCpfTrx(run);
  // The key includes PCYCLE, so rerunning a cycle rewrites its own row while another cycle keeps a
  // separate one.
  if (t.findKey({processingPeriod, run.emp.EmpCode, period, run.PayCycle})) {
    t.edit();
  } else {
    t.append();
    t.field("PPERIOD").setString(processingPeriod);
    t.field("EMPCODE").setString(run.emp.EmpCode);
    t.field("PERIOD").setString(period);
    t.field("PCYCLE").setString(run.PayCycle);
  }
  t.field("ACTUAL_AW_PAID").setAmount(run.emp.CpfAwSubject);
  t.field("CPFWAGE").setAmount(run.emp.CpfTotalWage);
  t.field("CPFGROUP").setString(band);
  // Scheme "S" is stored as "CLASS1"; every other scheme is stored as it stands.
  t.field("FUND_LEVY").setString(scheme == "S" ? "CLASS1" : scheme);
  t.field("AGE").setDouble(D(run.emp.AgeYears));
  t.field("CPF_RATE_EE").setDouble(ratePercent(run, run.emp.CpfEmployeeRate));
  t.field("CPF_RATE_ER").setDouble(ratePercent(run, run.emp.CpfEmployerRate));
  const std::string wage = twoDecimals(D(run.emp.CpfTotalWage));
  // The rates are read back from the stored fields, so the text shows percentages. For example, a
  // wage of 1,000.00 at 0.2 after 200706 reads "[CPF Wages$] :1000.00 x [EE Rate%]20.00 =
  // [Employee Contribution$] ...".
  std::string formula =
      "[CPF Wages$] :" + wage + " x [EE Rate%]" + twoDecimals(t.field("CPF_RATE_EE").asDouble()) +
      " = [Employee Contribution$] " + twoDecimals(D(run.emp.CpfEmployeeAmount)) + "\n";
  formula += "[CPF Wages$] :" + wage + " x [ER Rate%]" +
             twoDecimals(t.field("CPF_RATE_ER").asDouble()) + " = [Employer Contribution$] " +
             twoDecimals(D(run.emp.CpfEmployerAmount));
  t.field("FORMULA").setString(formula);
  t.field("CPFEE").setAmount(run.emp.CpfEmployeeAmount);
  t.field("CPFER").setAmount(run.emp.CpfEmployerAmount);
  t.post();
}

void UpdateCpfTrxWages(TCountPayTrxObject& run) {
  db::Table& t = openCpfTrx(run);
  // The range covers the employee's rows of the processing period, one per priced period and
  // cycle.
  t.setRange({run.PayPeriod, run.emp.EmpCode}, {run.PayPeriod, run.emp.EmpCode});
  db::Table& y = cpf::WageSummaries(run);
  for (t.first(); !t.eof(); t.next()) {
    const std::string period = t.field("PERIOD").asString();
    Amount ow, aw, paid;
    // Sums every cycle of the row's period. A period with no summaries stops at once, and the row
    // is still written with zeros.
    for (bool on = y.findNearest({run.emp.EmpCode, period}); on && !y.eof(); y.next()) {
      if (y.field("EMPCODE").asString() != run.emp.EmpCode ||
          y.field("PERIOD").asString() != period) {
        break;
      }
      ow += column(y, "CPFOWWAGE");
      aw += column(y, "CPFAWWAGE");
      paid += column(y, "ACTUAL_AW_PAID");
    }
    t.edit();
    t.field("CPFOWWAGE").setAmount(ow);
    t.field("CPFAWWAGE").setAmount(aw);
    // The processing period's own ACTUAL_AW_PAID keeps the CpfAwSubject that WriteCpfTrxRecord
    // stored.
    if (period != run.PayPeriod) t.field("ACTUAL_AW_PAID").setAmount(paid);
    t.post();
  }
  t.cancelRange();
}

Amount SumRecurringOrdinaryWages(TCountPayTrxObject& run) {
  // EmpCode is taken from the current employee row before the walk, so the lookup follows that
  // row.
  run.emp.EmpCode = run.employeeText("EMP_NO");
  db::Table& recurring = run.recurringAllowances();
  db::Query& codes = Required(run.wwTableAllowance, "pay codes (ALLOWNCE)");
  Amount sum;
  for (bool on = recurring.findNearest({run.emp.EmpCode}); on && !recurring.eof();
       recurring.next()) {
    if (recurring.field("EMP_NO").asString() != run.emp.EmpCode) break;
    const std::string code = recurring.field("ALLOW_CODE").asString();
    // This code is skipped before any pay-code lookup.
    if (code == "@$OTADJU") continue;
    // A code missing from ALLOWNCE counts nothing. RecurringAmountIfCurrent reads the same EMP_ALW
    // row the walk stands on.
    if (codes.locate({"ALLOW_CODE"}, {code}) && codes.field("IS_FUND").asString() == "O") {
      sum += RecurringAmountIfCurrent(run);
    }
  }
  return sum;
}

Amount RecurringAmountIfCurrent(TCountPayTrxObject& run) {
  db::Table& r = run.recurringAllowances();
  const DateTime start = r.field("STARTDATE").asDate();
  const DateTime end = r.field("ENDDATE").asDate();
  const int64_t startMonth = r.field("START_MTH").asInt();
  const int64_t endMonth = r.field("END_MTH").asInt();
  const Amount amount = r.field("AMT").asAmount();
  // With no dates and no months set, the allowance always counts.
  if (start.isEmpty() && end.isEmpty() && startMonth == 0 && endMonth == 0) return amount;
  // A start date makes the dates decide: the allowance counts while ENDDATE is blank or falls in
  // PayPeriod or later.
  if (!start.isEmpty()) {
    return end.isEmpty() || cpf::PeriodOfDate(end) >= run.PayPeriod ? amount : Amount();
  }
  // This is reached only without a start date. With both months 0, the amount counts even when
  // ENDDATE is set.
  if (startMonth == 0 && endMonth == 0) return amount;
  // Months are compared as year*12+month. For example, END_YEAR 2012 with END_MTH 3 gives 24147,
  // and PayPeriod 201204 gives 24148, so the result is 0.
  const int64_t last = r.field("END_YEAR").asInt() * 12 + endMonth;
  return last >= int64_t{run.emp.PeriodYear} * 12 + run.emp.PeriodMonth ? amount : Amount();
}

}  // namespace kalvo::engine
