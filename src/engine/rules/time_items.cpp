// Time items: no-pay leave by day and by hour, absence and rest-day work.
#include "engine/rules/time_items.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/count_pay_trx.h"
#include "engine/rate_formulas.h"
#include "engine/rules/rule_support.h"
#include "engine/str_util.h"

namespace kalvo::engine {

using rules::roundedRate;

namespace {

enum class Sign { Deduction, Payment };

// One detail table of time items: its dataset, type column and its name in messages.
struct TimeTable {
  db::Table* TCountPayTrxObject::*table;
  const char* typeColumn;
  const char* what;
};
const TimeTable kNplDays{&TCountPayTrxObject::TablePayTrxNPLday, "NPL_DAY_TYPE",
                         "no-pay leave by day lines (P_DTRXND)"};
const TimeTable kNplHours{&TCountPayTrxObject::TablePayTrxNPLhour, "NPL_HOUR_TYPE",
                          "no-pay leave by hour lines (P_DTRXNH)"};
const TimeTable kAbsence{&TCountPayTrxObject::TablePayTrxAbsent, "ABSENT_TYPE",
                         "absence lines (P_DTRXAS)"};
const TimeTable kRestDays{&TCountPayTrxObject::TablePayTrxRD, "RESTDAY_TYPE",
                          "rest-day lines (P_DTRXRD)"};

// One row of a time-item table to price: its type and the RATE the rules chose for it.
struct PricedRow {
  const char* type;
  Amount rate;
};

// The common row handling for every row of `kind` in `priced`: the employee's row of the type is
// found or added (FREQUENCY 0), RATE := its rate and AMOUNT := RoundDec(2, +/- RATE x FREQUENCY)
// read back from the row, posted. The employee's rows are read in one walk of the detail table,
// and a row whose RATE and AMOUNT already stand is not written again. Returns the sum of the
// amounts.
Amount priceRows(TCountPayTrxObject& run, const TimeTable& kind,
                 const std::vector<PricedRow>& priced, Sign sign) {
  db::Table& rows = Required(run.*kind.table, kind.what);
  const std::string empNo = run.employeeText("EMP_NO");
  const auto amountOf = [sign](Amount rate, double frequency) {
    const double value = rate.toDouble() * frequency;
    return RoundCents(sign == Sign::Deduction ? -value : value);
  };
  Amount total;
  std::vector<bool> found(priced.size(), false);
  try {
    // The table is a detail of the pay header: it shows the employee's rows of the cycle. Its
    // fields stand for the current row, so they are looked up by name once.
    db::Field& period = rows.field("PERIOD");
    db::Field& cycle = rows.field("CYCLE");
    db::Field& empCode = rows.field("EMPCODE");
    db::Field& typeField = rows.field(kind.typeColumn);
    db::Field& frequency = rows.field("FREQUENCY");
    db::Field& rate = rows.field("RATE");
    db::Field& amountField = rows.field("AMOUNT");
    std::string scratch;
    for (rows.first(); !rows.eof(); rows.next()) {
      if (!FieldTextIs(period, run.PayPeriod) || !FieldTextIs(cycle, run.PayCycle) ||
          !FieldTextIs(empCode, empNo)) {
        continue;
      }
      const std::string_view type = FieldText(typeField, scratch);
      for (size_t i = 0; i < priced.size(); ++i) {
        if (found[i] || type != priced[i].type) continue;
        found[i] = true;
        const Amount amount = amountOf(priced[i].rate, frequency.asDouble());
        total += amount;
        if (!rules::holds(rate, priced[i].rate) || !rules::holds(amountField, amount)) {
          rows.edit();
          rate.setAmount(priced[i].rate);
          amountField.setAmount(amount);
          rows.post();
        }
        break;
      }
    }
    for (size_t i = 0; i < priced.size(); ++i) {
      if (found[i]) continue;
      rows.append();
      typeField.setString(priced[i].type);
      frequency.setDouble(0.0);
      empCode.setString(empNo);
      period.setString(run.PayPeriod);
      cycle.setString(run.PayCycle);
      rate.setAmount(priced[i].rate);
      amountField.setAmount(amountOf(priced[i].rate, 0.0));
      rows.post();
    }
  } catch (...) {
    rules::cancelPending(rows);
    throw;
  }
  return total;
}

// Logs, once per employee and code, that a rate-formula code names no formula.
void reportUndefinedCode(TCountPayTrxObject& run, const std::string& code, const char* what) {
  rules::logOnce(run, "Employee# " + run.emp.EmpCode + " Rate formula code [" + code + "] for " +
                          what + " not defined ! Rate 0 used.");
}

// The daily rate of the rate formula `code` applied to RateSalary; formula "1" divides by the
// previous period's working days when `previousPeriodDays`. An unknown code gives 0 and is
// logged.
Amount formulaRate(TCountPayTrxObject& run, const std::string& code, bool previousPeriodDays,
                   const char* what) {
  if (code == kRateByWorkDays) return RateByWorkDays(run, !previousPeriodDays);
  if (std::optional<Amount> rate = RateForFormulaCode(run, code)) return *rate;
  reportUndefinedCode(run, code, what);
  return Amount();
}

enum class DayKind { Npl, Absence };

// The rate-formula code of a no-pay-leave or absence day rate.
std::string dayRateCode(TCountPayTrxObject& run, DayKind kind) {
  const std::string own = run.employeeText("NPLRATE_FMLR_CODE");
  if (kind == DayKind::Npl) return own;
  const std::string premium = run.companyOption("PREMIUM");
  if (premium == "90") return own;
  if (premium == "99") return std::string(kRateByRatio);
  return premium;
}

// The day rate of a no-pay-leave or absence row for salary S (NplDayRate, AbsentDayRate),
// unrounded; sets RateDecimals and RateFormat for its rounding.
double dayRate(TCountPayTrxObject& run, DayKind kind, Amount salary, bool previousPeriodDays) {
  run.emp.RateDecimals = 2;
  run.emp.RateFormat = "0.00";
  if (run.emp.HourlyRated) {
    run.emp.ComputedDayRate = salary.toDouble() * run.emp.DailyHours.toDouble();
    return run.emp.ComputedDayRate;
  }
  run.emp.RateSalary =
      run.emp.MonthlyRated ? salary + run.emp.NplBaseAmount : run.emp.NplBaseAmount;
  const std::string code = dayRateCode(run, kind);
  const char* what = kind == DayKind::Npl ? "no-pay leave" : "absence";
  double rate = formulaRate(run, code, previousPeriodDays, what).toDouble();
  const bool sixDecimals = code == kRateByWorkDays || code == kRateByYearHours ||
                           (kind == DayKind::Npl && code == kRateByMonthDays);
  if (run.companyOption("CODE6") == "6" && sixDecimals) {
    run.emp.RateDecimals = 6;
    run.emp.RateFormat = "0.000000";
  }
  if (run.emp.DailyRated) rate += salary.toDouble();
  run.emp.ComputedDayRate = rate;
  return rate;
}

Amount roundedDayRate(TCountPayTrxObject& run, DayKind kind, Amount salary,
                      bool previousPeriodDays) {
  const double rate = dayRate(run, kind, salary, previousPeriodDays);
  return roundedRate(run.emp.RateDecimals, rate);
}

// The four day rows of no-pay leave or absence, rated in the order "-C", "-L", "-N", "-O": the
// current salary, last period's rate (else last month's salary over last period's working days),
// last month's salary, and the current salary over last period's working days.
void priceDayRows(TCountPayTrxObject& run, const TimeTable& table, DayKind kind,
                  const std::array<const char*, 4>& types, Amount previousRate) {
  const Amount current = roundedDayRate(run, kind, run.emp.CurrentSalary, false);
  // Last period's no-pay-leave rate stands as stored; its absence rate is rounded to the
  // decimals that the "-C" row chose.
  Amount last;
  if (previousRate.isZero()) {
    last = roundedDayRate(run, kind, run.emp.LastMonthSalary, true);
  } else {
    last = kind == DayKind::Npl ? previousRate
                                : roundedRate(run.emp.RateDecimals, previousRate.toDouble());
  }
  const Amount lastMonth = roundedDayRate(run, kind, run.emp.LastMonthSalary, false);
  const Amount overLastPeriod = roundedDayRate(run, kind, run.emp.CurrentSalary, true);
  priceRows(
      run, table,
      {{types[0], current}, {types[1], last}, {types[2], lastMonth}, {types[3], overLastPeriod}},
      Sign::Deduction);
}

// Restores CurrentSalary when the rest-day pricing ends, also on an error.
class SalaryRestorer {
 public:
  explicit SalaryRestorer(TCountPayTrxObject& run) : run_(run), saved_(run.emp.CurrentSalary) {}
  ~SalaryRestorer() { run_.emp.CurrentSalary = saved_; }
  SalaryRestorer(const SalaryRestorer&) = delete;
  SalaryRestorer& operator=(const SalaryRestorer&) = delete;

