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

// Default-constructed Amount, used as zero for the resets and the floors on the returned ceiling.
const Amount kZero;

// The year part of PayPeriod, which the routines here read as a four-digit year followed by a
// two-digit month; the year's first period is this text plus "01".
std::string yearText(const TCountPayTrxObject& run) { return run.PayPeriod.substr(0, 4); }

// Each public ceiling routine calls this first, so the year-to-date sums below add onto zero and
// AwCeilingApplied stays false unless a branch sets it.
void startCeiling(TCountPayTrxObject& run) {
  run.emp.AwCeilingApplied = false;
  run.emp.YtdCappedOw = run.emp.YtdAwPaid = run.emp.YtdMsoWage = run.emp.PeriodOtherCyclesAwPaid =
      kZero;
  run.emp.CpfMaxValue = run.emp.ProjectedOwBalance = kZero;
}

bool december(const TCountPayTrxObject& run) { return run.PayPeriod.substr(4, 2) == "12"; }

DateTime terminationDate(TCountPayTrxObject& run) {
  return cpf::EmployeeDate(run, "TERMINATION_DATE");
}

// The termination date lies within the period.
bool leaving(TCountPayTrxObject& run) {
  // Compares date parts only, so a termination time of day on the first or last day of the period
  // still counts as leaving in it.
  const DateTime t = terminationDate(run);
  return !t.isEmpty() && t.datePart() >= run.emp.PeriodStart.datePart() &&
         t.datePart() <= run.emp.PeriodEnd.datePart();
}

// The employee has a termination date on or before the period's end.
bool gone(TCountPayTrxObject& run) {
  const DateTime t = terminationDate(run);
  // Unlike leaving(), a termination before PeriodStart also counts.
  return !t.isEmpty() && t.datePart() <= run.emp.PeriodEnd.datePart();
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
  const bool found = t.findKey({run.emp.EmpCode, year});
  // The row is left alone when every value to write already matches; AWWAGE is compared only when
  // the caller sets it.
  if (found && t.field("CPFMAX").asAmount() == r.cpfMax &&
      t.field("OWWAGE").asAmount() == r.owWage &&
      (!r.awWage || t.field("AWWAGE").asAmount() == *r.awWage)) {
    return;
  }
  // An existing row is edited in place; a new one gets its EMPCODE and YEAR key fields set before
  // the values.
  if (found) {
    t.edit();
  } else {
    t.append();
    t.field("EMPCODE").setString(run.emp.EmpCode);
    t.field("YEAR").setString(year);
  }
  t.field("CPFMAX").setAmount(r.cpfMax);
  t.field("OWWAGE").setAmount(r.owWage);
  if (r.awWage) t.field("AWWAGE").setAmount(*r.awWage);
  t.post();
}

// The limit of the current PayPeriod only; callers that need another month pass their own period
// to CapOwToLimit.
Amount limit(TCountPayTrxObject& run, CpfLimitKind kind) {
  return CpfLimitByPeriod(run, run.PayPeriod, kind);
}

Amount column(db::Table& t, const char* name) { return t.field(name).asAmount(); }

// The employee's YTDEMPL rows of the year before PayPeriod, unpriced: OW, AW, MSO-add wage and
// the AW that bore CPF. With `otherCycles`, the current period's other cycles' AW paid is added
// to PeriodOtherCyclesAwPaid.
void sumEarlierMonths(TCountPayTrxObject& run, bool otherCycles) {
  db::Table& y = cpf::WageSummaries(run);
  // Seeks the nearest row at or after (EmpCode, year + "01"); the walk relies on the index
  // ordering rows by employee, then period, and ends when the seek fails or the table runs out.
  for (bool on = y.findNearest({run.emp.EmpCode, yearText(run) + "01"}); on && !y.eof(); y.next()) {
    const std::string period = y.field("PERIOD").asString();
    // The first row of another employee or of a later period ends the walk.
    if (y.field("EMPCODE").asString() != run.emp.EmpCode || period > run.PayPeriod) break;
    // Current-period rows never enter the year-to-date sums; only their other cycles' AW paid is
    // kept, and only when asked.
    if (period == run.PayPeriod) {
      if (otherCycles && y.field("CYCLE").asString() != run.PayCycle) {
        run.emp.PeriodOtherCyclesAwPaid += column(y, "ACTUAL_AW_PAID");
      }
      continue;
    }
    run.emp.YtdCappedOw += column(y, "CPFOWWAGE");
    run.emp.YtdAw += column(y, "CPFAWWAGE");
    run.emp.YtdMsoWage += column(y, "MSOADDWAGE");
    run.emp.YtdAwPaid += column(y, "ACTUAL_AW_PAID");
  }
}

