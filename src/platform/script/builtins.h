// The language's built-in routines and constants. Internal to platform/script.
#pragma once

#include <string_view>

#include "platform/script/ast.h"

namespace kalvo::script {

struct Builtin {
  std::string_view name;  // lower case
  int minArgs;
  int maxArgs;
  BuiltinFn fn;
};

// The built-in routine of that lower-case name, or null.
const Builtin* findBuiltin(std::string_view lower);
// The built-in constant (True, False, Pi) of that lower-case name; false when there is none.
bool findBuiltinConstant(std::string_view lower, Value& out);

}  // namespace kalvo::script
