// CPF wages and ceilings: the statutory limits, the cycle's CPF wage and its OW/AW split.
#include "engine/statutory/cpf_wages.h"

#include <algorithm>
#include <array>

#include "engine/count_pay_trx.h"
#include "engine/statutory/cpf_ceiling.h"
#include "engine/statutory/cpf_internal.h"
#include "engine/statutory/cpf_rates.h"
#include "engine/statutory/cpf_records.h"

namespace kalvo::engine {

namespace {

using cpf::D;
using cpf::RoundDollar;
using cpf::TruncateToDollar;

const Amount kZero;

// The statutory limits in whole dollars (PERCENT in percent) by kind and period window: up to
// 200312, 2004, 2005, 2006 to 201108, 201109 to 201112, from 201201. "OWAW" of 201109 to 201112
// is 79,333.00 unless the employee's last payment was before 201109 (see CpfLimitByPeriod).
constexpr int kWindows = 6;
// Rows are indexed by CpfLimitKind and columns by limitWindow. The static_assert ties the row
// count to the last kind.
constexpr std::array<std::array<int64_t, kWindows>, 5> kLimits = {{
    {7000, 6000, 5500, 5000, 5500, 5500},         // OWLIMITGOV
    {6000, 5500, 5000, 4500, 5000, 5000},         // OWLIMIT
    {100000, 93500, 85000, 76500, 79333, 85000},  // OWAW
    {72000, 66000, 60000, 54000, 23333, 60000},   // OW
    {40, 33, 30, 30, 30, 30},                     // PERCENT
}};
static_assert(static_cast<size_t>(CpfLimitKind::Percent) + 1 == kLimits.size(),
              "one row of limits per kind");

// Years up to 2005 are compared as text. From 2006 the full period decides: 201108 gives 3, 201109
// gives 4 and 201201 gives 5.
int limitWindow(const std::string& period) {
  const std::string year = period.substr(0, 4);
  if (year <= "2003") return 0;
  if (year == "2004") return 1;
  if (year == "2005") return 2;
  if (period <= "201108") return 3;
  if (period <= "201112") return 4;
  return 5;
}

bool voluntaryScheme(const TCountPayTrxObject& run) {
  // Any FundLevy starting with "VOL" counts as voluntary.
  return run.emp.FundLevy.rfind("VOL", 0) == 0;
}
bool fixedOrMpf(const TCountPayTrxObject& run) {
  return run.emp.FundLevy == "MPF" || run.emp.FundLevy == "FIX";
}

DateTime employeeDate(TCountPayTrxObject& run, const char* column) {
  return cpf::EmployeeDate(run, column);
}

// Only the date parts are compared, and both the period's first and last day count.
bool terminatedWithinPeriod(TCountPayTrxObject& run) {
  const DateTime t = employeeDate(run, "TERMINATION_DATE");
  return !t.isEmpty() && t.datePart() >= run.emp.PeriodStart.datePart() &&
         t.datePart() <= run.emp.PeriodEnd.datePart();
}

bool december(const TCountPayTrxObject& run) { return run.PayPeriod.substr(4, 2) == "12"; }

Amount times(Amount a, double factor) { return Amount::fromDouble(D(a) * factor); }

// CPFMAX of the row on which TableCPFMAX stands after the AW ceiling (0 when it stands nowhere).
Amount currentCpfMax(TCountPayTrxObject& run) {
  db::Table& t = cpf::CpfMaxTable(run);
  return t.eof() ? kZero : t.field("CPFMAX").asAmount();
}

// The yearly AW ceiling of the period and company; returns AwRoom.
Amount yearlyAwRoom(TCountPayTrxObject& run) {
  // IS_MALAYSIA_PAYROLL "T" selects the projecting ceilings; any other value selects the computing
  // ones. Before 200401 the pre-2004 pair is used.
  const bool projecting = run.companyOption("IS_MALAYSIA_PAYROLL") == "T";
  if (run.PayPeriod < "200401") {
    return projecting ? ProjectAwCeilingPre2004(run) : ComputeAwCeilingPre2004(run);
  }
  const Amount room = projecting ? ProjectAwCeiling(run) : ComputeAwCeiling(run);
  // The AW ceiling applies by default. A hire of the period's year whose last payment came in an
  // earlier period gets it only for a 2011 AW adjustment or in December.
  run.emp.AwCeilingApplied = true;
  const std::string lastPayment = cpf::PeriodOfDate(employeeDate(run, "LAST_PAYMENT_DATE"));
  if (lastPayment < run.PayPeriod && employeeDate(run, "HIRED_DATE").year() == run.emp.PeriodYear) {
    run.emp.AwCeilingApplied = FlagAwAdjustment2011(run) || december(run);
  }
  return room;
}

// Step 2 of the wage computation: the employee-side OW ceiling of the top band.
void setEmployeeCeiling(TCountPayTrxObject& run, double m2) {
  const double owLimit = D(CpfLimitByPeriod(run, run.PayPeriod, CpfLimitKind::OwLimit));
  const double rate = D(run.emp.CpfEmployeeRate);
  if (run.emp.CpfEmployeeMaxWage > kZero && rate != 0) {
    const double max = D(run.emp.CpfEmployeeMaxWage);
    // A rate above 1 is a percentage, otherwise a fraction. For example, max 1,000.00 at 20 or at
    // 0.2 both give 5,000, times m2.
    run.emp.CpfEmployeeCeiling = cpf::Settled(rate > 1 ? max * 100 / rate * m2 : max / rate * m2);
  } else {
    run.emp.CpfEmployeeCeiling = owLimit * m2;
  }
  // Outside MPF, a ceiling under the OW limit is replaced by the limit times m2.
  if (run.emp.FundLevy != "MPF" && run.emp.CpfEmployeeCeiling < owLimit) {
    run.emp.CpfEmployeeCeiling = owLimit * m2;
  }
}

// Step 6: the CPFMAX shortfall. Returns false when the cycle has no wage at all and the
// computation ends without a contribution.
bool takeCpfMaxShortfall(TCountPayTrxObject& run, double m2, Amount& room) {
  const Amount otherWages = run.emp.OtherCyclesOwWage + run.emp.OtherCyclesAwWage;
  // Without the AW ceiling, with base-year flag "Y", or for MPF and FIX, nothing is taken and the
  // computation goes on.
  if (!run.emp.AwCeilingApplied || run.emp.AwBaseYearFlag == "Y" || fixedOrMpf(run)) return true;
  const DateTime terminated = employeeDate(run, "TERMINATION_DATE");
  // The employee left before the period began but was last paid on or after its start.
  const bool paidAfterLeaving =
      !terminated.isEmpty() && terminated.datePart() < run.emp.PeriodStart.datePart() &&
      employeeDate(run, "LAST_PAYMENT_DATE").datePart() >= run.emp.PeriodStart.datePart();
  const bool yearEnd =
      FlagAwAdjustment2011(run) || december(run) || terminatedWithinPeriod(run) || paidAfterLeaving;
  // Outside the year-end cases this only checks that some wage exists; false ends the computation.
  if (!yearEnd) {
    return run.emp.CpfTotalWage > kZero || otherWages > kZero || run.emp.CpfAdditionalWage > kZero;
  }
  run.emp.CpfMaxShortfall = kZero;
  // unpaid is the AW earned earlier in the year that has not yet borne CPF.
  Amount unpaid = run.emp.YtdAw - run.emp.YtdAwPaid;
  const Amount cpfMax = currentCpfMax(run);
  if (run.emp.CpfAwSubject > kZero && unpaid > kZero) {
    // For example, CPFMAX 10,000 with 7,000 paid gives room 3,000. AW of 4,000 is then cut to
    // 3,000, and the earlier unpaid AW gets nothing.
    room = cpfMax - run.emp.YtdAwPaid;
    if (run.emp.CpfAwSubject > room && !run.emp.AwAdjusted2011) {
      run.emp.CpfAwSubject = room;
      unpaid = kZero;
    } else {
      // When room does not exceed unpaid, this AW is dropped so the room goes to earlier months.
      // For example, room 5,000, AW 1,000 and unpaid 2,000 leave room 4,000. With room 2,500, AW
      // is cut to 500 and room becomes 2,000.
      if (room <= unpaid) {
        run.emp.CpfAwSubject = kZero;
      } else if (room > run.emp.CpfAwSubject + unpaid) {
        room -= run.emp.CpfAwSubject;
      } else {
        run.emp.CpfMaxAwSpare = room - unpaid;
        run.emp.CpfAwSubject = std::min(run.emp.CpfAwSubject, run.emp.CpfMaxAwSpare);
        room = unpaid;
      }
      if (room.isZero()) {
        unpaid = run.emp.CpfAwSubject;
        run.emp.CpfAwSubject = kZero;
        room = unpaid;
      }
    }
  } else {
    room = cpfMax - run.emp.YtdAwPaid;
  }
  const bool midCycleStaying = run.PayCycle == "M" && terminated.isEmpty();
  // The shortfall is taken only with both room and unpaid AW, outside an "M" run of a staying
  // employee, and with a wage or a positive pay item. PendingMessage then triggers the catch-up in
  // ComputeCpfWages.
  if (room > kZero && !midCycleStaying && unpaid > kZero &&
      (!run.emp.CpfTotalWage.isZero() || !SumPositivePayItems(run).isZero())) {
    run.emp.PendingMessage = "Employee# " + run.emp.EmpCode +
                             " CPF contribution is adjusted due to CPFMAX shortfall, please verify "
                             "the CPF contributions.";
    // For example, room 3,000 and unpaid 2,000 give a shortfall of 2,000, and PriorMonthsAwPaid
    // becomes AW×m2 plus 2,000.
    run.emp.CpfMaxShortfall = std::min(room, unpaid);
    run.emp.PriorMonthsAwPaid = run.emp.CpfAwSubject > kZero
                                    ? times(run.emp.CpfAwSubject, m2) + run.emp.CpfMaxShortfall
                                    : run.emp.CpfMaxShortfall;
  }
  return true;
}

// Step 8: the priced wage from OW (up to the employee ceiling), the other cycles' OW and the AW
// subject to CPF.
void settlePricedWage(TCountPayTrxObject& run, double m2) {
  const double ow = D(run.emp.CpfOrdinaryWage);
  const double otherOw = D(run.emp.OtherCyclesOwWage);
  const double aw = D(run.emp.CpfAwSubject);
  if (fixedOrMpf(run)) {
    // MPF and FIX take neither the employee ceiling nor PrRatio.
    run.emp.CpfTotalWage = RoundCents((ow + otherOw) * m2 + aw);
  } else {
    // For example, OW 4,000 and other OW 2,000 at m2 1 and ratio 1 give o = 6,000. A ceiling of
    // 5,000 with band 2 or more prices 5,000 plus AW.
    const double o = (ow * m2 + otherOw) * run.emp.PrRatio;
    if (run.emp.CpfEmployeeCeiling <= o && run.emp.CpfBand >= 2) {
      run.emp.CpfTotalWage = RoundCents(run.emp.CpfEmployeeCeiling + aw);
    } else if (run.emp.CpfEmployeeCeiling > o && run.emp.CpfBand >= 1) {
      run.emp.CpfTotalWage = RoundCents((ow + otherOw) * m2 * run.emp.PrRatio + aw);
    } else {
      // Band 0, or band 1 with o at or above the ceiling, keeps the wage as it is, rounded.
      run.emp.CpfTotalWage = RoundCents(run.emp.CpfTotalWage);
    }
  }
  // PrProratedOw is set only for a partial ratio, and reselectBand reads it.
  if (run.emp.PrRatio != 1.0) {
    run.emp.PrProratedOw = RoundCents((otherOw + ow) * run.emp.PrRatio) +
                           run.emp.OtherCyclesAwWage + run.emp.CpfAdditionalWage;
  }
}

// Step 9: the band of the adjusted wage. The rates that the scheme itself fixes (MPF with its
// waiting period, FIX, a "B" run kept apart) are not re-chosen.
void reselectBand(TCountPayTrxObject& run, double m2, Amount base) {
  if (run.PayPeriod <= "200706" || fixedOrMpf(run) ||
      (run.PayCycle == "B" && run.emp.CycleBFlag == "L")) {
    return;
  }
  const bool prorated = !run.emp.PrProratedOw.isZero() && run.emp.PrRatio != 1.0;
  if (run.PayCycle == "M") {
    // An "M" run bands on the month's wage times m2: either the prorated OW, or this cycle's base
    // plus the other cycles' OW and AW at PrRatio.
    SelectCpfNewBand(run, prorated
                              ? times(run.emp.PrProratedOw, m2)
                              : times(base + run.emp.OtherCyclesAwWage + run.emp.OtherCyclesOwWage,
                                      m2 * run.emp.PrRatio));
  } else if (prorated) {
    SelectCpfNewBand(run, run.emp.PrProratedOw);
  } else if (run.emp.PrRatio == 1.0) {
    // The OW is capped to the period's limit and all AW is added. This total is also kept in
    // PrProratedOw.
    run.emp.PrProratedOw =
        CapOwToLimit(run, run.PayPeriod, run.emp.OtherCyclesOwWage + run.emp.CpfOrdinaryWage) +
        run.emp.OtherCyclesAwWage + run.emp.CpfAdditionalWage;
    SelectCpfNewBand(run, run.emp.PrProratedOw);
  }
}

// Step 13 and the pricing of earlier months: the voluntary percentages join the rates.
void addVoluntaryRates(TCountPayTrxObject& run, bool percentages) {
  if (percentages) {
    // Up to 200706 the rates are percentages and the funds are added as they stand. Later a fund
    // of 1.5 adds 0.015. The employer rate takes both funds.
    run.emp.CpfEmployerRate += run.emp.VoluntaryEmployerFund + run.emp.VoluntaryEmployeeFund;
    run.emp.CpfEmployeeRate += run.emp.VoluntaryEmployeeFund;
  } else {
    run.emp.CpfEmployerRate += Amount::fromDouble(D(run.emp.VoluntaryEmployerFund) / 100);
    run.emp.CpfEmployeeRate += Amount::fromDouble(D(run.emp.VoluntaryEmployeeFund) / 100);
  }
}

void priceContribution(TCountPayTrxObject& run) {
  const bool old = run.PayPeriod <= "200706";
  // Each call adds the voluntary rates to whatever the rates hold at that moment.
  addVoluntaryRates(run, old);
  if (old) {
    ComputeCpfOldContribution(run);
  } else {
    ComputeCpfNewContribution(run);
  }
}

// Step 16: the two warnings.
void warnAboutAw(TCountPayTrxObject& run) {
  const bool yearEnd = (december(run) && employeeDate(run, "TERMINATION_DATE").isEmpty()) ||
                       terminatedWithinPeriod(run);
  // From 200401, the year-end cases (December without a termination, or a termination within the
  // period) get no warning.
  if (run.PayPeriod >= "200401" && yearEnd) return;
  if (run.emp.CpfAwSubject < kZero && run.emp.CpfAdditionalWage > kZero) {
    run.WriteErrorLog("Employee#" + run.emp.EmpCode +
                      " Invalid Negative CPF Earned Additional Wages!");
  } else if (run.emp.CpfAwSubject > MidCycleAwWithoutCpf(run) + run.emp.CpfAdditionalWage &&
             run.PayCycle != "Z") {
    run.WriteErrorLog("Employee#" + run.emp.EmpCode +
                      " CPF contribution being adjusted by the Additional wages of other pay "
                      "cycle!");
  }
}

// Step 17: the OW and AW shares of the two contributions.
void splitOwAw(TCountPayTrxObject& run, double m1) {
  // Rates up to 200706 are percentages, and scale turns them into fractions.
  const double scale = run.PayPeriod <= "200706" ? 0.01 : 1.0;
  const double rEE = D(run.emp.CpfEmployeeRate) * scale;
  const double rER = D(run.emp.CpfEmployerRate) * scale;
  const double awSubject = D(run.emp.CpfAwSubject);
  const Amount owLimit = CpfLimitByPeriod(run, run.PayPeriod, CpfLimitKind::OwLimit);
  auto dollars = [](double v) { return Amount::fromDouble(v); };
  run.emp.AwEmployeeCpf = run.emp.AwEmployerCpf = run.emp.OwEmployeeCpf = run.emp.OwEmployerCpf =
      kZero;
  // Once the month's OW reaches the limit, the OW share is priced on the limit and AW takes the
  // rest. For example, 5,000 at ER 0.17 gives 850, and the AW share is the employer total less
  // 850.
  if (run.emp.OtherCyclesOwWage + run.emp.CpfOrdinaryWage >= owLimit) {
    run.emp.OwEmployeeCpf = dollars(TruncateToDollar(-D(owLimit) * rEE));
    run.emp.OwEmployerCpf = dollars(RoundDollar(D(owLimit) * rER));
    run.emp.AwEmployeeCpf = run.emp.CpfEmployeeAmount - run.emp.OwEmployeeCpf;
    run.emp.AwEmployerCpf = run.emp.CpfEmployerAmount - run.emp.OwEmployerCpf;
    return;
  }
  // Bands 4 and 5 price AW directly. With no OW the whole contribution goes to AW.
  if (run.emp.CpfBand == 4 || run.emp.CpfBand == 5) {
    if (awSubject > 0) {
      run.emp.AwEmployeeCpf = dollars(TruncateToDollar(-awSubject * rEE));
      run.emp.AwEmployerCpf = dollars(RoundDollar(awSubject * rER));
    }
    if (run.emp.CpfOrdinaryWage.isZero()) {
      run.emp.AwEmployeeCpf = run.emp.CpfEmployeeAmount;
      run.emp.AwEmployerCpf = run.emp.CpfEmployerAmount;
      return;
    }
  } else if (run.emp.CpfBand >= 1 && run.emp.CpfBand <= 3) {
    const double minusEE = D(run.emp.CpfBandMinusEmployee);
    const double minusER = D(run.emp.CpfBandMinusEmployer);
    // In graduated bands 1 to 3, AW above the band's minus amount is priced at the rate plus the
    // add amount. Both parts are then scaled by m1.
    const double e =
        awSubject > minusEE ? (awSubject - minusEE) * rEE + D(run.emp.CpfBandAddEmployee) : 0.0;
    const double r =
        awSubject > minusER ? (awSubject - minusER) * rER + D(run.emp.CpfBandAddEmployer) : 0.0;
    // The employer AW share is the rounded total less the truncated employee part.
    const double total = RoundDollar(r + e);
    const double employee = TruncateToDollar(e);
    run.emp.AwEmployeeCpf = dollars(TruncateToDollar(-employee * m1));
    run.emp.AwEmployerCpf = dollars(RoundDollar((total - employee) * m1));
  } else {
    // Any other band leaves all four shares at 0.
    return;
  }
  // The OW shares are whatever remains of each contribution.
  run.emp.OwEmployeeCpf = run.emp.CpfEmployeeAmount - run.emp.AwEmployeeCpf;
  run.emp.OwEmployerCpf = run.emp.CpfEmployerAmount - run.emp.AwEmployerCpf;
}

// What ContributeOnPriorMonthsAw changes while it prices earlier months, put back on every exit.
class PriorMonthsState {
 public:
  // Captures the CpfValues part of emp, the OW, the total wage and PayPeriod when the catch-up
  // starts.
  explicit PriorMonthsState(TCountPayTrxObject& run)
      : run_(run),
        period_(run.PayPeriod),
        values_(static_cast<const CpfValues&>(run.emp)),
        ordinaryWage_(run.emp.CpfOrdinaryWage),
        totalWage_(run.emp.CpfTotalWage) {}
  // One object serves one catch-up; a copy would restore twice.
  PriorMonthsState(const PriorMonthsState&) = delete;
  PriorMonthsState& operator=(const PriorMonthsState&) = delete;
  ~PriorMonthsState() {
    // The rates, band, scheme, age and the other cycles' sums of the processing period return;
    // what the earlier months produced (CpfCatchUpValues) is kept. The wages and the period that
    // the catch-up borrowed to price the earlier months return as well.
    static_cast<CpfValues&>(run_.emp) = values_;
    run_.emp.CpfOrdinaryWage = ordinaryWage_;
    run_.emp.CpfTotalWage = totalWage_;
    run_.PayPeriod = period_;
    // AW of a month left unpriced did not bear CPF: it stays unpaid for a later run to catch up.
    run_.emp.PriorMonthsAwPaid -= unpriced_;
    // These lines follow the restore. For example, PriorMonthsAwPaid 3,000 with 500 unpriced
    // leaves a CpfAwSubject of 2,500.
    if (run_.emp.PriorMonthsAwPaid > kZero) run_.emp.CpfAwSubject = run_.emp.PriorMonthsAwPaid;
  }
  const std::string& processingPeriod() const { return period_; }
  // Records AW of an earlier month that the catch-up could not price.
  void leaveUnpriced(Amount aw) { unpriced_ += aw; }
  void priced() { pricedAny_ = true; }
  // Earlier months' AW was met but none of it could be priced.
  bool onlyUnpriced() const { return !pricedAny_ && unpriced_ > kZero; }

