// Union dues and self-help fund deductions.
#include "engine/statutory/union_funds.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/count_pay_trx.h"
#include "engine/stored_value.h"
#include "engine/str_util.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

const char kUnionCode[] = "UNION";
const char kUnionBracketCode[] = "UNI";  // brackets of the union's second line

// "NONE" in any letter case.
bool IsNoFundCode(const std::string& code) {
  if (code.size() != 4) return false;
  std::string upper = code;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "NONE";
}

Amount magnitude(Amount a) { return a < Amount() ? -a : a; }

// The bracket table of the period: CFUND, and CFUND_NEW from 201501 on (kept for the run).
db::Table& FundBrackets(TCountPayTrxObject& run) {
  db::Table& brackets = Required(run.Tablecfund, "self-help fund brackets (CFUND)");
  if (std::atoi(run.PayPeriod.c_str()) > 201500 && brackets.tableName() != "CFUND_NEW") {
    brackets.close();
    brackets.setTableName("CFUND_NEW");
    brackets.open();
  }
  return brackets;
}

bool PayCodeExists(TCountPayTrxObject& run, const std::string& code) {
  db::Query& payCodes = Required(run.wwTableAllowance, "pay codes (ALLOWNCE)");
  return payCodes.locate({"ALLOW_CODE"}, {code});
}

// Puts the pay-item cursor on the employee's line of `code` in the period and cycle (the one with
// NO -1 when `secondLine`); false, at the end, when there is none. The items are a detail of the
// pay header, which stands on the employee's header: a walk from the first item meets the line a
// seek of the key finds (the code compared as a seek compares it: cut to the column's width,
// right-trimmed), and reads no more than the computation's walks of the items have read.
bool findFundLine(db::Table& items, std::string_view code, bool secondLine) {
  const db::Field& codeField = items.field("ALLW_DED_CODE");
  const db::Field& no = items.field("NO");
  for (items.first(); !items.eof(); items.next()) {
    if (!codeField.holdsKey(code)) continue;
    if (!secondLine || (!no.isNull() && no.asInt() == -1)) return true;
  }
  return false;
}

// Writes -due on the cycle's line of the pay code (with NO -1 when `secondLine`): a line that
// exists is rewritten, a missing one is appended only when `appendIt` holds.
void WriteFundLine(TCountPayTrxObject& run, const std::string& code, bool secondLine, Amount due,
                   bool appendIt) {
  db::Table& items = run.payItems();
  if (findFundLine(items, code, secondLine)) {
    items.edit();
  } else {
    if (!appendIt) return;
    items.append();
    items.field("EMPCODE").setString(run.emp.EmpCode);
    items.field("CYCLE").setString(run.PayCycle);
    items.field("PERIOD").setString(run.PayPeriod);
    items.field("ALLW_DED_CODE").setString(code);
    if (secondLine) items.field("NO").setInt(-1);
  }
  SetAsNumber(items.field("AMOUNT"), -due);
  items.post();
}

// Whether a cycle "S" or "B" deducts funds. The CYCLE row of the period and cycle is found here;
// without one the cycle deducts none (logged), never by the flag of another period's row.
bool CycleDeductsFunds(TCountPayTrxObject& run) {
  if (run.PayCycle != "S" && run.PayCycle != "B") return true;
  db::Table& cycles = Required(run.Tablecycle, "pay cycles (CYCLE)");
  if (!cycles.findKey({run.PayPeriod, run.PayCycle})) {
    run.WriteErrorLog("No CYCLE row for period " + run.PayPeriod + " cycle " + run.PayCycle +
                      ": no fund deduction. Employee# " + run.emp.EmpCode);
    return false;
  }
  return cycles.field("DEDUCT_FUND").asString() != "F";
}

// The brackets of `bracketCode` in the bracket table, in the order its walk from the first of
// them meets them, read the plain way.
std::vector<FundBracket> readBrackets(db::Table& brackets, const std::string& bracketCode) {
  std::vector<FundBracket> rows;
  for (bool on = brackets.findNearest({bracketCode}); on && !brackets.eof(); brackets.next()) {
    if (brackets.field("CAT").asString() != bracketCode) break;
    rows.push_back({brackets.field("FROM_SALARY").asAmount(),
                    brackets.field("TO_SALARY").asAmount(), brackets.field("RATE").asAmount()});
  }
  return rows;
}

// The brackets of `bracketCode` in the period's bracket table (readBrackets): kept in the run's
// cache for the bracket table.
const std::vector<FundBracket>& bracketsOf(TCountPayTrxObject& run,
                                           const std::string& bracketCode) {
  db::Table& brackets = FundBrackets(run);
  RunCache& cache = run.cache(brackets.connection());
  auto* byCode = cache.fundBrackets.find(brackets.tableName());
  if (byCode == nullptr) byCode = &cache.fundBrackets.keep(brackets.tableName());
  if (auto kept = byCode->find(bracketCode); kept != byCode->end()) {
    if (cache.checking()) {
      cache.check("fund brackets", brackets.tableName() + " " + bracketCode, kept->second,
                  readBrackets(brackets, bracketCode));
    }
    return kept->second;
  }
  return byCode->emplace(bracketCode, readBrackets(brackets, bracketCode)).first->second;
}

}  // namespace

