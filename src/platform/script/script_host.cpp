// ScriptHost: registrations, the compiled-script cache and calls.
#include "platform/script/script_host.h"

#include <unordered_map>
#include <vector>

#include "platform/script/ast.h"
#include "platform/script/builtins.h"
#include "platform/script/host_entry.h"
#include "platform/script/interpreter.h"
#include "platform/script/parser.h"

namespace kalvo::script {
namespace {

std::string lowerName(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

struct ScriptHost::Impl {
  HostRegistry registry;
  // Compiled scripts by their text. The formula host sets a handful of texts over and over, and
  // a new text for each employee whose amounts differ; when the next script would take the
  // cache past kCacheBytes, the cache starts afresh. A few megabytes hold a thousand formulas
  // and stay warm in the processor's caches; a script larger than that is not kept.
  std::unordered_map<std::string, std::shared_ptr<const Program>> cache;
  size_t cacheBytes = 0;
  std::shared_ptr<const Program> current;
  std::unordered_map<std::string, const Routine*> routines;  // of the current script
  std::vector<Value> globals;
  ScriptLimits limits;
  Budget budget;

  void remember(std::string key, std::shared_ptr<const Program> program) {
    const size_t bytes = program->bytes + key.size();
    if (bytes > kCacheBytes) return;
    if (cacheBytes + bytes > kCacheBytes) {
      cache.clear();
      cacheBytes = 0;
    }
    cache.emplace(std::move(key), std::move(program));
    cacheBytes += bytes;
  }

  HostEntry& add(std::string_view name, HostEntry::Kind kind) {
    const std::string key = lowerName(name);
    Value ignored;
    if (key.empty() || registry.count(key) || findBuiltin(key) ||
        findBuiltinConstant(key, ignored)) {
      throw kalvo::Error("The name '" + std::string(name) +
                         "' is already registered with the script engine.");
    }
    auto entry = std::make_unique<HostEntry>();
    entry->kind = kind;
    entry->name = std::string(name);
    HostEntry& ref = *entry;
    registry.emplace(key, std::move(entry));
    return ref;
  }
};

ScriptHost::ScriptHost() : impl_(std::make_unique<Impl>()) {}
ScriptHost::~ScriptHost() = default;

void ScriptHost::registerRoutine(std::string_view name, int paramCount, NativeRoutine routine) {
  HostEntry& e = impl_->add(name, HostEntry::Kind::Routine);
  e.paramCount = paramCount;
  e.routine = std::move(routine);
}

void ScriptHost::registerConstant(std::string_view name, Value value) {
  impl_->add(name, HostEntry::Kind::Constant).constant = std::move(value);
}

void ScriptHost::registerVariable(std::string_view name, std::function<Value()> get,
                                  std::function<void(const Value&)> set) {
  HostEntry& e = impl_->add(name, HostEntry::Kind::Variable);
  e.get = std::move(get);
  e.set = std::move(set);
}

void ScriptHost::registerObject(std::string_view name, std::shared_ptr<PropertyObject> object) {
  impl_->add(name, HostEntry::Kind::Object).object = std::move(object);
}

bool ScriptHost::isRegistered(std::string_view name) const {
  const std::string key = lowerName(name);
  Value ignored;
  return impl_->registry.count(key) || findBuiltin(key) || findBuiltinConstant(key, ignored);
}

void ScriptHost::setScript(std::string_view text) {
  clearScript();
  // Reading and compiling the text are part of the evaluation that starts here: its clock counts
  // their time and its steps the bytes read (a text found in the cache was read to find it). A
  // script that a host routine sets in the middle of an evaluation runs on that evaluation's
  // budget and clock.
  const Budget::Clock::time_point started = Budget::Clock::now();
  std::string key(text);
  auto it = impl_->cache.find(key);
  std::shared_ptr<const Program> program;
  if (it != impl_->cache.end()) {
    program = it->second;
  } else {
    std::unique_ptr<Program> p = parseProgram(text);
    bindProgram(*p, impl_->registry);
    program = std::move(p);
    impl_->remember(std::move(key), program);
  }
  Budget& budget = impl_->budget;
  if (budget.runs == 0) {
    budget.begin(impl_->limits);
    budget.spent = Budget::Clock::now() - started;
  }
  impl_->globals.assign(program->globals.size(), Value());
  for (const auto& r : program->routines) impl_->routines[r->lower] = r.get();
  impl_->current = program;
  Interpreter(*program, impl_->globals, budget).start(text.size());
}

void ScriptHost::clearScript() {
  impl_->current.reset();
  impl_->routines.clear();
  impl_->globals.clear();
}

Value ScriptHost::call(std::string_view name, std::span<const Value> args) {
  const auto it = impl_->routines.find(lowerName(name));
  if (it == impl_->routines.end()) {
    throwScriptError(0, 0, "the script has no routine '" + std::string(name) + "'");
  }
  // Hold the program: a host routine could set another script while this one runs.
  const std::shared_ptr<const Program> program = impl_->current;
  return Interpreter(*program, impl_->globals, impl_->budget).call(*it->second, args);
}

void ScriptHost::setStepLimit(uint64_t steps) { impl_->limits.steps = steps; }
void ScriptHost::setDepthLimit(int depth) { impl_->limits.depth = depth; }
void ScriptHost::setTextLimit(size_t bytes) { impl_->limits.textBytes = bytes; }
void ScriptHost::setTimeLimit(std::chrono::milliseconds time) { impl_->limits.time = time; }
size_t ScriptHost::cachedBytes() const { return impl_->cacheBytes; }

}  // namespace kalvo::script
