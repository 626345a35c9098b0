// Allowance classification, gross and nett wage, payment split.
#include "engine/statutory/gross_nett.h"

#include "engine/count_pay_trx.h"
#include "engine/statutory/wage_summary.h"
#include "engine/stored_value.h"
#include "engine/str_util.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// PAYPARA1.CODE2 set: the totals follow the pay codes' IS_GROSS flags.
bool totalsByGrossFlag(TCountPayTrxObject& run) { return !run.companyOption("CODE2").empty(); }

Amount amountOf(db::Table& h, const char* column) { return h.field(column).asAmount(); }

// The header columns that the gross and the nett wage share.
Amount basicWithTimeItems(db::Table& h) {
  return amountOf(h, "BASIC") + amountOf(h, "TOTAL_NPL") + amountOf(h, "SHIFTAMT") +
         amountOf(h, "OTAMT") + amountOf(h, "RESTAMT");
}

// Codes whose deductions the gross wage leaves out: "$..." and "?NPL..." / "?ABS...".
bool leftOutOfGross(const std::string& code) {
  const std::string middle = CopyAt(code, 2, 3);
  return middle == "NPL" || middle == "ABS" || code.starts_with("$");
}

bool isBonus(const std::string& code) {
  std::string first = CopyAt(code, 1, 4);
  for (char& c : first) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return first == "BONU";
}

}  // namespace

// Clears the six sums, then puts each item through two independent passes: one by the pay code's
// IS_GROSS flag into GrossWageItems and GrossWageDeductions, and one by the amount's sign and code
// into the other four sums. An item with IS_ABSENT "X" skips both passes.
void ClassifyAllowances(TCountPayTrxObject& run) {
  run.emp.AllowanceTotal = run.emp.DeductionTotal = run.emp.BonusTotal = Amount();
  run.emp.GrossAdjustment = run.emp.GrossWageItems = run.emp.GrossWageDeductions = Amount();
  const bool byGrossFlag = totalsByGrossFlag(run);
  db::Query& payCodes = Required(run.wwTableAllowance, "pay codes (ALLOWNCE)");
  db::Table& items = run.payItems();
  // Both stay open while the items are walked: their fields stand for the current rows.
  const db::Field& amountField = items.field("AMOUNT");
  const db::Field& codeField = items.field("ALLW_DED_CODE");
  const db::Field& absent = payCodes.field("IS_ABSENT");
  const db::Field& grossFlag = payCodes.field("IS_GROSS");
  for (items.first(); !items.eof(); items.next()) {
    const Amount amount = amountField.asAmount();
    const std::string code = codeField.asString();
    // Checked before the lookup, so a blank code with an amount is reported as blank rather than
    // undefined; a blank code with a zero amount passes and adds nothing.
    if (!amount.isZero() && code.empty()) {
      throw Error("Employee# " + run.emp.EmpCode + " Invalid blank Allowance code !");
    }
    // A successful locate moves the pay-code cursor, so the absent and grossFlag fields fetched
    // above now read the matching code's row.
    if (payCodes.locate({"ALLOW_CODE"}, {code})) {
      if (FieldTextIs(absent, "X")) continue;
      const std::string gross = grossFlag.asString();
      // These sums ignore the sign: an item of -50 flagged "A" lowers GrossWageItems by 50.
      if (gross == "A") {
        run.emp.GrossWageItems += amount;
      } else if (gross == "D") {
        run.emp.GrossWageDeductions += amount;
      } else if (byGrossFlag) {
        throw Error("Employee# " + run.emp.EmpCode + " Allowance/Deduction " + code +
                    " Undefined Tax GrossWage!");
      }
    } else if (!BlankTrim(code).empty()) {
      throw Error("Employee#" + run.emp.EmpCode + " Undefined Allowance/Deduction : " + code +
                  " !");
    }

    const Amount zero;
    // A positive "@$..." item goes into AllowanceTotal and is taken out again here. For example,
    // +100 gives GrossAdjustment -100, and the gross wage, which adds both, nets it to 0.
    if (amount > zero && code.starts_with("@$")) {
      run.emp.GrossAdjustment -= amount;
    } else if (amount < zero) {
      // These negatives enter GrossAdjustment as well as DeductionTotal, and ComputeGrossWage adds
      // GrossAdjustment. So -30 on "?NPL1" lowers both the deductions and the gross wage by 30.
      if (leftOutOfGross(code)) run.emp.GrossAdjustment += amount;
      run.emp.DeductionTotal += amount;
    }
    if (amount > zero) {
      // The bonus stays inside AllowanceTotal. WriteAllowanceTotals takes it out of
      // TOTAL_ALLOWANCE, and the gross and nett wages add BonusTotal back.
      if (isBonus(code)) run.emp.BonusTotal += amount;
      run.emp.AllowanceTotal += amount;
    }
  }
}

