// Fixed allowances: their proration for leave, hiring and termination, and back pay. The
// allowance dispatcher calls them only while the run's ProrateFixedAllowances switch is set.
#pragma once

#include <array>
#include <string>

#include "platform/base/amount.h"
#include "platform/base/date_time.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// The leave flags and other leave codes of a pay code's proration setup (PPARA_PR); all clear
// when the code has none.
struct ProrationSetup {
  bool found = false;
  bool npl = false, absent = false, annual = false, sick = false, nsp = false;
  std::array<std::string, 5> otherLeave;  // OTH1 to OTH5
};

// The working record of one fixed allowance.
struct FixedAllowanceWork {
  std::string Code;
  Amount AllowanceAmount;  // the amount that is prorated
  Amount BackPayBase;      // the full monthly amount of the allowance row
  bool PaidMidMonth = false;
  Amount LeaveDays;
  Amount UnpaidDays;
  Amount MonthDivisor;
  Amount FirstHalfDays;
  Amount SecondHalfDays;
  bool RowFound = false;  // EMP_ALW stands on the allowance row of the pay item
  ProrationSetup Setup;
};

// Prorates the pay item `code` (on which the pay items stand) for the leave of the cycle and the
// days outside employment, writes its amount and posts the back pay of an allowance that took
// effect in the period but was due from an earlier start date.
void ComputeFixedAllowance(TCountPayTrxObject& run, const std::string& code);

// Finds the employee's allowance row (EMP_ALW) of the pay item that is effective and paid in the
// cycle; false (the item is left alone) without a proration setup, for a formula item, or when
// no such row with an amount exists.
bool LocateProratedAllowance(TCountPayTrxObject& run, FixedAllowanceWork& work);

// The prorated amount of the allowance (the service charge and "NPVP" computed first).
Amount ProrateAllowance(TCountPayTrxObject& run, FixedAllowanceWork& work);

// The days of the current cycle's no-pay leave, absence, annual and sick leave that the pay
// code's proration setup counts.
Amount ProrationLeaveDays(TCountPayTrxObject& run);

// Approved leave days of a leave code in a period, in cycle A or B ("NSP": PAYPARA1.CP38_CODE
// unless that is empty or "DUMMY").
Amount SumApprovedLeave(TCountPayTrxObject& run, const std::string& period, std::string leaveCode,
                        const std::string& cycleA, const std::string& cycleB);

// The back pay of the months from the allowance's start date to the month before it took
// effect; 0 when there are none.
Amount ComputeBackPay(TCountPayTrxObject& run, FixedAllowanceWork& work);

// Posts the back pay to the allowance's back-pay code (ALLOWNCE.BACK_ALLOW); allowances sharing
// one back-pay code add up in one item during a pass. Without the code, an error-log row.
void PostBackPay(TCountPayTrxObject& run, const FixedAllowanceWork& work, Amount total);

}  // namespace kalvo::engine
