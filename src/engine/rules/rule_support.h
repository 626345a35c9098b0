// Small helpers shared by the pay-rule modules: flags, rate rounding, one-time log rows and the
// wage bases by fund flag.
#pragma once

#include <string>

#include "engine/count_pay_trx.h"
#include "engine/round_util.h"
#include "platform/base/amount.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine::rules {

// A one-character flag of a dataset's current row is "T".
inline bool isSet(db::Dataset& row, const char* column) {
  return row.field(column).asString() == "T";
}

// x rounded with RoundDec to `decimals` and kept as an amount (four decimals, nearest).
inline Amount roundedRate(int decimals, double x) {
  return Amount::fromDouble(RoundDec(decimals, x));
}

// Leaves the dataset in browse state after a failed change, so no half-written row is posted later.
inline void cancelPending(db::Dataset& d) {
  if (d.state() == db::DatasetState::Edit || d.state() == db::DatasetState::Insert) d.cancel();
}

// Logs `message` unless this employee's computation has logged it already.
inline void logOnce(TCountPayTrxObject& run, const std::string& message) {
  for (const std::string& m : run.ReportedProblems) {
    if (m == message) return;
  }
  run.ReportedProblems.push_back(message);
  run.WriteErrorLog(message);
}

// What a line's amount adds to the provident-fund wage bases by its fund flag (IS_FUND): "O" the
// ordinary wage, "A" the additional wage, anything else the non-fund wage (overtime: nothing).
enum class FundSource { Line, Overtime };
inline void addByFundFlag(TCountPayTrxObject& run, const std::string& fund, Amount amount,
                          FundSource source) {
  if (fund == "O") {
    run.CpfTotalWage += amount;
    run.CpfOrdinaryWage += amount;
    run.OrdinaryWageExtras += amount;
  } else if (fund == "A") {
    run.CpfAdditionalWage += amount;
    run.CpfTotalWage += amount;
  } else if (source != FundSource::Overtime) {
    run.NonFundWage += amount;
  }
}

}  // namespace kalvo::engine::rules
