// Parser of the formula script language: recursive descent over the lexer's tokens.
#include "platform/script/parser.h"

#include <unordered_map>

#include "platform/script/lexer.h"
#include "platform/script/script_error.h"

namespace kalvo::script {
namespace {

// What the parser keeps for each name declared in the current routine. `slot` is its place in the
// routine's frame. `byRef` makes designator() build a LocalRef node instead of a Local one.
// `isConst` makes statement() refuse an assignment to it. `type` is copied onto every node that
// names it.
struct LocalInfo {
  int slot;
  bool byRef;
  bool isConst;
  DeclType type;
};

// One Parser reads one text. The constructor already holds the first token, so `tok_` is always
// the current token that has not yet been consumed. program() is the single entry point, and
// parseProgram() drops the parser after it, so no state carries from one script to the next.
class Parser {
 public:
  explicit Parser(std::string_view text) : lexer_(text) { tok_ = lexer_.next(); }

  std::unique_ptr<Program> program();

 private:
  // --- tokens
  void advance() {
    // At the end of the text the token stays End and the lexer is not asked again. Loops that stop
    // on End therefore finish, and a repeated expect() reports the same place.
    if (tok_.kind != Tok::End) {
      tok_ = lexer_.next();
      // Names and literals are copied into the tree (an identifier twice: as written and in
      // lower case).
      grow(2 * tok_.text.size());
    }
  }
  bool accept(Tok k) {
    if (tok_.kind != k) return false;
    advance();
    return true;
  }
  // Reports at the current token. For example, a missing ';' before `x` gives "<message> near 'x'"
  // with x's line and column.
  [[noreturn]] void fail(const std::string& message) const {
    throwScriptError(tok_.line, tok_.column, message + " near '" + nearText() + "'");
  }
  std::string nearText() const {
    // A string literal is shown with its quotes restored, so a bad literal reads as a string in
    // the message and not as a bare word.
    return quotedPart(tok_.kind == Tok::String ? "'" + tok_.text + "'" : tok_.text);
  }
  void expect(Tok k) {
    if (!accept(k)) fail(tokenName(k) + " expected");
  }
  // The token is moved out before advance() overwrites `tok_`. Callers keep its text, lower-case
  // form and place for declarations and later errors.
  Token expectIdent() {
    if (tok_.kind != Tok::Ident) fail("identifier expected");
    Token t = std::move(tok_);
    advance();
    return t;
  }
  // Only statement(), expression() and factor() call this, so kMaxNesting counts their nesting.
  // When fail() throws, the count is not restored, but the whole parse is given up at that point.
  void enter() {
    if (++depth_ > kMaxNesting) fail("script nested too deeply");
  }
  void leave() { --depth_; }
  // Counts memory the tree takes; a script past kMaxScriptBytes is refused.
  void grow(size_t bytes) {
    // The total is approximate and ends up in Program::bytes, which the script host uses to size
    // its cache.
    bytes_ += bytes;
    if (bytes_ > kMaxScriptBytes) fail("the script is too large");
  }
  StmtPtr stmt(const Token& at) {
    grow(sizeof(Stmt));
    auto s = std::make_unique<Stmt>();
    s->line = at.line;
    s->column = at.column;
    return s;
  }

  // --- declarations
  DeclType type();
  void varSection(std::vector<VarDecl>& out, bool global);
  void constSection(std::vector<VarDecl>& out, bool global);
  void declareLocal(const Token& name, LocalInfo info);
  void declareGlobal(const Token& name);
  void routine();

  // --- statements
  std::vector<StmtPtr> statementList(Tok end1, Tok end2 = Tok::End);
  StmtPtr statement();
  StmtPtr caseStatement();
  StmtPtr forStatement();
  void checkAssignable(const Expr& e, const Token& at) const;

  // --- expressions
  ExprPtr expression();
  ExprPtr simpleExpression() { return chain(true); }
  ExprPtr term() { return chain(false); }
  bool chainOperator(bool additive, BinaryOp& op, ExprKind& kind) const;
  ExprPtr chain(bool additive);
  ExprPtr factor();
  ExprPtr designator();
  ExprPtr node(ExprKind kind, const Token& at) {
    grow(sizeof(Expr));
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->line = at.line;
    e->column = at.column;
    return e;
  }

