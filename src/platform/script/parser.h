// Parser of the formula script language: text to tree (names of locals resolved, the rest left
// for the binder). Internal to platform/script.
#pragma once

#include <memory>
#include <string_view>

#include "platform/script/ast.h"

namespace kalvo::script {

// The deepest nesting of expressions or statements a script may have.
constexpr int kMaxNesting = 200;

// Parses a whole script. Throws ScriptError "line:col: message near 'token'".
std::unique_ptr<Program> parseProgram(std::string_view text);

}  // namespace kalvo::script
