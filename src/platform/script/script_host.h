// ScriptHost: the formula script interpreter as the rest of the system sees it.
#pragma once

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

// Runs scripts of the formula script language (a Pascal subset) against the routines, constants,
// variables and objects registered on it. Scripts can reach nothing else: no file, process,
// network or database. Compiled scripts are cached by their text, so setting the same text again
// costs a lookup. One ScriptHost serves one thread.
class ScriptHost {
 public:
  static constexpr uint64_t kDefaultStepLimit = 10'000'000;
  static constexpr int kDefaultDepthLimit = 200;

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
  // variables start afresh and its main block, if any, runs. Throws ScriptError.
  void setScript(std::string_view text);
  // Forgets the current script (the cache stays).
  void clearScript();

  // Calls the current script's function or procedure `name` with `args` and returns its result
  // (Empty for a procedure, or a function that never set its result). Throws ScriptError when
  // there is no such routine, the arguments do not fit, the script fails, or it exceeds the step
  // or depth limit.
  Value call(std::string_view name, std::span<const Value> args = {});

  // Limits that stop a runaway script: statements and loop rounds per call, nested calls.
  void setStepLimit(uint64_t steps);
  void setDepthLimit(int depth);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kalvo::script
