// Pay-rule steps that the per-employee driver calls in their place but that are not built yet.
// Each does nothing (or returns 0) until its rule is built; its comment says what it will do.
// Each takes the run it works on, like the other pay rules.
#pragma once

#include <string>

#include "platform/base/amount.h"

namespace kalvo::db {
class Table;
}

namespace kalvo::engine {

class TCountPayTrxObject;

// Overtime ceiling: will cut the employee's overtime hours to PAYPARA1.OT_HRS_CEILING.
void CapOvertimeHours(TCountPayTrxObject& run);
// Will post the overtime allowance for the hours that the ceiling cut.
void PostOtAllowance(TCountPayTrxObject& run);
// Will price the employee's shift lines (P_DTRXSF) and add them to the wage sums.
void ComputeShiftPay(TCountPayTrxObject& run);
// Will price the rest-day and holiday lines (P_DTRXRD) by day rate.
void ComputeRestDayPay(TCountPayTrxObject& run);
// Will walk the pay items and add them to the wage sums by their flags; mode "OTNPL" adds the
// overtime lines to the no-pay-leave base and the group extra.
void RunAllowancePass(TCountPayTrxObject& run, const std::string& mode);
// Will price the overtime lines (P_DTRXOT) with the overtime rate.
void ComputeOvertime(TCountPayTrxObject& run);
// Will price no-pay leave by day (P_DTRXND), by hour (P_DTRXNH) and absence (P_DTRXAS).
void ComputeNplDays(TCountPayTrxObject& run);
void ComputeNplHours(TCountPayTrxObject& run);
void ComputeAbsence(TCountPayTrxObject& run);
// Will write the gross-to-net totals, the statutory items and the summaries of the header.
void ComputeTotals(TCountPayTrxObject& run);
// Will compute the P_DTRXLV line (rates and amounts) of the day- or hour-rated item
// CurrentPayCode.
void ComputeRateAllowance(TCountPayTrxObject& run);
// Will prorate the fixed allowance `code` for leave, hiring and termination.
void ComputeFixedAllowance(TCountPayTrxObject& run, const std::string& code);
// Will return the daily rate of day-rated allowances (kind "GRP": with the group extra); 0 now.
double AllowanceDailyRate(TCountPayTrxObject& run, const std::string& kind);
// Will copy the employee's recurring allowances due in the period into the pay items.
void ApplyRecurringAllowances(TCountPayTrxObject& run, db::Table& allowances);
// Will turn the employee's service points into the service-charge pay item.
void ComputeServicePoints(TCountPayTrxObject& run);
// Will turn the approved claims of the period and cycle into pay items, overtime and days.
void ApplyClaims(TCountPayTrxObject& run);
// Will return the basic pay of a commenced employee's cycle (and set BasicPay, BasicUnits); 0 now.
Amount ComputeBasicPay(TCountPayTrxObject& run);
// Will return the employee's OT wage of a period from the wage summaries; 0 now.
Amount OtWageOfPeriod(TCountPayTrxObject& run, const std::string& mode, const std::string& period);

}  // namespace kalvo::engine
