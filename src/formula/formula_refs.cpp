// Formula references: the scan that replaces bracketed pay codes by amounts.
#include "formula/formula_refs.h"

namespace kalvo::formula {

std::string ConvertFormulaRefs(std::string_view mode, std::string_view text,
                               const PayCodeAmount& amountOf) {
  const bool advance = mode == "T";
  const char open = advance ? '[' : '<';
  const char close = advance ? ']' : '>';

  // Plain text, inside a reference, or just after a reference's closing bracket: the reference
  // is replaced only once the next character shows that no further closing bracket follows.
  enum class State { Plain, Inside, Closed };
  State state = State::Plain;
  std::string code;
  std::string out;
  out.reserve(text.size());

  auto replaceWaiting = [&] {
    out += amountOf(code);
    code.clear();
  };

  for (const char c : text) {
    if (c == open) {
      if (state == State::Closed) replaceWaiting();
      state = State::Inside;
    } else if (c == close) {
      state = State::Closed;
    } else if (state == State::Inside) {
      code += c;
    } else if (state == State::Plain) {
      out += c;
    } else {
      replaceWaiting();
      out += c;
      state = State::Plain;
    }
  }
  if (state == State::Closed) replaceWaiting();
  return out;
}

}  // namespace kalvo::formula
