// Lexer of the formula script language.
#include "platform/script/lexer.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/script/script_error.h"

namespace kalvo::script {
namespace {

// next and tokenName search this list from start to end, so the order carries no meaning. Words
// must be lower case, since next compares them with lower-cased text.
constexpr std::pair<std::string_view, Tok> kKeywords[] = {
    {"and", Tok::KwAnd},       {"begin", Tok::KwBegin},
    {"break", Tok::KwBreak},   {"case", Tok::KwCase},
    {"const", Tok::KwConst},   {"continue", Tok::KwContinue},
    {"div", Tok::KwDiv},       {"do", Tok::KwDo},
    {"downto", Tok::KwDownto}, {"else", Tok::KwElse},
    {"end", Tok::KwEnd},       {"exit", Tok::KwExit},
    {"for", Tok::KwFor},       {"function", Tok::KwFunction},
    {"if", Tok::KwIf},         {"mod", Tok::KwMod},
    {"not", Tok::KwNot},       {"of", Tok::KwOf},
    {"or", Tok::KwOr},         {"procedure", Tok::KwProcedure},
    {"repeat", Tok::KwRepeat}, {"shl", Tok::KwShl},
    {"shr", Tok::KwShr},       {"then", Tok::KwThen},
    {"to", Tok::KwTo},         {"until", Tok::KwUntil},
    {"var", Tok::KwVar},       {"while", Tok::KwWhile},
    {"xor", Tok::KwXor},
};

// ASCII only: any other byte neither starts nor continues an identifier. Digits may follow the
// first character.
bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Symbols are listed here. Keywords come from a reverse search of kKeywords, which gives "'then'"
// for KwThen, and any other kind gives "?".
std::string tokenName(Tok kind) {
  switch (kind) {
    case Tok::End:
      return "<eof>";
    case Tok::Ident:
      return "identifier";
    case Tok::Integer:
    case Tok::Real:
      return "number";
    case Tok::String:
      return "string";
    case Tok::Assign:
      return "':='";
    case Tok::Plus:
      return "'+'";
    case Tok::Minus:
      return "'-'";
    case Tok::Star:
      return "'*'";
    case Tok::Slash:
      return "'/'";
    case Tok::Eq:
      return "'='";
    case Tok::Ne:
      return "'<>'";
    case Tok::Lt:
      return "'<'";
    case Tok::Gt:
      return "'>'";
    case Tok::Le:
      return "'<='";
    case Tok::Ge:
      return "'>='";
    case Tok::LParen:
      return "'('";
    case Tok::RParen:
      return "')'";
    case Tok::LBracket:
      return "'['";
    case Tok::RBracket:
      return "']'";
    case Tok::Comma:
      return "','";
    case Tok::Semicolon:
      return "';'";
    case Tok::Colon:
      return "':'";
    case Tok::Dot:
      return "'.'";
    case Tok::DotDot:
      return "'..'";
    default:
      break;
  }
  for (const auto& [word, tok] : kKeywords) {
    if (tok == kind) return "'" + std::string(word) + "'";
  }
  return "?";
}

void Lexer::fail(const std::string& message, int line, int column, std::string_view near) const {
  // Errors are placed at the given line and column rather than the current position.
  throwScriptError(line, column, message + " near '" + quotedPart(near) + "'");
}

void Lexer::advance() {
  if (pos_ >= text_.size()) return;
  // A line feed starts a new line at column 1. A carriage return counts as one column.
  if (text_[pos_] == '\n') {
    ++line_;
    column_ = 1;
  } else {
    ++column_;
  }
  ++pos_;
}

void Lexer::skipBlanksAndComments() {
  for (;;) {
    const char c = peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
      advance();
    } else if (c == '/' && peek(1) == '/') {
      while (pos_ < text_.size() && peek() != '\n') advance();
    } else if (c == '{' || (c == '(' && peek(1) == '*')) {
      // The opening place is kept so an unfinished comment is reported where it began.
      const int line = line_;
      const int column = column_;
      const bool brace = c == '{';
      advance();
      if (!brace) advance();
      for (;;) {
        if (pos_ >= text_.size()) fail("unfinished comment", line, column, brace ? "{" : "(*");
        // Comments do not nest: in "{ a { b } c }" the first } ends the comment.
        if (brace && peek() == '}') {
          advance();
          break;
        }
        if (!brace && peek() == '*' && peek(1) == ')') {
          advance();
          advance();
          break;
        }
        advance();
      }
    } else {
      return;
    }
  }
}

void Lexer::readNumber(Token& t) {
  const size_t start = pos_;
  // "$FF" is a hexadecimal integer, 255.
  if (peek() == '$') {
    advance();
    if (!isHex(peek())) fail("malformed number", t.line, t.column, "$");
    while (isHex(peek())) advance();
    t.text = std::string(text_.substr(start, pos_ - start));
    // The text keeps its $, so 17 characters allow 16 hex digits, which fit in 64 bits.
    // "$FFFFFFFFFFFFFFFF" reads as the unsigned maximum and becomes -1 as int64.
    if (t.text.size() > 17) fail("number out of range", t.line, t.column, t.text);
    t.kind = Tok::Integer;
    t.value = Value(static_cast<int64_t>(std::strtoull(t.text.c_str() + 1, nullptr, 16)));
    return;
  }
  bool real = false;
  while (isDigit(peek())) advance();
  // "1..3" is a range: the point belongs to '..', not to the number.
  if (peek() == '.' && isDigit(peek(1))) {
    real = true;
    advance();
    while (isDigit(peek())) advance();
  }
  // An e starts an exponent only before a digit or a signed digit. "2e" and "12abc" fall to the
  // letter check below and fail as malformed numbers.
  if ((peek() == 'e' || peek() == 'E') &&
      (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))))) {
    real = true;
    advance();
    if (peek() == '+' || peek() == '-') advance();
    while (isDigit(peek())) advance();
  }
  if (isIdentStart(peek())) {
    while (isIdentStart(peek()) || isDigit(peek())) advance();
    fail("malformed number", t.line, t.column, text_.substr(start, pos_ - start));
  }
  t.text = std::string(text_.substr(start, pos_ - start));
  // A decimal integer too large for int64 sets ERANGE and is read again as a real, so
  // "9223372036854775808" becomes a Real token.
  errno = 0;
  if (!real) {
    const long long v = std::strtoll(t.text.c_str(), nullptr, 10);
    if (errno != ERANGE) {
      t.kind = Tok::Integer;
      t.value = Value(static_cast<int64_t>(v));
      return;
    }
    errno = 0;
  }
  const double d = std::strtod(t.text.c_str(), nullptr);
  // strtod also reports underflow with ERANGE, leaving a value at or near zero. Only an overflow,
  // with a magnitude past 1, is refused, so "1e-400" is accepted.
  if (errno == ERANGE && (d > 1 || d < -1)) fail("number out of range", t.line, t.column, t.text);
  t.kind = Tok::Real;
  t.value = Value(d);
}

