// Scripts written to crash, hang or flood the interpreter, and their neighbours at the limits:
// each ends with its value or a ScriptError naming what stopped it, and the host runs the next
// script afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/script/script_host.h"

namespace kalvo::script {
namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// `n` copies of `operand` joined by `op`.
std::string chain(const std::string& operand, const std::string& op, int n) {
  return operand + repeat(op + operand, n - 1);
}

// F returning `expr`.
std::string function(const std::string& expr) {
  return "function F: variant; begin result := " + expr + " end;";
}

// s is a text of `bytes` (a power of two) before `body` runs.
std::string withText(int bytes, const std::string& body) {
  return "function F: variant; var s, t: string; i: integer;\n"
         "begin\n"
         "  s := 'x'; while Length(s) < " +
         std::to_string(bytes) + " do s := s + s;\n  " + body + "\nend;";
}

// "I:12", "D:1.5", "B:True", ... or "error <message>" without the place in the script.
std::string run(ScriptHost& host, const std::string& script) {
  static const char* kKinds[] = {"E", "B", "I", "D", "S"};
  try {
    host.setScript(script);
    const Value v = host.call("F");
    return std::string(kKinds[static_cast<int>(v.kind())]) + ":" + v.toString();
  } catch (const ScriptError& e) {
    const std::string what = e.what();
    const size_t place = what.find(": ");
    return "error " + what.substr(place == std::string::npos ? 0 : place + 2);
  }
}

// Host routines that misbehave.
void registerHostile(ScriptHost& host) {
  host.registerRoutine("HostNaN", 0, [](auto) { return Value(std::nan("")); });
  host.registerRoutine("HostInf", 0,
                       [](auto) { return Value(std::numeric_limits<double>::infinity()); });
  host.registerRoutine("Pause", 0, [](auto) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Value();
  });
}

// "g1, g2, ..., gN" or "g1 := s; g2 := s; ...".
std::string globals(int n, const std::string& before, const std::string& after) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += before + std::to_string(i) + after;
  return out;
}

const std::string kDepthStopped =
    "error calls and nesting went more than 1000 levels deep (endless recursion?)";
const std::string kStepsStopped = "error the script ran more than 5000000 steps and was stopped";