 private:
  TCountPayTrxObject& run_;
  const std::string period_;
  const CpfValues values_;
  const Amount ordinaryWage_;
  const Amount totalWage_;
  Amount unpriced_;
  bool pricedAny_ = false;
};

// Prices `take` of AW for the earlier month PayPeriod at that month's rates; false when the rate
// table has no row for it (logged; nothing is priced).
bool priceEarlierMonth(TCountPayTrxObject& run, Amount take, const std::string& processing) {
  const std::string period = run.PayPeriod;
  // PayPeriod already holds the earlier month, and the age and scheme are recomputed as of it.
  CpfCategoryForPeriod(run, period);
  run.emp.CpfAwSubject = run.emp.CpfTotalWage = take;
  // The band is chosen on a fixed 5,000.00, not on `take`.
  const Amount fullWage = Amount::fromUnits(5000);
  if (period > "200706") {
    if (!LocateCpfRateRow(run, CpfRateTableName(period), run.emp.CpfScheme)) return false;
    SelectCpfNewBand(run, fullWage);
    priceContribution(run);
    // Only periods after 200706 write a CPFTRX row, keyed by the processing period and the month
    // priced.
    WriteCpfTrxRecord(run, processing, std::to_string(run.emp.CpfBand), run.emp.CpfScheme, period);
  } else {
    if (!LocateCpfRateRow(run, "CPF", run.emp.CpfScheme)) return false;
    SelectCpfOldBand(run, fullWage);
    run.emp.CpfTotalWage = take;
    run.emp.CpfAwSubject = take;
    priceContribution(run);
  }
  return true;
}

}  // namespace

Amount CpfLimitByPeriod(TCountPayTrxObject& run, const std::string& period, CpfLimitKind kind) {
  const int window = limitWindow(period);
  int64_t units = kLimits[static_cast<size_t>(kind)][static_cast<size_t>(window)];
  // Only OWAW in window 4 depends on the employee: a terminated employee last paid before 201109
  // gets 76,500 instead of 79,333.
  if (kind == CpfLimitKind::OwAw && window == 4) {
    const DateTime terminated = employeeDate(run, "TERMINATION_DATE");
    const DateTime lastPayment = employeeDate(run, "LAST_PAYMENT_DATE");
    if (!terminated.isEmpty() && !lastPayment.isEmpty() &&
        cpf::PeriodOfDate(lastPayment) < "201109") {
      units = 76500;
    }
  }
  return Amount::fromUnits(units);
}

Amount CpfWageLimit(TCountPayTrxObject& run, const std::string& period) {
  // The floor is 4,500 before 201109 and 5,000 after. For example, max 1,200 at 0.2 gives 6,000,
  // while a rate of 0 gives the floor.
  const Amount floor = Amount::fromUnits(period < "201109" ? 4500 : 5000);
  const double rate = D(run.emp.CpfEmployeeRate);
  if (rate == 0) return floor;
  const double max = D(run.emp.CpfEmployeeMaxWage);
  const double limit = TruncateToDollar(period < "200707" ? max * 100 / rate : max / rate);
  return std::max(floor, Amount::fromDouble(limit));
}

Amount CapOwToLimit(TCountPayTrxObject& run, const std::string& period, Amount amount) {
  const Amount limit = voluntaryScheme(run) ? CpfWageLimit(run, period)
                                            : CpfLimitByPeriod(run, period, CpfLimitKind::OwLimit);
  return std::min(amount, limit);
}

Amount CapOwToYearCeiling(TCountPayTrxObject& run, const std::string& period, Amount amount) {
  if (voluntaryScheme(run)) return std::min(amount, CpfWageLimit(run, period));
  // The year is compared as text: 2003 or earlier gives 6,000, 2004 gives 5,500, 2005 or from
  // 201109 gives 5,000, and anything else 4,500. An empty period gets 4,500.
  const std::string year = period.substr(0, std::min<size_t>(4, period.size()));
  int64_t ceiling = 4500;
  if (!year.empty() && year <= "2003") {
    ceiling = 6000;
  } else if (year == "2004") {
    ceiling = 5500;
  } else if (year == "2005" || period >= "201109") {
    ceiling = 5000;
  }
  return std::min(amount, Amount::fromUnits(ceiling));
}

bool FlagAwAdjustment2011(TCountPayTrxObject& run) {
  // The answer is also stored in AwAdjusted2011, which takeCpfMaxShortfall reads after calling
  // this.
  run.emp.AwAdjusted2011 = !(run.emp.YtdAw - run.emp.YtdAwPaid).isZero() &&
                           !run.emp.CpfAwSubject.isZero() && run.PayPeriod >= "201109" &&
                           run.PayPeriod <= "201112";
  return run.emp.AwAdjusted2011;
}

Amount MidCycleAwWithoutCpf(TCountPayTrxObject& run) {
  if (run.PayCycle == "M" || !run.HasOtherWageSummaries()) return kZero;
  db::Table& y = cpf::WageSummaries(run);
  if (!y.findKey({run.emp.EmpCode, run.PayPeriod, "M"})) return kZero;
  // The "M" cycle's AW counts only when its row carries no employer CPF.
  return y.field("EMPLOYERCPF").asAmount().isZero() ? y.field("CPFAWWAGE").asAmount() : kZero;
}

Amount SumPositivePayItems(TCountPayTrxObject& run) {
  db::Table& items = run.payItems();
  db::Query& codes = Required(run.wwTableAllowance, "pay codes (ALLOWNCE)");
  Amount sum;
  for (items.first(); !items.eof(); items.next()) {
    const Amount amount = items.field("AMOUNT").asAmount();
    if (amount <= kZero) continue;
    // Items whose code is missing from ALLOWNCE, or whose IS_ABSENT is "X", are left out.
    if (!codes.locate({"ALLOW_CODE"}, {items.field("ALLW_DED_CODE").asString()})) continue;
    if (codes.field("IS_ABSENT").asString() != "X") sum += amount;
  }
  return sum;
}

void ContributeOnPriorMonthsAw(TCountPayTrxObject& run) {
  run.emp.PriorMonthsEmployeeCpf = run.emp.PriorMonthsEmployerCpf = kZero;
  {
    // Until the closing brace, PayPeriod, the wages and CpfValues are borrowed. The destructor
    // restores them before UpdateCpfTrxWages runs with the processing period.
    PriorMonthsState kept(run);
    const std::string& processing = kept.processingPeriod();
    // The other cycles' sums are zeroed so each earlier month is priced on its taken AW alone.
    run.emp.OtherCyclesEmployeeCpf = run.emp.OtherCyclesEmployerCpf = kZero;
    run.emp.CpfOrdinaryWage = run.emp.OtherCyclesOwWage = kZero;
    run.emp.OtherCyclesCpfOwWage = run.emp.OtherCyclesCpfAwWage = kZero;
    run.emp.CpfTotalWage = run.emp.CpfAwSubject = run.emp.CpfMaxShortfall;

    db::Table& y = cpf::WageSummaries(run);
    // The walk starts in January of the processing year, for example 201201 for 201203. It stops
    // at the processing month, at another employee, or once the shortfall is used up.
    for (bool on = y.findNearest({run.emp.EmpCode, processing.substr(0, 4) + "01"});
         on && !y.eof() && run.emp.CpfMaxShortfall > kZero; y.next()) {
      const std::string period = y.field("PERIOD").asString();
      if (y.field("EMPCODE").asString() != run.emp.EmpCode || period >= processing) break;
      run.PayPeriod = period;
      // For example, CPFAWWAGE 3,000 with 1,000 paid and a shortfall of 1,500 gives take 1,500,
      // and the walk then ends.
      const Amount unpaid = y.field("CPFAWWAGE").asAmount() - y.field("ACTUAL_AW_PAID").asAmount();
      if (unpaid <= kZero) continue;
      const Amount take = std::min(unpaid, run.emp.CpfMaxShortfall);
      // The shortfall drops even when the month cannot be priced; leaveUnpriced records that AW
      // for the destructor.
      run.emp.CpfMaxShortfall -= take;
      // Pricing the month reads the rate table and writes CPFTRX; the walk's cursor stays.
      if (priceEarlierMonth(run, take, processing)) {
        run.emp.PriorMonthsEmployeeCpf += run.emp.CpfEmployeeAmount;
        run.emp.PriorMonthsEmployerCpf += run.emp.CpfEmployerAmount;
        kept.priced();
      } else {
        kept.leaveUnpriced(take);
      }
    }
    // None of the earlier months' AW was priced: the contribution was not adjusted.
    if (kept.onlyUnpriced()) run.emp.PendingMessage.clear();
  }
  UpdateCpfTrxWages(run);
}

void ComputeCpfWages(TCountPayTrxObject& run) {
  // m2 scales the wages, ceilings and bands; m1 scales the final AW subject and the graduated AW
  // shares.
  const double m2 = D(run.emp.CpfWageMultiplier);
  const double m1 = D(run.emp.CpfMultiplier);
  const Amount ow = run.emp.CpfOrdinaryWage;
  const Amount aw = run.emp.CpfAdditionalWage;
  // This is the month's AW: this cycle's plus the other cycles'.
  const Amount monthAw = aw + run.emp.OtherCyclesAwWage;
  // 1. Work values of this computation, the CPFMAX catch-up's included.
  run.emp.PriorMonthsEmployeeCpf = run.emp.PriorMonthsEmployerCpf = run.emp.PriorMonthsAwPaid =
      kZero;
  run.emp.CpfEmployeeCeiling = run.emp.CpfEmployerCeiling = 0.0;
  run.emp.YtdCappedOw = run.emp.YtdAw = run.emp.CpfMaxWork = run.emp.CpfMaxShortfall = kZero;
  run.emp.AwBaseYearFlag = "F";
  run.emp.PendingMessage.clear();
  Amount room;

  setEmployeeCeiling(run, m2);
  // 3 and 4. The AW subject to CPF is set before the ceiling asks FlagAwAdjustment2011 about it.
  run.emp.CpfAwSubject = times(monthAw, m2);
  const Amount awRoom = yearlyAwRoom(run);
  // With "N" the ceiling is still computed but never applied; other values keep what yearlyAwRoom
  // decided.
  if (run.companyOption("IS_MALAYSIA_PAYROLL") == "N") run.emp.AwCeilingApplied = false;
  // Setting it again discards whatever the ceiling computation left in CpfAwSubject.
  run.emp.CpfAwSubject = times(monthAw, m2);

  // 5. The yearly AW room.
  const bool hiredThisYear = employeeDate(run, "HIRED_DATE").year() == run.emp.PeriodYear;
  // The AW is capped to the room times m2, and a room of 0 or less removes it. For example, AW
  // 4,000 with room 2,500 at m2 1 gives 2,500.
  if (!fixedOrMpf(run) && (run.emp.AwCeilingApplied || hiredThisYear) &&
      run.emp.CpfAwSubject > kZero) {
    run.emp.CpfAwSubject =
        awRoom <= kZero ? kZero : std::min(run.emp.CpfAwSubject, times(awRoom, m2));
  }
  // A false return leaves CpfTotalWage and the contributions as they were.
  if (!takeCpfMaxShortfall(run, m2, room)) return;

  const Amount base = ow + aw;  // 7. this cycle's own wage
  settlePricedWage(run, m2);
  reselectBand(run, m2, base);

  // 10. A capped AW on a small wage: price on the full wage, scale back to the capped one.
  run.emp.CpfGraduatedOnFullWage = false;
  run.emp.CpfCappedWage = kZero;
  // For example, OW 1,000 with AW cut from 800 to 200 gives a wage of 1,200. The price is then
  // taken on 1,800, and CpfCappedWage keeps 1,200.
  if (run.PayPeriod >= "200701" && run.emp.CpfTotalWage > kZero &&
      run.emp.CpfTotalWage < Amount::fromUnits(1500) &&
      run.emp.CpfAwSubject != times(monthAw, m2) && monthAw > kZero && run.emp.PrRatio == 1.0) {
    run.emp.CpfGraduatedOnFullWage = true;
    run.emp.CpfCappedWage = run.emp.CpfTotalWage;
    run.emp.CpfTotalWage = run.emp.OtherCyclesOwWage + run.emp.CpfOrdinaryWage + monthAw;
  }

  // 11. Paid after leaving in an earlier month with the year's room used up.
  const Amount cpfMax = currentCpfMax(run);
  const DateTime terminated = employeeDate(run, "TERMINATION_DATE");
  // The employee left in an earlier period and was paid later, and CPFMAX is used up. The wage is
  // then limited to OWAW less the year's capped OW and AW paid; for example, 85,000 − (60,000 +
  // 20,000) = 5,000.
  if (cpfMax - (run.emp.CpfAwSubject + run.emp.YtdAwPaid) <= kZero && !terminated.isEmpty() &&
      terminated < employeeDate(run, "LAST_PAYMENT_DATE") &&
      cpf::PeriodOfDate(terminated) < run.PayPeriod) {
    const Amount rest = CpfLimitByPeriod(run, run.PayPeriod, CpfLimitKind::OwAw) -
                        (run.emp.YtdCappedOw + run.emp.YtdAwPaid);
    if (rest >= kZero && rest < run.emp.CpfTotalWage) {
      run.emp.CpfTotalWage = rest;
      // The OW is replaced only when there is OW.
      if (run.emp.OtherCyclesOwWage + run.emp.CpfOrdinaryWage > kZero) {
        run.emp.CpfOrdinaryWage = rest;
      }
    }
  }

  // 12. No wage, no contribution.
  if ((room <= kZero && aw > kZero && run.emp.CpfTotalWage.isZero()) ||
      (run.emp.CpfTotalWage <= kZero &&
       (run.emp.OtherCyclesOwWage + run.emp.OtherCyclesAwWage).isZero() && aw <= kZero)) {
    return;
  }

  run.emp.CpfMaxWork = run.emp.CpfTotalWage;
  priceContribution(run);

  // 14. The CPFMAX catch-up of earlier months' AW.
  if (!run.emp.PendingMessage.empty()) {
    // This month's contributions are kept, and its CPFTRX row written, before the catch-up prices
    // earlier months into the same fields.
    const Amount employee = run.emp.CpfEmployeeAmount;
    const Amount employer = run.emp.CpfEmployerAmount;
    WriteCpfTrxRecord(run, run.PayPeriod, std::to_string(run.emp.CpfBand), run.emp.CpfScheme,
                      run.PayPeriod);
    ContributeOnPriorMonthsAw(run);
    run.emp.CpfEmployeeAmount = employee + run.emp.PriorMonthsEmployeeCpf;
    run.emp.CpfEmployerAmount = employer + run.emp.PriorMonthsEmployerCpf;
    UpdateCpfTrxWages(run);
  }

  // The AW is scaled by m1, less the AW the other cycles already paid.
  run.emp.CpfAwSubject = times(run.emp.CpfAwSubject, m1) - run.emp.OtherCyclesAwPaid;  // 15
  warnAboutAw(run);
  splitOwAw(run, m1);
  // CpfTotalWage ends as this cycle's own OW plus AW, not the priced wage; CpfMaxWork keeps the
  // priced one.
  run.emp.CpfTotalWage = base;  // 18
}

}  // namespace kalvo::engine
