// Formula references: pay codes in brackets inside a formula, replaced by the employee's amounts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kalvo::formula {

// The amount text that stands in for a pay code: the first pay item of that code in "#0.00", or
// "0.00" when the employee has none.
using PayCodeAmount = std::function<std::string(const std::string& code)>;

// Replaces every pay-code reference of `text` by `amountOf` the code. In mode "T" references are
// written "[CODE]", in any other mode "<CODE>". Every bracket character of the mode counts as a
// bracket wherever it stands: a closing bracket without an opening one stands for the empty code,
// two references may follow each other directly, and an opening bracket that is never closed
// drops the rest of the text. The other mode's brackets are copied unchanged.
std::string ConvertFormulaRefs(std::string_view mode, std::string_view text,
                               const PayCodeAmount& amountOf);

}  // namespace kalvo::formula