TEST(HostileScripts, EndWithTheirValueOrAnErrorThatNamesTheLimit) {
  const struct {
    const char* name;
    std::string script;
    std::string want;
    uint64_t steps = ScriptLimits().steps;
    int timeMs = 60'000;  // the other limits stop these first, also on a busy machine
  } cases[] = {
      // Long chains of operators are flat: any length runs without a deep native stack.
      {"35,000-term sum", function(chain("1", "+", 35'000)), "I:35000"},
      {"40,001 pay item references", function(chain("10.00", "+", 40'001)), "D:400010"},
      {"35,000 ands", function(chain("true", " and ", 35'000)), "B:True"},
      {"35,000 ors", function(chain("false", " or ", 35'000) + " or true"), "B:True"},
      // Joining in a chain copies the text so far each time: the work grows with the square.
      {"2,000 joined texts", function("Length(" + chain("'a'", "+", 2'000) + ")"), "I:2000"},
      {"35,000 joined texts", function("Length(" + chain("'a'", "+", 35'000) + ")"), kStepsStopped},
      {"35,000 products", function(chain("1", "*", 35'000)), "I:1"},
      // Calls and nesting count together against one depth limit.
      {"198 calls of a body nesting 95 cases",
       "function R(n: integer): integer; begin " + repeat("case 1 of 1: ", 95) +
           "if n > 0 then result := R(n - 1) else result := 0" + repeat(" end", 95) +
           " end; function F: integer; begin result := R(198) end;",
       kDepthStopped},
      {"recursion through 160 nested fors",
       "function R(n: integer): integer; var i: integer; begin " +
           repeat("for i := 1 to 1 do ", 160) +
           "if n > 0 then result := R(n - 1) else result := 0 end;"
           " function F: integer; begin result := R(198) end;",
       kDepthStopped},
      {"160 nested fors without recursion",
       "function F: integer; var i: integer; begin " + repeat("for i := 1 to 1 do ", 160) +
           "result := i end;",
       "I:1"},
      {"endless recursion", "function F: integer; begin result := F + 1 end;", kDepthStopped},
      // The parser's own limit: 197 blocks, an assignment and its expression nest 200 deep.
      {"197 nested blocks",
       "function F: integer; begin " + repeat("begin ", 197) + "result := 1" + repeat(" end", 197) +
           " end;",
       "I:1"},
      {"198 nested blocks",
       "function F: integer; begin " + repeat("begin ", 198) + "result := 1" + repeat(" end", 198) +
           " end;",
       "error script nested too deeply near '1'"},
      // Work counts statements, operations and bytes of text, not statements alone.
      {"8 MB texts joined without end", withText(8 << 20, "while true do t := s + s"),
       kStepsStopped},
      {"Pos over 8 MB without end", withText(8 << 20, "while true do result := Pos('y', s)"),
       kStepsStopped},
      {"UpperCase of 8 MB without end", withText(8 << 20, "while true do t := UpperCase(s)"),
       kStepsStopped},
      {"100 statements joining 1 MB texts", withText(1 << 20, "for i := 1 to 100 do t := s + s"),
       "error the script ran more than 1000000 steps and was stopped", 1'000'000},
      {"20,000-term statement without end",
       "function F: integer; var x: integer; begin while true do x := " + chain("1", "+", 20'000) +
           " end;",
       kStepsStopped},
      {"Pos searches in linear time",
       withText(4 << 20, "t := Copy(s, 1, 2097151) + 'y'; result := Pos(t, s)"), "I:0"},
      // The wall clock is the last guard, also against a slow host routine.
      {"empty endless loop", "function F: integer; begin while true do ; end;",
       "error the script ran longer than 50 ms and was stopped", UINT64_MAX, 50},
      {"slow host routine without end", "function F: integer; begin while true do Pause end;",
       "error the script ran longer than 30 ms and was stopped", UINT64_MAX, 30},
      // Text alive at once has a ceiling (64 MB).
      {"s and three 16 MB globals: 64 MB, the ceiling",
       "var g1, g2, g3: string;\n" + withText(16 << 20, "g1 := s; g2 := s; g3 := s; result := 3"),
       "I:3"},
      {"and a copy more",
       "var g1, g2, g3: string;\n" +
           withText(16 << 20, "g1 := s; g2 := s; g3 := s; result := Length(g3)"),
       "error the script held more than 64 MB of text and was stopped"},
      {"sixty 16 MB globals",
       "var " + globals(60, "g", ", ") + "g0: string;\n" +
           withText(16 << 20, globals(60, "g", " := s; ")),
       "error the script held more than 64 MB of text and was stopped"},
      {"16 MB texts as arguments",
       "function G(a, b, c, d, e: string): integer; begin result := 0 end;\n" +
           withText(16 << 20, "result := G(s, s, s, s, s)"),
       "error the script held more than 64 MB of text and was stopped"},
      // Infinities and NaN are errors where they arise.
      {"1e308 * 10", function("1e308 * 10"), "error Floating point overflow."},
      {"1e307 * 10", function("1e307 * 10"), "D:1E+308"},
      {"1e308 + 1e308", function("1e308 + 1e308"), "error Floating point overflow."},
      {"-1e308 - 1e308", function("-1e308 - 1e308"), "error Floating point overflow."},
      {"1e300 / 1e-10", function("1e300 / 1e-10"), "error Floating point overflow."},
      {"Power(10, 400)", function("Power(10, 400)"), "error Floating point overflow."},
      {"Sqr(1e200)", function("Sqr(1e200)"), "error Floating point overflow."},
      {"Power(-8, 1/3)", function("Power(-8, 1 / 3)"), "error Invalid floating point operation."},
      {"NaN from the host", function("HostNaN + 1"), "error Invalid floating point operation."},
      {"INF from the host", function("HostInf"), "error Floating point overflow."},
      {"INF text", function("StrToFloat('INF')"),
       "error 'INF' is not a valid floating point value"},
      {"NAN text in arithmetic", function("'NAN' + 0"),
       "error Could not convert 'NAN' to a number."},
      {"1e400 literal", function("1e400"), "error number out of range near '1e400'"},
      {"1e15 into a currency variable",
       "function F: variant; var c: currency; begin c := 1e15; result := c end;",
       "error The value 1E+15 is not a valid amount."},
      // The compiled tree of one script has a ceiling.
      {"300,000-term sum", function(chain("1", "+", 300'000)),
       "error the script is too large near '1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptHost host;
    registerHostile(host);
    host.setStepLimit(c.steps);
    host.setTimeLimit(std::chrono::milliseconds(c.timeMs));
    EXPECT_EQ(run(host, c.script), c.want);
    EXPECT_EQ(run(host, "function F: integer; begin result := 7 end;"), "I:7");
  }
}

// Each kind of nesting, recursing deeper run by run: the deepest run the depth limit allows
// completes and the next one stops. Run under the sanitizers too, whose frames are the largest.
TEST(HostileScripts, TheDepthLimitHoldsForEveryKindOfNesting) {
  const std::string call = "if n > 0 then result := R(n - 1) else result := 0";
  const std::string recursive = "if n > 0 then result := ";
  const std::string tail = " else result := 0";
  const struct {
    const char* name;
    std::string body;
  } shapes[] = {
      {"calls", call},
      {"cases", repeat("case 1 of 1: ", 95) + call + repeat(" end", 95)},
      {"fors", repeat("for i := 1 to 1 do ", 150) + call},
      {"ifs", repeat("if true then ", 190) + call},
      {"whiles", repeat("while true do begin ", 90) + call + repeat("; break end", 90)},
      {"repeats", repeat("repeat ", 190) + call + repeat(" until true", 190)},
      {"signs", recursive + repeat("-", 190) + "R(n - 1)" + tail},
      {"parentheses", recursive + repeat("(", 95) + "R(n - 1)" + repeat(")", 95) + tail},
      {"arguments", recursive + repeat("Abs(", 60) + "R(n - 1)" + repeat(")", 60) + tail},
      {"chains and arguments",
       recursive + repeat("0 + 0 * Abs(", 45) + "R(n - 1)" + repeat(")", 45) + tail},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string script =
        "function R(n: integer): integer; var i: integer; begin " + shape.body + " end;";
    ScriptHost host;
    host.setTimeLimit(std::chrono::minutes(1));
    std::string got;
    int n = 0;
    for (; n < 2000; ++n) {
      try {
        host.setScript(script);
        const Value arg[] = {Value(n)};
        host.call("R", arg);
      } catch (const ScriptError& e) {
        got = e.what();
        break;
      }
    }
    EXPECT_GT(n, 0);
    EXPECT_NE(got.find(kDepthStopped.substr(6)), std::string::npos) << got;
  }
}

TEST(HostileScripts, TheCompiledScriptCacheIsBoundedBySize) {
  ScriptHost host;
  // Forty different scripts of about 3 MB compiled each.
  for (int i = 0; i < 40; ++i) {
    host.setScript(function(chain("1", "+", 10'000) + "+" + std::to_string(i)));
    EXPECT_EQ(host.call("F").toInteger(), 10'000 + i);
    EXPECT_LE(host.cachedBytes(), ScriptHost::kCacheBytes);
  }
  EXPECT_GT(host.cachedBytes(), 0u);
}

}  // namespace
}  // namespace kalvo::script

namespace kalvo::script {
namespace {

// A literal of a megabyte is read, compiled and run like a short one, and an error near it, or
// about it, quotes at most 200 characters of it, never the whole text.
TEST(HostileScripts, AMegabyteLiteralIsReadOnceAndQuotedShort) {
  const std::string big(1'000'000, 'x');
  ScriptHost host;
  host.setScript(function("Length('" + big + "')"));
  EXPECT_EQ(host.call("F").toInteger(), 1'000'000);
  const struct {
    const char* name;
    std::string script;
    std::string error;
  } cases[] = {
      {"unfinished literal", function("'" + big), "unfinished string near '"},
      {"literal where a statement goes", "function F: variant; begin '" + big + "' end;", "near '"},
      {"unknown identifier", function(big), "unknown identifier '"},
      {"number out of range", function(std::string(100'000, '9') + ".0e999999"), "near '"},
      // Run-time conversions of the literal name its beginning too.
      {"StrToFloat of it", function("StrToFloat('" + big + "')"), "is not a valid floating point"},
      {"StrToInt of it", function("StrToInt('" + big + "')"), "is not a valid integer"},
      {"arithmetic on it", function("1 + '" + big + "'"), "to a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      host.setScript(c.script);
      host.call("F");
      ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(c.error), std::string::npos) << text.substr(0, 300);
      EXPECT_LE(text.size(), 300u);
      EXPECT_NE(text.find("..."), std::string::npos);
    }
  }
}

// Reading and compiling a script count toward its step budget by the bytes of its text, as the
// run counts the text it touches: a megabyte that the run never reaches still costs about 16,000
// steps, whether it is compiled or found among the compiled scripts.
TEST(HostileScripts, ReadingAScriptCountsTowardItsSteps) {
  const std::string script = "function F: variant; begin if false then result := '" +
                             std::string(1'000'000, 'x') + "'; result := 1 end;";
  ScriptHost cached;
  cached.setStepLimit(20'000);
  cached.setScript(script);
  EXPECT_EQ(cached.call("F").toInteger(), 1);
  cached.setStepLimit(10'000);
  ScriptHost fresh;
  fresh.setStepLimit(10'000);
  for (ScriptHost* host : {&cached, &fresh}) {
    try {
      host->setScript(script);
      host->call("F");
      ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
      EXPECT_STREQ(e.what(), "1:1: the script ran more than 10000 steps and was stopped");
    }
  }
}

}  // namespace
}  // namespace kalvo::script
