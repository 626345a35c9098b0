// The interpreter: runs a bound program's tree. Internal to platform/script.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/script/ast.h"
#include "platform/script/host_entry.h"

namespace kalvo::script {

// Runs routines of one program against its globals. Errors of values and host routines
// (kalvo::Error) leave as ScriptErrors placed at the operation that failed.
class Interpreter {
 public:
  Interpreter(const Program& program, std::vector<Value>& globals, uint64_t stepLimit,
              int depthLimit)
      : program_(program), globals_(globals), stepLimit_(stepLimit), depthLimit_(depthLimit) {}

  // Gives the globals their starting values and runs the main block, if any.
  void start();
  // Calls `routine` with `args` (by value) and returns its result.
  Value call(const Routine& routine, std::span<const Value> args);

 private:
  enum class Flow : uint8_t { Normal, Break, Continue, Exit };
  struct Frame {
    std::vector<Value> slots;
    std::vector<Value*> refs;  // var parameters: the caller's variables
  };

  template <typename Fn>
  auto guarded(Fn&& fn) -> decltype(fn());
  Value invoke(const Routine& routine, Frame& frame);
  Flow exec(const Stmt& s);
  Flow execFor(const Stmt& s);
  Flow execCase(const Stmt& s);
  Value eval(const Expr& e);
  Value callScript(const Expr& e);
  void assign(const Expr& target, Value v);
  Value* variable(const Expr& e);
  void step(int line, int column);
  void at(int line, int column) {
    line_ = line;
    column_ = column;
  }

  const Program& program_;
  std::vector<Value>& globals_;
  uint64_t stepLimit_;
  int depthLimit_;
  uint64_t steps_ = 0;
  int depth_ = 0;
  Frame* frame_ = nullptr;
  int line_ = 0;
  int column_ = 0;
};

}  // namespace kalvo::script