// Must run after ClassifyAllowances. With CODE2 set, the bonus is subtracted from GrossWageItems
// even though the bonus was found by name and sign, not by IS_GROSS.
void WriteAllowanceTotals(TCountPayTrxObject& run) {
  db::Table& h = run.payHeader();
  const bool byGrossFlag = totalsByGrossFlag(run);
  const Amount allowances = byGrossFlag ? run.emp.GrossWageItems : run.emp.AllowanceTotal;
  SetAsNumber(h.field("TOTAL_ALLOWANCE"), allowances - run.emp.BonusTotal);
  SetAsNumber(h.field("TOTAL_DEDUCTION"),
              byGrossFlag ? run.emp.GrossWageDeductions : run.emp.DeductionTotal);
}

// Reads TOTAL_ALLOWANCE from the header, so it needs WriteAllowanceTotals first. For example,
// basic 3,000 and positive items of 500 including a 200 bonus give TOTAL_ALLOWANCE 300 and a gross
// of 3,000 + 200 + 300 = 3,500.
Amount ComputeGrossWage(TCountPayTrxObject& run) {
  db::Table& h = run.payHeader();
  Amount gross = basicWithTimeItems(h);
  if (totalsByGrossFlag(run)) {
    gross += run.emp.GrossWageItems;
  } else {
    gross += run.emp.GrossAdjustment + run.emp.BonusTotal + amountOf(h, "TOTAL_ALLOWANCE");
  }
  run.emp.GrossWage = gross;
  return gross;
}

// Needs TOTAL_DEDUCTION, TOTAL_ALLOWANCE and CPFEMPEE already written on the header; the result is
// not stored here.
Amount ComputeNettWage(TCountPayTrxObject& run) {
  db::Table& h = run.payHeader();
  return basicWithTimeItems(h) + run.emp.BonusTotal + amountOf(h, "TOTAL_DEDUCTION") +
         amountOf(h, "TOTAL_ALLOWANCE") + amountOf(h, "CPFEMPEE");
}

std::string GetPaymentMode(TCountPayTrxObject& run) {
  int tt = 0, cash = 0, cheque = 0, other = 0;
  if (db::Table* banks = run.AdsTableBank) {
    // No row at or after the employee's code: nothing to count.
    const bool any = banks->findNearest({run.emp.EmpCode}, {.walk = 4});
    // Stops at the first row of another employee, so it counts only the rows that follow the found
    // position contiguously.
    for (; any && !banks->eof() && banks->field("EMP_CODE").asString() == run.emp.EmpCode;
         banks->next()) {
      const std::string id = banks->field("BANK_ID").asString();
      if (id == "TT") {
        ++tt;
      } else if (id == "CASH") {
        ++cash;
      } else if (id == "CHEQ") {
        ++cheque;
      } else {
        ++other;
      }
    }
  } else {
    // With no bank table, the one "other" makes the result "BANK".
    other = 1;
  }
  // The tests run in this order, so TT rows mixed with CASH rows give "TT"; CASH mixed with CHEQ
  // gives "BANK".
  if (tt > 0 && cheque == 0 && other == 0) return "TT";
  if (cash > 0 && cheque == 0 && other == 0) return "CASH";
  if (cheque > 0 && cash == 0 && other == 0) return "CHEQ";
  return "BANK";
}

