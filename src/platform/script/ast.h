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
  Chain,       // a, then each link's operator with its operand, left to right
  Call,        // unresolved call of name with args; the binder resolves it to one below
  CallScript,  // routine(args)
  CallHost,    // host(args)
  CallBuiltin  // builtin(args)
};

// One operator of a chain and its right operand. A chain keeps "a + b - c + ..." flat, so that
// however long it is, evaluating or freeing it takes no deeper native stack than one operand.
struct ChainLink {
  BinaryOp op = BinaryOp::Add;
  ExprKind kind = ExprKind::Binary;  // Binary, And or Or
  int line = 0;                      // of the operator
  int column = 0;
  ExprPtr operand;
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
  std::vector<ChainLink> links;  // Chain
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
  // Work of one run of the statement itself: 1 and one for each operation of its expressions
  // (nested statements count their own). The binder sets it.
  uint32_t cost = 1;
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
  uint32_t cost = 1;  // work of evaluating init, as Stmt::cost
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
  // The height of the routine's tree (statements and expressions, its declarations included),
  // as the binder measured it: the depth of native recursion that one run of it goes through.
  int nesting = 0;
  StmtPtr body;
};

// A compiled script: its global variables and constants, routines and optional main block.
struct Program {
  std::vector<VarDecl> globals;
  std::vector<std::unique_ptr<Routine>> routines;
  StmtPtr main;
  int nesting = 0;   // as Routine::nesting, of the global declarations and the main block
  size_t bytes = 0;  // about the memory the compiled tree takes
};

// Converts a value for a place of the declared type: integers round ties to even, currency keeps
// four decimals, strings take the text form. Throws kalvo::Error when the value does not fit.
Value convertForType(DeclType type, Value v);

}  // namespace kalvo::script
