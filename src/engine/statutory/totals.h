// ComputeTotals: the gross-to-net totals of the pay header and the steps that are its own.
#pragma once

#include <string>
#include <vector>

#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// The last step of every pass over an employee: turns the pay items, the time lines and the
// run's wage sums into the totals of the pay header on which TableEmployeeHTRX stands (put into
// edit state here when it is not), in a fixed order: basic and the variable component, the
// no-pay-leave and absence totals with the levy item for no-pay days, the statutory block of the
// cycle, the CPF contributions with the voluntary CPF, the PR proration and the CPF wage, the
// allowance and deduction totals, gross and nett wage, the warning of a missing working day, the
// bank/cash/cheque split (when the header table has CHEQAMT), the organisation stamps; then posts
// the header, writes the wage summary and logs "Warning 9002" for a salaried employee whose basic
// exceeds the salary. Throws the errors of the steps it calls (the classification, the payment
// split and the statutory steps); the header is then left unposted in edit state for the caller
// to cancel, and the rows the steps posted before belong to the caller's transaction.
void ComputeTotals(TCountPayTrxObject& run);

// The variable component rounded by PAYPARA1.NVCROUND: "1" RoundUpToHalf, "3" RoundAtLeastOne,
// "4" RoundUpWhole, anything else RoundDec to two decimals.
Amount RoundNvc(TCountPayTrxObject& run, double x);

// Sums the header's no-pay-leave and absence lines into NplAmount, LatenessAmount, AbsentAmount,
// NplAbsentAmount, NplAbsentDays, NplDayCount ("NPL Day-C" days) and AbsentDayCount ("Absent-C"
// days), each 0 first.
void TotalNplAndAbsence(TCountPayTrxObject& run);
void SumNplAndAbsenceRows(TCountPayTrxObject& run);

// With PAYPARA1.CODE4 "T" and no-pay or absent days: when the levy rate row of the employee's
// levy class for the half-year is found (LocateLevyByHalfYear) and is a "FWL" row, posts the
// levy item for those days (PostNplLevyItem at the row's daily rate).
void PostLevyForNplDays(TCountPayTrxObject& run);

// Writes the header's "FWL" pay item (adding it when missing, overwriting its amount otherwise):
// -RoundDec(2, dailyRate x NplAbsentDays).
void PostNplLevyItem(TCountPayTrxObject& run, Amount dailyRate);

// Charges the no-pay and absence total to the CPF ordinary and total wage and the MSO wage. (The
// pay items, overtime and shift lines are linked to the pay header for the whole run.)
void RelinkDetailsAndApplyNpl(TCountPayTrxObject& run);

// The steps of the statutory block, each run once in the order its cycle gives.
enum class StatutoryStep {
  StoreLevy,      // FWL := DetermineLevyScheme
  LevyUnstored,   // DetermineLevyScheme, its amount not stored
  ZeroLevy,       // FWL := 0
  CpfScheme,      // SelectCpfScheme (with the CPF contributions)
  StoreSdf,       // SDF := ComputeSdf
  ZeroSdf,        // SDF := 0
  FundDeductions  // ComputeFundDeductions
};

// What the statutory block of a cycle depends on besides the cycle.
struct StatutoryFacts {
  bool leftInFirstHalf = false;              // GetEmploymentStatus is "M"
  bool prApprovedInPeriodDates = false;      // PR_APPROVE_DATE from PeriodStart to PeriodEnd
  bool paidAfterEarlierTermination = false;  // terminated before PeriodStart, paid on or after
};

// The statutory block of `cycle`, in order; empty for a cycle that has none.
std::vector<StatutoryStep> StatutoryStepsOf(const std::string& cycle, const StatutoryFacts& facts);

}  // namespace kalvo::engine