  Lexer lexer_;
  Token tok_;
  int depth_ = 0;
  size_t bytes_ = 0;
  // The number of while, repeat and for bodies around the current statement. 'break' and
  // 'continue' are allowed only while it is above zero.
  int loops_ = 0;
  // Set by program(). routine() looks through its routines for an earlier routine with the same
  // name.
  Program* program_ = nullptr;
  Routine* routine_ = nullptr;  // the routine being parsed, null at the top level
  // Keyed by lower-case name. routine() clears it when it starts and when it ends. At the top
  // level and in the main block it is empty, so every identifier there stays a Name node.
  std::unordered_map<std::string, LocalInfo> locals_;
  // Global variables, global constants and routine names share this one set, so a routine may not
  // take the name of a global.
  std::unordered_map<std::string, bool> globalNames_;
};

// Matches on the lower-case spelling, so "LongInt" and "longint" both give Integer. The many
// spellings come down to six kinds.
DeclType Parser::type() {
  static const std::unordered_map<std::string, DeclType> kTypes = {
      {"integer", DeclType::Integer},   {"longint", DeclType::Integer},
      {"int64", DeclType::Integer},     {"cardinal", DeclType::Integer},
      {"word", DeclType::Integer},      {"byte", DeclType::Integer},
      {"smallint", DeclType::Integer},  {"shortint", DeclType::Integer},
      {"double", DeclType::Real},       {"real", DeclType::Real},
      {"extended", DeclType::Real},     {"single", DeclType::Real},
      {"currency", DeclType::Currency}, {"string", DeclType::String},
      {"ansistring", DeclType::String}, {"boolean", DeclType::Boolean},
      {"variant", DeclType::Variant},
  };
  if (tok_.kind != Tok::Ident) fail("type name expected");
  const auto it = kTypes.find(tok_.lower);
  if (it == kTypes.end()) fail("unknown type '" + tok_.text + "'");
  advance();
  return it->second;
}

void Parser::declareLocal(const Token& name, LocalInfo info) {
  // Only called while `routine_` is set. A local may not take the routine's own name or "result",
  // and this holds in procedures as well as functions.
  if (locals_.count(name.lower) || name.lower == "result" || name.lower == routine_->lower) {
    throwScriptError(name.line, name.column, "'" + name.text + "' declared twice");
  }
  locals_[name.lower] = info;
}

void Parser::declareGlobal(const Token& name) {
  if (globalNames_.count(name.lower)) {
    throwScriptError(name.line, name.column, "'" + name.text + "' declared twice");
  }
  globalNames_[name.lower] = true;
}

// var a, b: integer; c: string = 'x';
void Parser::varSection(std::vector<VarDecl>& out, bool global) {
  do {
    std::vector<Token> names{expectIdent()};
    while (accept(Tok::Comma)) names.push_back(expectIdent());
    // With no ': type' the variable is a Variant.
    DeclType t = DeclType::Variant;
    if (accept(Tok::Colon)) t = type();
    ExprPtr init;
    if (tok_.kind == Tok::Eq) {
      // For example, "var a, b: integer = 1;" is refused, because one initialiser cannot be moved
      // into two declarations.
      if (names.size() != 1) fail("only one variable can be initialised at a time");
      advance();
      init = expression();
    }
    expect(Tok::Semicolon);
    for (Token& n : names) {
      VarDecl d;
      d.name = n.text;
      d.type = t;
      // When there are several names, `init` is null and every declaration gets null. With one
      // name the initialiser moves into that single declaration.
      d.init = std::move(init);
      if (global) {
        declareGlobal(n);
        // A global's slot is its index in Program::globals.
        d.slot = static_cast<int>(out.size());
      } else {
        // Locals take the next frame slot after the parameters and any earlier locals. They are
        // declared only after the initialiser has been parsed, so a name inside its own
        // initialiser does not resolve to itself.
        d.slot = routine_->frameSize++;
        declareLocal(n, {d.slot, false, false, t});
      }
      out.push_back(std::move(d));
    }
  } while (tok_.kind == Tok::Ident);
}

// const Rate = 1.5; Name: string = 'x';
void Parser::constSection(std::vector<VarDecl>& out, bool global) {
  // Like varSection(), but each constant is declared alone, '=' and a value are required, and
  // `isConst` is set.
  do {
    Token n = expectIdent();
    DeclType t = DeclType::Variant;
    if (accept(Tok::Colon)) t = type();
    expect(Tok::Eq);
    VarDecl d;
    d.name = n.text;
    d.type = t;
    d.isConst = true;
    d.init = expression();
    expect(Tok::Semicolon);
    if (global) {
      declareGlobal(n);
      d.slot = static_cast<int>(out.size());
    } else {
      d.slot = routine_->frameSize++;
      declareLocal(n, {d.slot, false, true, t});
    }
    out.push_back(std::move(d));
  } while (tok_.kind == Tok::Ident);
}

// function Name(a, b: integer; var c: double): type; [var/const sections] begin ... end;
void Parser::routine() {
  // Called with the current token on 'function' or 'procedure'.
  const bool isFunction = tok_.kind == Tok::KwFunction;
  advance();
  Token name = expectIdent();
  for (const auto& r : program_->routines) {
    if (r->lower == name.lower) {
      throwScriptError(name.line, name.column, "'" + name.text + "' declared twice");
    }
  }
  declareGlobal(name);
  auto r = std::make_unique<Routine>();
  r->name = name.text;
  r->lower = name.lower;
  r->line = name.line;
  r->column = name.column;
  r->isFunction = isFunction;
  // Set before the parameters so that declareLocal() can refuse a parameter that has the routine's
  // name.
  routine_ = r.get();
  locals_.clear();
  // The result starts as a Variant in slot 0 and is retyped once the ': type' after the parameter
  // list has been read.
  if (isFunction) locals_["result"] = {0, false, false, DeclType::Variant};
  if (accept(Tok::LParen)) {
    if (tok_.kind != Tok::RParen) {
      do {
        // A 'var' parameter is passed by reference. A 'const' prefix is accepted and the parameter
        // is recorded as a plain value parameter.
        const bool byRef = accept(Tok::KwVar);
        if (!byRef) accept(Tok::KwConst);
        std::vector<Token> names{expectIdent()};
        while (accept(Tok::Comma)) names.push_back(expectIdent());
        DeclType t = DeclType::Variant;
        if (accept(Tok::Colon)) t = type();
        for (const Token& n : names) {
          // Parameters take frame slots in the order they are written. `byRef` and `paramTypes`
          // line up with them, one entry for each parameter.
          const int slot = r->frameSize++;
          declareLocal(n, {slot, byRef, false, t});
          r->byRef.push_back(byRef);
          r->paramTypes.push_back(t);
          ++r->paramCount;
        }
      } while (accept(Tok::Semicolon));
    }
    expect(Tok::RParen);
  }
  if (isFunction) {
    if (accept(Tok::Colon)) r->resultType = type();
    locals_["result"].type = r->resultType;
  }
  expect(Tok::Semicolon);
  // Local 'var' and 'const' sections may come in any order and any number of times before 'begin'.
  for (;;) {
    if (accept(Tok::KwVar)) {
      varSection(r->locals, false);
    } else if (accept(Tok::KwConst)) {
      constSection(r->locals, false);
    } else if (tok_.kind == Tok::KwFunction || tok_.kind == Tok::KwProcedure) {
      fail("routines inside routines are not supported");
    } else {
      break;
    }
  }
  const Token begin = tok_;
  expect(Tok::KwBegin);
  StmtPtr block = stmt(begin);
  block->kind = StmtKind::Block;
  block->body = statementList(Tok::KwEnd);
  expect(Tok::KwEnd);
  // The ';' after a routine's 'end' may be left out only when the text ends there.
  if (tok_.kind != Tok::End) expect(Tok::Semicolon);
  r->body = std::move(block);
  // The routine joins the program only after its body is parsed. Its own name, and routines
  // declared later, appear in bodies as Name or Call nodes for the binder.
  program_->routines.push_back(std::move(r));
  routine_ = nullptr;
  locals_.clear();
}

// Sections and routines may come in any order. An optional main block follows, and then the text
// must end.
std::unique_ptr<Program> Parser::program() {
  auto p = std::make_unique<Program>();
  program_ = p.get();
  for (;;) {
    if (accept(Tok::KwVar)) {
      varSection(p->globals, true);
    } else if (accept(Tok::KwConst)) {
      constSection(p->globals, true);
    } else if (tok_.kind == Tok::KwFunction || tok_.kind == Tok::KwProcedure) {
      routine();
    } else {
      break;
    }
  }
  if (tok_.kind == Tok::KwBegin) {
    // The main block of a program: begin ... end.
    Routine main;
    main.name = "main";
    routine_ = &main;
    StmtPtr block = stmt(tok_);
    block->kind = StmtKind::Block;
    advance();
    block->body = statementList(Tok::KwEnd);
    expect(Tok::KwEnd);
    // The main block ends with "end." and not ';'.
    expect(Tok::Dot);
    p->main = std::move(block);
    routine_ = nullptr;
  }
  if (tok_.kind != Tok::End) fail("'function', 'procedure', 'var', 'const' or 'begin' expected");
  p->bytes = bytes_;
  return p;
}

// Statements separated by ';' up to (not including) `end1` or `end2`.
std::vector<StmtPtr> Parser::statementList(Tok end1, Tok end2) {
  std::vector<StmtPtr> list;
  list.push_back(statement());
  while (accept(Tok::Semicolon)) list.push_back(statement());
  if (tok_.kind != end1 && tok_.kind != end2) {
    fail(tokenName(end1) + (end2 == Tok::End ? "" : " or " + tokenName(end2)) + " expected");
  }
  return list;
}

// Local variables, var parameters, names for the binder to resolve and object properties may be
// assigned. Literals, calls and operators may not, so "f(1) := 2" is refused at the statement's
// start.
void Parser::checkAssignable(const Expr& e, const Token& at) const {
  switch (e.kind) {
    case ExprKind::Local:
    case ExprKind::LocalRef:
    case ExprKind::Name:
    case ExprKind::Property:
      return;
    default:
      throwScriptError(at.line, at.column, "cannot assign to this expression");
  }
}

// The node made at the start is replaced by the one that caseStatement() or forStatement() builds
// from the same keyword token.
StmtPtr Parser::statement() {
  enter();
  const Token at = tok_;
  StmtPtr s = stmt(at);
  switch (tok_.kind) {
    case Tok::KwBegin:
      advance();
      s->kind = StmtKind::Block;
      s->body = statementList(Tok::KwEnd);
      expect(Tok::KwEnd);
      break;
    case Tok::KwIf:
      advance();
      s->kind = StmtKind::If;
      s->expr = expression();
      expect(Tok::KwThen);
      // A nested 'if' takes the first 'else' it meets, so "if a then if b then x else y" gives the
      // else to the inner if.
      s->then = statement();
      if (accept(Tok::KwElse)) s->otherwise = statement();
      break;
    case Tok::KwCase:
      s = caseStatement();
      break;
    case Tok::KwFor:
      s = forStatement();
      break;
    case Tok::KwWhile:
      advance();
      s->kind = StmtKind::While;
      s->expr = expression();
      expect(Tok::KwDo);
      // Only the body counts as inside the loop. The condition, and repeat's 'until' expression,
      // are parsed outside it.
      ++loops_;
      s->then = statement();
      --loops_;
      break;
    case Tok::KwRepeat:
      advance();
      s->kind = StmtKind::Repeat;
      ++loops_;
      s->body = statementList(Tok::KwUntil);
      --loops_;
      expect(Tok::KwUntil);
      s->expr = expression();
      break;
    case Tok::KwExit:
      advance();
      s->kind = StmtKind::Exit;
      // "exit(v)" becomes an Exit whose target is the result, slot 0 with the result's type, so
      // the value is stored like an assignment to "result". A plain 'exit' has no target.
      if (accept(Tok::LParen)) {
        if (routine_ == nullptr || !routine_->isFunction)
          fail("exit with a value outside a function");
        s->expr = expression();
        expect(Tok::RParen);
        s->target = node(ExprKind::Local, at);
        s->target->slot = 0;
        s->target->type = routine_->resultType;
      }
      break;
    case Tok::KwBreak:
    case Tok::KwContinue:
      // The check comes before advance(), so the error points at the keyword itself.
      if (loops_ == 0) fail("'" + tok_.lower + "' outside a loop");
      s->kind = tok_.kind == Tok::KwBreak ? StmtKind::Break : StmtKind::Continue;
      advance();
      break;
    case Tok::Ident: {
      ExprPtr d = designator();
      if (tok_.kind == Tok::Assign) {
        const Token assignAt = tok_;
        advance();
        // Inside a function its own name on the left is its result.
        if (d->kind == ExprKind::Name && routine_ && routine_->isFunction &&
            d->lower == routine_->lower) {
          d->kind = ExprKind::Local;
          d->slot = 0;
          d->type = routine_->resultType;
        }
        // Slot 0 is the result, which is always writable. Only named local constants are checked
        // here; globals arrive as Name nodes.
        if (d->kind == ExprKind::Local && d->slot > 0) {
          const auto it = locals_.find(d->lower);
          if (it != locals_.end() && it->second.isConst) {
            throwScriptError(at.line, at.column, "cannot assign to constant '" + d->name + "'");
          }
        }
        checkAssignable(*d, at);
        s->kind = StmtKind::Assign;
        s->target = std::move(d);
        s->expr = expression();
      } else {
        // A bare name statement becomes a call without parentheses (`hasParens` stays false). A
        // local or a property standing alone is refused.
        if (d->kind == ExprKind::Name) {
          d->kind = ExprKind::Call;  // a routine called without parentheses
        } else if (d->kind != ExprKind::Call) {
          fail("':=' expected");
        }
        s->kind = StmtKind::Call;
        s->expr = std::move(d);
      }
      break;
    }
    default:
      // No token is consumed, so "x := 1;;" gives Assign, Empty, and the list decides whether the
      // next token fits.
      s->kind = StmtKind::Empty;  // an empty statement: "begin end", "x := 1;;"
      break;
  }
  leave();
  return s;
}

// case x of 1, 2: ...; 3..5: ...; 'A': ... else ... end
StmtPtr Parser::caseStatement() {
  // Labels are full expressions, optionally ranges. For example, "1, 2: a := 0; 3..5: a := 1 end"
  // gives two arms: the first with two labels, the second with one range label. Arms stop at
  // 'else' or 'end', or after an arm with no ';'.
  StmtPtr s = stmt(tok_);
  s->kind = StmtKind::Case;
  advance();
  s->expr = expression();
  expect(Tok::KwOf);
  while (tok_.kind != Tok::KwElse && tok_.kind != Tok::KwEnd) {
    CaseArm arm;
    do {
      CaseLabel label;
      label.low = expression();
      if (accept(Tok::DotDot)) label.high = expression();
      arm.labels.push_back(std::move(label));
    } while (accept(Tok::Comma));
    expect(Tok::Colon);
    arm.body = statement();
    s->arms.push_back(std::move(arm));
    if (!accept(Tok::Semicolon)) break;
  }
  if (accept(Tok::KwElse)) {
    // The else part may hold several statements up to 'end', so they are wrapped in a Block.
    StmtPtr block = stmt(tok_);
    block->kind = StmtKind::Block;
    block->body = statementList(Tok::KwEnd);
    s->otherwise = std::move(block);
  }
  expect(Tok::KwEnd);
  return s;
}

// for i := a to b do ...
StmtPtr Parser::forStatement() {
  StmtPtr s = stmt(tok_);
  s->kind = StmtKind::For;
  advance();
  const Token at = tok_;
  ExprPtr v = designator();
  // A property is refused as the loop variable. A Name is left for the binder to check.
  if (v->kind != ExprKind::Local && v->kind != ExprKind::LocalRef && v->kind != ExprKind::Name) {
    throwScriptError(at.line, at.column, "for needs a variable");
  }
  s->target = std::move(v);
  expect(Tok::Assign);
  s->expr = expression();
  if (accept(Tok::KwDownto)) {
    s->downto = true;
  } else {
    expect(Tok::KwTo);
  }
  s->expr2 = expression();
  expect(Tok::KwDo);
  ++loops_;
  s->then = statement();
  --loops_;
  return s;
}

// Comparisons do not chain. In "if a < b < c then" this returns a < b, and the second '<' is left
// where the caller's expect(Tok::KwThen) fails.
ExprPtr Parser::expression() {
  enter();
  ExprPtr left = simpleExpression();
  BinaryOp op;
  switch (tok_.kind) {
    case Tok::Eq:
      op = BinaryOp::Eq;
      break;
    case Tok::Ne:
      op = BinaryOp::Ne;
      break;
    case Tok::Lt:
      op = BinaryOp::Lt;
      break;
    case Tok::Gt:
      op = BinaryOp::Gt;
      break;
    case Tok::Le:
      op = BinaryOp::Le;
      break;
    case Tok::Ge:
      op = BinaryOp::Ge;
      break;
    default:
      leave();
      return left;
  }
  // The node takes the place of the operator token.
  auto e = node(ExprKind::Binary, tok_);
  advance();
  e->binaryOp = op;
  e->a = std::move(left);
  e->b = simpleExpression();
  leave();
  return e;
}

// The operator of a chain at the current token, or false when there is none. `additive`: the
// level of + - or xor; else the level of * / div mod and shl shr.
bool Parser::chainOperator(bool additive, BinaryOp& op, ExprKind& kind) const {
  // 'or' and 'and' get ExprKind::Or and ExprKind::And instead of Binary, both as single nodes and
  // as chain links. 'or' is at the additive level and 'and' at the multiplicative level, so "a = 1
  // or b = 2" reads as a = (1 or b) and leaves "= 2" for the caller.
  kind = ExprKind::Binary;
  switch (tok_.kind) {
    case Tok::Plus:
      op = BinaryOp::Add;
      return additive;
    case Tok::Minus:
      op = BinaryOp::Sub;
      return additive;
    case Tok::KwOr:
      op = BinaryOp::Or;
      kind = ExprKind::Or;
      return additive;
    case Tok::KwXor:
      op = BinaryOp::Xor;
      return additive;
    case Tok::Star:
      op = BinaryOp::Mul;
      return !additive;
    case Tok::Slash:
      op = BinaryOp::Divide;
      return !additive;
    case Tok::KwDiv:
      op = BinaryOp::IntDiv;
      return !additive;
    case Tok::KwMod:
      op = BinaryOp::Mod;
      return !additive;
    case Tok::KwAnd:
      op = BinaryOp::And;
      kind = ExprKind::And;
      return !additive;
    case Tok::KwShl:
      op = BinaryOp::Shl;
      return !additive;
    case Tok::KwShr:
      op = BinaryOp::Shr;
      return !additive;
    default:
      return false;
  }
}

// Operands joined by operators of one level. One operator makes a node of its two operands; a
// longer run becomes a chain after the first operator, evaluated left to right.
ExprPtr Parser::chain(bool additive) {
  // Operands recurse through term() or factor(), but the run itself is a loop. For example, "a - b
  // + c" gives Chain{a: Sub(a, b), links: [Add c]}, and neither a longer run nor the chain node
  // adds to depth_.
  ExprPtr left = additive ? term() : factor();
  BinaryOp op;
  ExprKind kind;
  if (!chainOperator(additive, op, kind)) return left;
  ExprPtr first = node(kind, tok_);
  first->binaryOp = op;
  advance();
  first->a = std::move(left);
  first->b = additive ? term() : factor();
  if (!chainOperator(additive, op, kind)) return first;
  // The chain node takes the place of the second operator.
  ExprPtr e = node(ExprKind::Chain, tok_);
  e->a = std::move(first);
  while (chainOperator(additive, op, kind)) {
    grow(sizeof(ChainLink));
    ChainLink link;
    link.op = op;
    link.kind = kind;
    link.line = tok_.line;
    link.column = tok_.column;
    advance();
    link.operand = additive ? term() : factor();
    e->links.push_back(std::move(link));
  }
  return e;
}

// A sign binds tighter than any operator, so "100--12.00" is 100 - (-12.00).
ExprPtr Parser::factor() {
  enter();
  ExprPtr e;
  switch (tok_.kind) {
    case Tok::Minus:
    case Tok::Plus:
    case Tok::KwNot: {
      e = node(ExprKind::Unary, tok_);
      e->unaryOp = tok_.kind == Tok::Minus  ? UnaryOp::Neg
                   : tok_.kind == Tok::Plus ? UnaryOp::Plus
                                            : UnaryOp::Not;
      advance();
      // Signs nest through factor(). In "- -5" the inner sign folds first to the literal -5, and
      // the outer one then folds that to 5. 'not' is never folded.
      e->a = factor();
      // Fold a sign on a number literal: -12.00 is a constant.
      if (e->unaryOp != UnaryOp::Not && e->a->kind == ExprKind::Literal && e->a->value.isNumber()) {
        e->a->value = applyUnary(e->unaryOp, e->a->value);
        e->a->line = e->line;
        e->a->column = e->column;
        e = std::move(e->a);
      }
      break;
    }
    case Tok::Integer:
    case Tok::Real:
    case Tok::String:
      e = node(ExprKind::Literal, tok_);
      e->value = tok_.value;
      advance();
      break;
    case Tok::LParen:
      advance();
      // Parentheses go through expression(), so each pair adds to the nesting depth.
      e = expression();
      expect(Tok::RParen);
      break;
    case Tok::Ident:
      e = designator();
      break;
    default:
      // fail() never returns, so `e` is never null past the switch.
      fail("unexpected " + tokenName(tok_.kind));
  }
  leave();
  return e;
}

// name, name.Property, name(args)
ExprPtr Parser::designator() {
  // Only one level of member is read, and a member cannot be called. The object part of "x.y" is
  // not looked up among the locals.
  const Token id = expectIdent();
  if (accept(Tok::Dot)) {
    const Token member = expectIdent();
    auto e = node(ExprKind::Property, id);
    e->name = id.text;
    e->lower = id.lower;
    e->member = member.text;
    if (tok_.kind == Tok::LParen) fail("'" + member.text + "' is not a routine");
    return e;
  }
  const auto local = locals_.find(id.lower);
  // Locals come before everything else. A local that shares a host routine's name makes
  // "name(...)" an error.
  if (local != locals_.end()) {
    if (tok_.kind == Tok::LParen) fail("'" + id.text + "' is not a routine");
    auto e = node(local->second.byRef ? ExprKind::LocalRef : ExprKind::Local, id);
    e->name = id.text;
    e->lower = id.lower;
    e->slot = local->second.slot;
    e->type = local->second.type;
    return e;
  }
  // Any other identifier stays unresolved for the binder. `hasParens` tells "f()" apart from "f",
  // and an empty argument list is allowed.
  auto e = node(ExprKind::Name, id);
  e->name = id.text;
  e->lower = id.lower;
  if (accept(Tok::LParen)) {
    e->kind = ExprKind::Call;
    e->hasParens = true;
    if (tok_.kind != Tok::RParen) {
      do e->args.push_back(expression());
      while (accept(Tok::Comma));
    }
    expect(Tok::RParen);
  }
  return e;
}

}  // namespace

// Each call parses with a fresh Parser, so no locals, depth or byte count carry from one script to
// the next.
std::unique_ptr<Program> parseProgram(std::string_view text) { return Parser(text).program(); }

}  // namespace kalvo::script
