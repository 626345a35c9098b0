// The host API: registered routines, constants, variables and objects; refusals; the cache.
#include "platform/script/script_host.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/base/error.h"

namespace kalvo::script {
namespace {

// A field-like object: Value, AsFloat (read-write) and IsNull (read-only).
class FakeField : public PropertyObject {
 public:
  // Lower-cases the name first, so scripts can write va01.asfloat or VA01.AsFloat alike; -1 marks
  // an unknown name, as with VA01.Nope in the error table below.
  int propertyIndex(std::string_view name) const override {
    std::string n(name);
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (n == "value") return 0;
    if (n == "asfloat") return 1;
    if (n == "isnull") return 2;
    return -1;
  }
  // Index 2 (IsNull) is worked out from whether the stored value is empty, index 1 (AsFloat)
  // converts it to a double, and index 0 returns it unchanged.
  Value getProperty(int index) const override {
    if (index == 2) return Value(value.isEmpty());
    if (index == 1) return Value(value.toDouble());
    return value;
  }
  // Writing AsFloat stores the double conversion of the new value, and writing Value stores it as
  // given; writing IsNull throws kalvo::Error, which the error table expects the script to see
  // with its position in front.
  void setProperty(int index, const Value& v) override {
    if (index == 2) throw kalvo::Error("IsNull cannot be set.");
    value = index == 1 ? Value(v.toDouble()) : v;
  }
  Value value;
};

TEST(ScriptHost, RegisteredNamesAreVisibleToScripts) {
  ScriptHost host;
  double scratch = 0;
  auto field = std::make_shared<FakeField>();
  field->value = Value(1250.5);
  host.registerRoutine("Twice", 1,
                       [](std::span<const Value> a) { return Value(a[0].toDouble() * 2); });
  host.registerRoutine(
      "Fail", 0, [](std::span<const Value>) -> Value { throw kalvo::Error("The host refused."); });
  host.registerConstant("Limit", Value(6000));
  host.registerVariable(
      "scratch", [&] { return Value(scratch); }, [&](const Value& v) { scratch = v.toDouble(); });
  host.registerVariable(
      "ReadOnly", [] { return Value(1); }, nullptr);
  host.registerObject("VA01", field);

  host.setScript(
      "function F: double;\nbegin\n  scratch := TWICE(va01.asfloat) + limit;\n"
      "  va01.Value := 7;\n  result := Scratch\nend;");
  // The routine, object and constant names are written in other cases than registered, and F is
  // called as "f", so every name matches without regard to case: 1250.5 * 2 + 6000 = 8501 goes
  // through the scratch setter and is read back as the result.
  EXPECT_DOUBLE_EQ(host.call("f").toDouble(), 8501);
  EXPECT_DOUBLE_EQ(scratch, 8501);
  EXPECT_EQ(field->value.toInteger(), 7);

  host.setScript("function F: boolean; begin result := VA01.IsNull end;");
  // The script before this one set Value to 7, so the field is not empty and IsNull reads false.
  EXPECT_FALSE(host.call("F").toBool());

  // Each script must fail with exactly this text: line:column of the offending spot, then the
  // message; a kalvo::Error thrown by a host routine or property comes back as a ScriptError
  // carrying that position, as "2:13" for Fail on the second line.
  const struct {
    const char* script;
    const char* message;
  } errors[] = {
      {"function F: double; begin result := Twice(1, 2) end;",
       "1:37: 'Twice' takes 1 argument(s), not 2"},
      {"function F: double; begin\n  result := Fail\nend;", "2:13: The host refused."},
      {"function F: double; begin Limit := 1 end;", "1:27: cannot assign to constant 'Limit'"},
      {"function F: double; begin ReadOnly := 1 end;",
       "1:27: cannot assign to read-only variable 'ReadOnly'"},
      {"function F: double; begin result := VA01.Nope end;", "1:37: 'VA01' has no property 'Nope'"},
      {"function F: double; begin result := VA01 * 2 end;",
       "1:37: 'VA01' is an object: read one of its properties, as in VA01.Value"},
      {"function F: double; begin VA01.IsNull := true end;", "1:27: IsNull cannot be set."},
      {"function F: double; begin result := Limit.Value end;", "1:37: 'Limit' has no properties"},
  };
  // setScript and call share one try, so a compile error and a run-time refusal are both checked;
  // if neither throws, ADD_FAILURE records the case.
  for (const auto& e : errors) {
    SCOPED_TRACE(e.script);
    try {
      host.setScript(e.script);
      host.call("F");
      ADD_FAILURE() << "no error";
    } catch (const ScriptError& err) {
      EXPECT_STREQ(err.what(), e.message);
    }
  }
}

TEST(ScriptHost, ANameAlreadyHeldIsRefusedAndKeepsItsMeaning) {
  ScriptHost host;
  host.registerConstant("FLTZERO", Value(1e-8));
  // Names are compared without case, so "fltzero" and "FltZero" collide with FLTZERO; Round and
  // True are refused too, being names the script language already holds.
  EXPECT_THROW(host.registerConstant("fltzero", Value(5)), kalvo::Error);
  EXPECT_THROW(host.registerVariable(
                   "FltZero", [] { return Value(); }, nullptr),
               kalvo::Error);
  EXPECT_THROW(host.registerRoutine("Round", 1, [](std::span<const Value>) { return Value(); }),
               kalvo::Error);
  EXPECT_THROW(host.registerConstant("True", Value(0)), kalvo::Error);
  EXPECT_TRUE(host.isRegistered("fltZERO"));
  EXPECT_FALSE(host.isRegistered("value"));
  host.setScript("function F: double; begin result := FLTZERO end;");
  EXPECT_DOUBLE_EQ(host.call("F").toDouble(), 1e-8);
  host.setScript("function F: integer; begin result := Round(2.5) end;");
  // The refused registration left the language's own Round in place: Round(2.5) still gives 2.
  EXPECT_EQ(host.call("F").toInteger(), 2);
}

TEST(ScriptHost, CallsAndScriptLifecycle) {
  ScriptHost host;
  // No script yet, a cleared script, an unknown routine: each an error, not a crash.
  EXPECT_THROW(host.call("GetValue"), ScriptError);
  host.setScript("");
  EXPECT_THROW(host.call("GetValue"), ScriptError);

  // Arguments from the host are converted to the declared parameter types.
  host.setScript("function Add(a: integer; b: double): double; begin result := a + b end;");
  const Value args[] = {Value("2"), Value(0.5)};
  // "add" finds Add, and the text "2" is converted to the integer parameter a, so 2 + 0.5 = 2.5.
  EXPECT_DOUBLE_EQ(host.call("add", args).toDouble(), 2.5);
  // Add declares two parameters, so a call with none is an error.
  EXPECT_THROW(host.call("Add"), ScriptError);
  EXPECT_THROW(host.call("Nope"), ScriptError);

  // Setting the same text again starts its globals afresh (the compiled tree is reused).
  const char* counter = "var N: integer; function F: integer; begin N := N + 1; result := N end;";
  host.setScript(counter);
  EXPECT_EQ(host.call("F").toInteger(), 1);
  EXPECT_EQ(host.call("F").toInteger(), 2);
  // Setting the same text again puts N back to 0, so the count starts over at 1.
  host.setScript(counter);
  EXPECT_EQ(host.call("F").toInteger(), 1);

  // A failed compile leaves no script behind.
  EXPECT_THROW(host.setScript("function F: integer; begin result := end;"), ScriptError);
  // The F compiled before the failed setScript is gone as well.
  EXPECT_THROW(host.call("F"), ScriptError);
  // Clearing when no script is loaded does not throw.
  host.clearScript();
  EXPECT_THROW(host.call("F"), ScriptError);
}

TEST(ScriptHost, FunctionWithoutResultReturnsEmpty) {
  // The formula host tells "returned no value" from a value by Empty.
  ScriptHost host;
  host.setScript("function GetValue:STRING; \nbegin \nend;");
  // Result is never assigned, so the call gives Empty, not an empty string, even though the
  // declared type is STRING.
  EXPECT_TRUE(host.call("GetValue").isEmpty());
}

}  // namespace
}  // namespace kalvo::script
