// The routines the system adds to the formula language, and their registration.
#include "formula/dm_util.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/script/script_host.h"

namespace kalvo::formula {
namespace {

using script::ScriptHost;
using script::Value;

// The expectations pin the 32-bit wrap. 10^9 still fits an int, but 10^10 = 10,000,000,000 less 2
// × 4,294,967,296 leaves 1,410,065,408.
TEST(DmUtil, IntPow10WrapsIn32Bits) {
  EXPECT_EQ(intPow10(0), 1);
  EXPECT_EQ(intPow10(2), 100);
  EXPECT_EQ(intPow10(9), 1000000000);
  EXPECT_EQ(intPow10(10), 1410065408);  // 10^10 mod 2^32
  EXPECT_EQ(intPow10(-1), 0);           // 65,535 multiplications: 2^32 divides the power
}

// The band is open at both ends: 0.9e-8 is inside, while 1e-8 and -1e-8 themselves are not zero.
TEST(DmUtil, FltEqualZeroExcludesItsBounds) {
  EXPECT_TRUE(fltEqualZero(0));
  EXPECT_TRUE(fltEqualZero(0.9e-8L));
  EXPECT_FALSE(fltEqualZero(1e-8L));
  EXPECT_FALSE(fltEqualZero(-1e-8L));
}

// Ties go away from zero on both signs: 1.25 at one decimal gives 1.3 and -2.5 at none gives -3.
// Values under half a unit of the last decimal, such as 0.000000004 or -0.001 at two decimals,
// come out as 0. Results are compared as doubles, so the long double rounding is only checked to
// double precision.
TEST(DmUtil, FltRoundHalvesAwayFromZero) {
  const struct {
    long double x;
    int n;
    long double want;
  } cases[] = {
      {1.25L, 1, 1.3L},     {-1.25L, 1, -1.3L}, {2.5L, 0, 3},    {-2.5L, 0, -3},
      {0.000000004L, 2, 0}, {1.234L, 2, 1.23L}, {-0.001L, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.x));
    EXPECT_DOUBLE_EQ(static_cast<double>(fltRound(c.x, c.n)), static_cast<double>(c.want));
  }
}

TEST(DmUtil, FltRoundWithAPowerThatWrapsToZeroIsAnError) {
  // intPow10 of a negative n or of 32 and more is 0, so the rounding would divide 0 by 0.
  for (const int n : {-1, 32, 40}) {
    SCOPED_TRACE(n);
    // Called directly, the failure surfaces as the library's Error.
    EXPECT_THROW(fltRound(1.5L, n), Error);
  }
  // The same failure through a script surfaces as script::ScriptError, so scripts see the script
  // host's error type.
  ScriptHost host;
  registerDmUtil(host);
  host.setScript("function GetValue:STRING; \nbegin \nresult := fltRound(1.5, -1)\nend;");
  EXPECT_THROW(host.call("GetValue"), script::ScriptError);
}

// Compare gives the smaller Amount; with equal arguments it gives that same value.
TEST(DmUtil, CompareGivesTheSmaller) {
  EXPECT_EQ(Compare(Amount::fromUnits(5), Amount::fromUnits(3)), Amount::fromUnits(3));
  EXPECT_EQ(Compare(Amount::fromUnits(3), Amount::fromUnits(5)), Amount::fromUnits(3));
  EXPECT_EQ(Compare(Amount::fromUnits(-1), Amount::fromUnits(-1)), Amount::fromUnits(-1));
}

TEST(DmUtil, ScriptsCallTheRegisteredRoutines) {
  ScriptHost host;
  // registerDmUtil returns the names it could not register, so a fresh host refuses none.
  EXPECT_TRUE(registerDmUtil(host).empty());
  const struct {
    const char* expr;
    double want;
  } cases[] = {
      {"intPow10(3)", 1000},
      {"fltRound(1.25, 1)", 1.3},
      {"fltRound(-2.5, 0)", -3},
      {"Compare(5, 3)", 3},
      {"Compare(1.23456, 9)", 1.2346},  // currency parameters keep four decimals
      {"FLTZERO * 1e8", 1},
      {"Ord(fltEqualZero(FLTZERO / 2))", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    host.setScript(std::string("function GetValue:STRING; \nbegin \nresult := ") + c.expr +
                   "\nend;");
    EXPECT_DOUBLE_EQ(host.call("GetValue").toDouble(), c.want);
  }
  // 3,000,000,000 is above the int maximum of 2,147,483,647, and the call is expected to fail as a
  // script error rather than wrap.
  host.setScript("function F: integer; begin result := intPow10(3000000000) end;");
  EXPECT_THROW(host.call("F"), script::ScriptError);
}

// value is a namespace-level variable of dm_util, so it outlives each script and each host. The
// test resets it to 0 at the end so later tests start from zero.
TEST(DmUtil, ValueIsKeptBetweenScriptsAndHosts) {
  ScriptHost first;
  registerDmUtil(first);
  first.setScript("function GetValue:STRING; \nbegin \nvalue := 7; result := 0\nend;");
  first.call("GetValue");
  first.setScript("function GetValue:STRING; \nbegin \nresult := value * 2\nend;");
  EXPECT_EQ(first.call("GetValue").toString(), "14");
  ScriptHost second;
  registerDmUtil(second);
  // Reading VALUE gives the 7 written as value by the first host, so the name matches regardless
  // of case.
  second.setScript("function F: double; begin result := VALUE; value := '1.5' end;");
  EXPECT_DOUBLE_EQ(second.call("F").toDouble(), 7);
  EXPECT_DOUBLE_EQ(value, 1.5);  // the setter stores the value converted to a number
  value = 0;
}

// Names already taken on the host are left as they are and reported, spelled as registerDmUtil
// spells them ("value", not the host's "VALUE"). Names not yet taken are still registered, as
// intPow10(1) shows.
TEST(DmUtil, ARefusedNameKeepsItsEarlierMeaning) {
  ScriptHost host;
  host.registerConstant("fltRound", Value(42));
  host.registerRoutine("VALUE", 0, [](std::span<const Value>) { return Value(99); });
  EXPECT_EQ(registerDmUtil(host), (std::vector<std::string>{"fltRound", "value"}));
  host.setScript("function F: double; begin result := fltRound + value + intPow10(1) end;");
  EXPECT_DOUBLE_EQ(host.call("F").toDouble(), 42 + 99 + 10);
  // A second registration on the same host refuses every name and changes nothing.
  EXPECT_EQ(registerDmUtil(host).size(), 6u);
}

}  // namespace
}  // namespace kalvo::formula
