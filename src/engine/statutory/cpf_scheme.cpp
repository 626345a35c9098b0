// CPF scheme selection and the voluntary employer CPF.
#include "engine/statutory/cpf_scheme.h"

#include "engine/count_pay_trx.h"
#include "engine/rate_formulas.h"
#include "engine/rules/rule_support.h"
#include "engine/statutory/cpf_internal.h"
#include "engine/statutory/cpf_rates.h"
#include "engine/statutory/cpf_records.h"
#include "platform/base/error.h"
#include "platform/base/format.h"

namespace kalvo::engine {

namespace {

using cpf::D;

// This is the pay code that both voluntary functions edit or append.
const char kVoluntaryCode[] = "VOLEMPER";

// The cycle gets no CPF: no wage, only the other cycles' sums for the steps after.
void noCpf(TCountPayTrxObject& run) {
  run.emp.CpfTotalWage = Amount();
  SumOtherCycleCpfWages(run);
}

void selectPrScheme(TCountPayTrxObject& run, bool employerScheme) {
  // CpfBand 4 is set before pricing; SelectCpfScheme starts every employee at 0.
  run.emp.CpfBand = 4;
  run.emp.PrYears = YearsSincePrApproval(run);
  run.emp.CpfScheme = PrSchemeForYears(run.emp.PrYears, employerScheme);
  // Only negative years give "NONE"; the cycle is then logged and gets no CPF.
  if (run.emp.CpfScheme == "NONE") {
    run.WriteErrorLog("Employee#" + run.emp.EmpCode +
                      " invalid negative PR year!. System defaults to [NONE] Levy scheme. ");
    noCpf(run);
    return;
  }
  ComputeCpfFromTable(run, run.emp.CpfScheme);
}

Amount postVoluntaryItem(TCountPayTrxObject& run, double base) {
  // The amount is rounded to whole dollars and then floored at 0.
  double amount = RoundDec(0, base);
  if (amount < 0) amount = 0;
  const Amount value = Amount::fromDouble(amount);
  db::Table& items = run.payItems();
  rules::editOrAppendPayItem(run, kVoluntaryCode);
  items.field("AMOUNT").setAmount(value);
  items.post();
  return value;
}

}  // namespace

std::string PrSchemeForYears(Amount years, bool employerScheme) {
  if (years < Amount()) return "NONE";
  if (years <= Amount::fromUnits(1)) return employerScheme ? "PR1_ER" : "PR1";
  if (years <= Amount::fromUnits(2)) return employerScheme ? "PR2_ER" : "PR2";
  return "PR3";
}

Amount YearsSincePrApproval(TCountPayTrxObject& run) {
  return ServiceYears(run.PayPeriod, cpf::EmployeeDate(run, "PR_APPROVE_DATE"));
}

void SelectCpfScheme(TCountPayTrxObject& run) {
  run.emp.CpfBand = 0;
  run.emp.AgeYears = ServiceYears(run.PayPeriod, cpf::EmployeeDate(run, "DOB"));
  if (cpf::HasOwnCpfScheme(run.emp.FundLevy)) {
    run.emp.CpfScheme = cpf::OwnCpfScheme(run.emp.FundLevy);
    ComputeCpfFromTable(run, run.emp.CpfScheme);
  } else if (run.emp.FundLevy == "PR_ER") {
    selectPrScheme(run, true);
  } else if (run.emp.FundLevy == "PR" || run.emp.PrApprovedInPeriod) {
    selectPrScheme(run, false);
  } else {
    noCpf(run);  // CpfScheme keeps its value; no rate lookup
  }
}

Amount PostVoluntaryCpfHalfPercent(TCountPayTrxObject& run) {
  const double ow = D(run.emp.CpfOrdinaryWage);
  const double aw = D(run.emp.CpfAwSubject);
  const bool highOw = run.emp.CpfOrdinaryWage >= Amount::fromUnits(4500);
  double base = 0.0;
  // With AW, or with no OW, the OW part is rounded first and AW's half percent is added. For
  // example, OW 5,000.00 with AW 1,000.00 gives 23 + 5 = 28.
  if (aw != 0.0 || ow == 0.0) {
    base = highOw ? 23.0 : RoundDec(0, ow * 0.5 / 100);
    if (aw != 0.0) base += aw * 0.5 / 100;
  } else {
    // Without AW, the OW part is left for postVoluntaryItem to round. For example, OW 3,000.00
    // gives 15.
    base = highOw ? 22.0 : ow * 0.5 / 100;
  }
  return postVoluntaryItem(run, base);
}

Amount PostVoluntaryCpfAtRate(TCountPayTrxObject& run, const std::string& rate) {
  double percent = 0.0;
  try {
    percent = parseFloat(rate);
  } catch (const Error&) {
    throw Error("Employee# " + run.emp.EmpCode + " The voluntary CPF rate \"" + rate +
                "\" is not a number.");
  }
  const Amount ceiling = Amount::fromUnits(5000);
  // The cap applies only from 201109. For example, OW 6,000.00 at "3.0" gives 150 in 201201 but
  // 180 in 201012.
  double base = run.emp.CpfOrdinaryWage >= ceiling && run.PayPeriod >= "201109"
                    ? D(ceiling)
                    : D(run.emp.CpfOrdinaryWage);
  if (!run.emp.CpfAwSubject.isZero()) base += D(run.emp.CpfAwSubject);
  return postVoluntaryItem(run, base * percent / 100);
}

}  // namespace kalvo::engine