// YtdAwPaid and YtdMsoWage from the employee's rows of this year before PayPeriod; with `seek`
// from the year's first row, otherwise from the row on which TableYtdEmpl stands.
void sumAwPaidBeforePeriod(TCountPayTrxObject& run, bool seek) {
  db::Table& y = cpf::WageSummaries(run);
  // Without `seek`, the walk starts wherever the cursor already stands, so the caller must leave
  // it on the employee's first row of this year.
  for (bool on = seek ? y.findNearest({run.emp.EmpCode, yearText(run) + "01"}) : !y.eof();
       on && !y.eof(); y.next()) {
    const std::string period = y.field("PERIOD").asString();
    if (y.field("EMPCODE").asString() != run.emp.EmpCode || period > run.PayPeriod) break;
    if (period == run.PayPeriod) continue;
    run.emp.YtdAwPaid += column(y, "ACTUAL_AW_PAID");
    run.emp.YtdMsoWage += column(y, "MSOADDWAGE");
  }
}

// Statuses "F", "M", "T" and "NT" get no projection of the rest of the year's wages.
bool statusProjects(const std::string& status) {
  return status != "F" && status != "M" && status != "T" && status != "NT";
}

// CPFMAX of a year from its OW: a percentage of it above the "OW" limit, else what the "OWAW"
// limit leaves.
Amount roomOfYear(TCountPayTrxObject& run, Amount ow) {
  // For example, with an "OwAw" limit of 80000 and an OW of 50000 not above the "Ow" limit, CPFMAX
  // is 30000.
  if (ow > limit(run, CpfLimitKind::Ow)) {
    return RoundCents(D(ow) * D(limit(run, CpfLimitKind::Percent)) / 100);
  }
  return limit(run, CpfLimitKind::OwAw) - ow;
}

}  // namespace

Amount ComputeAwCeiling(TCountPayTrxObject& run) {
  startCeiling(run);
  run.emp.CpfEmploymentStatus = GetEmploymentStatus(run);
  // Staying means neither December nor terminated by the period's end; it picks last year as the
  // base year (flag "Y"), otherwise this year up to PayPeriod (flag "F").
  const bool staying = !december(run) && !gone(run);
  if (staying) {
    run.emp.AwBaseYearFlag = "Y";
    const std::string lastYear = std::to_string(run.emp.PeriodYear - 1);
    SumCpfWagesToDate(run, lastYear + "01", lastYear + "12");
    // That walk stopped at the employee's first row of this year: go on from there.
    sumAwPaidBeforePeriod(run, false);
  } else {
    sumAwPaidBeforePeriod(run, true);
    run.emp.AwBaseYearFlag = "F";
    SumCpfWagesToDate(run, yearText(run) + "01", run.PayPeriod);
  }

  run.emp.AwCeilingApplied = true;
  const Amount owAw = limit(run, CpfLimitKind::OwAw);
  const Amount monthOw = run.emp.CpfOrdinaryWage + run.emp.OtherCyclesOwWage;
  Amount room;
  // An employee hired this year has this month's OW added to the capped year-to-date OW before the
  // combined sum is capped.
  if (staying && cpf::EmployeeDate(run, "HIRED_DATE").year() == run.emp.PeriodYear) {
    room = owAw - CapOwToLimit(run, run.PayPeriod, run.emp.YtdCappedOw + monthOw);
  } else if (staying) {
    room = owAw - run.emp.YtdCappedOw;
  } else {
    room = owAw - (CapOwToLimit(run, run.PayPeriod, monthOw) + run.emp.YtdCappedOw);
  }
  // OWWAGE records the capped year-to-date OW and AWWAGE the year-to-date AW as they stand after
  // the summing above.
  writeCpfMaxRow(run, yearText(run), {room, run.emp.YtdCappedOw, run.emp.YtdAw});
  run.emp.CpfMaxValue = room;
  // The AW still allowed: for example, a CPFMAX of 3000 against 5000 AW already paid gives 0, not
  // -2000.
  return std::max(kZero, run.emp.CpfMaxValue - run.emp.YtdAwPaid);
}