// 'text' with '' for a quote, joined with #13 and #$0D character codes: 'a'#13#10'b'.
void Lexer::readString(Token& t) {
  // Pieces follow each other with nothing between them and make one token. Any other character
  // ends the string.
  std::string s;
  const size_t start = pos_;
  for (;;) {
    if (peek() == '\'') {
      advance();
      for (;;) {
        // A quoted piece must end on its own line.
        if (pos_ >= text_.size() || peek() == '\n' || peek() == '\r') {
          fail("unfinished string", t.line, t.column, text_.substr(start, pos_ - start));
        }
        if (peek() == '\'') {
          // Two quotes stand for one quote in the text, and a single quote closes the piece.
          if (peek(1) != '\'') break;
          advance();
        }
        s += peek();
        advance();
      }
      advance();
    } else if (peek() == '#') {
      advance();
      long code = 0;
      if (peek() == '$') {
        advance();
        if (!isHex(peek())) fail("malformed character code", t.line, t.column, "#$");
        // Digits stop being read once the code passes 255, so a long run cannot overflow: "#300"
        // reads 3, 30 and 300, then fails as out of range.
        while (isHex(peek()) && code <= 255) {
          code = code * 16 + std::strtol(std::string(1, peek()).c_str(), nullptr, 16);
          advance();
        }
      } else {
        if (!isDigit(peek())) fail("malformed character code", t.line, t.column, "#");
        while (isDigit(peek()) && code <= 255) {
          code = code * 10 + (peek() - '0');
          advance();
        }
      }
      if (code > 255)
        fail("character code out of range", t.line, t.column, text_.substr(start, pos_ - start));
      s += static_cast<char>(code);
    } else {
      break;
    }
  }
  t.kind = Tok::String;
  t.text = s;
  t.value = Value(std::move(s));
}

Token Lexer::next() {
  // The token's place is taken after blanks and comments, at its first character.
  skipBlanksAndComments();
  Token t;
  t.line = line_;
  t.column = column_;
  const char c = peek();
  if (pos_ >= text_.size()) {
    t.kind = Tok::End;
    t.text = "<eof>";
    return t;
  }
  if (isIdentStart(c)) {
    const size_t start = pos_;
    while (isIdentStart(peek()) || isDigit(peek())) advance();
    t.text = std::string(text_.substr(start, pos_ - start));
    t.lower = t.text;
    // Only ASCII letters are lowered, and the original case stays in text.
    for (char& ch : t.lower) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    t.kind = Tok::Ident;
    for (const auto& [word, tok] : kKeywords) {
      if (word == t.lower) t.kind = tok;
    }
    return t;
  }
  // A $ starts a number only before a hex digit. Otherwise it reaches the symbol table, which has
  // no $, and fails as an unexpected symbol.
  if (isDigit(c) || (c == '$' && isHex(peek(1)))) {
    readNumber(t);
    return t;
  }
  if (c == '\'' || c == '#') {
    readString(t);
    return t;
  }
  struct Sym {
    std::string_view text;
    Tok kind;
  };
  // Two-character symbols come first because the first prefix match wins: ":=" must be tried
  // before ":" and ".." before ".".
  static constexpr Sym kSymbols[] = {
      {":=", Tok::Assign}, {"<>", Tok::Ne},       {"<=", Tok::Le},      {">=", Tok::Ge},
      {"..", Tok::DotDot}, {"+", Tok::Plus},      {"-", Tok::Minus},    {"*", Tok::Star},
      {"/", Tok::Slash},   {"=", Tok::Eq},        {"<", Tok::Lt},       {">", Tok::Gt},
      {"(", Tok::LParen},  {")", Tok::RParen},    {"[", Tok::LBracket}, {"]", Tok::RBracket},
      {",", Tok::Comma},   {";", Tok::Semicolon}, {":", Tok::Colon},    {".", Tok::Dot},
  };
  for (const Sym& sym : kSymbols) {
    if (text_.substr(pos_, sym.text.size()) == sym.text) {
      for (size_t i = 0; i < sym.text.size(); ++i) advance();
      t.kind = sym.kind;
      t.text = std::string(sym.text);
      return t;
    }
  }
  // No symbol matched this character.
  fail("unexpected symbol", t.line, t.column, std::string(1, c));
}

}  // namespace kalvo::script
