// Small helpers shared by the pay-rule modules: the run's tables by name, flags, and the
// roundings with which rule amounts are stored.
#pragma once

#include <string>

#include "engine/count_pay_trx.h"
#include "engine/round_util.h"
#include "platform/base/amount.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine::rules {

// The run's table `table`, or kalvo::Error naming it when the run has none.
template <typename T>
T& need(T* table, const char* what) {
  if (table == nullptr) throw Error(std::string("The ") + what + " table is not open.");
  return *table;
}

inline db::Dataset& employeeRow(TCountPayTrxObject& run) {
  return need(run.TableEmployee, "employee (EMPLOYEE)");
}
inline std::string employeeText(TCountPayTrxObject& run, const char* column) {
  return employeeRow(run).field(column).asString();
}
inline std::string companyText(TCountPayTrxObject& run, const char* column) {
  return need(run.TableCompanySetup, "company parameters (PAYPARA1)").field(column).asString();
}

// A one-character flag of a dataset's current row is "T".
inline bool isSet(db::Dataset& row, const char* column) {
  return row.field(column).asString() == "T";
}

// RoundDec(2, x) read back from its "0.00" text: how rule amounts are stored.
inline Amount centsOf(double x) { return Amount::parse(formatFloat(RoundDec(2, x), "0.00")); }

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
