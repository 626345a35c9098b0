// The interpreter: a tree walker with resolved slots; control flow returns, never throws.
#include "platform/script/interpreter.h"

#include <cmath>

#include "platform/base/amount.h"
#include "platform/base/error.h"
#include "platform/script/script_error.h"

namespace kalvo::script {

Value convertForType(DeclType type, Value v) {
  switch (type) {
    case DeclType::Variant:
      return v;
    case DeclType::Integer:
      if (v.kind() == Value::Kind::Integer) return v;
      return Value(roundToInteger(v.toDouble()));
    case DeclType::Real:
      return v.kind() == Value::Kind::Double ? v : Value(v.toDouble());
    case DeclType::Currency:
      return Value(kalvo::Amount::fromDouble(v.toDouble()).toDouble());
    case DeclType::String:
      return v.isString() ? v : Value(v.toString());
    case DeclType::Boolean:
      return Value(v.toBool());
  }
  return v;
}

namespace {

Value defaultFor(DeclType type) {
  switch (type) {
    case DeclType::Integer:
      return Value(int64_t{0});
    case DeclType::Real:
    case DeclType::Currency:
      return Value(0.0);
    case DeclType::String:
      return Value(std::string());
    case DeclType::Boolean:
      return Value(false);
    case DeclType::Variant:
      break;
  }
  return Value();
}

}  // namespace

// Runs fn; a kalvo::Error that is not yet a ScriptError becomes one at the last place reached.
template <typename Fn>
auto Interpreter::guarded(Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const ScriptError&) {
    throw;
  } catch (const kalvo::Error& e) {
    throwScriptError(line_, column_, e.what());
  }
}

void Interpreter::start() {
  guarded([&] {
    Frame frame;
    frame.slots.resize(1);
    frame_ = &frame;
    for (const VarDecl& g : program_.globals) {
      at(g.init ? g.init->line : 0, g.init ? g.init->column : 0);
      Value v = g.init ? eval(*g.init) : defaultFor(g.type);
      globals_[static_cast<size_t>(g.slot)] = convertForType(g.type, std::move(v));
    }
    if (program_.main) exec(*program_.main);
    frame_ = nullptr;
  });
}

Value Interpreter::call(const Routine& routine, std::span<const Value> args) {
  return guarded([&] {
    if (static_cast<int>(args.size()) != routine.paramCount) {
      throwScriptError(routine.line, routine.column,
                       "'" + routine.name + "' takes " + std::to_string(routine.paramCount) +
                           " argument(s), not " + std::to_string(args.size()));
    }
    Frame frame;
    frame.slots.resize(static_cast<size_t>(routine.frameSize));
    for (int i = 0; i < routine.paramCount; ++i) {
      if (routine.byRef[static_cast<size_t>(i)]) {
        throwScriptError(routine.line, routine.column,
                         "'" + routine.name + "' has var parameters and cannot be called here");
      }
      frame.slots[static_cast<size_t>(i + 1)] = args[static_cast<size_t>(i)];
    }
    Frame* const saved = frame_;
    Value result = invoke(routine, frame);
    frame_ = saved;
    return result;
  });
}

void Interpreter::step(int line, int column) {
  if (++steps_ > stepLimit_) {
    throwScriptError(
        line, column,
        "the script ran more than " + std::to_string(stepLimit_) + " steps and was stopped");
  }
}

// Runs a routine on a frame whose parameters are filled in.
Value Interpreter::invoke(const Routine& routine, Frame& frame) {
  if (++depth_ > depthLimit_) {
    --depth_;
    throwScriptError(
        line_, column_,
        "calls nested more than " + std::to_string(depthLimit_) + " deep (endless recursion?)");
  }
  frame_ = &frame;
  for (int i = 0; i < routine.paramCount; ++i) {
    if (!routine.byRef[static_cast<size_t>(i)]) {
      Value& p = frame.slots[static_cast<size_t>(i + 1)];
      p = convertForType(routine.paramTypes[static_cast<size_t>(i)], std::move(p));
    }
  }
  for (const VarDecl& l : routine.locals) {
    if (l.init) at(l.init->line, l.init->column);
    Value v = l.init ? eval(*l.init) : defaultFor(l.type);
    frame.slots[static_cast<size_t>(l.slot)] = convertForType(l.type, std::move(v));
  }
  exec(*routine.body);
  --depth_;
  return std::move(frame.slots[0]);
}

Value Interpreter::callScript(const Expr& e) {
  const Routine& r = *e.routine;
  Frame frame;
  frame.slots.resize(static_cast<size_t>(r.frameSize));
  for (size_t i = 0; i < e.args.size(); ++i) {
    if (r.byRef[i]) {
      if (frame.refs.empty()) frame.refs.resize(static_cast<size_t>(r.frameSize), nullptr);
      frame.refs[i + 1] = variable(*e.args[i]);
    } else {
      frame.slots[i + 1] = eval(*e.args[i]);
    }
  }
  at(e.line, e.column);
  step(e.line, e.column);
  Frame* const saved = frame_;
  Value result = invoke(r, frame);
  frame_ = saved;
  return result;
}

// The storage of a local, var parameter or global variable.
Value* Interpreter::variable(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Local:
      return &frame_->slots[static_cast<size_t>(e.slot)];
    case ExprKind::LocalRef:
      return frame_->refs[static_cast<size_t>(e.slot)];
    case ExprKind::Global:
      return &globals_[static_cast<size_t>(e.slot)];
    default:
      return nullptr;
  }
}

