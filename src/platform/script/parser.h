// Parser of the formula script language: text to tree (names of locals resolved, the rest left
// for the binder). Internal to platform/script.
#pragma once

#include <memory>
#include <string_view>

#include "platform/script/ast.h"

namespace kalvo::script {

// The deepest nesting of expressions or statements one routine (or the main block) may have.
// Chains of operators ("a + b + c ...") do not nest: they may be of any length.
constexpr int kMaxNesting = 200;
// The most memory the compiled tree of one script may take (about; Program::bytes).
constexpr size_t kMaxScriptBytes = 32 * 1024 * 1024;

// Parses a whole script. Throws ScriptError "line:col: message near 'token'", also when the
// script nests deeper than kMaxNesting or its tree would take more than kMaxScriptBytes.
std::unique_ptr<Program> parseProgram(std::string_view text);

}  // namespace kalvo::script
