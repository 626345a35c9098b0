// Wage summary (the row itself is not built yet) and the group daily rate.
#include "engine/statutory/wage_summary.h"

#include "engine/count_pay_trx.h"
#include "engine/modes.h"
#include "engine/rate_formulas.h"
#include "engine/round_util.h"

namespace kalvo::engine {

void WriteWageSummary(TCountPayTrxObject&, Amount, Amount) {}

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
