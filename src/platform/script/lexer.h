// Lexer of the formula script language: tokens with their place in the text. Internal to
// platform/script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/script/value.h"

namespace kalvo::script {

enum class Tok : uint8_t {
  End,
  Ident,
  Integer,
  Real,
  String,
  // symbols
  Assign,
  Plus,
  Minus,
  Star,
  Slash,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma,
  Semicolon,
  Colon,
  Dot,
  DotDot,
  // keywords
  KwAnd,
  KwBegin,
  KwBreak,
  KwCase,
  KwConst,
  KwContinue,
  KwDiv,
  KwDo,
  KwDownto,
  KwElse,
  KwEnd,
  KwExit,
  KwFor,
  KwFunction,
  KwIf,
  KwMod,
  KwNot,
  KwOf,
  KwOr,
  KwProcedure,
  KwRepeat,
  KwShl,
  KwShr,
  KwThen,
  KwTo,
  KwUntil,
  KwVar,
  KwWhile,
  KwXor,
};

struct Token {
  Tok kind = Tok::End;
  int line = 1;
  int column = 1;
  std::string text;   // as written (identifiers keep their case; strings their decoded text)
  std::string lower;  // identifiers and keywords in lower case, for lookups
  Value value;        // numbers and strings
};

// Splits a script into tokens. Comments { }, (* *) and // are skipped; keywords and identifiers
// are recognised without regard to case. Errors are ScriptErrors "line:col: message near 'x'".
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  Token next();

 private:
  [[noreturn]] void fail(const std::string& message, int line, int column,
                         std::string_view near) const;
  char peek(size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  void advance();
  void skipBlanksAndComments();
  void readNumber(Token& t);
  void readString(Token& t);

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
};

// The text of a token kind for messages: "'then'", "identifier", "<eof>".
std::string tokenName(Tok kind);

}  // namespace kalvo::script
