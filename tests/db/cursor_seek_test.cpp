// Seeks and walks of one cursor: where a search lands in cursor order, and what a walk on from a
// found row reaches, also after writes since the seek. Run on SQLite and (with KALVO_TEST_PG)
// PostgreSQL.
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

TEST_P(CursorReuseTest, QueryLocateFindsTheFirstRowInCursorOrderAndFollowsRowChanges) {
  addLine("E1", "a", 1);
  addLine("E2", "A", 2);
  addLine("E3", "A", 3);
  addLine("E4", "b", 2);
  Query q(conn(),
          "SELECT EMPCODE, ALLW_DED_CODE, NO, AMOUNT FROM P_DTRXAW "
          "ORDER BY EMPCODE DESC");
  q.open();  // E4, E3, E2, E1

  ASSERT_TRUE(q.locate({"ALLW_DED_CODE"}, {"A"}));
  EXPECT_EQ(here(q), "E3/A");  // the first in cursor order, case kept
  ASSERT_TRUE(q.locate({"allw_ded_code"}, {"a"}, true));
  EXPECT_EQ(here(q), "E3/A");
  ASSERT_TRUE(q.locate({"ALLW_DED_CODE"}, {"a"}));
  EXPECT_EQ(here(q), "E1/a");
  ASSERT_TRUE(q.locate({"ALLW_DED_CODE"}, {"b"}));  // the same column again
  EXPECT_EQ(here(q), "E4/b");

  // Two columns; numbers are compared as the column's type.
  ASSERT_TRUE(q.locate({"ALLW_DED_CODE", "NO"}, {"A", "2"}));
  EXPECT_EQ(here(q), "E2/A");
  ASSERT_TRUE(q.locate({"AMOUNT"}, {Amount::fromUnits(2)}));
  EXPECT_EQ(here(q), "E4/b");

  // A miss keeps the position.
  ASSERT_TRUE(q.locate({"EMPCODE"}, {"E2"}));
  EXPECT_FALSE(q.locate({"ALLW_DED_CODE", "NO"}, {"A", 9}));
  EXPECT_FALSE(q.locate({"EMPCODE"}, {"e2"}));
  EXPECT_EQ(here(q), "E2/A");
  EXPECT_THROW((void)q.locate({"NOPE"}, {"x"}), Error);
  EXPECT_EQ(here(q), "E2/A");

  // After a row is deleted the search sees the rows as they are now.
  ASSERT_TRUE(q.locate({"ALLW_DED_CODE"}, {"A"}, true));
  ASSERT_EQ(here(q), "E3/A");
  q.remove();
  ASSERT_TRUE(q.locate({"ALLW_DED_CODE"}, {"A"}, true));
  EXPECT_EQ(here(q), "E2/A");
  ASSERT_TRUE(q.locate({"EMPCODE"}, {"E1"}));
  EXPECT_EQ(q.field("NO").asInt(), 1);

  // Opened again, it sees rows written since.
  addLine("E0", "A", 7);
  q.close();
  q.setSql("SELECT EMPCODE, ALLW_DED_CODE, NO FROM P_DTRXAW ORDER BY EMPCODE");
  q.open();
  ASSERT_TRUE(q.locate({"ALLW_DED_CODE"}, {"a"}, true));
  EXPECT_EQ(here(q), "E0/A");
}