Amount ProjectAwCeiling(TCountPayTrxObject& run) {
  startCeiling(run);
  run.emp.YtdMsoAdd = run.emp.CpfMaxShortfall = kZero;
  Amount recurringOw = SumRecurringOrdinaryWages(run);
  Amount endCycleOw;
  const DateTime terminated = terminationDate(run);
  db::Table& y = cpf::WageSummaries(run);
  // In cycles "B" and "S" with no "E" row yet for this period, the end cycle's OW is estimated
  // from CurrentSalary, unless the employee left before the period began.
  if ((run.PayCycle == "B" || run.PayCycle == "S") &&
      !y.findKey({run.emp.EmpCode, run.PayPeriod, "E"})) {
    const bool leftBefore =
        !terminated.isEmpty() && terminated.datePart() < run.emp.PeriodStart.datePart();
    if (!leftBefore) endCycleOw = CapOwToLimit(run, run.PayPeriod, run.emp.CurrentSalary);
  }

  // openMonth starts at the first row's period, so that row joins monthOw rather than closing an
  // empty month.
  const bool found = y.findNearest({run.emp.EmpCode, yearText(run) + "01"});
  std::string openMonth = found ? y.field("PERIOD").asString() : std::string();
  Amount monthOw;
  for (; !y.eof(); y.next()) {
    const std::string period = y.field("PERIOD").asString();
    if (y.field("EMPCODE").asString() != run.emp.EmpCode || period > run.PayPeriod) break;
    if (period == run.PayPeriod) {
      if (y.field("CYCLE").asString() != run.PayCycle) {
        run.emp.PeriodOtherCyclesAwPaid += column(y, "ACTUAL_AW_PAID");
      }
      continue;
    }
    const Amount aw = column(y, "CPFAWWAGE");
    const Amount paid = column(y, "ACTUAL_AW_PAID");
    // Only months that carried or paid AW add to the AW sums; CpfMaxShortfall gathers AW that
    // exceeded what was paid.
    if (aw > kZero || paid > kZero) {
      run.emp.YtdAwPaid += paid;
      run.emp.YtdAw += aw;
      run.emp.CpfMaxShortfall += aw - paid;
    }
    run.emp.YtdMsoWage += column(y, "MSOADDWAGE");
    run.emp.YtdMsoAdd += column(y, "MSOADD");
    // OW is capped per month across its cycles: rows for month 01 with OW 3000 and 500 sum to
    // 3500, which is capped with month 01's limit when the first row of 02 arrives; the last month
    // is capped after the loop.
    if (period != openMonth) {
      run.emp.YtdCappedOw += CapOwToLimit(run, openMonth, monthOw);
      openMonth = period;
      monthOw = column(y, "CPFOWWAGE");
    } else {
      monthOw += column(y, "CPFOWWAGE");
    }
  }
  run.emp.YtdCappedOw += CapOwToLimit(run, openMonth, monthOw);

  const Amount ow = run.emp.CpfOrdinaryWage;
  const Amount otherOw = run.emp.OtherCyclesOwWage;
  const double monthsSoFar = run.emp.PeriodMonth;
  run.emp.CpfEmploymentStatus = GetEmploymentStatus(run);
  // A terminated employee has no recurring OW to project.
  if (gone(run)) {
    recurringOw = kZero;
  } else if (statusProjects(run.emp.CpfEmploymentStatus) && monthsSoFar > 0) {
    const Amount soFar = CapOwToLimit(run, run.PayPeriod, recurringOw + ow + otherOw) + endCycleOw +
                         run.emp.YtdCappedOw;
    // Annualises OW so far and removes what is already counted: 30000 after 3 months gives 120000,
    // less a capped year-to-date OW of 20000, leaves 100000.
    run.emp.ProjectedOwBalance = RoundCents(D(soFar) * 12 / monthsSoFar) - run.emp.YtdCappedOw;
  }

  run.emp.AwCeilingApplied = true;
  const Amount owAw = limit(run, CpfLimitKind::OwAw);
  const Amount now = CapOwToLimit(run, run.PayPeriod, ow + otherOw);
  Amount owWage;
  Amount room;
  // The rest of the year is projected at the capped monthly salary plus recurring OW: with
  // PeriodMonth 4 and a monthly 5000, rest is 5000 × 8 = 40000.
  if (!december(run) && !gone(run)) {
    const Amount monthly = CapOwToLimit(run, run.PayPeriod, run.emp.CurrentSalary + recurringOw);
    // Multiplies the raw amount by the whole month count, keeping the exact scaled value.
    const Amount rest = Amount::fromRaw(monthly.raw() * (12 - run.emp.PeriodMonth));
    owWage = rest + now + endCycleOw + run.emp.YtdCappedOw;
    room = owAw - owWage;
  } else if (terminated.isEmpty() || terminated.datePart() < run.emp.PeriodStart.datePart()) {
    room = owAw - (now + run.emp.YtdCappedOw);
    owWage = now + endCycleOw + run.emp.YtdCappedOw;
  } else if (run.PayCycle == "B" && otherOw.isZero()) {
    const Amount now2 =
        CapOwToLimit(run, run.PayPeriod, ow + otherOw + run.emp.CurrentSalary + recurringOw);
    room = owAw - (now2 + run.emp.YtdCappedOw);
    owWage = now2 + run.emp.YtdCappedOw;
  } else {
    owWage = now + endCycleOw + run.emp.YtdCappedOw;
    room = owAw - owWage;
  }
  CpfMaxRow row{room, owWage, std::nullopt};
  // With no OW at all this month, OWWAGE is annualised from salary and AWWAGE is left as stored;
  // otherwise AWWAGE gets the year's AW including this month's.
  if ((endCycleOw + ow + otherOw).isZero()) {
    if (monthsSoFar > 0) {
      const Amount monthly = CapOwToLimit(run, run.PayPeriod, run.emp.CurrentSalary + recurringOw);
      row.owWage = RoundCents(D(monthly + run.emp.YtdCappedOw) * 12 / monthsSoFar);
    }
  } else {
    row.awWage = run.emp.YtdAw + run.emp.CpfAdditionalWage + run.emp.OtherCyclesAwWage;
  }
  writeCpfMaxRow(run, yearText(run), row);
  run.emp.CpfMaxValue = room;
  return std::max(kZero, run.emp.CpfMaxValue - run.emp.YtdAwPaid);
}