NettWageSplit SplitByPaymentMode(const std::string& modeCode, Amount nett, Amount storedCash,
                                 Amount storedCheque,
                                 const std::function<std::string()>& paymentMode) {
  // The stored parts stand as the start. A payment mode outside the four known values leaves bank
  // 0, the stored cash and cheque, and the code unchanged.
  NettWageSplit s{Amount(), storedCash, storedCheque, modeCode};
  if (modeCode == "5" || modeCode == "0") {
    s = {nett, Amount(), Amount(), modeCode};
  } else if (modeCode == "1") {
    s = {Amount(), Amount(), nett, modeCode};
  } else if (modeCode == "2") {
    s = {Amount(), nett, Amount(), modeCode};
  } else if (modeCode == "3" || modeCode == "4") {
    // For example, nett 1,000 with stored cash 200 gives bank 800; with payment mode "CASH" the
    // cash becomes 1,000 and the bank 0.
    s.bank = nett - s.cash - s.cheque;
    const std::string mode = paymentMode();
    if (mode == "CASH") {
      s.cash += s.bank;
      s.bank = Amount();
    } else if (mode == "CHEQ") {
      s.cheque += s.bank;
      s.bank = Amount();
    }
  } else {
    const std::string mode = paymentMode();
    if (mode == "TT") {
      s = {nett, Amount(), Amount(), "5"};
    } else if (mode == "BANK") {
      s = {nett, Amount(), Amount(), "0"};
    } else if (mode == "CASH") {
      s = {Amount(), nett, Amount(), "2"};
    } else if (mode == "CHEQ") {
      s = {Amount(), Amount(), nett, "1"};
    }
  }
  // Stored parts larger than the nett wage: pay it all the way the employee is paid besides.
  if (nett > Amount() && s.bank < Amount()) {
    if (!s.cheque.isZero()) {
      s = {Amount(), Amount(), nett, s.modeCode};
    } else if (!s.cash.isZero()) {
      s = {Amount(), nett, Amount(), s.modeCode};
    }
  }
  return s;
}

void SplitNettWage(TCountPayTrxObject& run) {
  // The row's mode code is posted with the rest of the row by WriteWageSummary, which the totals
  // run right after: the row is written once.
  db::Table& summary = EditWageSummary(run);
  // Any failure cancels the pending summary edit so no half-changed row remains; the header's
  // edits are not undone.
  try {
    db::Field& modeCode = summary.field("GRP_C_SHIFT");
    const std::string bankOld = run.employeeText("IS_BNK_OLD");
    // IS_BNK_OLD overrides the stored code before the split is chosen.
    if (bankOld == "B") {
      modeCode.setString("1");
    } else if (bankOld == "C") {
      modeCode.setString("2");
    }
    db::Table& h = run.payHeader();
    const Amount nett = amountOf(h, "NETT_WAGE");
    const NettWageSplit s =
        SplitByPaymentMode(modeCode.asString(), nett, amountOf(h, "CASHAMT"),
                           amountOf(h, "CHEQAMT"), [&run] { return GetPaymentMode(run); });
    SetAsNumber(h.field("BANKAMT"), s.bank);
    SetAsNumber(h.field("CASHAMT"), s.cash);
    SetAsNumber(h.field("CHEQAMT"), s.cheque);
    modeCode.setString(s.modeCode);
    // The parts are already on the header when this throws; only the summary row's change is
    // cancelled.
    if (s.bank + s.cheque + s.cash != nett) {
      throw Error("Employee# " + run.emp.EmpCode +
                  " Bank/Cash/Cheque amount not equal to nett wage!");
    }
  } catch (...) {
    summary.cancel();
    throw;
  }
}

}  // namespace kalvo::engine
