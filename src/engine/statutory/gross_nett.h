// Allowance classification, gross and nett wage, and the bank/cash/cheque split of the pay header.
#pragma once

#include <functional>
#include <string>

#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Walks the pay items of the header on which TableEmployeeHTRX stands, from the first, and fills
// AllowanceTotal, DeductionTotal, BonusTotal, GrossAdjustment, GrossWageItems and
// GrossWageDeductions (each 0 first). An item whose pay code has IS_ABSENT "X" counts nowhere.
// Throws kalvo::Error, at the first offending item:
//   "Employee# <emp> Invalid blank Allowance code !" for an item with an amount and no code;
//   "Employee#<emp> Undefined Allowance/Deduction : <code> !" for a non-blank code that the
//     year's pay codes (wwTableAllowance) do not hold, whatever its amount;
//   "Employee# <emp> Allowance/Deduction <code> Undefined Tax GrossWage!" when PAYPARA1.CODE2 is
//     set and the code's IS_GROSS is neither "A" nor "D".
void ClassifyAllowances(TCountPayTrxObject& run);

// TOTAL_ALLOWANCE and TOTAL_DEDUCTION of the header (in edit state), as numbers, from the sums of
// ClassifyAllowances: with PAYPARA1.CODE2 empty the positive and the negative items, otherwise
// the items flagged IS_GROSS "A" and "D"; the bonus is left out of TOTAL_ALLOWANCE.
void WriteAllowanceTotals(TCountPayTrxObject& run);

// The gross wage from the header's columns as they stand (basic, TOTAL_NPL, SHIFTAMT, OTAMT,
// RESTAMT, and TOTAL_ALLOWANCE with the bonus and the gross adjustment, or with CODE2 set the
// IS_GROSS "A" items); also kept in GrossWage.
Amount ComputeGrossWage(TCountPayTrxObject& run);

// The nett wage from the header's columns as they stand: basic, bonus, TOTAL_NPL, SHIFTAMT,
// OTAMT, RESTAMT, TOTAL_DEDUCTION, TOTAL_ALLOWANCE and CPFEMPEE (the negative ones subtract).
Amount ComputeNettWage(TCountPayTrxObject& run);

// The employee's payment mode from the BANK_ID of the EMP_BNK rows (AdsTableBank): "TT" when
// there are TT rows and no CHEQ or other row; "CASH" when there are CASH rows and no CHEQ or
// other row; "CHEQ" when there are CHEQ rows and no CASH or other row; "BANK" otherwise (also
// without rows, and without a bank table).
std::string GetPaymentMode(TCountPayTrxObject& run);

// One nett-wage split: the three parts and the payment-mode code kept in YTDEMPL.GRP_C_SHIFT.
struct NettWageSplit {
  Amount bank;
  Amount cash;
  Amount cheque;
  std::string modeCode;
};

// The split rules on plain values. `modeCode` is the stored GRP_C_SHIFT: "0" and "5" pay all to
// the bank, "1" by cheque, "2" in cash; "3" and "4" keep the stored cash and cheque parts and
// give the bank the rest (then all of it to cash or cheque when the payment mode is "CASH" or
// "CHEQ"); any other code is decided by the payment mode and the code for it is kept. A nett
// wage above 0 whose bank part came out negative goes whole to the cheque, else the cash part,
// whichever is non-zero. `paymentMode` is asked only for the codes that need it.
NettWageSplit SplitByPaymentMode(const std::string& modeCode, Amount nett, Amount storedCash,
                                 Amount storedCheque,
                                 const std::function<std::string()>& paymentMode);

// Writes BANKAMT, CASHAMT and CHEQAMT of the header (in edit state) from its NETT_WAGE by the
// payment mode kept in the employee's YTDEMPL row of the period and cycle (TableYtdEmpl1; the row
// is added when missing). EMPLOYEE.IS_BNK_OLD "B" makes the mode "1" (cheque), "C" makes it "2"
// (cash). Leaves the row's mode code pending on the row (EditWageSummary) for WriteWageSummary to
// post. Throws kalvo::Error "Employee# <emp> Bank/Cash/Cheque amount not equal to nett wage!" when
// the parts do not add up; the row's change is then dropped.
void SplitNettWage(TCountPayTrxObject& run);

}  // namespace kalvo::engine
