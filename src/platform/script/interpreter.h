// The interpreter: runs a bound program's tree. Internal to platform/script.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/script/ast.h"
#include "platform/script/host_entry.h"
#include "platform/script/script_host.h"

namespace kalvo::script {

// What one evaluation may use and has used. An evaluation is a setScript (its globals and main
// block) and the calls that follow it: they share one budget of work, depth, text and time. A
// script that a host routine runs in the middle of one shares it too.
struct Budget {
  using Clock = std::chrono::steady_clock;

  // Work between two looks at the clock: about a tenth of a millisecond of statements.
  static constexpr uint64_t kClockEvery = 4096;

  // Starts an evaluation under `limits`, with nothing used yet.
  void begin(const ScriptLimits& newLimits);

  ScriptLimits limits;
  uint64_t work = 0;
  uint64_t checkAt = 0;  // work past which Interpreter::checkpoint looks at the limit and clock
  int depth = 0;
  int64_t textBase = 0;  // liveTextBytes() when the evaluation began
  int runs = 0;          // runs of the interpreter under way (nested through host routines)
  bool timing = false;   // the clock of the outermost run has started
  Clock::time_point runStart;
  Clock::time_point deadline;
  Clock::duration spent{};  // of the runs before the current one
};

// Runs routines of one program against its globals. Errors of values and host routines
// (kalvo::Error) leave as ScriptErrors placed at the operation that failed.
class Interpreter {
 public:
  Interpreter(const Program& program, std::vector<Value>& globals, Budget& budget)
      : program_(program), globals_(globals), budget_(budget) {}

  // Counts reading and compiling the program's text of `scriptBytes` as text touched, then gives
  // the globals their starting values and runs the main block, if any.
  void start(uint64_t scriptBytes);
  // Calls `routine` with `args` (by value) and returns its result.
  Value call(const Routine& routine, std::span<const Value> args);

  // A call costs the routine's nesting and this, for the frames of the call itself.
  static constexpr int kCallDepth = 3;
  // Text counts one step for each of these bytes that an operation reads or writes.
  static constexpr uint64_t kBytesPerStep = 64;
  // Steps a call of a host routine costs (a host routine does more than an operation).
  static constexpr uint64_t kHostCallSteps = 64;

 private:
  enum class Flow : uint8_t { Normal, Break, Continue, Exit };
  struct Frame {
    std::vector<Value> slots;
    std::vector<Value*> refs;  // var parameters: the caller's variables
  };
  class Run;
  class Depth;

  template <typename Fn>
  auto guarded(Fn&& fn) -> decltype(fn());
  Value invoke(const Routine& routine, Frame& frame);
  Flow exec(const Stmt& s);
  Flow execFor(const Stmt& s);
  Flow execCase(const Stmt& s);
  Value eval(const Expr& e);
  Value evalChain(const Expr& e);
  Value callScript(const Expr& e);
  Value callOut(const Expr& e);
  void assign(const Expr& target, Value v);
  Value* variable(const Expr& e);
  // Counts work at the current place; past the step limit, or the time limit when it looks at
  // the clock, the script stops.
  void charge(uint64_t steps) {
    budget_.work += steps;
    if (budget_.work > budget_.checkAt) checkpoint();
  }
  // Counts text an operation touched, and holds the text alive under its ceiling.
  void chargeText(uint64_t bytes);
  void checkpoint();
  // A value from the host, refused when it is a real that is not finite.
  Value fromHost(Value v) const;
  void at(int line, int column) {
    line_ = line;
    column_ = column;
  }

  const Program& program_;
  std::vector<Value>& globals_;
  Budget& budget_;
  Frame* frame_ = nullptr;
  int line_ = 0;
  int column_ = 0;
};

}  // namespace kalvo::script
