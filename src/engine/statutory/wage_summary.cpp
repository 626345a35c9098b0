// Wage summary (its CPF part; the rest of the row is not built yet) and the group daily rate.
#include "engine/statutory/wage_summary.h"

#include "engine/count_pay_trx.h"
#include "engine/modes.h"
#include "engine/rate_formulas.h"
#include "engine/round_util.h"
#include "engine/statutory/cpf_records.h"
#include "platform/db/table.h"

namespace kalvo::engine {

void WriteWageSummary(TCountPayTrxObject& run, Amount employeeCpf, Amount employerCpf) {
  db::Table& row = Required(run.TableYtdEmpl1, "wage summaries (YTDEMPL)");
  if (row.findKey({run.EmpCode, run.PayPeriod, run.PayCycle})) {
    row.edit();
  } else {
    row.append();
    row.field("EMPCODE").setString(run.EmpCode);
    row.field("PERIOD").setString(run.PayPeriod);
    row.field("CYCLE").setString(run.PayCycle);
  }
  // The CPF wages and contributions, which the period's other cycles and the year's later
  // months read back. Not built yet: the MSO, union, gross and overtime wages, the day counts
  // and the group fields.
  WriteWageSummaryCpfColumns(run, row, employeeCpf, employerCpf);
  row.field("NSPOT").setAmount(run.OwBeforeStatutory);
  row.field("NSPSHIFT").setAmount(run.AwBeforeStatutory);
  row.post();
}

Amount GroupDailyRate(TCountPayTrxObject& run) {
  // A local value: written back into the run's DailyRate, the daily salary added below would be
  // counted again by each later pass.
  double rate = 0.0;
  if (run.MonthlyRated || run.DailyRated) {
    run.RateSalary =
        run.MonthlyRated ? run.CurrentSalary + run.RateAllowanceAmount : run.RateAllowanceAmount;
    if (const auto formula = RateForFormulaCode(run, RateFormulaCode(run, RateCodeKind::Daily))) {
      rate = formula->toDouble();
    }
    if (run.DailyRated) rate += run.CurrentSalary.toDouble();
  } else {
    rate = run.CurrentSalary.toDouble() * run.DailyHours.toDouble();
  }
  return Amount::fromDouble(RoundDec(2, rate));
}

}  // namespace kalvo::engine
