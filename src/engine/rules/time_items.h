// Time items: no-pay leave by day and by hour, absence, and rest-day and holiday pay.
#pragma once

namespace kalvo::engine {

class TCountPayTrxObject;

// Not built yet: will price no-pay leave by day (P_DTRXND), by hour (P_DTRXNH) and absence
// (P_DTRXAS).
void ComputeNplDays(TCountPayTrxObject& run);
void ComputeNplHours(TCountPayTrxObject& run);
void ComputeAbsence(TCountPayTrxObject& run);

// Not built yet: will price the rest-day and holiday lines (P_DTRXRD) by day rate.
void ComputeRestDayPay(TCountPayTrxObject& run);

}  // namespace kalvo::engine
