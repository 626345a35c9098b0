// ScriptHost: the formula script interpreter as the rest of the system sees it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/script/property_object.h"
#include "platform/script/script_error.h"
#include "platform/script/value.h"

namespace kalvo::script {

// A routine of the host callable from scripts. It receives the evaluated arguments (their count
// was checked when the script was compiled) and returns its value (Empty for a procedure). It
// may throw kalvo::Error; the script reports it as a ScriptError at the calling place.
using NativeRoutine = std::function<Value(std::span<const Value> args)>;

// What one evaluation of a script may use: a setScript (its globals and main block) and the
// calls that follow it share these. Past any of them the script stops with a ScriptError that
// names the limit.
struct ScriptLimits {
  // Work: a step for each statement run and loop round, each operation and call (a host
  // routine's call counts 64), and each 64 bytes of text read, joined, compared or searched,
  // the script's own text (read and compiled by setScript) included.
  // 5 million steps take at most about 0.15 s.
  uint64_t steps = 5'000'000;
  // Calls and nesting together: a call counts the height of the routine's tree (statements and
  // expressions nested in one another, a chain of operators counting one) plus 3. Scripts run
  // on the main thread (8 MB of stack); a level takes at most about 0.5 KB of it, 2 KB in the
  // sanitizer build, so 1,000 levels stay far inside it in both.
  int depth = 1000;
  // Bytes of text alive at once (variables, arguments and values being computed).
  size_t textBytes = 64 * 1024 * 1024;
  // Wall-clock time, the last guard (a slow host routine, a busy machine). The demo's formulas
  // take a few microseconds.
  std::chrono::milliseconds time{250};
};

// Runs scripts of the formula script language (a Pascal subset) against the routines, constants,
// variables and objects registered on it. Scripts can reach nothing else: no file, process,
// network or database, and no script can exhaust the native stack, loop without end or take
// memory without bound (ScriptLimits). Compiled scripts are cached by their text, so setting the
// same text again costs a lookup; the cache holds up to kCacheBytes of compiled trees. One
// ScriptHost serves one thread.
class ScriptHost {
 public:
  static constexpr size_t kCacheBytes = 8 * 1024 * 1024;

  ScriptHost();
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // Registration. Names are matched without regard to case. Each throws kalvo::Error, and
  // changes nothing, when the name is already held (a registration or a built-in routine or
  // constant of the language).
  // `paramCount` -1 accepts any number of arguments.
  void registerRoutine(std::string_view name, int paramCount, NativeRoutine routine);
  void registerConstant(std::string_view name, Value value);
  // A variable read through `get` and written through `set` (a null `set` makes it read-only).
  void registerVariable(std::string_view name, std::function<Value()> get,
                        std::function<void(const Value&)> set);
  void registerObject(std::string_view name, std::shared_ptr<PropertyObject> object);
  // Whether the name is held by a registration or a built-in.
  bool isRegistered(std::string_view name) const;

  // Compiles `text` (or takes it from the cache) and makes it the current script; its global
  // variables start afresh and its main block, if any, runs. Starts a new evaluation: reading and
  // compiling the text, the main block and the calls after it share one budget (ScriptLimits).
  // Throws ScriptError.
  void setScript(std::string_view text);
  // Forgets the current script (the cache stays).
  void clearScript();

  // Calls the current script's function or procedure `name` with `args` and returns its result
  // (Empty for a procedure, or a function that never set its result). Throws ScriptError when
  // there is no such routine, the arguments do not fit, the script fails, its result is a real
  // that is not finite, or the evaluation passes one of its limits.
  Value call(std::string_view name, std::span<const Value> args = {});

  // The limits (ScriptLimits) of the evaluations that start after the change.
  void setStepLimit(uint64_t steps);
  void setDepthLimit(int depth);
  void setTextLimit(size_t bytes);
  void setTimeLimit(std::chrono::milliseconds time);

  // About the memory the cached compiled scripts take (at most kCacheBytes).
  size_t cachedBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kalvo::script
