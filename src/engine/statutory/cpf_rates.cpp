// CPF rate tables and contributions.
#include "engine/statutory/cpf_rates.h"

#include <cstdlib>

#include "engine/compute_employee_pay.h"
#include "engine/count_pay_trx.h"
#include "engine/rate_formulas.h"
#include "engine/rules/rule_support.h"
#include "engine/statutory/cpf_internal.h"
#include "engine/statutory/cpf_records.h"
#include "engine/statutory/cpf_scheme.h"
#include "engine/statutory/cpf_wages.h"
#include "platform/base/error.h"
#include "platform/base/format.h"

namespace kalvo::engine {

namespace {

using cpf::D;
using cpf::RoundDollar;
using cpf::TruncateToDollar;

// The value every rate, band amount, maximum and contribution below is cleared to, and the value
// the rate and maximum tests compare against.
const Amount kZero;

// Compares "YYYYMM" strings, which sort the way their periods do because they are fixed-width
// digits; both ends count, so "201512" is within "201501" to "201512".
bool within(const std::string& period, const char* from, const char* to) {
  return period >= from && period <= to;
}

// Switches TableCPF to `name` and opens it; the table stays open while the name is the same.
db::Table& openRateTable(TCountPayTrxObject& run, const std::string& name) {
  // The row cursor is kept when the table stays open, which is what lets the loads read the row
  // that findRateRow left current.
  db::Table& t = cpf::RateTable(run);
  // The open table's name is canonicalised before the test; the names passed in are those
  // CpfRateTableName returns.
  if (!t.isOpen() || db::canonicalTableName(t.tableName()) != name) {
    t.close();
    t.setTableName(name);
    t.open();
  }
  return t;
}

// Field readers on the table's current row; rateOf goes through a double because the rate columns
// are stored as numbers, not money.
double num(db::Table& t, const char* column) { return t.field(column).asDouble(); }
Amount money(db::Table& t, const char* column) { return t.field(column).asAmount(); }
Amount rateOf(db::Table& t, const std::string& column) {
  return Amount::fromDouble(t.field(column).asDouble());
}

// A table rate above 1 is a percentage.
Amount asFraction(Amount rate) {
  // A stored 17 becomes 0.17, while 0.17 stays as it is; a rate of exactly 1 is left as 1.
  return rate > Amount::fromUnits(1) ? Amount::fromDouble(D(rate) / 100) : rate;
}

// The first row of the key year and category whose ages hold AgeYears; the walk stops at a later
// year or another category.
bool findRateRow(TCountPayTrxObject& run, db::Table& t, int keyYear, const std::string& category) {
  // The rows of the key year and category, in age order (the walk ends at the next key).
  for (bool on = t.findKey({std::to_string(keyYear), category}, {.walk = 5}); on && !t.eof();
       t.next()) {
    // YEAR is compared as a number, so once the walk passes to a later year the search stops
    // instead of matching that year's ages.
    if (std::atoi(t.field("YEAR").asString().c_str()) > keyYear ||
        t.field("CPF_CAT").asString() != category) {
      return false;
    }
    const Amount from = Amount::fromDouble(num(t, "AGE_FROM"));
    const Amount to = Amount::fromDouble(num(t, "AGE_TO"));
    // A zero AGE_TO leaves the row open above; an age of 62.3 skips a row 55 to 60 and matches a
    // row 60 to 0.
    if (run.emp.AgeYears < from || (!to.isZero() && run.emp.AgeYears > to)) continue;
    return true;
  }
  return false;
}

// Text shared by the missing-row error and the once-only log, with the age to two decimals.
std::string rowDescription(TCountPayTrxObject& run, const std::string& table, int keyYear,
                           const std::string& category) {
  return table + " has no rate row for year " + std::to_string(keyYear) + ", scheme " + category +
         " and age " + run.emp.AgeYears.toString(2) + " (Employee# " + run.emp.EmpCode + ")";
}

void clearBandAmounts(TCountPayTrxObject& run) {
  run.emp.CpfBandMinusEmployee = run.emp.CpfBandMinusEmployer = kZero;
  run.emp.CpfBandAddEmployee = run.emp.CpfBandAddEmployer = kZero;
}

void clearBracketAmounts(TCountPayTrxObject& run) {
  run.emp.CpfFractor1 = run.emp.CpfFractor2 = run.emp.CpfFractor1A = run.emp.CpfFractor2A = kZero;
  run.emp.CpfBandAmount1 = run.emp.CpfBandAmount2 = kZero;
}

// Only the new-table load passes true, so a "FIXCPF" voluntary description zeroes both funds under
// the banded tables only.
void readVoluntaryFunds(TCountPayTrxObject& run, bool fixedCpfHasNone) {
  db::Query& e = run.employee();
  run.emp.VoluntaryEmployerFund = e.field("ER_VOLNTRY_FUND").asAmount();
  run.emp.VoluntaryEmployeeFund = e.field("EE_VOLNTRY_FUND").asAmount();
  if (fixedCpfHasNone && e.field("VOLNTRY_DESC").asString() == "FIXCPF") {
    run.emp.VoluntaryEmployerFund = run.emp.VoluntaryEmployeeFund = kZero;
  }
}

// What both rate loads start from: no rates, bands, brackets or maxima yet, the employee's
// voluntary funds (a fixed CPF has none under the new table) and whole-month multipliers.
void startRateLoad(TCountPayTrxObject& run, bool fixedCpfHasNone) {
  // Both loaders call this before anything else, so no rate or amount from the previous employee
  // or period survives into the choice below.
  run.emp.CpfEmployerRate = run.emp.CpfEmployeeRate = kZero;
  readVoluntaryFunds(run, fixedCpfHasNone);
  clearBandAmounts(run);
  clearBracketAmounts(run);
  run.emp.CpfEmployerMaxWage = run.emp.CpfEmployeeMaxWage = kZero;
  run.emp.CpfMultiplier = run.emp.CpfWageMultiplier = Amount::fromUnits(1);
}

// The half-month rule: cycle "M" priced on twice its wage and charged half the contribution.
void applyHalfMonth(TCountPayTrxObject& run) {
  // With the wage doubled and the multiplier at a half, a 700 half-month is banded as 1,400, and
  // each finished contribution is halved.
  run.emp.CpfMultiplier = Amount::fromDouble(0.5);
  run.emp.CpfWageMultiplier = Amount::fromUnits(2);
  // This runs before addOtherCycleWages, whose sums are then multiplied by the same 2.
  run.emp.CpfTotalWage = run.emp.CpfTotalWage + run.emp.CpfTotalWage;
}

bool midCycleWithoutLeaving(TCountPayTrxObject& run) {
  // True for cycle "M" unless the employment status is also "M".
  return run.PayCycle == "M" && GetEmploymentStatus(run) != "M";
}

// Unless the PR proration already covers the month: the other cycles' wages join the CPF wage.
void addOtherCycleWages(TCountPayTrxObject& run) {
  // SumOtherCycleCpfWages fills the other cycles' OW and AW read next; with a multiplier of 2,
  // another cycle's 600 OW and no AW add 1,200.
  if (run.emp.PrProrated) return;
  SumOtherCycleCpfWages(run);
  run.emp.CpfTotalWage += Amount::fromDouble(
      D(run.emp.OtherCyclesOwWage + run.emp.OtherCyclesAwWage) * D(run.emp.CpfWageMultiplier));
}

// The MPF waiting period: no contribution before the month after the one that holds hire + 60
// days (or an earlier termination).
bool inMpfWaitingPeriod(TCountPayTrxObject& run, bool terminationCounts) {
  // Hired on 10 March plus 60 days is 9 May; any period whose first day is before 28 May is
  // waiting, so May waits and June pays. The 28th exists in every month, so the test covers d's
  // whole month.
  DateTime d = cpf::EmployeeDate(run, "HIRED_DATE") + 60;
  const DateTime terminated = cpf::EmployeeDate(run, "TERMINATION_DATE");
  if (terminationCounts && !terminated.isEmpty() && terminated < d) d = terminated;
  const DateTime firstOfPeriod = DateTime::fromYmd(run.emp.PeriodYear, run.emp.PeriodMonth, 1);
  return firstOfPeriod.datePart() < DateTime::fromYmd(d.year(), d.month(), 28).datePart();
}

// Bands 1 to 4 of the banded tables: rates and the ADD and MINUS amounts.
void takeBand(TCountPayTrxObject& run, db::Table& t, int band) {
  // Band 3 reads "S3_ER%", "S3_EE%", "S3_ADD_ER", "S3_MINUS_EE" and the like.
  const std::string s = "S" + std::to_string(band) + "_";
  run.emp.CpfBand = band;
  run.emp.CpfEmployerRate = rateOf(t, s + "ER%");
  run.emp.CpfEmployeeRate = rateOf(t, s + "EE%");
  run.emp.CpfBandAddEmployer = money(t, (s + "ADD_ER").c_str());
  run.emp.CpfBandAddEmployee = money(t, (s + "ADD_EE").c_str());
  run.emp.CpfBandMinusEmployer = money(t, (s + "MINUS_ER").c_str());
  run.emp.CpfBandMinusEmployee = money(t, (s + "MINUS_EE").c_str());
}

// The general band rules of the banded tables for `wage`; a band 4 or 3 without an employer
// rate is passed over.
void chooseNewBand(TCountPayTrxObject& run, db::Table& t, Amount wage) {
  // Tested from the top down, so the highest band whose lower threshold the wage passes wins; a
  // band 4 or 3 with a zero employer rate falls through to the next test, and a wage at or below
  // SALARY_TO1 gets band 0 with no rates.
  if (wage > money(t, "SALARY_TO5")) {
    run.emp.CpfBand = 5;
    // Band 5 takes the employer OW rate and the employee AW rate.
    run.emp.CpfEmployerRate = rateOf(t, "S5_ER_OW");
    run.emp.CpfEmployeeRate = rateOf(t, "S5_AW_EE");
  } else if (wage > money(t, "SALARY_TO4") && num(t, "S4_ER%") != 0) {
    takeBand(run, t, 4);
  } else if (wage > money(t, "SALARY_TO3") && num(t, "S3_ER%") != 0) {
    takeBand(run, t, 3);
  } else if (wage > money(t, "SALARY_TO2")) {
    takeBand(run, t, 2);
  } else if (wage > money(t, "SALARY_TO1")) {
    takeBand(run, t, 1);
  } else {
    run.emp.CpfBand = 0;
    run.emp.CpfEmployerRate = run.emp.CpfEmployeeRate = kZero;
  }
}

void finishNewRates(TCountPayTrxObject& run, db::Table& t) {
  // The maxima always come from the band-5 columns, whichever band was chosen, and the rates end
  // as fractions.
  run.emp.CpfEmployerMaxWage = money(t, "S5_MAXWAGE_ER");
  run.emp.CpfEmployeeMaxWage = money(t, "S5_MAXWAGE_EE");
  run.emp.CpfEmployerRate = asFraction(run.emp.CpfEmployerRate);
  run.emp.CpfEmployeeRate = asFraction(run.emp.CpfEmployeeRate);
}

void takeBracket4(TCountPayTrxObject& run, db::Table& t) {
  run.emp.CpfBand = 4;
  run.emp.CpfEmployerRate = rateOf(t, "EMP_R%4");
  run.emp.CpfEmployeeRate = rateOf(t, "EMP_E%4");
  run.emp.CpfEmployerMaxWage = money(t, "MAX_CPF1_4");
  run.emp.CpfEmployeeMaxWage = money(t, "MAX_CPF2_4");
}

// The general bracket rules of CPF for `wage`; false when the wage lies in no bracket.
bool chooseOldBracket(TCountPayTrxObject& run, db::Table& t, Amount wage) {
  // Bracket 4 is tested first and on its lower bound alone; brackets 3 to 1 need both bounds, so a
  // wage in a gap between them or below SALARY_FROM1 gets no bracket.
  if (wage > money(t, "SALARY_FROM4")) {
    takeBracket4(run, t);
  } else if (wage > money(t, "SALARY_TO2") && wage <= money(t, "SALARY_TO3")) {
    run.emp.CpfBand = 3;
    run.emp.CpfEmployerRate = rateOf(t, "EMP_R%3");
    run.emp.CpfEmployeeRate = rateOf(t, "emp_e%3");
    run.emp.CpfFractor1 = money(t, "FRACTOR1_3");
    run.emp.CpfFractor2 = money(t, "FRACTOR2_3");
    run.emp.CpfFractor1A = money(t, "FRACTOR1A_3");
    run.emp.CpfFractor2A = money(t, "FRACTOR2A_3");
    run.emp.CpfBandAmount1 = money(t, "AMT1_3");
    run.emp.CpfBandAmount2 = money(t, "AMT2_3");
  } else if (wage > money(t, "SALARY_TO1") && wage <= money(t, "SALARY_TO2")) {
    run.emp.CpfBand = 2;
    run.emp.CpfEmployerRate = rateOf(t, "EMP_R%2");
    // Bracket 2 is employer-only.
    run.emp.CpfEmployeeRate = kZero;
  } else if (wage >= money(t, "SALARY_FROM1") && wage <= money(t, "SALARY_TO1")) {
    run.emp.CpfBand = 1;
    run.emp.CpfEmployerRate = run.emp.CpfEmployeeRate = kZero;
  } else {
    return false;
  }
  return true;
}

// Whether the rates are fractions (the banded tables) rather than percentages (CPF).
bool ratesAreFractions(TCountPayTrxObject& run) {
  // CpfNewTopBandWage uses this to turn fractions back into percentages before dividing a maximum
  // by them.
  return run.PayPeriod >= "200707" &&
         db::canonicalTableName(cpf::RateTable(run).tableName()) != "CPF";
}

bool fixedOrMpf(const TCountPayTrxObject& run) {
  return run.emp.FundLevy == "MPF" || run.emp.FundLevy == "FIX";
}

// The finish of every contribution but bands 0 and 1: the employee part cut to dollars, the
// employer part rounded, both by the multiplier, less the other cycles' contributions.
void finishContribution(TCountPayTrxObject& run, double employee, double employer) {
  // Callers pass the employee share negative, so truncation drops cents toward zero: -151 at a
  // multiplier of 0.5 is -75.5 and becomes -75, while an employer 370 becomes 185; the other
  // cycles' amounts are then taken off.
  const double m = D(run.emp.CpfMultiplier);
  run.emp.CpfEmployeeAmount =
      Amount::fromDouble(TruncateToDollar(employee * m)) - run.emp.OtherCyclesEmployeeCpf;
  run.emp.CpfEmployerAmount =
      Amount::fromDouble(RoundDollar(employer * m)) - run.emp.OtherCyclesEmployerCpf;
}

void noContribution(TCountPayTrxObject& run) {
  // Cancels what the other cycles already charged: 200 of employer CPF there gives -200 here.
  run.emp.CpfEmployeeAmount = -run.emp.OtherCyclesEmployeeCpf;
  run.emp.CpfEmployerAmount = -run.emp.OtherCyclesEmployerCpf;
}

void lowerMpfWageToCeiling(TCountPayTrxObject& run) {
  // The ceiling is the one CpfNewTopBandWage last stored; nothing here computes it.
  if (D(run.emp.CpfTotalWage) > run.emp.CpfEmployeeCeiling) {
    run.emp.CpfTotalWage = Amount::fromDouble(run.emp.CpfEmployeeCeiling);
  }
}

}  // namespace

std::string CpfRateTableName(const std::string& period) {
  // Periods from 200707 to 201008 read CPFNEW.
  if (period >= "201009") return "CPFNEW2";
  if (period < "200707") return "CPF";
  return "CPFNEW";
}

// The ranges do not overlap, so the order of the tests does not matter: 201505 keys 2016, 201403
// with DbYear 2014 keys 2015, 200205 with DbYear 2002 keys 2001, and any other period keys DbYear.
int CpfRateKeyYear(const std::string& period, int dbYear) {
  if (within(period, "201501", "201512")) return 2016;
  if (within(period, "201209", "201312")) return 2014;
  if (within(period, "201109", "201112") || within(period, "201201", "201208")) return 2013;
  if (within(period, "201401", "201412") || within(period, "201103", "201108")) return dbYear + 1;
  if (within(period, "200001", "200003") || within(period, "200201", "200209") ||
      within(period, "200301", "200309")) {
    return dbYear - 1;
  }
  return dbYear;
}

void ComputeCpfFromTable(TCountPayTrxObject& run, const std::string& category) {
  const std::string table = CpfRateTableName(run.PayPeriod);
  db::Table& t = openRateTable(run, table);
  // Without DEDUCT_MID_CPF the mid-month run only gathers the other cycles' wages and leaves the
  // contributions untouched.
  if (midCycleWithoutLeaving(run) && run.companyOption("DEDUCT_MID_CPF") != "T") {
    SumOtherCycleCpfWages(run);
    return;
  }
  run.emp.CpfEmployeeAmount = run.emp.CpfEmployerAmount = kZero;
  const int keyYear = CpfRateKeyYear(run.PayPeriod, run.DbYear);
  // A missing row stops the run here, while LocateCpfRateRow only logs one.
  if (!findRateRow(run, t, keyYear, category)) {
    throw Error("ERROR 9901. CPF Table not found!. " +
                rowDescription(run, table, keyYear, category) +
                ". Please call your payroll support line for assistance.!");
  }
  // The same 200707 boundary as CpfRateTableName, so the new load always reads a banded table and
  // the old load reads CPF.
  if (run.PayPeriod > "200706") {
    LoadCpfNewRates(run);
  } else {
    LoadCpfOldRates(run);
  }
  // ComputeCpfWages runs last, after the rates and maxima it depends on are loaded.
  ComputeCpfWages(run);
}

void LoadCpfNewRates(TCountPayTrxObject& run) {
  db::Table& t = cpf::RateTable(run);
  startRateLoad(run, true);
  const DateTime terminated = cpf::EmployeeDate(run, "TERMINATION_DATE");
  // The half-month rule here needs option "2", no contribution yet from other cycles, a wage under
  // 1,500 and no termination by the period's end.
  if (midCycleWithoutLeaving(run) && run.companyOption("ISINCPREFIXS") == "2" &&
      run.emp.OtherCyclesEmployerCpf.isZero() && run.emp.OtherCyclesEmployeeCpf.isZero() &&
      run.emp.CpfTotalWage < Amount::fromUnits(1500) &&
      (terminated.isEmpty() || terminated.datePart() > run.emp.PeriodEnd.datePart())) {
    applyHalfMonth(run);
  }
  addOtherCycleWages(run);

  const Amount wage = run.emp.CpfTotalWage;
  // A leaving cycle "B" always takes the band-5 rates, whatever the wage.
  if (run.PayCycle == "B" && run.emp.CycleBFlag == "L") {
    run.emp.CpfBand = 5;
    run.emp.CpfEmployerRate = rateOf(t, "S5_ER_OW");
    run.emp.CpfEmployeeRate = rateOf(t, "S5_AW_EE");
  } else if (run.emp.FundLevy == "MPF") {
    run.emp.CpfBand = 5;
    run.emp.CpfEmployerRate = rateOf(t, "S5_ER_OW");
    run.emp.CpfEmployeeRate = rateOf(t, "S5_AW_EE");
    // MPF between SALARY_TO1 and SALARY_TO2 pays the employer rate only.
    if (wage > money(t, "SALARY_TO1") && wage <= money(t, "SALARY_TO2")) {
      run.emp.CpfEmployeeRate = kZero;
    }
    // Here a termination date before hire plus 60 days ends the waiting period earlier.
    if (inMpfWaitingPeriod(run, true)) run.emp.CpfEmployerRate = run.emp.CpfEmployeeRate = kZero;
  } else if (run.emp.FundLevy == "FIX") {
    run.emp.CpfBand = 5;
    run.emp.CpfEmployerRate = rateOf(t, "EMP_R%1");
    run.emp.CpfEmployeeRate = rateOf(t, "EMP_E%1");
  } else {
    chooseNewBand(run, t, wage);
  }
  // Every branch ends here, so MPF and FIX also get the band-5 maxima and fractional rates.
  finishNewRates(run, t);
  // Kept as the raw column value, not passed through asFraction.
  run.emp.VariableEmployerRate = num(t, "S5_ER_OW");
}

void LoadCpfOldRates(TCountPayTrxObject& run) {
  db::Table& t = cpf::RateTable(run);
  startRateLoad(run, false);
  // Here the half-month needs option "2", a wage under 750 and no termination date at all; both
  // outcomes are logged for the employee.
  if (midCycleWithoutLeaving(run)) {
    const bool halfMonthCompany = run.companyOption("ISINCPREFIXS") == "2";
    if (!halfMonthCompany) {
      run.WriteErrorLog("EMPLOYEE : " + run.emp.EmpCode + " nMultipler = 1 lines:16815");
    } else if (run.emp.CpfTotalWage < Amount::fromUnits(750) &&
               cpf::EmployeeDate(run, "TERMINATION_DATE").isEmpty()) {
      applyHalfMonth(run);
      run.WriteErrorLog("EMPLOYEE : " + run.emp.EmpCode + " nMultipler = 2 lines:16823");
    }
  }
  addOtherCycleWages(run);

  const Amount wage = run.emp.CpfTotalWage;
  if (run.PayCycle == "B" && run.emp.CycleBFlag == "L") {
    takeBracket4(run, t);
  } else if (run.emp.FundLevy == "MPF") {
    // MPF between SALARY_TO1 and SALARY_TO2 takes the bracket-2 employer rate; any other wage
    // takes the bracket-4 rates and maxima, and the band is then 5 either way.
    if (wage > money(t, "SALARY_TO1") && wage <= money(t, "SALARY_TO2")) {
      run.emp.CpfEmployerRate = rateOf(t, "EMP_R%2");
      run.emp.CpfEmployeeRate = kZero;
    } else {
      takeBracket4(run, t);
    }
    run.emp.CpfBand = 5;
    // Unlike the new load, a termination does not shorten the waiting period here.
    if (inMpfWaitingPeriod(run, false)) run.emp.CpfEmployerRate = run.emp.CpfEmployeeRate = kZero;
  } else if (run.emp.FundLevy == "FIX") {
    run.emp.CpfBand = 5;
    run.emp.CpfEmployerRate = rateOf(t, "EMP_R%1");
    run.emp.CpfEmployeeRate = rateOf(t, "EMP_E%1");
  } else {
    chooseOldBracket(run, t, wage);
  }
}

// Re-bands an already loaded employee for another wage on the current row; voluntary funds,
// multipliers and bracket amounts are left alone.
void SelectCpfNewBand(TCountPayTrxObject& run, Amount wage) {
  db::Table& t = cpf::RateTable(run);
  clearBandAmounts(run);
  run.emp.CpfEmployerMaxWage = run.emp.CpfEmployeeMaxWage = kZero;
  chooseNewBand(run, t, wage);
  finishNewRates(run, t);
}

// Clears the maxima and bracket amounts before re-bracketing on the current row.
void SelectCpfOldBand(TCountPayTrxObject& run, Amount wage) {
  db::Table& t = cpf::RateTable(run);
  run.emp.CpfEmployerMaxWage = run.emp.CpfEmployeeMaxWage = kZero;
  clearBracketAmounts(run);
  chooseOldBracket(run, t, wage);
}

Amount CpfNewTopBandWage(TCountPayTrxObject& run, CpfSide side) {
  double rE = D(run.emp.CpfEmployeeRate);
  double rR = D(run.emp.CpfEmployerRate);
  if (ratesAreFractions(run)) {
    rE *= 100;
    rR *= 100;
  }
  const double m2 = D(run.emp.CpfWageMultiplier);
  const double owLimit = D(CpfLimitByPeriod(run, run.PayPeriod, CpfLimitKind::OwLimit));
  // The ceiling is the wage at which the maximum contribution is reached: a 1,020 maximum at 20%
  // gives 5,100, times the wage multiplier. Without a maximum or a rate it falls back to the OW
  // limit, and the employer side falls back to the government OW limit.
  run.emp.CpfEmployeeCeiling = run.emp.CpfEmployeeMaxWage > kZero && rE != 0
                                   ? D(run.emp.CpfEmployeeMaxWage) * 100 / rE * m2
                                   : owLimit * m2;
  run.emp.CpfEmployerCeiling =
      run.emp.CpfEmployerMaxWage > kZero && rR != 0
          ? D(run.emp.CpfEmployerMaxWage) * 100 / rR * m2
          : D(CpfLimitByPeriod(run, run.PayPeriod, CpfLimitKind::OwLimitGov)) * m2;
  // Both ceilings are stored on the employee whichever side was asked for, and later readers rely
  // on them.
  run.emp.CpfEmployeeCeiling = TruncateToDollar(run.emp.CpfEmployeeCeiling);
  run.emp.CpfEmployerCeiling = TruncateToDollar(run.emp.CpfEmployerCeiling);
  double ceiling =
      side == CpfSide::Employee ? run.emp.CpfEmployeeCeiling : run.emp.CpfEmployerCeiling;
  // The chosen ceiling never falls below the OW limit, which is not multiplied.
  if (ceiling < owLimit) ceiling = owLimit;

  const double ow = D(run.emp.CpfOrdinaryWage);
  const double otherOw = D(run.emp.OtherCyclesOwWage);
  const double aw = D(run.emp.CpfAwSubject);
  double result = 0.0;
  // FIX and MPF are not capped here; MPF is capped later against the stored employee ceiling.
  if (fixedOrMpf(run)) {
    result = (ow + otherOw) * m2 + aw;
  } else if (ceiling <= (ow * m2 + otherOw) * run.emp.PrRatio) {
    result = ceiling + aw;
  } else {
    result = (ow + otherOw) * m2 * run.emp.PrRatio + aw;
  }
  return RoundCents(result);
}

void ComputeCpfNewContribution(TCountPayTrxObject& run) {
  const double rEE = D(run.emp.CpfEmployeeRate);
  const double rER = D(run.emp.CpfEmployerRate);
  // Rates are fractions here; the employer share is the whole rate on the wage less the truncated
  // employee share.
  if (fixedOrMpf(run)) {
    if (run.emp.FundLevy == "MPF") lowerMpfWageToCeiling(run);
    const double w = D(run.emp.CpfTotalWage);
    const double employee = -TruncateToDollar(w * rEE);
    finishContribution(run, employee, RoundDollar((rER + rEE) * w + employee));
    return;
  }
  switch (run.emp.CpfBand) {
    case 5: {
      // The employee share is priced on the employee-ceiling wage and the total on the
      // employer-ceiling wage.
      const double employee = -TruncateToDollar(D(CpfNewTopBandWage(run, CpfSide::Employee)) * rEE);
      const double total = D(CpfNewTopBandWage(run, CpfSide::Employer)) * (rER + rEE);
      finishContribution(run, employee, RoundDollar(total + employee));
      return;
    }
    case 2:
    case 3:
    case 4: {
      const double w = D(run.emp.CpfTotalWage);
      // Each side is (wage - MINUS) x rate + ADD: a wage of 800 with MINUS_EE 500 and a rate of
      // 0.6 gives an employee 180.
      const double e0 =
          rEE != 0 ? (w - D(run.emp.CpfBandMinusEmployee)) * rEE + D(run.emp.CpfBandAddEmployee)
                   : 0.0;
      const double r0 =
          rER != 0 ? (w - D(run.emp.CpfBandMinusEmployer)) * rER + D(run.emp.CpfBandAddEmployer)
                   : 0.0;
      double total = 0.0;
      double employee = 0.0;
      // Scaling to CpfCappedWage / w keeps the graduated formula on the full wage while charging
      // for the capped wage; a zero wage skips the division.
      if (run.emp.CpfGraduatedOnFullWage && w != 0) {
        const double scale = D(run.emp.CpfCappedWage) / w;
        total = RoundDollar((r0 + e0) * scale);
        employee = -TruncateToDollar(e0 * scale);
      } else {
        total = RoundDollar(r0 + e0);
        employee = -TruncateToDollar(e0);
      }
      finishContribution(run, employee, total + employee);
      return;
    }
    // Band 1 is employer-only; the multiplier applies before rounding, and the employee line only
    // reverses other cycles.
    case 1: {
      const double base =
          run.emp.CpfGraduatedOnFullWage ? D(run.emp.CpfCappedWage) : D(run.emp.CpfTotalWage);
      const double r0 = rER != 0 ? (base - D(run.emp.CpfBandMinusEmployer)) * rER : 0.0;
      run.emp.CpfEmployeeAmount = -run.emp.OtherCyclesEmployeeCpf;
      run.emp.CpfEmployerAmount = Amount::fromDouble(RoundDollar(r0 * D(run.emp.CpfMultiplier))) -
                                  run.emp.OtherCyclesEmployerCpf;
      return;
    }
    default:
      noContribution(run);
  }
}

void ComputeCpfOldContribution(TCountPayTrxObject& run) {
  // Old-table rates are percentages, and the employer share is the bracket total less the employee
  // share.
  const double rEE = D(run.emp.CpfEmployeeRate);  // percentages
  const double rR = D(run.emp.CpfEmployerRate);   // the total rate of the bracket
  const double m = D(run.emp.CpfMultiplier);
  if (fixedOrMpf(run)) {
    const bool mpf = run.emp.FundLevy == "MPF";
    if (mpf) lowerMpfWageToCeiling(run);
    // MPF rounds to cents and FIX to whole dollars.
    const int decimals = mpf ? 2 : 0;
    const double w = D(run.emp.CpfTotalWage);
    const double employee = -RoundDec(decimals, w * rEE / 100);
    const double employer = RoundDec(decimals, (rR - rEE) * w / 100);
    // No rounding after the multiplier.
    run.emp.CpfEmployeeAmount = Amount::fromDouble(employee * m) - run.emp.OtherCyclesEmployeeCpf;
    run.emp.CpfEmployerAmount = Amount::fromDouble(employer * m) - run.emp.OtherCyclesEmployerCpf;
    return;
  }
  const double w = D(run.emp.CpfTotalWage);
  switch (run.emp.CpfBand) {
    case 4: {
      // This first call stores both ceilings, which the test below then reads.
      const double wageE = D(CpfNewTopBandWage(run, CpfSide::Employee));
      const double employee = -TruncateToDollar(wageE * rEE / 100);
      const bool statutoryCeilings =
          run.emp.CpfEmployeeCeiling ==
              D(CpfLimitByPeriod(run, run.PayPeriod, CpfLimitKind::OwLimit)) &&
          run.emp.CpfEmployerCeiling ==
              D(CpfLimitByPeriod(run, run.PayPeriod, CpfLimitKind::OwLimitGov));
      const double wageR = D(CpfNewTopBandWage(run, CpfSide::Employer));
      // When both ceilings are the statutory limits, each share is priced on its own wage;
      // otherwise the whole rate goes on the employer-ceiling wage.
      const double total =
          statutoryCeilings ? wageE * rEE / 100 + wageR * (rR - rEE) / 100 : wageR * rR / 100;
      finishContribution(run, employee, RoundDollar(total + employee));
      return;
    }
    case 3: {
      double employee = rEE != 0 ? -w * rEE / 100 : 0.0;
      // The bracket-3 employee share adds a fraction of the wage above AMT1_3, skipped when
      // FRACTOR2_3 is zero so that there is no division by it.
      if (!run.emp.CpfFractor2.isZero()) {
        employee -=
            (w - D(run.emp.CpfBandAmount1)) * D(run.emp.CpfFractor1) / D(run.emp.CpfFractor2);
      }
      employee = TruncateToDollar(employee);
      double total = w * rR / 100;
      if (!run.emp.CpfBandAmount2.isZero()) {
        if (run.emp.CpfFractor2A.isZero()) {
          throw Error("Employee# " + run.emp.EmpCode + " The CPF rate row of scheme " +
                      run.emp.CpfScheme +
                      " has a second wage threshold (AMT2_3) but no FRACTOR2A_3 to divide by; "
                      "please correct the CPF table.");
        }
        // The total likewise adds a fraction of the wage above AMT2_3.
        total +=
            (w - D(run.emp.CpfBandAmount2)) * D(run.emp.CpfFractor1A) / D(run.emp.CpfFractor2A);
      }
      finishContribution(run, employee, RoundDollar(total + employee));
      return;
    }
    case 2:
      // Employer-only, with the multiplier before rounding.
      run.emp.CpfEmployerAmount =
          Amount::fromDouble(RoundDollar(w * rR / 100 * m)) - run.emp.OtherCyclesEmployerCpf;
      run.emp.CpfEmployeeAmount = -run.emp.OtherCyclesEmployeeCpf;
      return;
    case 1:
      noContribution(run);
      return;
    default:
      // ComputeCpfFromTable and LocateCpfRateRow zero both amounts before a load, so after either
      // one they stay at zero.
      return;  // bracket 0: the contributions stay as they are
  }
}

// Opens the named table, zeroes both contributions and leaves the cursor on the matching row when
// there is one.
bool LocateCpfRateRow(TCountPayTrxObject& run, const std::string& tableName,
                      const std::string& category) {
  const int keyYear = CpfRateKeyYear(run.PayPeriod, run.DbYear);
  db::Table& t = openRateTable(run, tableName);
  run.emp.CpfEmployeeAmount = run.emp.CpfEmployerAmount = kZero;
  if (findRateRow(run, t, keyYear, category)) return true;
  // Once per employee: the recompute pass prices the earlier months again.
  rules::logOnce(run, rowDescription(run, tableName, keyYear, category) +
                          ": no CPF is priced for the additional wages of " + run.PayPeriod + ".");
  return false;
}

Amount YearsSincePrApprovalAt(TCountPayTrxObject& run, const std::string& period) {
  // A negative value means an approval after the period, which the caller treats as the first
  // year.
  return ServiceYears(period, cpf::EmployeeDate(run, "PR_APPROVE_DATE"));
}

void CpfCategoryForPeriod(TCountPayTrxObject& run, const std::string& period) {
  // AgeYears is the age findRateRow matches against, taken at the period priced rather than at
  // today.
  run.emp.AgeYears = ServiceYears(period, cpf::EmployeeDate(run, "DOB"));
  // The classes with their own scheme skip the PR rules; a levy outside both groups keeps its
  // CpfScheme unchanged.
  if (cpf::HasOwnCpfScheme(run.emp.FundLevy)) {
    run.emp.CpfScheme = cpf::OwnCpfScheme(run.emp.FundLevy);
    return;
  }
  const bool employerScheme = run.emp.FundLevy == "PR_ER";
  if (employerScheme || run.emp.FundLevy == "PR" || run.emp.PrApprovedInPeriod) {
    run.emp.PrYears = YearsSincePrApprovalAt(run, period);
    // An approval after the month counts as the first year here.
    const Amount years = run.emp.PrYears < kZero ? kZero : run.emp.PrYears;
    run.emp.CpfScheme = PrSchemeForYears(years, employerScheme);
    // Only an approval within the period, without a PR or PR_ER levy, forces band 4 and turns a
    // third-year PR into the full scheme "S".
    if (!employerScheme && run.emp.FundLevy != "PR") {
      run.emp.CpfBand = 4;
      if (run.emp.CpfScheme == "PR3") run.emp.CpfScheme = "S";
    }
  }
}

}  // namespace kalvo::engine
