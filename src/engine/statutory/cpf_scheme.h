// CPF scheme selection (fund class, years since PR approval, age) and the voluntary employer CPF.
#pragma once

#include <string>

#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// The CPF scheme of a PR by the years since approval: "PR1" up to 1.00, "PR2" up to 2.00, "PR3"
// above, "NONE" below 0. With `employerScheme` the first two are "PR1_ER" and "PR2_ER".
std::string PrSchemeForYears(Amount years, bool employerScheme);

// Years from EMPLOYEE.PR_APPROVE_DATE to PayPeriod (ServiceYears); a blank date gives years far
// in the past.
Amount YearsSincePrApproval(TCountPayTrxObject& run);

// Chooses CpfScheme for the employee's FundLevy and sets AgeYears (and PrYears and CpfBand 4 for
// the PR classes), then prices the cycle's CPF (ComputeCpfFromTable). Classes without CPF (and a
// PR approval after the period, which is logged) get CpfTotalWage 0 and only the other cycles'
// sums. Throws the rate lookup's error when the rate table has no row for the employee.
void SelectCpfScheme(TCountPayTrxObject& run);

// The voluntary employer CPF at `rate` percent (a decimal text such as "3.0", read with '.' as
// the separator whatever the locale) of the OW (at most 5,000.00 from 201109) plus CpfAwSubject,
// in whole dollars and never negative; written to the "VOLEMPER" pay item and returned. Throws
// kalvo::Error, before anything is written, when the rate is not a number.
Amount PostVoluntaryCpfAtRate(TCountPayTrxObject& run, const std::string& rate);

// The voluntary employer CPF of half a percent (23.00 or 22.00 for an OW of 4,500.00 and more),
// in whole dollars; written to the "VOLEMPER" pay item and returned.
Amount PostVoluntaryCpfHalfPercent(TCountPayTrxObject& run);

}  // namespace kalvo::engine
