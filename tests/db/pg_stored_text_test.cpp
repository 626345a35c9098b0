// What this side tells a PostgreSQL server stores for a parameter's text: a table of cases, and
// (with KALVO_TEST_PG) the server's own answers for the same texts.
#include "platform/db/pg_stored_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "db/db_test_support.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"

namespace kalvo::db {
namespace {

struct Column {
  const char* sql;  // the column's type as DDL names it
  const char* typeName;
  int typmod;
};

const Column kNumeric{"numeric(19,4)", "numeric", (19 << 16 | 4) + 4};
const Column kNarrow{"numeric(6,2)", "numeric", (6 << 16 | 2) + 4};
const Column kAnyNumeric{"numeric", "numeric", -1};
const Column kFloat{"double precision", "float8", -1};
const Column kInt{"integer", "int4", -1};
const Column kSmall{"smallint", "int2", -1};
const Column kBig{"bigint", "int8", -1};
const Column kBool{"boolean", "bool", -1};
const Column kVarchar{"varchar(3)", "varchar", 3 + 4};
const Column kText{"text", "text", -1};

struct Case {
  const Column* column;
  std::string text;
  const char* stored;  // nullptr: refused (the insert runs at once)
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {&kNumeric, "12", "12.0000"},
      {&kNumeric, "-12.5000", "-12.5000"},  // an amount's own text
      {&kNumeric, "-0.0000", "0.0000"},
      {&kNumeric, "012.5000", "12.5000"},
      {&kNumeric, "1.23455", "1.2346"},  // half away from zero
      {&kNumeric, "-1.23455", "-1.2346"},
      {&kNumeric, "1.23454999", "1.2345"},
      {&kNumeric, "-0.00004", "0.0000"},  // no negative zero
      {&kNumeric, "0.10000000000000001", "0.1000"},
      {&kNumeric, "9.99995", "10.0000"},
      {&kNumeric, "5.0000000000000002e-05", "0.0001"},
      {&kNumeric, "1E3", "1000.0000"},
      {&kNumeric, " +007.5 ", "7.5000"},
      {&kNumeric, ".5", "0.5000"},
      {&kNumeric, "5.", "5.0000"},
      {&kNumeric, "1e+20", nullptr},  // past the precision
      {&kNumeric, "NaN", nullptr},
      {&kNumeric, "1,5", nullptr},
      {&kNumeric, "", nullptr},
      {&kNarrow, "9999.994", "9999.99"},
      {&kNarrow, "9999.99", "9999.99"},
      {&kNarrow, "10000.00", nullptr},
      {&kNarrow, "0.01", "0.01"},
      {&kNarrow, "9999.995", nullptr},  // rounds past the precision
      {&kAnyNumeric, "1.50", "1.50"},
      {&kAnyNumeric, "-0.0", "0.0"},
      {&kAnyNumeric, "1.5e1", "15"},
      {&kAnyNumeric, "15e-3", "0.015"},
      {&kFloat, "0.10000000000000001", "0.1"},
      {&kFloat, "1.5", "1.5"},
      {&kFloat, "-0", "-0"},
      {&kFloat, " 2e3 ", "2000"},
      {&kFloat, "1e400", nullptr},  // out of range
      {&kFloat, "1e-400", nullptr},
      {&kFloat, "inf", nullptr},  // read by words this side leaves to the server
      {&kFloat, "0x10", nullptr},
      {&kFloat, "abc", nullptr},
      {&kInt, "42", "42"},
      {&kInt, " -7 ", "-7"},
      {&kInt, "+8", "8"},
      {&kInt, "007", "7"},
      {&kInt, "2147483647", "2147483647"},
      {&kInt, "2147483648", nullptr},
      {&kInt, "2.5", nullptr},
      {&kInt, "", nullptr},
      {&kSmall, "-32768", "-32768"},
      {&kSmall, "32768", nullptr},
      {&kBig, "9223372036854775807", "9223372036854775807"},
      {&kBool, "1", "t"},
      {&kBool, "0", "f"},
      {&kBool, "TRUE", "t"},
      {&kBool, " ye ", "t"},
      {&kBool, "of", "f"},
      {&kBool, "o", nullptr},
      {&kBool, "2", nullptr},
      {&kVarchar, "ab", "ab"},
      {&kVarchar, "abc   ", "abc"},  // blanks past the width are dropped
      {&kVarchar, "ab    ", "ab "},
      {&kVarchar, "abcd", nullptr},
      {&kVarchar, "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // three characters
      {&kVarchar, "\xC3\x28", nullptr},                       // not UTF-8
      {&kText, "it's  ", "it's  "},
      {&kText, "\xED\xA0\x80", nullptr},  // a surrogate
      {&kText, std::string("a\0b", 3), "a"},
  };
  return all;
}

std::string describe(const Case& c) { return std::string(c.column->sql) + " <- '" + c.text + "'"; }

TEST(PgStoredTextTest, TellsWhatTheServerStoresOrRefuses) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(describe(c));
    PgColumnStore store;
    ASSERT_TRUE(pgColumnStore(c.column->typeName, c.column->typmod, store));
    std::string out;
    const bool told = pgStoredText(store, c.text, out);
    EXPECT_EQ(told, c.stored != nullptr);
    if (told && c.stored) {
      EXPECT_EQ(out, c.stored);
    }
  }
  PgColumnStore store;
  EXPECT_FALSE(pgColumnStore("bpchar", 8, store));  // pads with blanks
  EXPECT_FALSE(pgColumnStore("float4", -1, store));
  EXPECT_FALSE(pgColumnStore("timestamp", -1, store));
}

// The server's answers: every text told on this side is one the server takes and gives back the
// same (a double as the same number).
TEST(PgStoredTextTest, AgreesWithTheServer) {
  testing::TestDb db(Dialect::Postgres);
  if (!db.conn()) GTEST_SKIP() << db.skipReason();
  Connection& conn = *db.conn();
  // A table per column type, its one row holding the text of the case.
  std::map<const Column*, std::string> tables;
  for (const Case& c : cases()) {
    if (c.text.find('\0') != std::string::npos) continue;  // a bound value holds no NUL
    SCOPED_TRACE(describe(c));
    std::string& table = tables[c.column];
    if (table.empty()) {
      table = "x_stored" + std::to_string(tables.size());
      conn.executeDdl("CREATE TABLE " + table + " (c " + c.column->sql + ")");
    }
    std::string server;
    bool taken = true;
    conn.begin();
    try {
      Query(conn, "DELETE FROM " + table).execute();
      Query insert(conn, "INSERT INTO " + table + " (c) VALUES (:V)");
      insert.setParam("V", Value(c.text));
      insert.execute();
      // A boolean as the server sends it ("t"), not as its text cast spells it ("true").
      const char* text = c.column == &kBool ? "left(c::text, 1)" : "c::text";
      Query read(conn, std::string("SELECT ") + text + " AS T FROM " + table);
      read.open();
      server = read.field("T").asString();
      conn.commit();
    } catch (const DbError&) {
      taken = false;
      conn.rollback();
    }
    PgColumnStore store;
    ASSERT_TRUE(pgColumnStore(c.column->typeName, c.column->typmod, store));
    std::string told;
    if (!pgStoredText(store, c.text, told)) continue;  // left to the server
    ASSERT_TRUE(taken) << "the server refuses it";
    if (store.kind == PgColumnStore::Kind::Float) {
      EXPECT_EQ(std::strtod(told.c_str(), nullptr), std::strtod(server.c_str(), nullptr));
    } else {
      EXPECT_EQ(told, server);
    }
  }
}

}  // namespace
}  // namespace kalvo::db
