// The binder: resolves the names a parsed program left open and checks calls and assignments.
#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "platform/script/ast.h"
#include "platform/script/builtins.h"
#include "platform/script/host_entry.h"
#include "platform/script/script_error.h"

namespace kalvo::script {
namespace {

// What evaluating a tree takes: operations (for the step budget) and the height of the tree,
// which is the depth of native recursion the interpreter goes through to run it.
struct Measure {
  // The number of operations, summed over a tree's nodes, which feeds the step budget.
  uint64_t cost = 0;
  int height = 0;

  // Costs add up because sibling parts all run, but heights take the maximum because the
  // interpreter recurses into siblings one after another, not one inside the other.
  void add(const Measure& m) {
    cost += m.cost;
    height = std::max(height, m.height);
  }
};

class Binder {
 public:
  // Both maps are filled before any binding, so a call can name a routine declared later in the
  // script. Keys are lower case, and for a repeated name the later declaration wins.
  Binder(Program& p, const HostRegistry& host) : program_(p), host_(host) {
    for (const VarDecl& g : p.globals) globals_[lower(g.name)] = &g;
    for (const auto& r : p.routines) routines_[r->lower] = r.get();
  }

  // Globals are bound first, then each routine (its locals, then its body), then the main block.
  // Program::nesting takes the greatest height among the globals and the main block.
  void run() {
    int top = 0;
    for (VarDecl& g : program_.globals) top = std::max(top, decl(g));
    for (auto& r : program_.routines) {
      int nesting = 0;
      for (VarDecl& l : r->locals) nesting = std::max(nesting, decl(l));
      r->nesting = std::max(nesting, stmt(*r->body));
    }
    if (program_.main) top = std::max(top, stmt(*program_.main));
    program_.nesting = top;
  }