TEST_P(CursorReuseTest, WalksFromAFoundRowReachEveryFollowingRowInOrder) {
  // Many rows per first index field, so that walks from a found row cross into later values.
  std::vector<std::string> all;
  for (const char* emp : {"E1", "E2", "E3"}) {
    for (int i = 0; i < 40; ++i) {
      const std::string code =
          std::string(1, static_cast<char>('A' + i / 10)) + std::to_string(i % 10);
      addLine(emp, code, i);
      all.push_back(std::string(emp) + "/" + code);
    }
  }
  Table t(conn(), "P_DTRXAW");
  t.setIndex("EMPCODE;ALLW_DED_CODE");
  t.open();
  for (size_t start : {size_t{0}, size_t{39}, size_t{40}, size_t{77}, size_t{119}}) {
    SCOPED_TRACE(all[start]);
    const std::string emp = all[start].substr(0, 2);
    const std::string code = all[start].substr(3);
    ASSERT_TRUE(t.findKey({emp, code}));
    std::vector<std::string> forward;
    for (; !t.eof(); t.next()) forward.push_back(here(t));
    EXPECT_EQ(forward, std::vector<std::string>(all.begin() + static_cast<long>(start), all.end()));

    ASSERT_TRUE(t.locate({"EMPCODE", "ALLW_DED_CODE"}, {emp, code}));
    std::vector<std::string> backward;
    for (; !t.bof(); t.prior()) backward.insert(backward.begin(), here(t));
    EXPECT_EQ(backward,
              std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(start) + 1));
  }
  // findNearest on the first field only, then a walk over the rest of that value and beyond.
  ASSERT_TRUE(t.findNearest({"E2"}));
  int seen = 0;
  for (; !t.eof(); t.next()) ++seen;
  EXPECT_EQ(seen, 80);
}

TEST_P(CursorReuseTest, WalksFromFoundRowsSeeRowsWrittenAfterTheSeek) {
  for (int i = 0; i < 6; ++i) addLine("E1", std::string(1, static_cast<char>('B' + i)), i);
  addLine("E2", "A", 10);
  Table t(conn(), "P_DTRXAW");
  t.setIndex("EMPCODE;ALLW_DED_CODE");
  t.open();
  Table other(conn(), "P_DTRXAW");
  other.setIndex("EMPCODE;ALLW_DED_CODE");
  other.open();
  auto walk = [&] {
    std::vector<std::string> seen;
    for (; !t.eof(); t.next()) seen.push_back(here(t));
    return seen;
  };
  conn().begin();
  ASSERT_TRUE(t.findKey({"E1", "B"}));
  walk();  // the cursor now reads ahead when it seeks

  // A row added to the rows read ahead, and one removed from them.
  ASSERT_TRUE(t.findKey({"E1", "C"}, {.walk = 10}));
  addLine("E1", "CC", 20);
  ASSERT_TRUE(other.findKey({"E1", "E"}));
  other.remove();
  EXPECT_EQ(walk(), (std::vector<std::string>{"E1/C", "E1/CC", "E1/D", "E1/F", "E1/G", "E2/A"}));

  // The read-ahead of the last rows of E1 ends with them; a row added after them is seen.
  ASSERT_TRUE(t.findKey({"E1", "F"}));
  t.next();
  addLine("E1", "H", 21);
  EXPECT_EQ(walk(), (std::vector<std::string>{"E1/G", "E1/H", "E2/A"}));
  ASSERT_TRUE(t.findKey({"E1", "G"}));
  EXPECT_EQ(walk(), (std::vector<std::string>{"E1/G", "E1/H", "E2/A"}));

  // A key between two rows is not found; findNearest stands on the next.
  EXPECT_FALSE(t.findKey({"E1", "CA"}));
  EXPECT_TRUE(t.findNearest({"E1", "CA"}));
  EXPECT_EQ(walk(), (std::vector<std::string>{"E1/CC", "E1/D", "E1/F", "E1/G", "E1/H", "E2/A"}));
  EXPECT_TRUE(t.findNearest({"E1", "Z"}));
  EXPECT_EQ(walk(), (std::vector<std::string>{"E2/A"}));
  conn().commit();
}

