// The error a script raises while it is compiled or run, with the place in the script text.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace kalvo::script {

// A compile or run error of a script. what() reads "line:col: message" (syntax errors add
// "near 'token'"); line and column are 1-based, 0 when the error has no place in the text.
class ScriptError : public kalvo::Error {
 public:
  ScriptError(int line, int column, const std::string& message)
      : kalvo::Error(std::to_string(line) + ":" + std::to_string(column) + ": " + message),
        line_(line),
        column_(column) {}

  int line() const noexcept { return line_; }
  int column() const noexcept { return column_; }

 private:
  int line_;
  int column_;
};

// The one place that raises script errors: the lexer, parser and interpreter all end here.
[[noreturn]] inline void throwScriptError(int line, int column, const std::string& message) {
  throw ScriptError(line, column, message);
}

}  // namespace kalvo::script
