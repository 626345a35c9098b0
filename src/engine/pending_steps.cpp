// Pay-rule steps not built yet: each does nothing, or returns 0, until its rule is built.
#include "engine/pending_steps.h"

#include "engine/count_pay_trx.h"

namespace kalvo::engine {

void CapOvertimeHours(TCountPayTrxObject& /*run*/) {}
void PostOtAllowance(TCountPayTrxObject& /*run*/) {}
void ComputeShiftPay(TCountPayTrxObject& /*run*/) {}
void ComputeRestDayPay(TCountPayTrxObject& /*run*/) {}
void RunAllowancePass(TCountPayTrxObject& /*run*/, const std::string& /*mode*/) {}
void ComputeOvertime(TCountPayTrxObject& /*run*/) {}
void ComputeNplDays(TCountPayTrxObject& /*run*/) {}
void ComputeNplHours(TCountPayTrxObject& /*run*/) {}
void ComputeAbsence(TCountPayTrxObject& /*run*/) {}
void ComputeTotals(TCountPayTrxObject& /*run*/) {}
void ComputeRateAllowance(TCountPayTrxObject& /*run*/) {}
void ComputeFixedAllowance(TCountPayTrxObject& /*run*/, const std::string& /*code*/) {}
double AllowanceDailyRate(TCountPayTrxObject& /*run*/, const std::string& /*kind*/) { return 0.0; }
void ApplyRecurringAllowances(TCountPayTrxObject& /*run*/, db::Table& /*allowances*/) {}
void ComputeServicePoints(TCountPayTrxObject& /*run*/) {}
void ApplyClaims(TCountPayTrxObject& /*run*/) {}
Amount ComputeBasicPay(TCountPayTrxObject& /*run*/) { return Amount(); }
Amount OtWageOfPeriod(TCountPayTrxObject& /*run*/, const std::string& /*mode*/,
                      const std::string& /*period*/) {
  return Amount();
}

}  // namespace kalvo::engine
