// Time items: no-pay leave by day and by hour, absence and rest-day work, priced from the counts
// (FREQUENCY) of the pay header's detail rows.
#pragma once

namespace kalvo::engine {

class TCountPayTrxObject;

// Each routine makes sure that every row of its table exists for the employee, period and cycle
// (a missing row is added with FREQUENCY 0), sets each row's RATE by its rule and AMOUNT :=
// RoundDec(2, RATE x FREQUENCY), negative for no-pay leave and absence, and posts it. Day rates
// follow the rate-formula code (the employee's NPLRATE_FMLR_CODE; for absence PAYPARA1.PREMIUM,
// where "90" means the employee's code and "99" means "A"); a code that names no rate formula
// prices at 0 and is logged once per employee and code. Dataset errors propagate; a row that
// fails is not left half-written.

// "NPL Day-C", "NPL Day-L", "NPL Day-N", "NPL Day-O" of P_DTRXND (TablePayTrxNPLday).
void ComputeNplDays(TCountPayTrxObject& run);
// "NPL Hr-C", "NPL Hr-L" of P_DTRXNH (TablePayTrxNPLhour), at the hourly rate of kind "BASNPL".
void ComputeNplHours(TCountPayTrxObject& run);
// "Absent-C", "Absent-L", "Absent-N", "Absent-O" of P_DTRXAS (TablePayTrxAbsent).
void ComputeAbsence(TCountPayTrxObject& run);
// The eight rest-day rows of P_DTRXRD (TablePayTrxRD) at 0.5, 1, 1.5 and 2 day rates of the
// current and of last month's salary; RestDayTotal := the sum of their amounts. CurrentSalary
// is lowered by AccumulatedNvc while the rows are priced for an "OTNEW" employee hired after
// 1 July 2004, and restored afterwards (also on an error).
void ComputeRestDayPay(TCountPayTrxObject& run);

}  // namespace kalvo::engine
