// TFormFormula: the formula host of one import run: formula variables, formula evaluation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/formula_evaluator.h"
#include "engine/login_values.h"
#include "engine/ui.h"
#include "platform/base/amount.h"
#include "platform/db/table.h"
#include "platform/script/script_host.h"

namespace kalvo::db {
class Connection;
}

namespace kalvo::engine {
class TCountPayTrxObject;
}

namespace kalvo::formula {

// One per import run, created before its first spreadsheet row and released after the last; the
// import makes it for the run context it evaluates for (which it keeps a reference to) and
// registers it there (TCountPayTrxObject::FormulaHost); the recompute pass of each employee then
// fills the formula variables and evaluates the formula items through it. It works on the
// employee of that run context.
//
// The host keeps the login user's record of formula variables in FORTRX (one record per user;
// other users' records are never touched), reads the variable definitions from FORMULA, and runs
// the formulas in its own script engine, on which the routines of dm_util and the variables
// VA01..VA70, VB01..VB10 and VUSERID are registered when it is created.
class TFormFormula : public engine::FormulaEvaluator {
 private:
  // Declared first: the components below are constructed on it.
  db::Connection& conn_;
  engine::TCountPayTrxObject& run_;
  engine::Ui& ui_;
  const engine::LoginValues& login_;

 public:
  // The tables stay closed until the first FillFormulaVariables. `conn`, `run`, `ui` and `login`
  // must outlive the host.
  TFormFormula(db::Connection& conn, engine::TCountPayTrxObject& run, engine::Ui& ui,
               const engine::LoginValues& login);
  ~TFormFormula() override;
  TFormFormula(const TFormFormula&) = delete;
  TFormFormula& operator=(const TFormFormula&) = delete;

  // --- Formula variables ---

  // Replaces the login user's FORTRX record by a new one for the employee of the run context,
  // filled row by row from the FORMULA definitions in FIELD order. Throws kalvo::Error when
  // the user ID does not fit the record's key, and when a definition names a
  // column that does not exist (the employee's computation then ends with that error); the new
  // record is not posted then.
  void FillFormulaVariables() override;

  // Days that divide a monthly salary for the rate-formula code in the EMPLOYEE column `column`
  // ("DAYRATE_FMLR_CODE" or "NPLRATE_FMLR_CODE"): "1" the period's working days, "3" 26, "4"
  // 22, "7" 14, "8" 30, "9" 16, "5" the days of the period's month; 0 for every other code.
  Amount FormulaRateDivisor(const std::string& column);

  // Public holidays from PeriodStart to PeriodEnd on or after the employee's hire date and, when
  // the employee leaves on or after PeriodStart, up to the termination date.
  int16_t CountPublicHolidays();

  // Working days from the salary record's progression date to the day before its effective
  // date; 0 when either date is empty.
  Amount BackPayWorkDays();

  // Writes `column` of the employee's pay header of `cycle` in the pay period to the variable
  // `variable`; writes nothing when there is no such header.
  void FillCycleCpfVariable(const std::string& cycle, const std::string& column,
                            const std::string& variable);

  // The employee's entitlement (EMP_LVTX.TXENTITLE) of the leave code for the pay period's month
  // of its leave year; 0 when no leave year holds the month or there is no such row.
  Amount LeaveEntitlementOfMonth(const std::string& leaveCode);

  // --- Formula evaluation ---

  // The value of the formula of the pay item on which TablePayTrxAllowance stands, as text: the
  // advance memo of its code for the kind "ADVANCE" (exact letter case), else the ACTUAL_FORMULA
  // of `payCode`'s ALLOWNCE row. Sets B10 to the item's FREQUENCY first. A formula that fails
  // gives "0.00": its error and the script's first 200 characters are shown in a message box and
  // a log row names the employee and the pay code. A formula that returns nothing gives "". Moves
  // TablePayTrxAllowance (each reference looks up a pay item).
  std::string EvalFormula(const std::string& payCode, const std::string& kind) override;

  // B10 of the user's record := FREQUENCY of the current pay item.
  void SetFrequencyVariable();

  // Memo1 := the function head and the converted lines of the advance memo `memo`.
  void BuildAdvanceScript(const std::string& memo);

  // `text` with each pay-code reference replaced by the employee's first pay item of that code in
  // the period and cycle ("#0.00"), or "0.00" when there is none. Mode "T": "[CODE]"; any other
  // mode: "<CODE>".
  std::string ConvertFormulaRefs(const std::string& mode, const std::string& text);

  // Memo1 as the script text: its lines joined with CR LF.
  std::string ScriptText() const;

  // --- Components ---
  db::Table V{conn_, "FORTRX.ADT"};               // the user's formula variables record
  db::Table TableFormula{conn_, "FORMULA.ADT"};   // variable definitions, by FIELD
  db::Table wwTableLVTX{conn_, "EMP_LVTX.ADT"};   // monthly leave entitlements
  db::Table wwTableLVset{conn_, "LEAVESET.ADT"};  // leave years, by PERIOD
  db::Table AdsTablePH{conn_, "PUBLIC.ADT"};      // public holidays, by DATE
  std::vector<std::string> Memo1;                 // the script being built
  std::vector<std::string> Memo2;                 // the advance memo being converted
  script::ScriptHost DCScripter1;
  std::string FormulaUserId;  // the user whose record V holds

 private:
  // The new-record handler of V.
  void VNewRecord();
  // Positions V on the user's record; throws kalvo::Error when there is none.
  void seekUserRecord();
  // Calls the routine of the source keyword `table` (exact compare; none matches: nothing).
  void fillVariable(const std::string& table, const std::string& selector,
                    const std::string& variable);
  // The routines of the sources, each for the FIELDTABLE `selector` of the definition and the
  // FORTRX column `variable` that its FIELD names.
  void FillEmpMiscVariable(const std::string& selector, const std::string& variable);
  void FillAbsenceVariable(const std::string& variable);
  void FillNplDayVariable(const std::string& selector, const std::string& variable);
  void FillNplHourVariable(const std::string& variable);
  void FillShiftVariable(const std::string& selector, const std::string& variable);
  // `column` is "OTHRS" or "OTAMT".
  void FillOvertimeVariable(const std::string& selector, const std::string& variable,
                            const std::string& column);
  void FillHeaderVariable(const std::string& selector, const std::string& variable);
  void FillEmployeeVariable(const std::string& selector, const std::string& variable);
  void FillCalendarVariable(const std::string& selector, const std::string& variable);
  void FillEntitlementVariable(const std::string& selector, const std::string& variable);
  void FillOtherVariable(const std::string& selector, const std::string& variable);
  // The failure of a formula: message box (the error, then at most 200 characters of the script),
  // log row.
  void reportFailure(const std::string& payCode, const std::string& error);
};

}  // namespace kalvo::formula