Amount ComputeAwCeilingPre2004(TCountPayTrxObject& run) {
  startCeiling(run);
  sumEarlierMonths(run, false);
  const Amount monthAw = run.emp.CpfAdditionalWage + run.emp.OtherCyclesAwWage;
  Amount room;
  // In January the room is this month's AW up to the year's maximum; later it is the maximum less
  // the AW already counted.
  auto roomFrom = [&](Amount yearMax) {
    return run.PayPeriod.substr(4, 2) == "01" ? std::min(monthAw, yearMax)
                                              : yearMax - run.emp.YtdAw;
  };
  run.emp.CpfMaxWork = kZero;
  db::Table& t = cpf::CpfMaxTable(run);
  // Last year's CPFMAX row, when it exists, sets the starting maximum; a value of zero or less
  // returns the still-zero room at once.
  if (t.findKey({run.emp.EmpCode, std::to_string(run.emp.PeriodYear - 1)})) {
    const Amount previous = column(t, "CPFMAX");
    if (previous <= kZero) return room;
    run.emp.AwCeilingApplied = true;
    run.emp.CpfMaxWork = previous;
    room = roomFrom(run.emp.CpfMaxWork);
  }
  // The year closes in December or when the employee leaves within the period.
  const bool yearEnd = december(run) || leaving(run);
  Amount yearMax;
  const Amount ow = run.emp.YtdCappedOw + run.emp.CpfOrdinaryWage + run.emp.OtherCyclesOwWage;
  const Amount aw = run.emp.YtdAw + monthAw;
  // Only when OW and AW together exceed the "OwAw" limit is this year's maximum computed and
  // written.
  if (ow + aw > limit(run, CpfLimitKind::OwAw)) {
    yearMax = run.emp.CpfMaxWork = roomOfYear(run, ow);
    writeCpfMaxRow(run, yearText(run), {yearMax, ow, aw});
    if (yearEnd) {
      run.emp.AwCeilingApplied = true;
      room = roomFrom(run.emp.CpfMaxWork);
    }
  }
  // At year end the room is the year's maximum less AW paid; when no maximum was computed it stays
  // zero and the ceiling is marked as not applied.
  if (yearEnd) {
    room = yearMax - run.emp.YtdAwPaid;
    if (yearMax.isZero()) run.emp.AwCeilingApplied = false;
  }
  return room;
}

