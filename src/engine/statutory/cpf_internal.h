// Shared helpers of the CPF modules (cpf_scheme, cpf_rates, cpf_wages, cpf_records, cpf_ceiling):
// the datasets they read and the whole-dollar roundings of the contributions.
#pragma once

#include <cmath>
#include <string>

#include "engine/count_pay_trx.h"
#include "engine/round_util.h"
#include "platform/base/amount.h"
#include "platform/base/date_time.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine::cpf {

inline db::Table& WageSummaries(TCountPayTrxObject& run) {
  return Required(run.TableYtdEmpl, "wage summaries (YTDEMPL)");
}
inline db::Table& RateTable(TCountPayTrxObject& run) {
  return Required(run.TableCPF, "CPF rate tables (CPF)");
}
inline db::Table& CpfMaxTable(TCountPayTrxObject& run) {
  return Required(run.TableCPFMAX, "yearly CPF ceilings (CPFMAX)");
}
inline db::Table& Cycles(TCountPayTrxObject& run) {
  return Required(run.Tablecycle, "pay cycles (CYCLE)");
}
inline db::Table& SpareTable(TCountPayTrxObject& run) {
  return Required(run.TableNPVP, "spare table (NPVP)");
}

inline DateTime EmployeeDate(TCountPayTrxObject& run, const char* column) {
  return run.employee().field(column).asDate();
}

// "YYYYMM" of a date; "" for the empty date (which sorts before every period).
inline std::string PeriodOfDate(DateTime d) {
  return d.isEmpty() ? std::string() : d.format("yyyymm");
}

// A product of wages and rates with the binary noise of its last places removed (six decimals),
// so that 0.13 x 3,000.00 is 390 and not 389.99999999999994 before a dollar is cut or rounded.
inline double Settled(double x) { return std::round(x * 1e6) / 1e6; }

// Drops the cents, toward zero (the employee share of a contribution).
inline double TruncateToDollar(double x) { return std::trunc(Settled(x)); }
// Rounds to the nearest dollar, halves away from zero (format "##0").
inline double RoundDollar(double x) { return RoundByFormat(Settled(x)); }

inline double D(Amount a) { return a.toDouble(); }

// Fund classes priced from the rate tables under their own name ("CLASS1" under "S").
inline bool HasOwnCpfScheme(const std::string& fundLevy) {
  static const char* const kClasses[] = {"CLASS1", "COW",  "CSM",  "NPE",  "MPF",  "FIX",
                                         "VOL1",   "VOL2", "VOL3", "VOL4", "VOL5", "PEN"};
  for (const char* c : kClasses) {
    if (fundLevy == c) return true;
  }
  return false;
}
inline std::string OwnCpfScheme(const std::string& fundLevy) {
  return fundLevy == "CLASS1" ? "S" : fundLevy;
}

}  // namespace kalvo::engine::cpf
