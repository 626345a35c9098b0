// Pay-rule steps not built yet: each does nothing, or returns 0, until its rule is built.
#include "engine/pending_steps.h"

namespace kalvo::engine {

void CapOvertimeHours() {}
void PostOtAllowance() {}
void ComputeShiftPay() {}
void ComputeRestDayPay() {}
void RunAllowancePass(const std::string& /*mode*/) {}
void ComputeOvertime() {}
void ComputeNplDays() {}
void ComputeNplHours() {}
void ComputeAbsence() {}
void ComputeTotals() {}
void ComputeRateAllowance() {}
void ComputeFixedAllowance(const std::string& /*code*/) {}
double AllowanceDailyRate(const std::string& /*kind*/) { return 0.0; }
void ApplyRecurringAllowances(db::Table& /*allowances*/) {}
void ComputeServicePoints() {}
void ApplyClaims() {}
Amount ComputeBasicPay() { return Amount(); }
Amount OtWageOfPeriod(const std::string& /*mode*/, const std::string& /*period*/) {
  return Amount();
}

}  // namespace kalvo::engine
