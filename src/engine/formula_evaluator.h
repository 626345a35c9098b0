// FormulaEvaluator: how the engine reaches the formula host without depending on formula/.
#pragma once

#include <string>
#include <string_view>

namespace kalvo::engine {

// The formula kind of a pay code's advance formula (ADVANCE); the empty kind is its ALLOWNCE
// formula.
inline constexpr std::string_view kAdvanceFormula = "ADVANCE";

// Implemented by the formula host of an import (src/formula/) and registered on the run context
// (TCountPayTrxObject::FormulaHost) for the run. While none is registered, the recompute pass
// fills no formula variables and every formula-based pay item keeps the 0.00 that the pre-pass
// gave it.
class FormulaEvaluator {
 public:
  virtual ~FormulaEvaluator() = default;

  // Rebuilds the login user's formula variables (FORTRX) for the employee being computed.
  // Throws kalvo::Error when the variables cannot be read or written.
  virtual void FillFormulaVariables() = 0;

  // Runs the formula of `payCode` and returns its value as text (a number, e.g. "12.345").
  // `kind` is "" for the pay code's ALLOWNCE formula and kAdvanceFormula for its advance formula.
  // A formula that fails to compile or run gives "0.00" after the host has shown and logged
  // its error; kalvo::Error is thrown only when the run's tables cannot be read or written.
  virtual std::string EvalFormula(const std::string& payCode, const std::string& kind) = 0;
};

}  // namespace kalvo::engine
