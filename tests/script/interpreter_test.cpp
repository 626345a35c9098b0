// The formula script language: statements, operators, conversions, built-ins and errors.
#include <gtest/gtest.h>

#include <string>

#include "platform/script/script_host.h"

namespace kalvo::script {
namespace {

// "I:12", "D:1.5", "S:abc", "B:True", "E:" — the kind and the text of a value.
std::string describe(const Value& v) {
  // The cast indexes this table by the value's kind, so the order must follow the kinds' order:
  // index 0 prints as E, 2 as I. A value of kind index 2 holding 12 becomes "I:12". A kind beyond
  // the fifth would read past the table.
  static const char* kKinds[] = {"E", "B", "I", "D", "S"};
  return std::string(kKinds[static_cast<int>(v.kind())]) + ":" + v.toString();
}

// Runs F of the script and describes its result, or returns "error <message>".
std::string run(ScriptHost& host, const std::string& script) {
  // setScript sits inside the try because it can fail on its own, both with syntax errors and with
  // run-time errors of a main block, which runs when the script is set.
  try {
    host.setScript(script);
    return describe(host.call("F"));
  } catch (const ScriptError& e) {
    // The message keeps its "line:col: " prefix, so the expected texts in Errors carry the place
    // of the fault.
    return std::string("error ") + e.what();
  }
}

std::string evalExpr(const std::string& expr) {
  ScriptHost host;
  return run(host, "function F: variant;\nbegin\n  result := " + expr + "\nend;");
}

// One table row: the script or, for Expressions, the bare expression, and the text that describe
// or run must return for it.
struct Case {
  const char* source;
  const char* want;
};

// The expected texts pin the kind as well as the text. "6 / 3" must give D:2, a real even when the
// division is exact, and "9223372036854775807 + 1" must turn into a real instead of wrapping to a
// negative integer.
TEST(Interpreter, Expressions) {
  const Case cases[] = {
      // precedence: not and unary sign, then * / div mod and, then + - or xor, then comparisons
      {"1 + 2 * 3", "I:7"},
      {"(1 + 2) * 3", "I:9"},
      {"100--12.00", "D:112"},
      {"100 - -12.50 * 2", "D:125"},
      {"-2 * -3", "I:6"},
      {"+5 - +2", "I:3"},
      {"10 - 2 - 3", "I:5"},
      {"not true or true", "B:True"},
      {"not (true or true)", "B:False"},
      {"(1 < 2) and (3 > 2)", "B:True"},
      {"1 = 1.0", "B:True"},
      {"2 <> 3", "B:True"},
      {"2 >= 2", "B:True"},
      {"2 <= 1", "B:False"},
      // integer and real division
      {"7 / 2", "D:3.5"},
      {"6 / 3", "D:2"},
      {"7 div 2", "I:3"},
      {"-7 div 2", "I:-3"},
      {"7 mod 3", "I:1"},
      {"-7 mod 3", "I:-1"},
      {"6.0 div 4", "I:1"},
      {"0.1 + 0.2", "D:0.3"},
      {"9223372036854775807 + 1", "D:9.22337203685478E+18"},
      // logical on booleans, bitwise on integers
      {"true xor true", "B:False"},
      {"6 and 3", "I:2"},
      {"6 or 3", "I:7"},
      {"6 xor 3", "I:5"},
      {"not 0", "I:-1"},
      {"1 shl 4", "I:16"},
      {"256 shr 4", "I:16"},
      // strings: '+' joins two strings; a string with a number is read as a number
      {"'ab' + 'cd'", "S:abcd"},
      {"'It''s'", "S:It's"},
      {"'a'#13#10'b' = 'a' + Chr(13) + Chr(10) + 'b'", "B:True"},
      {"#65#$42", "S:AB"},
      {"'10' + 5", "I:15"},
      {"'2.5' * 2", "D:5"},
      {"'abc' < 'abd'", "B:True"},
      {"'B' > 'a'", "B:False"},
      {"'10' = 10", "B:True"},
      {"'9' < 10", "B:True"},
      {"'9' < '10'", "B:False"},
      {"$FF", "I:255"},
      {"1.5e2", "D:150"},
      // built-ins
      {"Abs(-3)", "I:3"},
      {"Abs(-2.5)", "D:2.5"},
      {"Round(2.5)", "I:2"},
      {"Round(3.5)", "I:4"},
      {"Round(-2.5)", "I:-2"},
      {"Round(2.51)", "I:3"},
      {"Trunc(-2.7)", "I:-2"},
      {"Int(-2.7)", "D:-2"},
      {"Frac(2.75)", "D:0.75"},
      {"Sqr(3)", "I:9"},
      {"Sqr(1.5)", "D:2.25"},
      {"Sqrt(16)", "D:4"},
      {"Min(3, 2.5)", "D:2.5"},
      {"Max(3, 2)", "I:3"},
      {"Power(2, 10)", "D:1024"},
      {"IntToStr(42) + '!'", "S:42!"},
      {"FloatToStr(1.5)", "S:1.5"},
      {"FloatToStr(100)", "S:100"},
      {"StrToFloat(' 12.25 ') * 2", "D:24.5"},
      {"StrToInt('-17')", "I:-17"},
      {"StrToIntDef('x', 7)", "I:7"},
      {"StrToIntDef('8', 7)", "I:8"},
      {"FormatFloat('0.00', 2.125)", "S:2.13"},
      {"FormatFloat('#0.00', 0.5)", "S:0.50"},
      {"FormatFloat('##0', -2.5)", "S:-3"},
      {"Length('abc')", "I:3"},
      {"Copy('abcdef', 2, 3)", "S:bcd"},
      {"Copy('abc', 0, 2)", "S:ab"},
      {"Copy('abc', 4, 1)", "S:"},
      {"Copy('abc', 2, 99)", "S:bc"},
      {"Pos('cd', 'abcdef')", "I:3"},
      {"Pos('x', 'abc')", "I:0"},
      {"UpperCase('aBc1')", "S:ABC1"},
      {"LowerCase('AbC')", "S:abc"},
      {"'[' + Trim('  a b  ') + ']'", "S:[a b]"},
      {"'[' + TrimLeft('  a ') + ']'", "S:[a ]"},
      {"'[' + TrimRight('  a ') + ']'", "S:[  a]"},
      {"Chr(65)", "S:A"},
      {"Ord('A')", "I:65"},
      {"Ord(true)", "I:1"},
      // identifiers and keywords without regard to case
      {"ROUND(2.6) DIV 1", "I:3"},
      {"TRUE And NOT False", "B:True"},
      {"pI > 3.14", "B:True"},
  };
  // SCOPED_TRACE names the source of a failing row, and EXPECT_EQ lets the loop go on, so one run
  // reports every mismatched row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(evalExpr(c.source), c.want);
  }
}

// Declared return types convert the result. Integer 2.5 gives 2 and 3.5 gives 4, the same
// halves-to-even rounding Round shows, and currency 1.23456 keeps four decimals, 1.2346.
TEST(Interpreter, Programs) {
  const Case cases[] = {
      // the shape the formula host builds, with trailing blanks and no ';' before end
      {"function F:STRING; \nbegin \nresult := 1500.00*2/26\nend;", "S:115.384615384615"},
      {"function F:STRING; \nbegin \nresult := 100--12.00\nend;", "S:112"},
      // assignment to the function's name; declared types convert
      {"function F: double; begin F := 3 end;", "D:3"},
      {"function F: integer; begin result := 2.5 end;", "I:2"},
      {"function F: integer; begin result := 3.5 end;", "I:4"},
      {"function F: integer; begin result := '12' end;", "I:12"},
      {"function F: currency; begin result := 1.23456 end;", "D:1.2346"},
      {"function F: string; begin result := 2.5 end;", "S:2.5"},
      {"function F: boolean; begin end;", "E:"},
      {"function F; begin end;", "E:"},
      {"function F: variant; var i: integer; s: string; d: double; begin\n"
       "  result := IntToStr(i) + '|' + s + '|' + FloatToStr(d) end;",
       "S:0||0"},
      // comments of the three kinds
      {"function F: integer; { brace\n comment } begin (* star *) result := 1 // line\n end;",
       "I:1"},
      // if / else, nested, dangling else
      {"function F: integer; begin if 1 > 2 then result := 1 else if 2 > 1 then result := 2 "
       "else result := 3 end;",
       "I:2"},
      {"function F: integer; begin result := 0; if true then if false then result := 1 else "
       "result := 2 end;",
       "I:2"},
      // case: ordinals, lists, ranges, strings, else
      {"function F: string; var x: integer; begin x := 4; case x of 1: result := 'one'; 2, 3: "
       "result := 'few'; 4..6: result := 'some' else result := 'many' end end;",
       "S:some"},
      {"function F: string; begin case 9 of 1: result := 'one' else result := 'x'; result := "
       "result + 'y' end end;",
       "S:xy"},
      {"function F: integer; begin case 'B' of 'A': result := 1; 'B': result := 2 end end;", "I:2"},
      {"function F: integer; begin result := 5; case 7 of 1: result := 1 end end;", "I:5"},
      // loops
      {"function F: integer; var i: integer; begin for i := 1 to 10 do result := result + i "
       "end;",
       "I:55"},
      {"function F: string; var i: integer; begin result := ''; for i := 3 downto 1 do result "
       ":= result + IntToStr(i) end;",
       "S:321"},
      {"function F: integer; var i: integer; begin result := 0; for i := 5 to 1 do result := 1 "
       "end;",
       "I:0"},
      {"function F: integer; var i: integer; begin i := 0; while i < 5 do i := i + 2; result := "
       "i end;",
       "I:6"},
      {"function F: integer; var i: integer; begin i := 10; repeat i := i + 1 until i > 3; "
       "result := i end;",
       "I:11"},
      {"function F: integer; var i: integer; begin for i := 1 to 100 do begin if i mod 2 = 0 "
       "then continue; if i > 7 then break; result := result + i end end;",
       "I:16"},
      {"function F: integer; var i: integer; begin i := 0; repeat i := i + 1; if i < 3 then "
       "continue; break until false; result := i end;",
       "I:3"},
      {"function F: integer; begin result := 1; exit; result := 2 end;", "I:1"},
      {"function F: integer; var i: integer; begin for i := 1 to 10 do if i = 4 then exit(i * "
       "10) end;",
       "I:40"},
      // short-circuit: the division never runs
      {"function F: boolean; var x: integer; begin x := 0; result := (x <> 0) and (10 / x > 1) "
       "end;",
       "B:False"},
      // routines: parameters by value and by var, recursion, procedures, any order
      {"function F: integer; begin result := Fact(5) end;\n"
       "function Fact(n: integer): integer; begin if n <= 1 then result := 1 else result := n "
       "* Fact(n - 1) end;",
       "I:120"},
      {"procedure Twice(var x: integer); begin x := x * 2 end;\n"
       "function F: integer; var a: integer; begin a := 21; Twice(a); result := a end;",
       "I:42"},
      {"procedure Touch(x: integer); begin x := 0 end;\n"
       "function F: integer; var a: integer; begin a := 7; Touch(a); result := a end;",
       "I:7"},
      {"function Half(x: double): double; begin result := x / 2 end;\n"
       "function F: variant; begin result := Half(3) end;",
       "D:1.5"},
      {"function Two: integer; begin result := 2 end;\nfunction F: integer; begin result := "
       "Two * two() end;",
       "I:4"},
      // var and const sections, globals kept between routines of one script
      {"const Rate = 1.5; Name: string = 'x';\nvar Total: double;\n"
       "procedure Add(v: double); begin Total := Total + v * Rate end;\n"
       "function F: string; const Extra = 2; begin Add(2); Add(Extra); result := Name + "
       "FloatToStr(Total) end;",
       "S:x6"},
      // case-insensitive names of variables and routines
      {"FUNCTION f: INTEGER; VAR Abc: Integer; BEGIN abc := 2; RESULT := ABC * 2 END;", "I:4"},
      // a main block runs when the script is set
      {"var G: integer;\nfunction F: integer; begin result := G end;\nbegin G := 9 end.", "I:9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // A new host per script stops a main block or globals of one case from changing the next one's
    // result.
    ScriptHost host;
    EXPECT_EQ(run(host, c.source), c.want);
  }
}

// Syntax errors add "near" and the token, while run-time errors point at the failing operator. In
// "  result := (1 + 2) div 0" the column is 21, the 'd' of div, not the start of the statement.
TEST(Interpreter, Errors) {
  const Case cases[] = {
      // syntax errors: line:col, message, near token
      {"function F: integer;\nbegin\n  result := 1 +\nend;",
       "error 4:1: unexpected 'end' near 'end'"},
      {"function F: integer;\nbegin\n  if 1 then result := 1\n  result := 2\nend;",
       "error 4:3: 'end' expected near 'result'"},
      {"function F: integer; begin if true result := 1 end;",
       "error 1:36: 'then' expected near 'result'"},
      {"function F: integer; begin result := 'abc end;",
       "error 1:38: unfinished string near ''abc end;'"},
      {"function F: integer; begin { never closed", "error 1:28: unfinished comment near '{'"},
      {"function F: integer; begin result := 12abc end;",
       "error 1:38: malformed number near '12abc'"},
      {"function F: integer; begin result := 1 ? 2 end;", "error 1:40: unexpected symbol near '?'"},
      {"function F: foo; begin end;", "error 1:13: unknown type 'foo' near 'foo'"},
      {"function F: integer; var a, a: integer; begin end;", "error 1:29: 'a' declared twice"},
      {"function F: integer; begin break end;", "error 1:28: 'break' outside a loop near 'break'"},
      {"function F: integer; begin end x", "error 1:32: ';' expected near 'x'"},
      {"function F: integer; begin end; x",
       "error 1:33: 'function', 'procedure', 'var', 'const' "
       "or 'begin' expected near 'x'"},
      // names
      {"function F: integer; begin result := Nope end;", "error 1:38: unknown identifier 'Nope'"},
      {"function F: integer; begin result := Nope(1) end;", "error 1:38: unknown routine 'Nope'"},
      {"function F: integer; begin Nope end;", "error 1:28: unknown identifier 'Nope'"},
      {"function F: integer; begin result := Round(1, 2) end;",
       "error 1:38: 'Round' takes 1 argument(s), not 2"},
      {"function G(a: integer): integer; begin end; function F: integer; begin result := G end;",
       "error 1:82: 'G' takes 1 argument(s), not 0"},
      {"procedure P(var x: integer); begin end; function F: integer; begin P(1) end;",
       "error 1:70: a variable is needed for a var parameter"},
      {"const C = 1; function F: integer; begin C := 2 end;",
       "error 1:41: cannot assign to constant 'C'"},
      {"function F: integer; const C = 1; begin C := 2 end;",
       "error 1:41: cannot assign to constant 'C'"},
      {"function F: integer; var x: integer; begin x(1) end;",
       "error 1:45: 'x' is not a routine near '('"},
      {"function F: integer; begin Round := 1 end;", "error 1:28: cannot assign to 'Round'"},
      // run-time errors at the failing operation
      {"function F: integer;\nbegin\n  result := (1 + 2) div 0\nend;",
       "error 3:21: Division by zero."},
      {"function F: double; begin result := 1 / 0 end;", "error 1:39: Division by zero."},
      {"function F: variant; begin result := 'abc' + 1 end;",
       "error 1:44: Could not convert 'abc' to a number."},
      {"function F: variant; begin result := 7.5 div 2 end;",
       "error 1:42: The value 7.5 is not a whole number."},
      {"function F: variant; begin result := StrToFloat('1,5') end;",
       "error 1:38: '1,5' is not a valid floating point value"},
      {"function F: variant; begin result := StrToInt('1.5') end;",
       "error 1:38: '1.5' is not a valid integer value"},
      {"function F: variant; begin if 1 then result := 1 end;",
       "error 1:31: A Integer value is not a condition."},
      {"function F: variant; begin result := true + 1 end;",
       "error 1:43: Operator + cannot take Boolean and Integer."},
      {"function F: variant; begin result := Sqrt(-1) end;",
       "error 1:38: Invalid floating point operation: square root of a negative number."},
      {"function F: variant; begin result := FormatFloat('x0', 1) end;",
       "error 1:38: Unknown number format 'x0'."},
      {"function F: variant; var s: string; begin s := 'x'; while true do s := s + s end;",
       "error 1:74: The text is too long."},
      {"function F: integer; begin result := 'x' end;",
       "error 1:28: Could not convert 'x' to a number."},
  };
  // Each case gets its own host, so the step budget and cached scripts of one case cannot stop
  // another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ScriptHost host;
    host.setTimeLimit(std::chrono::minutes(1));  // the long text takes a while on a busy machine
    EXPECT_EQ(run(host, c.source), c.want);
  }
}

// Both loops have empty bodies, so only the loop's own test and jump are counted as steps, and
// they alone must exhaust the budget.
TEST(Interpreter, StepBudgetStopsEndlessLoops) {
  const char* loops[] = {
      "function F: integer; begin while true do ; end;",
      "function F: integer; begin repeat until false end;",
  };
  for (const char* script : loops) {
    SCOPED_TRACE(script);
    ScriptHost host;
    host.setStepLimit(10'000);
    const std::string got = run(host, script);
    // The message is searched for, not compared whole, because its "line:col: " prefix differs
    // between the two scripts.
    EXPECT_NE(got.find("ran more than 10000 steps and was stopped"), std::string::npos) << got;
  }
}

// The worked step counts decide the expected outcomes below, so changing the scripts, their
// lengths or what a step counts changes which call fails.
TEST(Interpreter, MainBlockAndCallsShareOneBudgetThatEachSetScriptRenews) {
  // F takes 65 steps (begin, for, 20 assignments of 3), the globals and main block 97, reading
  // the script's 136 bytes 3.
  const std::string f =
      "function F: integer; var i: integer; begin for i := 1 to 20 do result := i end;\n";
  const std::string withMain = "var G, i: integer;\n" + f + "begin for i := 1 to 30 do G := i end.";
  ScriptHost host;
  // With a limit of 100, setScript spends 97 plus 3, exactly 100. That is not yet "more than" 100,
  // so it does not throw, but no step is left for F.
  host.setStepLimit(100);
  host.setScript(withMain);
  try {
    host.call("F");
    ADD_FAILURE() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_STREQ(e.what(), "2:38: the script ran more than 100 steps and was stopped");
  }
  // Setting the script again starts a new budget. F alone spends 65 plus its reading, under 100,
  // but a second call adds 65 more and passes the limit.
  host.setScript(f);
  EXPECT_EQ(host.call("F").toInteger(), 20);
  EXPECT_THROW(host.call("F"), ScriptError);
  // Setting the same text again renews the budget even if the compiled script is reused.
  host.setScript(f);
  EXPECT_EQ(host.call("F").toInteger(), 20);
}

TEST(Interpreter, DepthLimitStopsEndlessRecursion) {
  // The default limit is 1000 levels, and F calling itself in its own result never ends, so it
  // must stop with the depth message at the call's column 38.
  ScriptHost host;
  EXPECT_EQ(run(host, "function F: integer; begin result := F + 1 end;"),
            "error 1:38: calls and nesting went more than 1000 levels deep (endless recursion?)");
  // A call of D counts the height of its tree, 7 (begin, if, :=, +, the call, -, n), plus 3.
  host.setDepthLimit(100);
  // Each call of D costs 7 + 3 = 10 levels. D(9) nests ten calls (9 down to 0), exactly 100, which
  // is allowed, while D(10) nests eleven, 110, which passes the limit of 100.
  const char* d =
      "function D(n: integer): integer; begin if n = 0 then result := 0 else result := D(n - 1) "
      "+ 1 end;";
  host.setScript(d);
  const Value nine[] = {Value(9)};
  EXPECT_EQ(host.call("D", nine).toInteger(), 9);
  // The script is set again before the second call, so that call runs from a freshly set script
  // like the first.
  host.setScript(d);
  const Value ten[] = {Value(10)};
  EXPECT_THROW(host.call("D", ten), ScriptError);
}

TEST(Interpreter, DeepNestingIsASyntaxErrorNotACrash) {
  ScriptHost host;
  // One hundred thousand parentheses are far past the parser's nesting limit. They must end as a
  // syntax error rather than in recursion that exhausts the native stack.
  const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  const std::string got = run(host, "function F: variant; begin result := " + deep + " end;");
  // Only the start of the message is printed on failure, since the message may quote part of the
  // long source.
  EXPECT_NE(got.find("script nested too deeply"), std::string::npos) << got.substr(0, 200);
}

}  // namespace
}  // namespace kalvo::script
