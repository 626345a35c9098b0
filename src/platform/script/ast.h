// The tree a script compiles to: expressions, statements, routines and the program. Internal to
// platform/script: the parser builds it, the binder resolves names in it, the interpreter runs it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/script/value.h"

namespace kalvo::script {

struct HostEntry;
struct Routine;
struct Expr;
struct Stmt;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;

// The declared type of a variable, parameter or result: decides the conversion on assignment.
enum class DeclType : uint8_t { Variant, Integer, Real, Currency, String, Boolean };

// A built-in routine: takes its evaluated arguments, returns its value; throws kalvo::Error.
using BuiltinFn = Value (*)(const std::vector<Value>& args);

enum class ExprKind : uint8_t {
  Literal,     // value
  Name,        // unresolved identifier (name); the binder replaces it
  Local,       // slot of the current frame
  LocalRef,    // slot of the current frame holding a var parameter's target
  Global,      // slot of the script's globals
  HostValue,   // host constant or variable (host)
  Property,    // host object's property (host, property); name kept for messages
  Unary,       // unaryOp a
  Binary,      // a binaryOp b
  And,         // a and b, short-circuit when a is Boolean
  Or,          // a or b, short-circuit when a is Boolean
  Call,        // unresolved call of name with args; the binder resolves it to one below
  CallScript,  // routine(args)
  CallHost,    // host(args)
  CallBuiltin  // builtin(args)
};

struct Expr {
  ExprKind kind = ExprKind::Literal;
  int line = 0;
  int column = 0;
  Value value;
  std::string name;    // identifier as written (Name, Call, Property: object name)
  std::string lower;   // lower-case identifier
  std::string member;  // property name as written
  int slot = -1;
  DeclType type = DeclType::Variant;  // Local, LocalRef, Global: the declared type
  int property = -1;
  bool hasParens = false;
  UnaryOp unaryOp = UnaryOp::Neg;
  BinaryOp binaryOp = BinaryOp::Add;
  ExprPtr a, b;
  std::vector<ExprPtr> args;
  const Routine* routine = nullptr;
  const HostEntry* host = nullptr;
  BuiltinFn builtin = nullptr;
};

enum class StmtKind : uint8_t {
  Empty,
  Assign,
  Call,
  Block,
  If,
  Case,
  For,
  While,
  Repeat,
  Exit,
  Break,
  Continue,
};

struct CaseLabel {
  ExprPtr low;
  ExprPtr high;  // null unless a range low..high
};

struct CaseArm {
  std::vector<CaseLabel> labels;
  StmtPtr body;
};

struct Stmt {
  StmtKind kind = StmtKind::Empty;
  int line = 0;
  int column = 0;
  ExprPtr target;  // Assign: the place; For: the control variable
  ExprPtr expr;    // Assign/Call/If/While/Repeat/Case/Exit value; For: start
  ExprPtr expr2;   // For: end
  bool downto = false;
  std::vector<StmtPtr> body;  // Block, Repeat
  StmtPtr then, otherwise;    // If; For/While body in `then`; Case else in `otherwise`
  std::vector<CaseArm> arms;
};

struct VarDecl {
  std::string name;
  DeclType type = DeclType::Variant;
  int slot = -1;
  ExprPtr init;  // constants: their value expression
  bool isConst = false;
};

// A function or procedure of the script. Frame slot 0 is the result (unused by procedures),
// then the parameters, then the local variables and constants.
struct Routine {
  std::string name;
  std::string lower;
  int line = 0;
  int column = 0;
  bool isFunction = false;
  DeclType resultType = DeclType::Variant;
  int paramCount = 0;
  std::vector<bool> byRef;           // per parameter
  std::vector<DeclType> paramTypes;  // per parameter
  std::vector<VarDecl> locals;       // variables and constants, in declaration order
  int frameSize = 1;
  StmtPtr body;
};

// A compiled script: its global variables and constants, routines and optional main block.
struct Program {
  std::vector<VarDecl> globals;
  std::vector<std::unique_ptr<Routine>> routines;
  StmtPtr main;
};

// Converts a value for a place of the declared type: integers round ties to even, currency keeps
// four decimals, strings take the text form. Throws kalvo::Error when the value does not fit.
Value convertForType(DeclType type, Value v);

}  // namespace kalvo::script