std::string FundBracketCode(const std::string& code, const std::string& period) {
  if (code != "MOSQ") return code;
  const int p = std::atoi(period.c_str());
  if (p > 200902) return "MOSQ2";
  if (p > 200506) return "MOSQ1";
  return "MOSQ";
}

Amount CommunityFundAmount(TCountPayTrxObject& run, const std::string& code) {
  Amount amount;
  for (const FundBracket& bracket : bracketsOf(run, FundBracketCode(code, run.PayPeriod))) {
    if (bracket.from <= run.emp.UnionWage && run.emp.UnionWage <= bracket.to) {
      amount = bracket.rate;
      break;
    }
  }

  if (code == kUnionCode) return amount;
  const std::string ownCode = code == "MOSQ1" || code == "MOSQ2" ? "MOSQ" : code;
  db::Table& own = run.recurringAllowances();
  if (!own.findNearest({run.emp.EmpCode, ownCode}) || own.eof() ||
      own.field("EMP_NO").asString() != run.emp.EmpCode ||
      own.field("ALLOW_CODE").asString() != ownCode || own.field("START_MTH").asInt() != 0 ||
      own.field("END_MTH").asInt() != 0) {
    return amount;
  }
  const Amount ownAmount = magnitude(own.field("AMT").asAmount());
  db::Table& setup = run.companySetup();
  const bool addFund = run.onCompanyYear() && setup.findField("ADDFUND") != nullptr &&
                       setup.field("ADDFUND").asString() == "T";
  if (addFund) return amount + ownAmount;
  return ownAmount > amount ? ownAmount : amount;
}

Amount FundAmountOfOtherCycles(TCountPayTrxObject& run, const std::string& code) {
  Amount total;
  for (const OtherCyclePayItem& item : run.OtherCyclePayItems()) {
    if (item.code == code && !item.unionFundItem) total += item.amount;
  }
  return total;
}

void ComputeUnionDues(TCountPayTrxObject& run) {
  if (run.employeeText("NK_NO") != "T") return;
  db::Table& header = run.payHeader();
  run.emp.UnionWage = header.field("BASIC").asAmount() + run.emp.OtherCyclesUnionWage +
                      run.emp.UnionWageExtras + header.field("TOTAL_NPL").asAmount();
  for (const OtherCycleHeader& other : run.OtherCycleHeaders()) {
    run.emp.UnionWage += other.basic + other.totalNpl;
  }
  if (run.emp.UnionWage > Amount()) {
    const Amount due =
        CommunityFundAmount(run, kUnionCode) + FundAmountOfOtherCycles(run, kUnionCode);
    WriteFundLine(run, kUnionCode, false, due, !due.isZero() && PayCodeExists(run, kUnionCode));
  }

  run.emp.UnionWage = run.emp.UnionWageFundItems;
  if (run.emp.UnionWage.isZero()) return;
  const Amount due = CommunityFundAmount(run, kUnionBracketCode);
  db::Table& bonus = Required(run.BonusTable, "union codes (BOTABLE)");
  bonus.first();
  const std::string secondCode = bonus.eof() ? std::string() : bonus.field("UNIONCODE").asString();
  if (secondCode.empty()) return;
  WriteFundLine(run, secondCode, true, due, PayCodeExists(run, secondCode));
}

Amount ComputeFundDeductions(TCountPayTrxObject& run) {
  ComputeUnionDues(run);
  if (!CycleDeductsFunds(run)) return Amount();

  Amount fundWage = run.emp.OtherCyclesCpfWage + run.emp.CpfTotalWage;
  if (fundWage.isZero()) {
    fundWage = run.emp.OtherCyclesNspShiftSum + run.emp.OtherCyclesNspOtSum +
               run.emp.OwBeforeStatutory + run.emp.AwBeforeStatutory;
  }
  if (run.emp.PrRatio != 1.0) fundWage = run.emp.PrProratedOw;

  db::Query& emp = run.employee();
  const DateTime lastPayment = emp.field("LAST_PAYMENT_DATE").asDate();
  const DateTime terminated = emp.field("TERMINATION_DATE").asDate();
  if (!lastPayment.isEmpty() && lastPayment >= run.emp.PeriodStart && !terminated.isEmpty() &&
      terminated < run.emp.PeriodStart) {
    fundWage = run.emp.OtherCyclesAwWage + run.emp.CpfAdditionalWage;
    if (fundWage.isZero()) fundWage = run.emp.OtherCyclesNspShiftSum + run.emp.AwBeforeStatutory;
    if (fundWage.isZero()) return Amount();
  }

  Amount due;
  for (const char* column : {"RFUND_CODE1", "RFUND_CODE2"}) {
    const std::string code = BlankTrim(run.employeeText(column));
    if (!run.emp.PrStartMonthWage.isZero() && code == "SINDA") fundWage = run.emp.PrStartMonthWage;
    if (code.empty() || IsNoFundCode(code)) continue;
    // The first code is priced only on a fund wage; without one nothing is due (0).
    due = Amount();
    if (std::string(column) == "RFUND_CODE2" || !fundWage.isZero()) {
      run.emp.UnionWage = fundWage;
      due = CommunityFundAmount(run, code) + FundAmountOfOtherCycles(run, code);
    }
    WriteFundLine(run, code, false, due, due > Amount() && PayCodeExists(run, code));
  }
  return due;
}

}  // namespace kalvo::engine
