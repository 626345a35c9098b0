// The interpreter: a tree walker with resolved slots; control flow returns, never throws.
#include "platform/script/interpreter.h"

#include <algorithm>
#include <cmath>

#include "platform/base/amount.h"
#include "platform/base/error.h"
#include "platform/script/script_error.h"

namespace kalvo::script {

// Makes a value fit a declared type, so typed variables, parameters and globals hold values of
// their type. Variant keeps anything. Integer passes integers through and rounds anything else by
// way of its double. Real keeps a double and checks with finiteOrThrow a real made from another
// kind. Currency goes through kalvo::Amount and back to a double. String and Boolean use the
// value's own conversion.
Value convertForType(DeclType type, Value v) {
  switch (type) {
    case DeclType::Variant:
      return v;
    case DeclType::Integer:
      if (v.kind() == Value::Kind::Integer) return v;
      return Value(roundToInteger(v.toDouble()));
    case DeclType::Real:
      return v.kind() == Value::Kind::Double ? v : Value(finiteOrThrow(v.toDouble()));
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

// The starting value of a variable declared without an initialiser: zero, empty text or false for
// typed ones, and an empty Value for Variant.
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

// Whether "left and ..." or "left or ..." is decided by a Boolean left operand alone: "x <> 0
// and (y / x > 1)" never divides by zero.
bool shortCircuits(ExprKind kind, const Value& left) {
  // Binary never short-circuits, and a left operand that is not Boolean (as in the bitwise "5 and
  // 3") always takes its right operand. For a Boolean left operand, And is decided by false and Or
  // by true, which is what comparing it with (kind == Or) tests.
  return kind != ExprKind::Binary && left.kind() == Value::Kind::Boolean &&
         left.toBool() == (kind == ExprKind::Or);
}

// The length of a value's text; 0 for a value that is no string.
size_t textSize(const Value& v) { return v.isString() ? v.asString().size() : 0; }

// "64 MB", or the bytes when they are no whole number of megabytes.
std::string bytesText(size_t bytes) {
  // For example 67108864 bytes gives "64 MB", while 1572864 (one and a half megabytes) gives
  // "1572864 bytes".
  constexpr size_t kMb = 1024 * 1024;
  if (bytes >= kMb && bytes % kMb == 0) return std::to_string(bytes / kMb) + " MB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

// Resets what has been used. checkAt starts at the step limit or kClockEvery, whichever is lower,
// so a small step limit is caught at once. textBase makes only text that grows after this point
// count against the text ceiling.
void Budget::begin(const ScriptLimits& newLimits) {
  limits = newLimits;
  work = 0;
  checkAt = std::min(limits.steps, kClockEvery);
  depth = 0;
  textBase = liveTextBytes();
  timing = false;
  spent = Clock::duration::zero();
}

// One run of the interpreter (start or call): the outermost one keeps the evaluation's clock.
class Interpreter::Run {
 public:
  explicit Run(Budget& budget) : budget_(budget) { ++budget_.runs; }
  ~Run() {
    // Only the outermost run (when runs falls back to 0) adds its time to spent and stops the
    // clock, so runs nested through host routines are not counted twice. The next start or call
    // restarts the clock at its first checkpoint.
    if (--budget_.runs == 0 && budget_.timing) {
      budget_.spent += Budget::Clock::now() - budget_.runStart;
      budget_.timing = false;
    }
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

 private:
  Budget& budget_;
};

// The depth of a routine's run: its nesting and the frames of the call, given back on return.
class Interpreter::Depth {
 public:
  // Adds the levels first and takes them back before throwing, because a constructor that throws
  // never has its destructor run.
  Depth(Interpreter& in, int levels) : budget_(in.budget_), levels_(levels) {
    budget_.depth += levels_;
    if (budget_.depth > budget_.limits.depth) {
      budget_.depth -= levels_;
      throwScriptError(in.line_, in.column_,
                       "calls and nesting went more than " + std::to_string(budget_.limits.depth) +
                           " levels deep (endless recursion?)");
    }
  }
  // Gives the levels back on every way out, including a ScriptError thrown from inside.
  ~Depth() { budget_.depth -= levels_; }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;

 private:
  Budget& budget_;
  int levels_;
};

// Runs fn; a kalvo::Error that is not yet a ScriptError becomes one at the last place reached.
template <typename Fn>
auto Interpreter::guarded(Fn&& fn) -> decltype(fn()) {
  // A ScriptError passes on unchanged and keeps its own place. Any other kalvo::Error takes line_
  // and column_, which at() set for the last operation started.
  try {
    return fn();
  } catch (const ScriptError&) {
    throw;
  } catch (const kalvo::Error& e) {
    throwScriptError(line_, column_, e.what());
  }
}

void Interpreter::checkpoint() {
  Budget& b = budget_;
  if (b.work > b.limits.steps) {
    throwScriptError(
        line_, column_,
        "the script ran more than " + std::to_string(b.limits.steps) + " steps and was stopped");
  }
  const Budget::Clock::time_point now = Budget::Clock::now();
  if (!b.timing) {
    // The clock starts at the first look: what ran before it is less than kClockEvery steps.
    b.timing = true;
    b.runStart = now;
    // The deadline is what the time limit leaves after spent, so a setScript and the calls after
    // it share one limit. With 1000 ms allowed and 300 ms already spent, a new run may last 700
    // ms.
    b.deadline =
        now + (std::chrono::duration_cast<Budget::Clock::duration>(b.limits.time) - b.spent);
  }
  if (now > b.deadline) {
    throwScriptError(line_, column_,
                     "the script ran longer than " + std::to_string(b.limits.time.count()) +
                         " ms and was stopped");
  }
  // The next look comes kClockEvery steps on, capped at the step limit. With a limit of 10000 and
  // work at 4100, the next look is at 8196, then at 10000, and passing 10000 stops the script.
  b.checkAt = std::min(b.limits.steps, b.work + Budget::kClockEvery);
}

void Interpreter::chargeText(uint64_t bytes) {
  // Text freed since the evaluation began makes held negative, which never stops the script.
  const int64_t held = liveTextBytes() - budget_.textBase;
  if (held > 0 && static_cast<uint64_t>(held) > budget_.limits.textBytes) {
    throwScriptError(line_, column_,
                     "the script held more than " + bytesText(budget_.limits.textBytes) +
                         " of text and was stopped");
  }
  // The bytes also count as work: 200 bytes cost 1 + 200/64 = 4 steps.
  charge(1 + bytes / kBytesPerStep);
}

Value Interpreter::fromHost(Value v) const {
  if (v.kind() == Value::Kind::Double) finiteOrThrow(v.asDouble());
  return v;
}

void Interpreter::start(uint64_t scriptBytes) {
  Run run(budget_);
  guarded([&] {
    at(1, 1);
    // Reading the script counts like text touched: a 6400-byte script costs 101 steps.
    charge(1 + scriptBytes / kBytesPerStep);
    Depth depth(*this, program_.nesting + kCallDepth);
    Frame frame;
    // Slot 0 is where invoke finds a routine's result, so the main block's frame has only that
    // slot.
    frame.slots.resize(1);
    frame_ = &frame;
    for (const VarDecl& g : program_.globals) {
      at(g.init ? g.init->line : 0, g.init ? g.init->column : 0);
      charge(g.cost);
      Value v = g.init ? eval(*g.init) : defaultFor(g.type);
      // Globals are set in the order of program_.globals, so an initialiser can read the globals
      // set before it.
      globals_[static_cast<size_t>(g.slot)] = convertForType(g.type, std::move(v));
    }
    if (program_.main) exec(*program_.main);
    frame_ = nullptr;
  });
}

Value Interpreter::call(const Routine& routine, std::span<const Value> args) {
  Run run(budget_);
  return guarded([&] {
    if (static_cast<int>(args.size()) != routine.paramCount) {
      throwScriptError(routine.line, routine.column,
                       "'" + routine.name + "' takes " + std::to_string(routine.paramCount) +
                           " argument(s), not " + std::to_string(args.size()));
    }
    Frame frame;
    frame.slots.resize(static_cast<size_t>(routine.frameSize));
    for (int i = 0; i < routine.paramCount; ++i) {
      // A var parameter needs a variable of the caller's, which a list of values cannot give, so
      // such routines are refused.
      if (routine.byRef[static_cast<size_t>(i)]) {
        throwScriptError(routine.line, routine.column,
                         "'" + routine.name + "' has var parameters and cannot be called here");
      }
      // Parameters take slots 1 to paramCount, after result slot 0.
      frame.slots[static_cast<size_t>(i + 1)] = fromHost(args[static_cast<size_t>(i)]);
    }
    at(routine.line, routine.column);
    // frame_ is restored so that a call made by a host routine in the middle of another run leaves
    // that run's frame in place.
    Frame* const saved = frame_;
    Value result = invoke(routine, frame);
    frame_ = saved;
    if (result.kind() == Value::Kind::Double) finiteOrThrow(result.asDouble());
    return result;
  });
}

// Runs a routine on a frame whose parameters are filled in.
Value Interpreter::invoke(const Routine& routine, Frame& frame) {
  Depth depth(*this, routine.nesting + kCallDepth);
  frame_ = &frame;
  for (int i = 0; i < routine.paramCount; ++i) {
    // Value parameters take their declared type here. Var parameters live in refs and keep the
    // caller's value.
    if (!routine.byRef[static_cast<size_t>(i)]) {
      Value& p = frame.slots[static_cast<size_t>(i + 1)];
      p = convertForType(routine.paramTypes[static_cast<size_t>(i)], std::move(p));
    }
  }
  for (const VarDecl& l : routine.locals) {
    // Locals without an initialiser cost nothing and get their type's default.
    if (l.init) {
      at(l.init->line, l.init->column);
      charge(l.cost);
    }
    Value v = l.init ? eval(*l.init) : defaultFor(l.type);
    frame.slots[static_cast<size_t>(l.slot)] = convertForType(l.type, std::move(v));
  }
  exec(*routine.body);
  // The result is whatever slot 0 holds when the body ends. It is moved out because the frame is
  // not used afterwards.
  return std::move(frame.slots[0]);
}

Value Interpreter::callScript(const Expr& e) {
  const Routine& r = *e.routine;
  Frame frame;
  frame.slots.resize(static_cast<size_t>(r.frameSize));
  // Arguments are evaluated in the caller's frame, since frame_ changes only inside invoke.
  for (size_t i = 0; i < e.args.size(); ++i) {
    if (r.byRef[i]) {
      // refs is made only when a var parameter appears. It has one entry per slot, and entries for
      // slots that are not var parameters stay null.
      if (frame.refs.empty()) frame.refs.resize(static_cast<size_t>(r.frameSize), nullptr);
      // The parameter points at the caller's storage, so an assignment in the routine changes the
      // caller's variable.
      frame.refs[i + 1] = variable(*e.args[i]);
    } else {
      frame.slots[i + 1] = eval(*e.args[i]);
    }
  }
  at(e.line, e.column);
  charge(1);
  Frame* const saved = frame_;
  Value result = invoke(r, frame);
  frame_ = saved;
  return result;
}

// A call of a built-in or host routine.
Value Interpreter::callOut(const Expr& e) {
  std::vector<Value> args;
  args.reserve(e.args.size());
  // Text counts every string argument and the result, since the routine reads the one and produces
  // the other.
  uint64_t text = 0;
  for (const ExprPtr& a : e.args) {
    args.push_back(eval(*a));
    text += textSize(args.back());
  }
  at(e.line, e.column);
  if (e.kind == ExprKind::CallBuiltin) {
    // Built-ins cost only their text, not kHostCallSteps.
    Value r = e.builtin(args);
    text += textSize(r);
    if (text > 0) chargeText(text);
    return r;
  }
  charge(kHostCallSteps);
  // A string 'abc' passed in and a ten-character string returned cost 64 steps plus
  // chargeText(13), which adds one more step.
  Value r = fromHost(e.host->routine(std::span<const Value>(args)));
  text += textSize(r);
  if (text > 0) chargeText(text);
  return r;
}

// The storage of a local, var parameter or global variable.
Value* Interpreter::variable(const Expr& e) {
  // LocalRef gives the caller's variable that callScript stored in refs. Other kinds have no
  // storage and give null.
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
  // Variables take their declared type. Host values and properties get the value unconverted.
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
  // Every statement costs s.cost, counted before it runs, and becomes the place that errors
  // report.
  at(s.line, s.column);
  charge(s.cost);
  switch (s.kind) {
    case StmtKind::Empty:
      return Flow::Normal;
    case StmtKind::Assign: {
      Value v = eval(*s.expr);
      // Evaluating the right side moved the place into its own expressions, so this puts the
      // assignment's errors back on the statement.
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
        // Break ends only this loop and Exit goes on to the routine. Continue and Normal go round
        // again.
        if (f == Flow::Break) return Flow::Normal;
        if (f == Flow::Exit) return f;
        at(s.line, s.column);
        charge(s.cost);  // the next round's condition
      }
    case StmtKind::Repeat:
      for (;;) {
        for (const StmtPtr& b : s.body) {
          const Flow f = exec(*b);
          if (f == Flow::Break) return Flow::Normal;
          if (f == Flow::Exit) return f;
          // Continue skips the rest of the body but not the until test.
          if (f == Flow::Continue) break;
        }
        at(s.line, s.column);
        charge(s.cost);
        const Value c = eval(*s.expr);
        at(s.expr->line, s.expr->column);
        if (c.toBool()) return Flow::Normal;
      }
    case StmtKind::Exit:
      // Exit with a value stores it through target before leaving.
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
  // Both bounds are evaluated once, before the first round, and made integers.
  const Value first = eval(*s.expr);
  const Value last = eval(*s.expr2);
  at(s.line, s.column);
  const int64_t from = first.toInteger();
  const int64_t to = last.toInteger();
  // An empty range (from already past to in the loop's direction) runs nothing and leaves the
  // control variable as it was.
  if (s.downto ? from < to : from > to) return Flow::Normal;
  for (int64_t i = from;; s.downto ? --i : ++i) {
    at(s.line, s.column);
    // The control variable is written from i each round, so an assignment to it in the body does
    // not change how many rounds run.
    assign(*s.target, Value(i));
    const Flow f = exec(*s.then);
    if (f == Flow::Break) break;
    if (f == Flow::Exit) return f;
    // The end test comes after the body, so i never steps past to. "for i := 1 to 3" runs 1, 2 and
    // 3 and stops without reaching 4, and a bound at the int64 limit cannot overflow.
    if (i == to) break;
  }
  return Flow::Normal;
}

Interpreter::Flow Interpreter::execCase(const Stmt& s) {
  // The selector is evaluated once. Labels are evaluated in order each time, and the first arm
  // with a matching label runs.
  const Value selector = eval(*s.expr);
  for (const CaseArm& arm : s.arms) {
    for (const CaseLabel& label : arm.labels) {
      const Value low = eval(*label.low);
      const Value high = label.high ? eval(*label.high) : Value();
      at(label.low->line, label.low->column);
      if (selector.isString()) {
        // A range compares the selector twice, so its text counts twice: 'abc' against 'a'..'z'
        // charges 3*2 + 1 + 1 = 8 bytes.
        chargeText(textSize(selector) * (label.high ? 2 : 1) + textSize(low) + textSize(high));
      }
      const bool match = label.high ? applyBinary(BinaryOp::Ge, selector, low).toBool() &&
                                          applyBinary(BinaryOp::Le, selector, high).toBool()
                                    : valuesEqual(selector, low);
      if (match) return exec(*arm.body);
    }
  }
  return s.otherwise ? exec(*s.otherwise) : Flow::Normal;
}

// "a op b op c ...": left to right, each operator on the value so far and its operand.
Value Interpreter::evalChain(const Expr& e) {
  Value acc = eval(*e.a);
  for (const ChainLink& link : e.links) {
    // A link decided by its Boolean left side skips its operand and keeps the value so far. In
    // "false and x and y", neither x nor y is evaluated.
    if (shortCircuits(link.kind, acc)) continue;
    const Value b = eval(*link.operand);
    at(link.line, link.column);
    Value r = applyBinary(link.op, acc, b);
    if (acc.isString() || b.isString()) chargeText(textSize(acc) + textSize(b) + textSize(r));
    acc = std::move(r);
  }
  return acc;
}

Value Interpreter::eval(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Literal:
      return e.value;
    case ExprKind::Local:
    case ExprKind::LocalRef:
    case ExprKind::Global: {
      // Reading a string copies it, so its length counts as text touched.
      Value v = *variable(e);
      if (v.isString()) {
        at(e.line, e.column);
        chargeText(textSize(v));
      }
      return v;
    }
    case ExprKind::HostValue:
    case ExprKind::Property: {
      at(e.line, e.column);
      // Host values and properties pass through fromHost, so a real that is not finite never
      // enters the script.
      Value v = fromHost(e.kind == ExprKind::HostValue ? e.host->get()
                                                       : e.host->object->getProperty(e.property));
      if (v.isString()) chargeText(textSize(v));
      return v;
    }
    case ExprKind::Unary: {
      const Value a = eval(*e.a);
      at(e.line, e.column);
      if (a.isString()) chargeText(textSize(a));
      return applyUnary(e.unaryOp, a);
    }
    case ExprKind::Binary:
    case ExprKind::And:
    case ExprKind::Or: {
      const Value a = eval(*e.a);
      // A decided And or Or returns its Boolean left operand without evaluating the right.
      if (shortCircuits(e.kind, a)) return a;
      const Value b = eval(*e.b);
      at(e.line, e.column);
      if (a.isString() || b.isString()) chargeText(textSize(a) + textSize(b));
      return applyBinary(e.binaryOp, a, b);
    }
    case ExprKind::Chain:
      return evalChain(e);
    case ExprKind::CallScript:
      return callScript(e);
    case ExprKind::CallHost:
    case ExprKind::CallBuiltin:
      return callOut(e);
    // Name and Call have no resolved target, so evaluating them is an error.
    case ExprKind::Name:
    case ExprKind::Call:
      break;
  }
  throwScriptError(e.line, e.column, "unresolved name '" + e.name + "'");
}

}  // namespace kalvo::script