 private:
  // Changes only the ASCII letters A to Z, which is the same case folding the builtin names are
  // matched against.
  static std::string lower(std::string s) {
    for (char& c : s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
  }
  [[noreturn]] static void fail(const Expr& e, const std::string& message) {
    throwScriptError(e.line, e.column, message);
  }

  // Binds a declaration's value; returns its height.
  int decl(VarDecl& d) {
    // A declaration without an initializer keeps its default cost and adds no height.
    if (!d.init) return 0;
    const Measure m = expr(*d.init);
    // The cost is one for the declaration plus the operations of its value, capped at UINT32_MAX.
    d.cost = saturated(1, m.cost);
    return m.height;
  }

  // The sum is taken in 64 bits and then clamped: with a = 4000000000 and b = 500000000 the result
  // is 4294967295.
  static uint32_t saturated(uint64_t a, uint64_t b) {
    return static_cast<uint32_t>(std::min<uint64_t>(a + b, UINT32_MAX));
  }

  // Binds the statement and sets its cost (a while's condition counts once per round); returns
  // its height.
  int stmt(Stmt& s) {
    // Starts at 1 for the statement itself, with height 0. Nested statements go into inner only,
    // because each carries its own cost.
    Measure own{1, 0};
    int inner = 0;
    if (s.target) {
      target(*s.target);
      // The place being written counts as one operation and one level.
      own.add({1, 1});
    }
    if (s.expr) own.add(expr(*s.expr));
    if (s.expr2) own.add(expr(*s.expr2));
    for (auto& b : s.body) inner = std::max(inner, stmt(*b));
    if (s.then) inner = std::max(inner, stmt(*s.then));
    if (s.otherwise) inner = std::max(inner, stmt(*s.otherwise));
    for (CaseArm& arm : s.arms) {
      for (CaseLabel& l : arm.labels) {
        own.add(expr(*l.low));
        if (l.high) own.add(expr(*l.high));
      }
      inner = std::max(inner, stmt(*arm.body));
    }
    // Only the statement's own work goes into its cost. For example, x := y + 1 gives 1 + 1
    // (target) + 3 (y, 1 and the +) = 5.
    s.cost = saturated(own.cost, 0);
    // The check runs after target() has resolved a Name, so an unknown name fails first with its
    // own message, and a host variable or property is refused as a loop variable.
    if (s.kind == StmtKind::For && s.target->kind != ExprKind::Local &&
        s.target->kind != ExprKind::LocalRef && s.target->kind != ExprKind::Global) {
      fail(*s.target, "for needs a variable");
    }
    // One level for the statement, over the taller of its expressions and its nested statements.
    // In the x := y + 1 example that is 1 + 2 = 3.
    return 1 + std::max(own.height, inner);
  }

  // The place an assignment writes: a variable, the result, a host variable or property.
  void target(Expr& e) {
    // A Name is checked in this order: globals (constants refused), host variables (those without
    // a setter refused), host constants, and then any other known name, which cannot be assigned.
    if (e.kind == ExprKind::Name) {
      const auto g = globals_.find(e.lower);
      if (g != globals_.end()) {
        if (g->second->isConst) fail(e, "cannot assign to constant '" + quotedPart(e.name) + "'");
        e.kind = ExprKind::Global;
        e.slot = g->second->slot;
        e.type = g->second->type;
        return;
      }
      const auto h = host_.find(e.lower);
      if (h != host_.end() && h->second->kind == HostEntry::Kind::Variable) {
        if (!h->second->set)
          fail(e, "cannot assign to read-only variable '" + quotedPart(e.name) + "'");
        e.kind = ExprKind::HostValue;
        e.host = h->second.get();
        return;
      }
      if (h != host_.end() && h->second->kind == HostEntry::Kind::Constant) {
        fail(e, "cannot assign to constant '" + quotedPart(e.name) + "'");
      }
      Value ignored;
      if (routines_.count(e.lower) || h != host_.end() || findBuiltin(e.lower) ||
          findBuiltinConstant(e.lower, ignored)) {
        fail(e, "cannot assign to '" + quotedPart(e.name) + "'");
      }
      fail(e, "unknown identifier '" + quotedPart(e.name) + "'");
    }
    if (e.kind == ExprKind::Property) property(e);
  }

  void property(Expr& e) {
    // A name that is not a host object fails. It is called unknown only when no host entry, global
    // or routine has that name.
    const auto h = host_.find(e.lower);
    if (h == host_.end() || h->second->kind != HostEntry::Kind::Object) {
      if (h == host_.end() && !globals_.count(e.lower) && !routines_.count(e.lower)) {
        fail(e, "unknown identifier '" + quotedPart(e.name) + "'");
      }
      fail(e, "'" + e.name + "' has no properties");
    }
    // A negative index means the object has no property with that name.
    e.property = h->second->object->propertyIndex(e.member);
    if (e.property < 0) fail(e, "'" + e.name + "' has no property '" + e.member + "'");
    e.host = h->second.get();
  }

  Measure args(Expr& e) {
    Measure m;
    for (auto& a : e.args) m.add(expr(*a));
    return m;
  }

  // Resolves the call and binds its arguments; returns what the arguments take.
  Measure call(Expr& e) {
    // The arguments are bound first so that a Name argument is already Global (or fails) before
    // the var-parameter check. The returned measure covers only the arguments; expr() adds the
    // call's own node.
    const Measure cost = args(e);
    const int n = static_cast<int>(e.args.size());
    const auto r = routines_.find(e.lower);
    if (r != routines_.end()) {
      const Routine& routine = *r->second;
      if (n != routine.paramCount) {
        fail(e, "'" + e.name + "' takes " + std::to_string(routine.paramCount) +
                    " argument(s), not " + std::to_string(n));
      }
      for (int i = 0; i < n; ++i) {
        const ExprKind k = e.args[static_cast<size_t>(i)]->kind;
        if (routine.byRef[static_cast<size_t>(i)] && k != ExprKind::Local &&
            k != ExprKind::LocalRef && k != ExprKind::Global) {
          fail(*e.args[static_cast<size_t>(i)], "a variable is needed for a var parameter");
        }
      }
      e.kind = ExprKind::CallScript;
      e.routine = &routine;
      return cost;
    }
    const auto h = host_.find(e.lower);
    if (h != host_.end() && h->second->kind == HostEntry::Kind::Routine) {
      // A negative paramCount means the host routine accepts any number of arguments.
      if (h->second->paramCount >= 0 && n != h->second->paramCount) {
        fail(e, "'" + e.name + "' takes " + std::to_string(h->second->paramCount) +
                    " argument(s), not " + std::to_string(n));
      }
      e.kind = ExprKind::CallHost;
      e.host = h->second.get();
      return cost;
    }
    // A host entry of any kind with the same name hides a builtin, which then stays unreachable.
    if (const Builtin* b = findBuiltin(e.lower); b != nullptr && h == host_.end()) {
      if (n < b->minArgs || n > b->maxArgs) {
        fail(e, "'" + e.name + "' takes " + std::to_string(b->minArgs) +
                    (b->maxArgs > b->minArgs ? " to " + std::to_string(b->maxArgs) : "") +
                    " argument(s), not " + std::to_string(n));
      }
      e.kind = ExprKind::CallBuiltin;
      e.builtin = b->fn;
      return cost;
    }
    // A name written with parentheses that is not a routine gets its own message here.
    if (e.hasParens) {
      Value ignored;
      if (globals_.count(e.lower) || h != host_.end() || findBuiltinConstant(e.lower, ignored)) {
        fail(e, "'" + e.name + "' is not a routine");
      }
      fail(e, "unknown routine '" + quotedPart(e.name) + "'");
    }
    // A call statement without parentheses naming something else.
    name(e);
    // Reached only when name() resolved something that is not a routine; name() has already failed
    // for an unknown identifier or an object.
    fail(e, "'" + e.name + "' is not a routine");
  }

  // Resolution order: globals, script routines, host entries, the constants True/False/Pi, and
  // then builtins. A global therefore hides a routine of the same name.
  void name(Expr& e) {
    const auto g = globals_.find(e.lower);
    if (g != globals_.end()) {
      e.kind = ExprKind::Global;
      e.slot = g->second->slot;
      e.type = g->second->type;
      return;
    }
    if (routines_.count(e.lower)) {
      // A bare routine name becomes a call without arguments. Its measure is dropped because it
      // has no arguments to count.
      e.kind = ExprKind::Call;
      call(e);
      return;
    }
    const auto h = host_.find(e.lower);
    if (h != host_.end()) {
      switch (h->second->kind) {
        case HostEntry::Kind::Constant:
          e.kind = ExprKind::Literal;
          e.value = h->second->constant;
          return;
        case HostEntry::Kind::Variable:
          e.kind = ExprKind::HostValue;
          e.host = h->second.get();
          return;
        case HostEntry::Kind::Routine:
          e.kind = ExprKind::Call;
          call(e);
          return;
        case HostEntry::Kind::Object:
          fail(e, "'" + e.name + "' is an object: read one of its properties, as in " + e.name +
                      ".Value");
      }
    }
    // findBuiltinConstant writes straight into e.value and leaves it untouched when the name is
    // not one of its constants.
    if (findBuiltinConstant(e.lower, e.value)) {
      e.kind = ExprKind::Literal;
      return;
    }
    if (findBuiltin(e.lower)) {
      e.kind = ExprKind::Call;
      call(e);
      return;
    }
    fail(e, "unknown identifier '" + quotedPart(e.name) + "'");
  }

  // Binds the expression; returns its operations (nodes) and height.
  Measure expr(Expr& e) {
    // Each node counts one operation and one level. For example, y + 1 gets {1,1} from each leaf,
    // which sum to cost 2 and height 1, and returns {3,2}.
    Measure m;
    switch (e.kind) {
      case ExprKind::Name:
        name(e);
        break;
      case ExprKind::Call:
        m = call(e);
        break;
      case ExprKind::Property:
        property(e);
        break;
      default:
        if (e.a) m.add(expr(*e.a));
        if (e.b) m.add(expr(*e.b));
        for (ChainLink& l : e.links) m.add(expr(*l.operand));
        break;
    }
    return {m.cost + 1, m.height + 1};
  }

  Program& program_;
  const HostRegistry& host_;
  std::unordered_map<std::string, const VarDecl*> globals_;
  std::unordered_map<std::string, const Routine*> routines_;
};

}  // namespace

// Resolves the program in place; the first failure throws a script error carrying the node's line
// and column.
void bindProgram(Program& program, const HostRegistry& host) { Binder(program, host).run(); }

}  // namespace kalvo::script
