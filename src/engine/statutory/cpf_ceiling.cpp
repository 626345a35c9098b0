// The yearly AW ceiling and the CPFMAX record.
#include "engine/statutory/cpf_ceiling.h"

#include <algorithm>
#include <optional>

#include "engine/compute_employee_pay.h"
#include "engine/count_pay_trx.h"
#include "engine/statutory/cpf_internal.h"
#include "engine/statutory/cpf_records.h"
#include "engine/statutory/cpf_wages.h"

namespace kalvo::engine {

namespace {

using cpf::D;

const Amount kZero;

std::string yearText(const TCountPayTrxObject& run) { return run.PayPeriod.substr(0, 4); }

void startCeiling(TCountPayTrxObject& run) {
  run.AwCeilingApplied = false;
  run.YtdCappedOw = run.YtdAwPaid = run.YtdMsoWage = run.PeriodOtherCyclesAwPaid = kZero;
  run.CpfMaxValue = run.ProjectedOwBalance = kZero;
}

bool december(const TCountPayTrxObject& run) { return run.PayPeriod.substr(4, 2) == "12"; }

DateTime terminationDate(TCountPayTrxObject& run) {
  return cpf::EmployeeDate(run, "TERMINATION_DATE");
}

// The termination date lies within the period.
bool leaving(TCountPayTrxObject& run) {
  const DateTime t = terminationDate(run);
  return !t.isEmpty() && t.datePart() >= run.PeriodStart.datePart() &&
         t.datePart() <= run.PeriodEnd.datePart();
}

// The employee has a termination date on or before the period's end.
bool gone(TCountPayTrxObject& run) {
  const DateTime t = terminationDate(run);
  return !t.isEmpty() && t.datePart() <= run.PeriodEnd.datePart();
}

// What a ceiling routine writes to the employee's CPFMAX row of the year; AWWAGE only when set.
struct CpfMaxRow {
  Amount cpfMax;
  Amount owWage;
  std::optional<Amount> awWage;
};

// Writes the employee's CPFMAX row of `year` (appended when missing) and leaves TableCPFMAX on
// it. A row that already holds the values is not written again (the recompute pass asks the
// same).
void writeCpfMaxRow(TCountPayTrxObject& run, const std::string& year, const CpfMaxRow& r) {
  db::Table& t = cpf::CpfMaxTable(run);
  const bool found = t.findKey({run.EmpCode, year});
  if (found && t.field("CPFMAX").asAmount() == r.cpfMax &&
      t.field("OWWAGE").asAmount() == r.owWage &&
      (!r.awWage || t.field("AWWAGE").asAmount() == *r.awWage)) {
    return;
  }
  if (found) {
    t.edit();
  } else {
    t.append();
    t.field("EMPCODE").setString(run.EmpCode);
    t.field("YEAR").setString(year);
  }
  t.field("CPFMAX").setAmount(r.cpfMax);
  t.field("OWWAGE").setAmount(r.owWage);
  if (r.awWage) t.field("AWWAGE").setAmount(*r.awWage);
  t.post();
}

Amount limit(TCountPayTrxObject& run, CpfLimitKind kind) {
  return CpfLimitByPeriod(run, run.PayPeriod, kind);
}

Amount column(db::Table& t, const char* name) { return t.field(name).asAmount(); }

// The employee's YTDEMPL rows of the year before PayPeriod, unpriced: OW, AW, MSO-add wage and
// the AW that bore CPF. With `otherCycles`, the current period's other cycles' AW paid is added
// to PeriodOtherCyclesAwPaid.
void sumEarlierMonths(TCountPayTrxObject& run, bool otherCycles) {
  db::Table& y = cpf::WageSummaries(run);
  for (bool on = y.findNearest({run.EmpCode, yearText(run) + "01"}); on && !y.eof(); y.next()) {
    const std::string period = y.field("PERIOD").asString();
    if (y.field("EMPCODE").asString() != run.EmpCode || period > run.PayPeriod) break;
    if (period == run.PayPeriod) {
      if (otherCycles && y.field("CYCLE").asString() != run.PayCycle) {
        run.PeriodOtherCyclesAwPaid += column(y, "ACTUAL_AW_PAID");
      }
      continue;
    }
    run.YtdCappedOw += column(y, "CPFOWWAGE");
    run.YtdAw += column(y, "CPFAWWAGE");
    run.YtdMsoWage += column(y, "MSOADDWAGE");
    run.YtdAwPaid += column(y, "ACTUAL_AW_PAID");
  }
}

// YtdAwPaid and YtdMsoWage from the employee's rows of this year before PayPeriod; with `seek`
// from the year's first row, otherwise from the row on which TableYtdEmpl stands.
void sumAwPaidBeforePeriod(TCountPayTrxObject& run, bool seek) {
  db::Table& y = cpf::WageSummaries(run);
  for (bool on = seek ? y.findNearest({run.EmpCode, yearText(run) + "01"}) : !y.eof();
       on && !y.eof(); y.next()) {
    const std::string period = y.field("PERIOD").asString();
    if (y.field("EMPCODE").asString() != run.EmpCode || period > run.PayPeriod) break;
    if (period == run.PayPeriod) continue;
    run.YtdAwPaid += column(y, "ACTUAL_AW_PAID");
    run.YtdMsoWage += column(y, "MSOADDWAGE");
  }
}

bool statusProjects(const std::string& status) {
  return status != "F" && status != "M" && status != "T" && status != "NT";
}

// CPFMAX of a year from its OW: a percentage of it above the "OW" limit, else what the "OWAW"
// limit leaves.
Amount roomOfYear(TCountPayTrxObject& run, Amount ow) {
  if (ow > limit(run, CpfLimitKind::Ow)) {
    return RoundCents(D(ow) * D(limit(run, CpfLimitKind::Percent)) / 100);
  }
  return limit(run, CpfLimitKind::OwAw) - ow;
}

}  // namespace

Amount ComputeAwCeiling(TCountPayTrxObject& run) {
  startCeiling(run);
  run.CpfEmploymentStatus = GetEmploymentStatus(run);
  const bool staying = !december(run) && !gone(run);
  if (staying) {
    run.AwBaseYearFlag = "Y";
    const std::string lastYear = std::to_string(run.PeriodYear - 1);
    SumCpfWagesToDate(run, lastYear + "01", lastYear + "12");
    // That walk stopped at the employee's first row of this year: go on from there.
    sumAwPaidBeforePeriod(run, false);
  } else {
    sumAwPaidBeforePeriod(run, true);
    run.AwBaseYearFlag = "F";
    SumCpfWagesToDate(run, yearText(run) + "01", run.PayPeriod);
  }

  run.AwCeilingApplied = true;
  const Amount owAw = limit(run, CpfLimitKind::OwAw);
  const Amount monthOw = run.CpfOrdinaryWage + run.OtherCyclesOwWage;
  Amount room;
  if (staying && cpf::EmployeeDate(run, "HIRED_DATE").year() == run.PeriodYear) {
    room = owAw - CapOwToLimit(run, run.PayPeriod, run.YtdCappedOw + monthOw);
  } else if (staying) {
    room = owAw - run.YtdCappedOw;
  } else {
    room = owAw - (CapOwToLimit(run, run.PayPeriod, monthOw) + run.YtdCappedOw);
  }
  writeCpfMaxRow(run, yearText(run), {room, run.YtdCappedOw, run.YtdAw});
  run.CpfMaxValue = room;
  return std::max(kZero, run.CpfMaxValue - run.YtdAwPaid);
}

Amount ProjectAwCeiling(TCountPayTrxObject& run) {
  startCeiling(run);
  run.YtdMsoAdd = run.CpfMaxShortfall = kZero;
  Amount recurringOw = SumRecurringOrdinaryWages(run);
  Amount endCycleOw;
  const DateTime terminated = terminationDate(run);
  db::Table& y = cpf::WageSummaries(run);
  if ((run.PayCycle == "B" || run.PayCycle == "S") &&
      !y.findKey({run.EmpCode, run.PayPeriod, "E"})) {
    const bool leftBefore =
        !terminated.isEmpty() && terminated.datePart() < run.PeriodStart.datePart();
    if (!leftBefore) endCycleOw = CapOwToLimit(run, run.PayPeriod, run.CurrentSalary);
  }

  const bool found = y.findNearest({run.EmpCode, yearText(run) + "01"});
  std::string openMonth = found ? y.field("PERIOD").asString() : std::string();
  Amount monthOw;
  for (; !y.eof(); y.next()) {
    const std::string period = y.field("PERIOD").asString();
    if (y.field("EMPCODE").asString() != run.EmpCode || period > run.PayPeriod) break;
    if (period == run.PayPeriod) {
      if (y.field("CYCLE").asString() != run.PayCycle) {
        run.PeriodOtherCyclesAwPaid += column(y, "ACTUAL_AW_PAID");
      }
      continue;
    }
    const Amount aw = column(y, "CPFAWWAGE");
    const Amount paid = column(y, "ACTUAL_AW_PAID");
    if (aw > kZero || paid > kZero) {
      run.YtdAwPaid += paid;
      run.YtdAw += aw;
      run.CpfMaxShortfall += aw - paid;
    }
    run.YtdMsoWage += column(y, "MSOADDWAGE");
    run.YtdMsoAdd += column(y, "MSOADD");
    if (period != openMonth) {
      run.YtdCappedOw += CapOwToLimit(run, openMonth, monthOw);
      openMonth = period;
      monthOw = column(y, "CPFOWWAGE");
    } else {
      monthOw += column(y, "CPFOWWAGE");
    }
  }
  run.YtdCappedOw += CapOwToLimit(run, openMonth, monthOw);

  const Amount ow = run.CpfOrdinaryWage;
  const Amount otherOw = run.OtherCyclesOwWage;
  const double monthsSoFar = run.PeriodMonth;
  run.CpfEmploymentStatus = GetEmploymentStatus(run);
  if (gone(run)) {
    recurringOw = kZero;
  } else if (statusProjects(run.CpfEmploymentStatus) && monthsSoFar > 0) {
    const Amount soFar =
        CapOwToLimit(run, run.PayPeriod, recurringOw + ow + otherOw) + endCycleOw + run.YtdCappedOw;
    run.ProjectedOwBalance = RoundCents(D(soFar) * 12 / monthsSoFar) - run.YtdCappedOw;
  }

  run.AwCeilingApplied = true;
  const Amount owAw = limit(run, CpfLimitKind::OwAw);
  const Amount now = CapOwToLimit(run, run.PayPeriod, ow + otherOw);
  Amount owWage;
  Amount room;
  if (!december(run) && !gone(run)) {
    const Amount monthly = CapOwToLimit(run, run.PayPeriod, run.CurrentSalary + recurringOw);
    const Amount rest = Amount::fromRaw(monthly.raw() * (12 - run.PeriodMonth));
    owWage = rest + now + endCycleOw + run.YtdCappedOw;
    room = owAw - owWage;
  } else if (terminated.isEmpty() || terminated.datePart() < run.PeriodStart.datePart()) {
    room = owAw - (now + run.YtdCappedOw);
    owWage = now + endCycleOw + run.YtdCappedOw;
  } else if (run.PayCycle == "B" && otherOw.isZero()) {
    const Amount now2 =
        CapOwToLimit(run, run.PayPeriod, ow + otherOw + run.CurrentSalary + recurringOw);
    room = owAw - (now2 + run.YtdCappedOw);
    owWage = now2 + run.YtdCappedOw;
  } else {
    owWage = now + endCycleOw + run.YtdCappedOw;
    room = owAw - owWage;
  }
  CpfMaxRow row{room, owWage, std::nullopt};
  if ((endCycleOw + ow + otherOw).isZero()) {
    if (monthsSoFar > 0) {
      const Amount monthly = CapOwToLimit(run, run.PayPeriod, run.CurrentSalary + recurringOw);
      row.owWage = RoundCents(D(monthly + run.YtdCappedOw) * 12 / monthsSoFar);
    }
  } else {
    row.awWage = run.YtdAw + run.CpfAdditionalWage + run.OtherCyclesAwWage;
  }
  writeCpfMaxRow(run, yearText(run), row);
  run.CpfMaxValue = room;
  return std::max(kZero, run.CpfMaxValue - run.YtdAwPaid);
}

Amount ComputeAwCeilingPre2004(TCountPayTrxObject& run) {
  startCeiling(run);
  sumEarlierMonths(run, false);
  const Amount monthAw = run.CpfAdditionalWage + run.OtherCyclesAwWage;
  Amount room;
  auto roomFrom = [&](Amount yearMax) {
    return run.PayPeriod.substr(4, 2) == "01" ? std::min(monthAw, yearMax) : yearMax - run.YtdAw;
  };
  run.CpfMaxWork = kZero;
  db::Table& t = cpf::CpfMaxTable(run);
  if (t.findKey({run.EmpCode, std::to_string(run.PeriodYear - 1)})) {
    const Amount previous = column(t, "CPFMAX");
    if (previous <= kZero) return room;
    run.AwCeilingApplied = true;
    run.CpfMaxWork = previous;
    room = roomFrom(run.CpfMaxWork);
  }
  const bool yearEnd = december(run) || leaving(run);
  Amount yearMax;
  const Amount ow = run.YtdCappedOw + run.CpfOrdinaryWage + run.OtherCyclesOwWage;
  const Amount aw = run.YtdAw + monthAw;
  if (ow + aw > limit(run, CpfLimitKind::OwAw)) {
    yearMax = run.CpfMaxWork = roomOfYear(run, ow);
    writeCpfMaxRow(run, yearText(run), {yearMax, ow, aw});
    if (yearEnd) {
      run.AwCeilingApplied = true;
      room = roomFrom(run.CpfMaxWork);
    }
  }
  if (yearEnd) {
    room = yearMax - run.YtdAwPaid;
    if (yearMax.isZero()) run.AwCeilingApplied = false;
  }
  return room;
}

Amount ProjectAwCeilingPre2004(TCountPayTrxObject& run) {
  startCeiling(run);
  sumEarlierMonths(run, true);
  run.CpfEmploymentStatus = GetEmploymentStatus(run);
  if (!leaving(run) && statusProjects(run.CpfEmploymentStatus)) {
    const Amount rest = Amount::fromRaw(run.CurrentSalary.raw() * (12 - run.PeriodMonth));
    const Amount recurringOw = SumRecurringOrdinaryWages(run);
    run.YtdCappedOw += rest + recurringOw;
    run.ProjectedOwBalance = rest + recurringOw;
  }
  db::Table& t = cpf::CpfMaxTable(run);
  const Amount base = t.findKey({run.EmpCode, yearText(run)}) ? column(t, "BASIC") : kZero;
  const Amount ow = run.YtdCappedOw + run.CpfOrdinaryWage + run.OtherCyclesOwWage;
  const Amount aw = run.YtdAw + run.CpfAdditionalWage + run.OtherCyclesAwWage;
  if (base + ow + aw <= limit(run, CpfLimitKind::OwAw)) return kZero;
  run.AwCeilingApplied = true;
  run.CpfMaxValue = roomOfYear(run, ow + base);
  writeCpfMaxRow(run, yearText(run), {run.CpfMaxValue, ow, aw});
  return run.CpfMaxValue - run.YtdAwPaid;
}

}  // namespace kalvo::engine