 private:
  TCountPayTrxObject& run_;
  Amount saved_;
};

// GRP_TOTAL of the employee's wage summary of the previous period and the same cycle.
std::optional<Amount> previousGroupTotal(TCountPayTrxObject& run) {
  if (run.emp.PrevPayPeriod != run.PayPeriod && !run.HasOtherWageSummaries()) return std::nullopt;
  db::Table& summaries = Required(run.TableYtdEmpl, "wage summaries (YTDEMPL)");
  if (!summaries.findKey({run.emp.EmpCode, run.emp.PrevPayPeriod, run.PayCycle}))
    return std::nullopt;
  return summaries.field("GRP_TOTAL").asAmount();
}

// "OTNEW" employees hired after 1 July 2004 have rest days priced without their variable
// component.
bool restDaysWithoutNvc(TCountPayTrxObject& run) {
  db::Table& misc = Required(run.AdsTableEmpMisc, "employee details (EMPMISC)");
  if (!misc.findKey({run.employeeText("EMP_NO")})) return false;
  return misc.field("CHAR1").asString() == "OTNEW" &&
         run.employee().field("HIRED_DATE").asDate() > DateTime::fromYmd(2004, 7, 1);
}

}  // namespace

void ComputeNplDays(TCountPayTrxObject& run) {
  priceDayRows(run, kNplDays, DayKind::Npl, {"NPL Day-C", "NPL Day-L", "NPL Day-N", "NPL Day-O"},
               run.emp.PrevNplDayRate);
}

void ComputeNplHours(TCountPayTrxObject& run) {
  run.SetRateFormat();
  const auto hourRate = [&run](Amount salary) {
    return HourlyRateByPayType(run, HourlyRateKind::WithNplBase, salary, run.emp.HoursPerYear);
  };
  const Amount current = roundedRate(run.emp.RateDecimals, hourRate(run.emp.CurrentSalary));
  const double last = !run.emp.PrevNplHourRate.isZero() ? run.emp.PrevNplHourRate.toDouble()
                                                        : hourRate(run.emp.LastMonthSalary);
  priceRows(run, kNplHours,
            {{"NPL Hr-C", current}, {"NPL Hr-L", roundedRate(run.emp.RateDecimals, last)}},
            Sign::Deduction);
}

void ComputeAbsence(TCountPayTrxObject& run) {
  priceDayRows(run, kAbsence, DayKind::Absence, {"Absent-C", "Absent-L", "Absent-N", "Absent-O"},
               run.emp.PrevAbsentRate);
}

void ComputeRestDayPay(TCountPayTrxObject& run) {
  run.SetRateFormat();
  run.emp.RestDayTotal = Amount();
  // Last month's salary as the load took it by mode "LMTH".
  const Amount lastMonth = run.emp.LastMonthSalary;
  SalaryRestorer restorer(run);
  if (restDaysWithoutNvc(run)) {
    run.emp.CurrentSalary = run.emp.CurrentSalary - run.AccumulatedNvc;
  }

  const bool groupRates = run.companyOption("CODE15") == "G";
  const std::optional<Amount> groupTotal =
      groupRates ? previousGroupTotal(run) : std::optional<Amount>();
  std::string code = run.companyOption("CODE12");
  if (code.empty()) code = std::string(kHourlyRateByWeek);

  // Under group rates the first three kinds add the group extra to their base; the others,
  // "1.5D Day" among them although its base is the current salary, take last period's group total.
  struct Kind {
    const char* type;
    bool lastMonthBase;
    bool groupTotalBase;
    double factor;
  };
  static const Kind kKinds[] = {
      {"0.5D Day", false, false, 0.5}, {"1.0D Day", false, false, 1.0},
      {"2.0D Day", false, false, 2.0}, {"0.5LDay#", true, true, 0.5},
      {"1.0LDay#", true, true, 1.0},   {"2.0LDay#", true, true, 2.0},
      {"1.5D Day", false, true, 1.5},  {"1.5LDay#", true, true, 1.5},
  };
  std::vector<PricedRow> priced;
  for (const Kind& kind : kKinds) {
    // RestDayRate: the day rate of the kind's base.
    const Amount base = kind.lastMonthBase ? lastMonth : run.emp.CurrentSalary;
    run.emp.RateSalary = base;
    if (groupRates) {
      run.emp.RateSalary =
          kind.groupTotalBase ? groupTotal.value_or(base) : base + run.emp.RateAllowanceAmount;
    }
    double rate = 0.0;
    if (run.emp.MonthlyRated) {
      rate = formulaRate(run, code, false, "rest days").toDouble();
    } else if (run.emp.DailyRated) {
      rate = run.emp.RateSalary.toDouble();
    } else if (run.emp.HourlyRated) {
      rate = run.emp.CurrentSalary.toDouble() * run.emp.DailyHours.toDouble();
    }
    priced.push_back({kind.type, roundedRate(run.emp.RateDecimals, rate * kind.factor)});
  }
  run.emp.RestDayTotal = priceRows(run, kRestDays, priced, Sign::Payment);
}

}  // namespace kalvo::engine
