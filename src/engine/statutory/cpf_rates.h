// CPF rate tables and contributions: the table and key year of a period, the rate row of the
// year, scheme and age, the band of a wage, and the pricing of the contributions.
#pragma once

#include <string>

#include "engine/modes.h"
#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// The rate table of a period: "CPF" before 200707, "CPFNEW" to 201008, "CPFNEW2" from 201009.
std::string CpfRateTableName(const std::string& period);

// The YEAR key of the rate rows for a period (the rates of 2012 to 2015 are keyed by the
// following year). Every rate lookup takes its key year from here.
int CpfRateKeyYear(const std::string& period, int dbYear);

// Prices the cycle's CPF: opens the period's rate table, finds the row of the key year,
// `category` (the scheme) and AgeYears, loads its rates and runs ComputeCpfWages. In cycle "M"
// without PAYPARA1.DEDUCT_MID_CPF "T" (and no termination in the first half) it only refreshes
// the other cycles' sums. Throws kalvo::Error "ERROR 9901. CPF Table not found!. ..." naming
// the employee, table, year, scheme and age when no row matches.
void ComputeCpfFromTable(TCountPayTrxObject& run, const std::string& category);

// The rates of the banded tables (periods after 200706) from the row on which TableCPF stands,
// with the half-month rule and the other cycles' wages added to CpfTotalWage.
void LoadCpfNewRates(TCountPayTrxObject& run);
// The rates of the bracket table CPF (periods up to 200706).
void LoadCpfOldRates(TCountPayTrxObject& run);

// The band of `wage` on the current row (the general band rules), as the loaders choose it.
void SelectCpfNewBand(TCountPayTrxObject& run, Amount wage);
void SelectCpfOldBand(TCountPayTrxObject& run, Amount wage);

// The top-band wage of one side: the OW up to that side's ceiling plus CpfAwSubject.
Amount CpfNewTopBandWage(TCountPayTrxObject& run, CpfSide side);

// The contributions of CpfTotalWage at the loaded rates, less what the period's other cycles
// already hold: CpfEmployeeAmount (negative) and CpfEmployerAmount, whole dollars.
void ComputeCpfNewContribution(TCountPayTrxObject& run);
void ComputeCpfOldContribution(TCountPayTrxObject& run);

// Positions TableCPF (switched to `tableName`) on the row of PayPeriod's key year, `category`
// and AgeYears, for pricing an earlier month. Returns false (and logs the employee, table, year,
// scheme and age) when there is none; the contributions are then 0.
bool LocateCpfRateRow(TCountPayTrxObject& run, const std::string& tableName,
                      const std::string& category);

// AgeYears and CpfScheme (PrYears and CpfBand for the PR classes) as of `period`.
void CpfCategoryForPeriod(TCountPayTrxObject& run, const std::string& period);

// Years from EMPLOYEE.PR_APPROVE_DATE to `period`.
Amount YearsSincePrApprovalAt(TCountPayTrxObject& run, const std::string& period);

}  // namespace kalvo::engine