// A seek of a cursor that walks on from it also reads, on a server, the rows just before the key:
// a seek back among them is answered from them, as the database holds them, with this
// connection's own writes in the transaction and another user's in the next.
TEST_P(CursorReuseTest, SeeksBackAmongRowsReadBeforeAnEarlierSeekSeeEveryChange) {
  // It counts the round trips of reads at the layer's usual batch sizes.
  if (std::getenv("KALVO_DB_LIMITS") != nullptr) GTEST_SKIP() << "limits shrunk";
  addLine("E1", "A", 1);
  for (int i = 0; i < 3; ++i) addLine("E1", "B", 10 + i);
  for (int i = 0; i < 4; ++i) addLine("E1", std::string(1, static_cast<char>('C' + i)), 2 + i);
  addLine("E2", "A", 6);
  Table t(conn(), "P_DTRXAW");
  t.setIndex("EMPCODE;ALLW_DED_CODE");
  t.open();
  auto walk = [&](int n) {
    std::vector<std::string> seen;
    for (; !t.eof() && n-- > 0; t.next()) {
      seen.push_back(here(t) + ":" + std::to_string(t.field("NO").asInt()));
    }
    return seen;
  };
  const bool pg = GetParam() == Dialect::Postgres;
  conn().begin();
  // A walk of one row: the four rows before E are read with it (D, C and two of the three B
  // rows, which are left out as the first B is not among them).
  ASSERT_TRUE(t.findKey({"E1", "E"}, {.walk = 1}));
  const uint64_t trips = conn().traffic().roundTrips;
  ASSERT_TRUE(t.findKey({"E1", "C"}));
  EXPECT_EQ(walk(3), (std::vector<std::string>{"E1/C:2", "E1/D:3", "E1/E:4"}));
  if (pg) {
    EXPECT_EQ(conn().traffic().roundTrips, trips);
  }
  ASSERT_TRUE(t.findKey({"E1", "B"}));
  EXPECT_EQ(walk(4), (std::vector<std::string>{"E1/B:10", "E1/B:11", "E1/B:12", "E1/C:2"}));

  // A row this connection adds among them.
  ASSERT_TRUE(t.findKey({"E1", "F"}, {.walk = 1}));
  addLine("E1", "CC", 20);
  ASSERT_TRUE(t.findKey({"E1", "C"}));
  EXPECT_EQ(walk(3), (std::vector<std::string>{"E1/C:2", "E1/CC:20", "E1/D:3"}));
  conn().commit();

  // Another user deletes D and changes C between two transactions.
  auto other = Connection::open(db_->target());
  Query(*other, "DELETE FROM P_DTRXAW WHERE ALLW_DED_CODE = 'D'").execute();
  Query(*other, "UPDATE P_DTRXAW SET NO = 7 WHERE ALLW_DED_CODE = 'C'").execute();
  conn().begin();
  ASSERT_TRUE(t.findKey({"E1", "F"}, {.walk = 1}));
  ASSERT_TRUE(t.findKey({"E1", "C"}));
  EXPECT_EQ(walk(3), (std::vector<std::string>{"E1/C:7", "E1/CC:20", "E1/E:4"}));
  conn().commit();
}

// A walk on from a row whose key other rows share, with nothing read ahead (after a bookmark),
// goes on from that row among rows read before: the rows of the same key after it by row id,
// then the next keys, never the ones of the same key before it.
TEST_P(CursorReuseTest, AWalkFromAmongRowsOfOneKeyGoesOnInRowIdOrder) {
  addLine("E1", "B", 1);
  addLine("E1", "A", 2);
  for (int i = 3; i <= 6; ++i) addLine("E1", "B", i);
  addLine("E1", "C", 7);
  Table t(conn(), "P_DTRXAW");
  t.setIndex("EMPCODE;ALLW_DED_CODE");
  t.open();
  conn().begin();
  std::vector<Bookmark> marks;
  for (t.first(); !t.eof(); t.next()) marks.push_back(t.bookmark());
  ASSERT_EQ(marks.size(), 7u);
  // In index order: A:2, B:1, B:3, B:4, B:5, B:6, C:7.
  for (size_t from = 1; from < marks.size(); ++from) {
    SCOPED_TRACE(from);
    ASSERT_TRUE(t.gotoBookmark(marks[from]));
    std::vector<int> seen;
    for (; !t.eof(); t.next()) seen.push_back(static_cast<int>(t.field("NO").asInt()));
    const std::vector<int> order = {2, 1, 3, 4, 5, 6, 7};
    EXPECT_EQ(seen,
              std::vector<int>(order.begin() + static_cast<std::ptrdiff_t>(from), order.end()));
  }
  conn().commit();
}

}  // namespace
}  // namespace kalvo::db
