// Details linked to a master: the first row after the master moved or the link changed, details
// read ahead together, and seeks and walks within a link as this connection writes. Run on SQLite
// and (with KALVO_TEST_PG) PostgreSQL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "db/cursor_support.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::db {
namespace {

using testing::CursorReuseTest;

TEST_P(CursorReuseTest, DetailSearchAfterTheMasterMovedMissesOntoTheNewFirstRow) {
  addHeader("E1");
  addHeader("E2");
  addLine("E1", "A", 1);
  addLine("E1", "B", 2);
  addLine("E2", "C", 3);
  addLine("E2", "D", 4);
  testing::PayHeaderAndLines pay(conn());
  Table& header = pay.header;
  Table& lines = pay.lines;

  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
  // Each kind of search after a master move: a miss stands on the new link's first row.
  struct Case {
    const char* what;
    bool (*search)(Table&);
  } cases[] = {
      {"findKey",
       [](Table& t) {
         return t.findKey({"201501", "1", "E2", "X"});
       }},
      {"locate", [](Table& t) { return t.locate({"ALLW_DED_CODE"}, {"B"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
    ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
    ASSERT_TRUE(header.findKey({"201501", "1", "E2"}));
    EXPECT_FALSE(c.search(lines));
    EXPECT_EQ(here(lines), "E2/C");
    EXPECT_FALSE(lines.eof());
    lines.next();
    EXPECT_EQ(here(lines), "E2/D");
  }

  // A search that fails with an error leaves the detail on the new link's first row too.
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
  ASSERT_TRUE(header.findKey({"201501", "1", "E2"}));
  EXPECT_THROW((void)lines.findKey({"201501", "1", "E2", "C", 1, 2}), Error);
  EXPECT_EQ(here(lines), "E2/C");

  // A hit stands on the row found; linking again to the same master shows the first row.
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
  lines.setMaster(&header, "PERIOD;CYCLE;EMPCODE");
  EXPECT_EQ(here(lines), "E1/A");
}

TEST_P(CursorReuseTest, RelinkedDetailShowsTheLinksFirstRowWhenNextUsed) {
  addHeader("E1");
  addHeader("E2");
  addLine("E1", "M", 1);
  addLine("E2", "C", 2);
  testing::PayHeaderAndLines pay(conn());
  Table& header = pay.header;
  Table& lines = pay.lines;
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));

  // An edit is posted by the relink; a row written after it, before the detail is next used,
  // is its first row then.
  lines.edit();
  lines.field("NO").setInt(5);
  lines.setMaster(&header, "PERIOD;CYCLE;EMPCODE");
  EXPECT_EQ(lines.state(), DatasetState::Browse);
  addLine("E1", "A", 3);
  EXPECT_EQ(here(lines), "E1/A");
  lines.next();
  EXPECT_EQ(lines.field("NO").asInt(), 5);

  // Relinked after the master moved: an append takes the new link's fields.
  ASSERT_TRUE(header.findKey({"201501", "1", "E2"}));
  lines.setMaster(&header, "PERIOD;CYCLE;EMPCODE");
  lines.append();
  lines.field("ALLW_DED_CODE").setString("N");
  lines.post();
  EXPECT_EQ(here(lines), "E2/N");
  lines.first();
  EXPECT_EQ(here(lines), "E2/C");
  EXPECT_EQ(lines.recordCount(), 2);
}

// A master's details read ahead together take this connection's insert: moving back onto the
// master shows the new row in both without reading them again.
TEST_P(CursorReuseTest, DetailsReadAheadTakeAnInsertWithoutReadingAgain) {
  // It counts the round trips of reads at the layer's usual batch sizes.
  if (std::getenv("KALVO_DB_LIMITS") != nullptr) GTEST_SKIP() << "limits shrunk";
  addHeader("E1");
  addHeader("E2");
  addLine("E1", "B", 2);
  addLine("E2", "C", 3);
  testing::PayHeaderAndLines pay(conn());
  Table& header = pay.header;
  Table& lines = pay.lines;
  Table byNo(conn(), "P_DTRXAW");
  byNo.setIndex("PERIOD;CYCLE;EMPCODE;NO");
  byNo.setMaster(&header, "PERIOD;CYCLE;EMPCODE");
  byNo.open();
  auto shown = [](Table& t) {
    std::string seen;
    for (t.first(); !t.eof(); t.next()) seen += here(t) + " ";
    return seen;
  };
  conn().begin();
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
  EXPECT_EQ(shown(lines), "E1/B ");
  EXPECT_EQ(shown(byNo), "E1/B ");
  ASSERT_TRUE(header.findKey({"201501", "1", "E2"}));
  EXPECT_EQ(shown(lines), "E2/C ");
  addLine("E1", "A", 1);
  const uint64_t trips = conn().traffic().roundTrips;
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
  EXPECT_EQ(shown(lines), "E1/A E1/B ");
  EXPECT_EQ(shown(byNo), "E1/A E1/B ");
  if (GetParam() == Dialect::Postgres) {
    EXPECT_EQ(conn().traffic().roundTrips, trips);
  }
  conn().commit();
}

// A detail's seeks and walks inside a transaction are answered from its link's rows as read
// once, which this connection's writes keep up to date: after each write, through another
// cursor or the detail itself, that moves a row into the link, out of it or to another place
// within it (ties of the key broken by the row id, an empty code and an empty number first),
// what the detail finds and walks equals what the database returns, for the link written and
// for the other one, also within a range, and after a rollback.
TEST_P(CursorReuseTest, LinkedSeeksAndWalksFollowEveryWriteOfTheTransaction) {
  addHeader("E1");
  addHeader("E2");
  addLine("E1", "A", 1);
  addLine("E1", "B", 2);
  addLine("E1", "B", 2);
  addLine("E1", "C", 4);
  addLine("E2", "A", 5);
  testing::PayHeaderAndLines pay(conn());
  Table& lines = pay.lines;
  Table ranged(conn(), "P_DTRXAW");
  ranged.setIndex("PRIMARY");
  ranged.setMaster(&pay.header, "PERIOD;CYCLE;EMPCODE");
  ranged.open();
  Table writer(conn(), "P_DTRXAW");
  writer.setIndex("EMPCODE;ALLW_DED_CODE");
  writer.open();

  auto line = [](Dataset& d) {
    return d.field("ALLW_DED_CODE").asString() + ":" +
           (d.field("NO").isNull() ? "_" : std::to_string(d.field("NO").asInt())) + ":" +
           d.field("AMOUNT").asString() + " ";
  };
  const std::vector<std::string> codes = {"", "A", "B", "C", "D"};
  // What the cursors give for an employee: the first row of each code, the walk of the link,
  // and the walk of codes B to C.
  auto viaCursors = [&](const std::string& emp) {
    if (!pay.header.findKey({"201501", "1", emp})) return std::string("no header");
    std::string seen;
    for (const std::string& code : codes) {
      seen += lines.findKey({"201501", "1", emp, code}) ? line(lines) : "- ";
    }
    seen += "| ";
    for (lines.first(); !lines.eof(); lines.next()) seen += line(lines);
    seen += "| ";
    ranged.setRange({"201501", "1", emp, "B"}, {"201501", "1", emp, "C"});
    for (ranged.first(); !ranged.eof(); ranged.next()) seen += line(ranged);
    return seen;
  };
  // The same as the database returns it now.
  auto fresh = [&](const std::string& emp) {
    const std::string select =
        "SELECT ALLW_DED_CODE, NO, AMOUNT FROM P_DTRXAW WHERE PERIOD = '201501' AND "
        "CYCLE = '1' AND EMPCODE = :EMP";
    const std::string order =
        " ORDER BY COALESCE(ALLW_DED_CODE, ''), COALESCE(NO, -9223372036854775807), KALVO_ROWID";
    auto rows = [&](const std::string& where, bool firstOnly) {
      Query q(conn(), select + where + order);
      q.setParam("EMP", emp);
      std::string seen;
      for (q.open(); !q.eof(); q.next()) {
        seen += line(q);
        if (firstOnly) break;
      }
      return seen;
    };
    std::string seen;
    for (const std::string& code : codes) {
      const std::string first = rows(" AND COALESCE(ALLW_DED_CODE, '') = '" + code + "'", true);
      seen += first.empty() ? "- " : first;
    }
    seen += "| " + rows("", false) + "| ";
    seen += rows(" AND COALESCE(ALLW_DED_CODE, '') BETWEEN 'B' AND 'C'", false);
    return seen;
  };
  auto check = [&](const char* after) {
    SCOPED_TRACE(after);
    for (const char* emp : {"E1", "E2", "E1"}) EXPECT_EQ(viaCursors(emp), fresh(emp)) << emp;
  };
  auto appendLine = [&](const std::string& emp, const char* code, int no) {
    writer.append();
    writer.field("PERIOD").setString("201501");
    writer.field("CYCLE").setString("1");
    writer.field("EMPCODE").setString(emp);
    if (code != nullptr) writer.field("ALLW_DED_CODE").setString(code);
    writer.field("NO").setInt(no);
    writer.field("AMOUNT").setAmount(Amount::fromUnits(no));
    writer.post();
  };
  auto change = [&](Table& t, const char* field, const Value& v) {
    t.edit();
    t.field(field).setValue(v);
    t.post();
  };

  conn().begin();
  check("as stored");
  appendLine("E1", "B", 0);
  check("a row added among the link's rows");
  appendLine("E1", "B", 2);
  check("a row added after its tie");
  appendLine("E1", nullptr, 3);
  check("a row with an empty code added");
  appendLine("E2", "C", 6);
  check("a row of the other link added");
  ASSERT_TRUE(writer.findKey({"E1", "A"}));
  change(writer, "AMOUNT", Value(Amount::fromUnits(11)));
  check("an amount changed");
  ASSERT_TRUE(writer.findKey({"E1", "C"}));
  change(writer, "ALLW_DED_CODE", Value(std::string("A")));
  check("a row moved within the link");
  ASSERT_TRUE(writer.findKey({"E1", "A"}));
  change(writer, "EMPCODE", Value(std::string("E2")));
  check("a row moved to the other link");
  ASSERT_TRUE(writer.findKey({"E2", "A"}));
  change(writer, "EMPCODE", Value(std::string("E1")));
  check("a row moved into the link");
  ASSERT_TRUE(pay.header.findKey({"201501", "1", "E1"}));
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
  change(lines, "NO", Value(int64_t{9}));
  check("the detail moved its own row");
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
  change(lines, "NO", Value());
  check("the detail emptied its own row's number");
  ASSERT_TRUE(lines.findKey({"201501", "1", "E1", "B"}));
  lines.remove();
  check("the detail deleted its own row");
  ASSERT_TRUE(writer.findKey({"E1", "C"}) || writer.findKey({"E1", "B"}));
  writer.remove();
  check("a row deleted");
  ASSERT_TRUE(pay.header.findKey({"201501", "1", "E1"}));
  lines.append();
  lines.field("ALLW_DED_CODE").setString("B");
  lines.post();
  check("the detail added a row");
  Query(conn(), "UPDATE P_DTRXAW SET NO = 8 WHERE ALLW_DED_CODE = 'B'").execute();
  check("rows changed by a statement");
  conn().rollback();
  conn().begin();
  check("rolled back");
  conn().commit();
}

// A link with more rows than one read of them brings: seeks beyond them, and walks past them,
// still find every row, also one this connection adds after the read.
TEST_P(CursorReuseTest, LinkedSeeksBeyondTheLinksFirstRowsFindEveryRow) {
  addHeader("E1");
  for (int i = 0; i < 20; ++i) {
    addLine("E1", "C" + std::string(i < 10 ? "0" : "") + std::to_string(i), i);
  }
  testing::PayHeaderAndLines pay(conn());
  Table& lines = pay.lines;
  auto noOf = [&](const std::string& code) -> int64_t {
    return lines.findKey({"201501", "1", "E1", code}) ? lines.field("NO").asInt() : -1;
  };
  auto walk = [&] {
    std::string seen;
    for (lines.first(); !lines.eof(); lines.next()) seen += lines.field("ALLW_DED_CODE").asString();
    return seen;
  };
  std::string all;
  for (int i = 0; i < 20; ++i) all += "C" + std::string(i < 10 ? "0" : "") + std::to_string(i);

  conn().begin();
  ASSERT_TRUE(pay.header.findKey({"201501", "1", "E1"}));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(noOf("C02"), 2);
    EXPECT_EQ(noOf("C19"), 19);
    EXPECT_EQ(noOf("C17"), 17);
    EXPECT_EQ(noOf("C2"), -1);
    EXPECT_EQ(walk(), all);
  }
  addLine("E1", "C18A", 30);
  EXPECT_EQ(noOf("C18A"), 30);
  EXPECT_EQ(noOf("C19"), 19);
  all.insert(all.size() - 3, "C18A");
  EXPECT_EQ(walk(), all);
  conn().commit();
}

}  // namespace
}  // namespace kalvo::db
