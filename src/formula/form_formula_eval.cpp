// TFormFormula: formula conversion and evaluation (the script GetValue and its references).
#include <exception>

#include "engine/count_pay_trx.h"
#include "formula/form_formula.h"
#include "formula/formula_refs.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/script/script_error.h"

namespace kalvo::formula {

namespace {

const char kFunctionHead[] = "function GetValue:STRING; ";
const char kFailedResult[] = "0.00";

// The memo's lines, split at CR LF, LF or CR; a final line break opens no further line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::string TFormFormula::ScriptText() const {
  std::string text;
  for (size_t i = 0; i < Memo1.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += Memo1[i];
  }
  return text;
}

void TFormFormula::seekUserRecord() {
  const bool onRecord = V.isOpen() && !V.eof() && !FormulaUserId.empty() &&
                        V.field("USERID").asString() == FormulaUserId;
  if (onRecord) return;
  if (FormulaUserId.empty() || !V.isOpen() || !V.findKey({FormulaUserId})) {
    throw Error("The formula variables of user " + login_.loginUserId +
                " have not been filled for the employee being computed.");
  }
}

void TFormFormula::SetFrequencyVariable() {
  db::Table& items = run_.payItems();
  seekUserRecord();
  V.edit();
  try {
    V.field("B10").setAmount(items.field("FREQUENCY").asAmount());
    V.post();
  } catch (...) {
    V.cancel();
    throw;
  }
}

std::string TFormFormula::ConvertFormulaRefs(const std::string& mode, const std::string& text) {
  engine::TCountPayTrxObject& run = run_;
  db::Table& items = run.payItems();
  const int codeWidth = items.field("ALLW_DED_CODE").width();
  return formula::ConvertFormulaRefs(mode, text, [&](const std::string& code) -> std::string {
    // A code longer than the column names no pay item; looked up, it would be cut to the
    // column's width and could find another code's item.
    if (codeWidth > 0 && code.size() > static_cast<size_t>(codeWidth)) return "0.00";
    if (!items.findKey({run.PayPeriod, run.PayCycle, run.emp.EmpCode, code})) return "0.00";
    return formatAmount(items.field("AMOUNT").asAmount(), "#0.00");
  });
}

void TFormFormula::BuildAdvanceScript(const std::string& memo) {
  Memo2.clear();
  Memo1.push_back(kFunctionHead);
  Memo2 = splitLines(memo);
  for (const std::string& line : Memo2) Memo1.push_back(ConvertFormulaRefs("T", line));
}

std::string TFormFormula::EvalFormula(const std::string& payCode, const std::string& kind) {
  engine::TCountPayTrxObject& run = run_;
  SetFrequencyVariable();
  std::string result = kFailedResult;
  Memo1.clear();

  if (kind != engine::kAdvanceFormula) {
    db::Query& allowances = engine::Required(run.wwTableAllowance, "pay-code setup (ALLOWNCE)");
    // The caller leaves the setup row of the code current; find it when it did not.
    bool onRow = allowances.isOpen() && !allowances.eof() &&
                 allowances.field("ALLOW_CODE").asString() == payCode;
    if (!onRow && allowances.isOpen()) onRow = allowances.locate({"ALLOW_CODE"}, {payCode});
    const std::string formula = onRow ? allowances.field("ACTUAL_FORMULA").asString() : "";
    Memo1.push_back(kFunctionHead);
    Memo1.push_back("begin ");
    Memo1.push_back("result := " + ConvertFormulaRefs("F", formula));
    Memo1.push_back("end;");
  } else {
    db::Table& items = run.payItems();
    db::Table& advance = engine::Required(run.TableAdvance, "advance formulas (ADVANCE)");
    const std::string code = items.field("ALLW_DED_CODE").asString();
    if (advance.isOpen() && advance.findKey({code})) {
      BuildAdvanceScript(advance.field("MEMO").asString());
    }
  }

  result = kFailedResult;
  try {
    DCScripter1.clearScript();
    DCScripter1.setScript(ScriptText());
    result = DCScripter1.call("GetValue").toString();
  } catch (const std::exception& e) {
    result = kFailedResult;
    reportFailure(payCode, e.what());
  }
  return result;
}

void TFormFormula::reportFailure(const std::string& payCode, const std::string& error) {
  // The script follows the error to show where it failed; a formula may hold a literal of
  // megabytes, so the box shows its beginning only.
  ui_.message(error + quotedPart(ScriptText()));
  // The message box alone is gone once clicked; the log row reaches "CHECKING LISTING".
  engine::TCountPayTrxObject& run = run_;
  run.WriteErrorLog("Employee# " + run.emp.EmpCode + " pay code " + payCode +
                    ": the formula failed and was taken as 0.00: " + error);
}

}  // namespace kalvo::formula