void Interpreter::assign(const Expr& target, Value v) {
  switch (target.kind) {
    case ExprKind::Local:
    case ExprKind::LocalRef:
    case ExprKind::Global:
      *variable(target) = convertForType(target.type, std::move(v));
      return;
    case ExprKind::HostValue:
      target.host->set(v);
      return;
    case ExprKind::Property:
      target.host->object->setProperty(target.property, v);
      return;
    default:
      throwScriptError(target.line, target.column, "cannot assign to this expression");
  }
}

Interpreter::Flow Interpreter::exec(const Stmt& s) {
  step(s.line, s.column);
  switch (s.kind) {
    case StmtKind::Empty:
      return Flow::Normal;
    case StmtKind::Assign: {
      Value v = eval(*s.expr);
      at(s.line, s.column);
      assign(*s.target, std::move(v));
      return Flow::Normal;
    }
    case StmtKind::Call:
      eval(*s.expr);
      return Flow::Normal;
    case StmtKind::Block:
      for (const StmtPtr& b : s.body) {
        const Flow f = exec(*b);
        if (f != Flow::Normal) return f;
      }
      return Flow::Normal;
    case StmtKind::If: {
      const Value c = eval(*s.expr);
      at(s.expr->line, s.expr->column);
      if (c.toBool()) return exec(*s.then);
      return s.otherwise ? exec(*s.otherwise) : Flow::Normal;
    }
    case StmtKind::Case:
      return execCase(s);
    case StmtKind::For:
      return execFor(s);
    case StmtKind::While:
      for (;;) {
        const Value c = eval(*s.expr);
        at(s.expr->line, s.expr->column);
        if (!c.toBool()) return Flow::Normal;
        const Flow f = exec(*s.then);
        if (f == Flow::Break) return Flow::Normal;
        if (f == Flow::Exit) return f;
      }
    case StmtKind::Repeat:
      for (;;) {
        for (const StmtPtr& b : s.body) {
          const Flow f = exec(*b);
          if (f == Flow::Break) return Flow::Normal;
          if (f == Flow::Exit) return f;
          if (f == Flow::Continue) break;
        }
        step(s.line, s.column);
        const Value c = eval(*s.expr);
        at(s.expr->line, s.expr->column);
        if (c.toBool()) return Flow::Normal;
      }
    case StmtKind::Exit:
      if (s.expr) {
        Value v = eval(*s.expr);
        at(s.line, s.column);
        assign(*s.target, std::move(v));
      }
      return Flow::Exit;
    case StmtKind::Break:
      return Flow::Break;
    case StmtKind::Continue:
      return Flow::Continue;
  }
  return Flow::Normal;
}

Interpreter::Flow Interpreter::execFor(const Stmt& s) {
  const Value first = eval(*s.expr);
  const Value last = eval(*s.expr2);
  at(s.line, s.column);
  const int64_t from = first.toInteger();
  const int64_t to = last.toInteger();
  if (s.downto ? from < to : from > to) return Flow::Normal;
  for (int64_t i = from;; s.downto ? --i : ++i) {
    at(s.line, s.column);
    assign(*s.target, Value(i));
    const Flow f = exec(*s.then);
    if (f == Flow::Break) break;
    if (f == Flow::Exit) return f;
    if (i == to) break;
  }
  return Flow::Normal;
}

Interpreter::Flow Interpreter::execCase(const Stmt& s) {
  const Value selector = eval(*s.expr);
  for (const CaseArm& arm : s.arms) {
    for (const CaseLabel& label : arm.labels) {
      const Value low = eval(*label.low);
      at(label.low->line, label.low->column);
      bool match;
      if (label.high) {
        const Value high = eval(*label.high);
        at(label.low->line, label.low->column);
        match = applyBinary(BinaryOp::Ge, selector, low).toBool() &&
                applyBinary(BinaryOp::Le, selector, high).toBool();
      } else {
        match = valuesEqual(selector, low);
      }
      if (match) return exec(*arm.body);
    }
  }
  return s.otherwise ? exec(*s.otherwise) : Flow::Normal;
}

Value Interpreter::eval(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Literal:
      return e.value;
    case ExprKind::Local:
    case ExprKind::LocalRef:
    case ExprKind::Global:
      return *variable(e);
    case ExprKind::HostValue:
      at(e.line, e.column);
      return e.host->get();
    case ExprKind::Property:
      at(e.line, e.column);
      return e.host->object->getProperty(e.property);
    case ExprKind::Unary: {
      const Value a = eval(*e.a);
      at(e.line, e.column);
      return applyUnary(e.unaryOp, a);
    }
    case ExprKind::Binary: {
      const Value a = eval(*e.a);
      const Value b = eval(*e.b);
      at(e.line, e.column);
      return applyBinary(e.binaryOp, a, b);
    }
    case ExprKind::And:
    case ExprKind::Or: {
      // Booleans short-circuit: "x <> 0 and (y / x > 1)" never divides by zero.
      const Value a = eval(*e.a);
      if (a.kind() == Value::Kind::Boolean) {
        if (e.kind == ExprKind::And && !a.toBool()) return a;
        if (e.kind == ExprKind::Or && a.toBool()) return a;
      }
      const Value b = eval(*e.b);
      at(e.line, e.column);
      return applyBinary(e.binaryOp, a, b);
    }
    case ExprKind::CallScript:
      return callScript(e);
    case ExprKind::CallHost:
    case ExprKind::CallBuiltin: {
      std::vector<Value> args;
      args.reserve(e.args.size());
      for (const ExprPtr& a : e.args) args.push_back(eval(*a));
      at(e.line, e.column);
      step(e.line, e.column);
      if (e.kind == ExprKind::CallBuiltin) return e.builtin(args);
      return e.host->routine(std::span<const Value>(args));
    }
    case ExprKind::Name:
    case ExprKind::Call:
      break;
  }
  throwScriptError(e.line, e.column, "unresolved name '" + e.name + "'");
}

}  // namespace kalvo::script
