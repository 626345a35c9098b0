// What a script host holds under a registered name. Internal to platform/script.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/script/script_host.h"

namespace kalvo::script {

struct Program;

struct HostEntry {
  enum class Kind : uint8_t { Routine, Constant, Variable, Object };
  Kind kind = Kind::Constant;
  std::string name;
  int paramCount = -1;
  NativeRoutine routine;
  Value constant;
  std::function<Value()> get;
  std::function<void(const Value&)> set;
  std::shared_ptr<PropertyObject> object;
};

// Registered names in lower case. Entries never move or go away while the host lives, so
// compiled scripts point at them.
using HostRegistry = std::unordered_map<std::string, std::unique_ptr<HostEntry>>;

// Resolves the names a parsed program left open (globals, routines, host entries, built-ins)
// and checks calls and assignments. Throws ScriptError.
void bindProgram(Program& program, const HostRegistry& host);

}  // namespace kalvo::script