Amount ProjectAwCeilingPre2004(TCountPayTrxObject& run) {
  startCeiling(run);
  sumEarlierMonths(run, true);
  run.emp.CpfEmploymentStatus = GetEmploymentStatus(run);
  // The rest of the year's salary and recurring OW are folded into YtdCappedOw so the limit test
  // below sees a whole year.
  if (!leaving(run) && statusProjects(run.emp.CpfEmploymentStatus)) {
    const Amount rest = Amount::fromRaw(run.emp.CurrentSalary.raw() * (12 - run.emp.PeriodMonth));
    const Amount recurringOw = SumRecurringOrdinaryWages(run);
    run.emp.YtdCappedOw += rest + recurringOw;
    run.emp.ProjectedOwBalance = rest + recurringOw;
  }
  db::Table& t = cpf::CpfMaxTable(run);
  // BASIC from this year's CPFMAX row, when present, counts with the OW in both the limit test and
  // the maximum.
  const Amount base = t.findKey({run.emp.EmpCode, yearText(run)}) ? column(t, "BASIC") : kZero;
  const Amount ow = run.emp.YtdCappedOw + run.emp.CpfOrdinaryWage + run.emp.OtherCyclesOwWage;
  const Amount aw = run.emp.YtdAw + run.emp.CpfAdditionalWage + run.emp.OtherCyclesAwWage;
  // Within the limit no ceiling applies, and AwCeilingApplied stays false as startCeiling left it.
  if (base + ow + aw <= limit(run, CpfLimitKind::OwAw)) return kZero;
  run.emp.AwCeilingApplied = true;
  run.emp.CpfMaxValue = roomOfYear(run, ow + base);
  writeCpfMaxRow(run, yearText(run), {run.emp.CpfMaxValue, ow, aw});
  // Unlike the other projection routine, the result is not floored at zero.
  return run.emp.CpfMaxValue - run.emp.YtdAwPaid;
}

}  // namespace kalvo::engine
