// Cursor conformance: one suite run on SQLite and (with KALVO_TEST_PG) on PostgreSQL.
#include "platform/db/table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "db/db_test_support.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/db/schema.h"

namespace kalvo::db {
namespace {

using testing::addPayHeader;
using testing::TestDb;

// One row for addLines to append to P_DTRXAW. The number and amount are Values rather than plain
// numbers, so a case can pass Value() and store a null, as the EMPLOYEE and empty-number cases do.
struct Line {
  std::string period, cycle, emp, code;
  Value no;
  Value amount;
};

// Each TEST_P below runs once per engine listed in testing::kEngines (see the instantiation at the
// end), against the P_DTRXAW and P_HTRX tables reached through conn().
class CursorTest : public testing::PayTablesTest {
 protected:
  // Appends all lines through one cursor, posting each row before the next append. Columns a Line
  // does not name keep whatever append gives them; the cancel test shows AMOUNT reads as null
  // after append.
  void addLines(const std::vector<Line>& lines) {
    Table t(conn(), "P_DTRXAW");
    t.open();
    for (const Line& l : lines) {
      t.append();
      t.field("PERIOD").setString(l.period);
      t.field("CYCLE").setString(l.cycle);
      t.field("EMPCODE").setString(l.emp);
      t.field("ALLW_DED_CODE").setString(l.code);
      t.field("NO").setValue(l.no);
      t.field("AMOUNT").setValue(l.amount);
      t.post();
    }
  }

  // Header rows for the master-link case, which must exist before their lines can be shown through
  // the link.
  void addHeader(const std::string& emp) { addPayHeader(conn(), emp); }

  // The values of one column over a walk from first to eof.
  static std::vector<std::string> walk(Table& t, const char* column) {
    // The walk moves the cursor itself and leaves it at eof, so a caller that reads a field
    // afterwards must seek first.
    std::vector<std::string> out;
    for (t.first(); !t.eof(); t.next()) out.push_back(t.field(column).asString());
    return out;
  }
};

// Table names are matched after trimming blanks, folding case and dropping a ".ADT" suffix. All
// five spellings open the same table, and tableName() gives back the upper-case form without the
// suffix.
TEST_P(CursorTest, OpensTableByAnySpellingOfItsName) {
  addLines({{"201501", "1", "E1", "BASIC", 1, Amount::fromUnits(10)}});
  for (const char* name : {"P_DTRXAW", "p_dtrxaw", "P_DTRXAW.ADT", "P_dtrxaw.adt", " p_DTRXAW "}) {
    SCOPED_TRACE(name);
    Table t(conn(), name);
    t.open();
    EXPECT_EQ(t.tableName(), "P_DTRXAW");
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_TRUE(conn().tableExists(name));
  }
  // The error text uses the same normalised name: "nope.ADT" is reported as NOPE.
  Table missing(conn(), "nope.ADT");
  try {
    missing.open();
    FAIL() << "opened a missing table";
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "Table NOPE not found.");
  }
  // dropTable takes the loose spelling too, and the table is then gone under its canonical name.
  conn().dropTable("p_dtrxaw.adt");
  EXPECT_FALSE(conn().tableExists("P_DTRXAW"));
}

// findKey may be given fewer values than the index has fields; it then matches on the leading
// fields. A miss leaves the cursor where it was.
TEST_P(CursorTest, FindKeyOnLeadingFieldsAndMissKeepsPosition) {
  addLines({{"201501", "1", "E2", "TRANS", 1, Amount::fromUnits(5)},
            {"201501", "1", "E1", "BASIC", 1, Amount::fromUnits(1)},
            {"201501", "1", "E2", "ALLOW", 1, Amount::fromUnits(7)},
            {"201502", "1", "E1", "BASIC", 1, Amount::fromUnits(9)}});
  Table t(conn(), "P_DTRXAW");
  t.setIndex("PRIMARY");
  t.open();
  EXPECT_EQ(t.indexFields(),
            (std::vector<std::string>{"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "NO"}));
  // Three of the five PRIMARY fields are given. Of the two E2 rows, ALLOW sorts before TRANS, so
  // it is the one found.
  ASSERT_TRUE(t.findKey({"201501", "1", "E2"}));
  EXPECT_EQ(t.field("ALLW_DED_CODE").asString(), "ALLOW");  // first of E2 in index order
  const int64_t at = t.rowId();
  EXPECT_FALSE(t.findKey({"201501", "1", "E9"}));
  EXPECT_EQ(t.rowId(), at);
  EXPECT_EQ(t.field("ALLW_DED_CODE").asString(), "ALLOW");
  // A full five-value key, with the integer NO compared as a number.
  ASSERT_TRUE(t.findKey({"201502", "1", "E1", "BASIC", 1}));
  EXPECT_EQ(t.field("AMOUNT").asAmount(), Amount::fromUnits(9));
  // A key padded with blanks finds the right-trimmed stored text.
  EXPECT_TRUE(t.findKey({"201501", "1", "E1  "}));

  // There is no exact "E15". In byte order "E15" falls after "E1" and before "E2", so the nearest
  // row is the first E2 row. "209912" sorts past every row, so findNearest returns false and
  // leaves eof set.
  EXPECT_TRUE(t.findNearest({"201501", "1", "E15"}));
  EXPECT_FALSE(t.eof());
  EXPECT_EQ(t.field("EMPCODE").asString(), "E2");
  EXPECT_FALSE(t.findNearest({"209912"}));
  EXPECT_TRUE(t.eof());
  // At the end the cursor shows the last row, and a walk back goes on from it.
  EXPECT_EQ(t.field("PERIOD").asString(), "201502");
  // In index order the rows are E1 BASIC, E2 ALLOW and E2 TRANS for 201501, then 201502 BASIC.
  // From eof (showing 201502), prior gives TRANS, then ALLOW, then BASIC, then bof.
  t.prior();
  EXPECT_EQ(t.field("ALLW_DED_CODE").asString(), "TRANS");
  t.prior();
  t.prior();
  EXPECT_EQ(t.field("ALLW_DED_CODE").asString(), "BASIC");
  t.prior();
  EXPECT_TRUE(t.bof());

  // Both seeks refuse a key with no values or with more values than the index has fields.
  for (const std::vector<Value>& key :
       {std::vector<Value>{}, std::vector<Value>{"201501", "1", "E1", "BASIC", 1, 2}}) {
    SCOPED_TRACE(key.size());
    // Both the empty key and the six-value key against the five-field PRIMARY index throw.
    EXPECT_THROW((void)t.findKey(key), Error);
    EXPECT_THROW((void)t.findNearest(key), Error);
  }
}

// Null NO is kept apart from 0: it sorts before -1, and a key can name it with Value().
TEST_P(CursorTest, EmptyNumberSortsFirstAndIsFoundByCode) {
  addLines({{"201501", "1", "E1", "UNION", -1, Amount::fromUnits(-3)},
            {"201501", "1", "E1", "UNION", 0, Amount::fromUnits(-4)},
            {"201501", "1", "E1", "UNION", Value(), Amount::fromUnits(-5)},
            {"201501", "1", "E1", "UNION", 2, Amount::fromUnits(-6)}});
  Table t(conn(), "P_DTRXAW");
  // A semicolon-separated field list can stand in for an index name.
  t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;NO");
  t.open();
  EXPECT_EQ(walk(t, "NO"), (std::vector<std::string>{"", "-1", "0", "2"}));
  // With NO left out of the key, the first match in index order is the null-NO row, whose amount
  // is -5.
  ASSERT_TRUE(t.findKey({"201501", "1", "E1", "UNION"}));
  EXPECT_TRUE(t.field("NO").isNull());
  EXPECT_EQ(t.field("AMOUNT").asAmount(), Amount::fromUnits(-5));
  ASSERT_TRUE(t.findKey({"201501", "1", "E1", "UNION", 0}));
  EXPECT_FALSE(t.field("NO").isNull());
  EXPECT_EQ(t.field("AMOUNT").asAmount(), Amount::fromUnits(-4));
  // Passing Value() explicitly also seeks the null, not 0.
  ASSERT_TRUE(t.findKey({"201501", "1", "E1", "UNION", Value()}));
  EXPECT_TRUE(t.field("NO").isNull());
  // Walking backwards gives the mirror order.
  std::vector<std::string> back;
  for (t.last(); !t.bof(); t.prior()) back.push_back(t.field("NO").asString());
  EXPECT_EQ(back, (std::vector<std::string>{"2", "0", "-1", ""}));
}

// Text keys sort by raw bytes, with no case folding, so "A" comes before "a" and the empty code
// sorts first.
TEST_P(CursorTest, TextKeysCompareByBytesWithEmptyFirst) {
  std::vector<Line> lines;
  for (const char* code : {"A", "@$OTADJU", "0", "&HR", "%DAY", "$X", "", "a"}) {
    lines.push_back({"201501", "1", "E1", code, 1, Amount()});
  }
  addLines(lines);
  Table t(conn(), "P_DTRXAW");
  t.setIndex("ALLW1");
  t.open();
  EXPECT_EQ(walk(t, "ALLW_DED_CODE"),
            (std::vector<std::string>{"", "$X", "%DAY", "&HR", "0", "@$OTADJU", "A", "a"}));
  // A one-value key holding an empty string is a real key. It is not the refused empty key vector
  // of the previous test.
  ASSERT_TRUE(t.findKey({""}));
  EXPECT_EQ(t.field("ALLW_DED_CODE").asString(), "");
}

// 100 rows carry the codes C000 to C198 in steps of 2. At C010 a second cursor removes C020 and
// C190, which lie ahead, and appends C031 between C030 and C032. The walk must see all three
// changes: 100 - 2 + 1 = 99 rows, still in sorted order.
TEST_P(CursorTest, WalkSeesRowsAppendedAndRemovedDuringIt) {
  std::vector<Line> lines;
  for (int i = 0; i < 100; ++i) {
    char code[8];
    // i * 2 is at most 198, so "C" plus three digits and the terminator fit the 8-byte buffer.
    std::snprintf(code, sizeof code, "C%03d", i * 2);
    lines.push_back({"201501", "1", "E1", code, 1, Amount::fromUnits(i)});
  }
  addLines(lines);
  Table walker(conn(), "P_DTRXAW");
  walker.setIndex("ALLW1");
  walker.open();
  Table other(conn(), "P_DTRXAW");
  other.setIndex("ALLW1");
  other.open();
  std::vector<std::string> seen;
  for (walker.first(); !walker.eof(); walker.next()) {
    const std::string code = walker.field("ALLW_DED_CODE").asString();
    seen.push_back(code);
    if (code == "C010") {
      // Ahead of the walker: one row removed, one appended between existing rows.
      ASSERT_TRUE(other.findKey({"C020"}));
      other.remove();
      // The appended row gets only its code. Its other columns are whatever append leaves.
      other.append();
      other.field("ALLW_DED_CODE").setString("C031");
      other.post();
      ASSERT_TRUE(other.findKey({"C190"}));
      other.remove();
    }
  }
  auto has = [&](const char* c) { return std::find(seen.begin(), seen.end(), c) != seen.end(); };
  EXPECT_FALSE(has("C020"));
  EXPECT_FALSE(has("C190"));
  EXPECT_TRUE(has("C031"));
  EXPECT_EQ(seen.size(), 99u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// 150 rows share the key E1/B with a null NO. Going forward they must come in row-id order.
// Reversing the backward walk must give the forward walk exactly, so both directions break ties
// the same way.
TEST_P(CursorTest, WalksThroughTiesLongerThanTheReadAhead) {
  // 150 equal keys (ties broken by the row id) between two other keys, both directions.
  std::vector<Line> lines = {{"201501", "1", "E0", "A", 1, Amount()}};
  for (int i = 0; i < 150; ++i)
    lines.push_back({"201501", "1", "E1", "B", Value(), Amount::fromRaw(i)});
  lines.push_back({"201501", "1", "E2", "C", 1, Amount()});
  addLines(lines);
  Table t(conn(), "P_DTRXAW");
  t.setIndex("PRIMARY");
  t.open();
  std::vector<int64_t> forward, backward;
  for (t.first(); !t.eof(); t.next()) forward.push_back(t.rowId());
  for (t.last(); !t.bof(); t.prior()) backward.push_back(t.rowId());
  ASSERT_EQ(forward.size(), 152u);
  // The range skips the first and last entries, the E0 and E2 rows, so only the 150 tied rows are
  // checked.
  EXPECT_TRUE(std::is_sorted(forward.begin() + 1, forward.end() - 1));
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);
  // A linked walk over the same ties.
  t.setRange({"201501", "1", "E1"}, {"201501", "1", "E1"});
  EXPECT_EQ(walk(t, "AMOUNT").size(), 150u);
}

// Text longer than its column is cut: a 16-letter employee code is kept as its first 12 letters.
// Trailing blanks are dropped. "ABCDEFGHIJKL" sorts before "E2", so that row shows first under the
// EMPLOYEE index.
TEST_P(CursorTest, WritesCutTextAndKeepNullApartFromZero) {
  addLines({{"201501", "1", "ABCDEFGHIJKLMNOP", "CODE    ", Value(), Value()},
            {"201501", "1", "E2", "X", 0, Amount()}});
  Table t(conn(), "P_DTRXAW");
  t.setIndex("EMPLOYEE");
  t.open();
  EXPECT_EQ(t.field("EMPCODE").asString(), "ABCDEFGHIJKL");
  EXPECT_EQ(t.field("ALLW_DED_CODE").asString(), "CODE");
  EXPECT_TRUE(t.field("NO").isNull());
  EXPECT_TRUE(t.field("AMOUNT").isNull());
  // A null amount reads as the zero Amount, although isNull still tells it apart from a stored 0.
  EXPECT_EQ(t.field("AMOUNT").asAmount(), Amount());
  t.next();
  EXPECT_FALSE(t.field("NO").isNull());
  EXPECT_FALSE(t.field("AMOUNT").isNull());
  EXPECT_EQ(t.field("NO").asInt(), 0);
  // Setting a field needs edit or append state. An unknown field name throws as well.
  EXPECT_THROW(t.field("AMOUNT").setAmount(Amount()), Error);  // not in edit state
  EXPECT_THROW(t.field("NOSUCH"), Error);
}

// Amounts must round-trip exactly. 0.1 + 0.2 taken through fromDouble must read back as "0.3". The
// codes C0 to C3 sort in the same order as the amounts vector, so a plain walk pairs each row with
// its amount.
TEST_P(CursorTest, CurrencyIsExact) {
  const std::vector<Amount> amounts = {Amount::fromDouble(0.1) + Amount::fromDouble(0.2),
                                       Amount::parse("12345678.9999"), Amount::fromRaw(-1),
                                       Amount::parse("-922337203685.4775")};
  std::vector<Line> lines;
  for (size_t i = 0; i < amounts.size(); ++i) {
    lines.push_back({"201501", "1", "E1", "C" + std::to_string(i), 1, amounts[i]});
  }
  addLines(lines);
  Table t(conn(), "P_DTRXAW");
  t.setIndex("ALLW1");
  t.open();
  for (const Amount& a : amounts) {
    EXPECT_EQ(t.field("AMOUNT").asAmount(), a) << a.toString();
    t.next();
  }
  ASSERT_TRUE(t.findKey({"C0"}));
  EXPECT_EQ(t.field("AMOUNT").asString(), "0.3");
  Query sum(conn(), "SELECT SUM(AMOUNT) AS TOTAL FROM P_DTRXAW WHERE ALLW_DED_CODE IN ('C0','C1')");
  // SUM is not a declared column, so its type is set to Currency to read it as an exact Amount.
  // Worked: 0.3 + 12345678.9999 = 12345679.2999.
  sum.setFieldType("TOTAL", ColumnType::Currency);
  sum.open();
  EXPECT_EQ(sum.field("TOTAL").asAmount(), Amount::parse("12345679.2999"));
}

// The detail cursor shows only lines matching the current header. For E1 in cycle 1 that is A and
// B: C belongs to E2 and D to cycle 2.
TEST_P(CursorTest, MasterLinkLimitsDetailAndFeedsAppends) {
  addHeader("E1");
  addHeader("E2");
  addLines({{"201501", "1", "E1", "A", 1, Amount()},
            {"201501", "1", "E1", "B", 1, Amount()},
            {"201501", "1", "E2", "C", 1, Amount()},
            {"201501", "2", "E1", "D", 1, Amount()}});
  testing::PayHeaderAndLines pay(conn());
  Table& header = pay.header;
  Table& lines = pay.lines;
  ASSERT_TRUE(header.findKey({"201501", "1", "E1"}));
  EXPECT_EQ(walk(lines, "ALLW_DED_CODE"), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(lines.recordCount(), 2);
  // findKey on the detail searches only inside the link, so an E2 key is not found.
  EXPECT_FALSE(lines.findKey({"201501", "1", "E2", "C"}));  // outside the link

  lines.next();  // the detail is at eof; moving the master sends it back to its first row
  ASSERT_TRUE(header.findKey({"201501", "1", "E2"}));
  EXPECT_FALSE(lines.eof());
  EXPECT_EQ(lines.field("ALLW_DED_CODE").asString(), "C");
  // An append through the link takes its key fields from the master, so the new line gets EMPCODE
  // E2 without setting it.
  lines.append();
  lines.field("ALLW_DED_CODE").setString("NEW");
  lines.post();
  EXPECT_EQ(lines.field("EMPCODE").asString(), "E2");
  EXPECT_EQ(walk(lines, "ALLW_DED_CODE"), (std::vector<std::string>{"C", "NEW"}));

  // With the master at eof there is no current master row, so the detail shows nothing.
  header.next();  // past the last header: no current master row
  EXPECT_TRUE(header.eof());
  EXPECT_TRUE(lines.isEmpty());
  EXPECT_EQ(lines.recordCount(), 0);
}

// Under PRIMARY, the range 201501 to 201502 covers three of the four rows, since D is 201503.
// locate stays inside the range.
TEST_P(CursorTest, RangeLocateAndBookmarks) {
  addLines({{"201501", "1", "E1", "A", 1, Amount()},
            {"201501", "1", "E2", "b", 1, Amount()},
            {"201502", "1", "E1", "C", 1, Amount()},
            {"201503", "1", "E3", "D", 1, Amount()}});
  Table t(conn(), "P_DTRXAW");
  t.setIndex("PRIMARY");
  t.open();
  t.setRange({"201501"}, {"201502"});
  EXPECT_EQ(t.recordCount(), 3);
  EXPECT_EQ(walk(t, "ALLW_DED_CODE"), (std::vector<std::string>{"A", "b", "C"}));
  EXPECT_FALSE(t.locate({"ALLW_DED_CODE"}, {"D"}));  // outside the range
  // Without the third argument "B" does not match the stored "b". With it set, the match succeeds,
  // and the field names may be in any case.
  EXPECT_FALSE(t.locate({"ALLW_DED_CODE"}, {"B"}));
  ASSERT_TRUE(t.locate({"allw_ded_code", "period"}, {"B", "201501"}, true));
  EXPECT_EQ(t.field("EMPCODE").asString(), "E2");
  const Bookmark mark = t.bookmark();
  t.first();
  // A bookmark survives moving the cursor and cancelling the range.
  ASSERT_TRUE(t.gotoBookmark(mark));
  EXPECT_EQ(t.field("ALLW_DED_CODE").asString(), "b");
  t.cancelRange();
  EXPECT_EQ(t.recordCount(), 4);
  ASSERT_TRUE(t.gotoBookmark(mark));
  // Removing a row moves the cursor to the next row in index order, and that row's bookmark then
  // fails. Removing the last row (D) leaves the new last row (C) showing.
  t.remove();
  EXPECT_EQ(t.field("ALLW_DED_CODE").asString(), "C");  // the following row
  EXPECT_FALSE(t.gotoBookmark(mark));
  t.last();
  t.remove();
  EXPECT_EQ(t.field("ALLW_DED_CODE").asString(), "C");  // none follows: the new last row
}

// Both cursors start on row A. Each post writes only the column its cursor changed, so a's AMOUNT
// and b's RATE both survive.
TEST_P(CursorTest, EditsWriteOnlyChangedColumnsAndFollowTheKey) {
  addLines({{"201501", "1", "E1", "A", 1, Amount::fromUnits(1)},
            {"201501", "1", "E1", "M", 1, Amount::fromUnits(2)},
            {"201501", "1", "E1", "Z", 1, Amount::fromUnits(3)}});
  Table a(conn(), "P_DTRXAW");
  a.setIndex("ALLW1");
  a.open();
  Table b(conn(), "P_DTRXAW");
  b.setIndex("ALLW1");
  b.open();
  a.edit();
  b.edit();
  a.field("AMOUNT").setAmount(Amount::fromUnits(100));
  b.field("RATE").setAmount(Amount::fromUnits(7));
  a.post();
  b.post();
  a.refresh();
  EXPECT_EQ(a.field("AMOUNT").asAmount(), Amount::fromUnits(100));
  EXPECT_EQ(a.field("RATE").asAmount(), Amount::fromUnits(7));

  // Renaming the code moves the row; the cursor stands on it in its new place.
  a.edit();
  // Changing the key moves the row from A to between M and Z. next() posts first, so it steps from
  // N to Z. Two prior() calls then give N and M.
  a.field("ALLW_DED_CODE").setString("N");
  a.next();  // moving posts the pending edit first
  EXPECT_EQ(a.field("ALLW_DED_CODE").asString(), "Z");
  a.prior();
  EXPECT_EQ(a.field("ALLW_DED_CODE").asString(), "N");
  a.prior();
  EXPECT_EQ(a.field("ALLW_DED_CODE").asString(), "M");

  a.edit();
  a.field("AMOUNT").setAmount(Amount::fromUnits(55));
  // cancel restores the value read when the edit began: 2 for row M.
  a.cancel();
  EXPECT_EQ(a.field("AMOUNT").asAmount(), Amount::fromUnits(2));
  // disableControls nests. After one enableControls the Z reached by last() still shows; the
  // second, matching call brings back M.
  a.disableControls();
  a.disableControls();
  a.last();
  a.enableControls();
  EXPECT_EQ(a.field("ALLW_DED_CODE").asString(), "Z");
  a.enableControls();
  EXPECT_EQ(a.field("ALLW_DED_CODE").asString(), "M");
}

// An edit remembers only what each changed field held: a field changed and changed back is not
// written (another cursor's write of it stays), a value that does not convert changes nothing,
// and cancel gives back what the edit or append found. Rows read in a transaction and updated
// through a cursor keep their other columns.
TEST_P(CursorTest, EditsAndAppendsCancelToWhatTheyFound) {
  addLines({{"201501", "1", "E1", "A", 1, Amount::fromUnits(1)},
            {"201501", "1", "E1", "M", 2, Amount::fromUnits(2)}});
  Table a(conn(), "P_DTRXAW");
  a.setIndex("ALLW1");
  a.open();
  Table b(conn(), "P_DTRXAW");
  b.setIndex("ALLW1");
  b.open();

  a.edit();
  EXPECT_THROW(a.field("NO").setString("many"), Error);
  EXPECT_EQ(a.field("NO").asInt(), 1);
  a.field("AMOUNT").setAmount(Amount::fromUnits(5));
  a.field("AMOUNT").setAmount(Amount::fromUnits(6));
  a.cancel();
  EXPECT_EQ(a.field("AMOUNT").asAmount(), Amount::fromUnits(1));

  a.edit();
  b.edit();
  b.field("AMOUNT").setAmount(Amount::fromUnits(9));
  b.post();
  // a sets 7 and then 1, which equals what it found, so AMOUNT is not written and b's 9 stays.
  // RATE did change, so it is written.
  a.field("AMOUNT").setAmount(Amount::fromUnits(7));
  a.field("AMOUNT").setAmount(Amount::fromUnits(1));
  a.field("RATE").setAmount(Amount::fromUnits(3));
  a.post();
  a.refresh();
  EXPECT_EQ(a.field("AMOUNT").asAmount(), Amount::fromUnits(9));
  EXPECT_EQ(a.field("RATE").asAmount(), Amount::fromUnits(3));

  a.append();
  a.field("ALLW_DED_CODE").setString("B");
  EXPECT_TRUE(a.field("AMOUNT").isNull());
  // Cancelling an append returns the cursor to row A, the row current before the append, with its
  // stored amount.
  a.cancel();
  EXPECT_EQ(a.field("ALLW_DED_CODE").asString(), "A");
  EXPECT_EQ(a.field("AMOUNT").asAmount(), Amount::fromUnits(9));
  a.next();
  EXPECT_EQ(a.field("ALLW_DED_CODE").asString(), "M");
  a.append();
  a.field("ALLW_DED_CODE").setString("B");
  a.post();
  EXPECT_EQ(walk(a, "ALLW_DED_CODE"), (std::vector<std::string>{"A", "B", "M"}));

  conn().begin();
  // Inside the transaction both cursors stand on M, and b changes NO.
  ASSERT_TRUE(a.findKey({"M"}));
  ASSERT_TRUE(b.findKey({"M"}));
  b.edit();
  b.field("NO").setInt(8);
  b.post();
  // Stepping a to A and back to M makes it read M again, so it sees b's NO of 8 while AMOUNT keeps
  // 2.
  ASSERT_TRUE(a.findKey({"A"}));
  ASSERT_TRUE(a.findKey({"M"}));
  EXPECT_EQ(a.field("NO").asInt(), 8);
  EXPECT_EQ(a.field("AMOUNT").asAmount(), Amount::fromUnits(2));
  conn().commit();
}

// A cursor switched to another table of the same columns writes to the table it now shows,
// not to the one whose statements it built first.
TEST_P(CursorTest, WritesGoToTheTableTheCursorWasSwitchedTo) {
  // A copy of P_DTRXAW's definition under a new name gives a second table with the same columns.
  TableDef copy = *findTableDef("P_DTRXAW");
  copy.name = "P_DTRXAW_COPY";
  createTable(conn(), copy);
  Table t(conn(), "P_DTRXAW");
  // Each write opens the cursor and does both an insert and an update, so both kinds of statement
  // are checked against the switched table.
  auto write = [&](const std::string& code, int64_t units) {
    t.open();
    t.append();
    t.field("ALLW_DED_CODE").setString(code);
    t.post();
    t.edit();
    t.field("AMOUNT").setAmount(Amount::fromUnits(units));
    t.post();
  };
  write("A", 1);
  t.setTableName("P_DTRXAW_COPY");
  write("B", 2);
  // Each table must hold only its own row: A with 1 in the original, B with 2 in the copy.
  for (const auto& [table, code, units] :
       {std::tuple{"P_DTRXAW", "A", 1}, std::tuple{"P_DTRXAW_COPY", "B", 2}}) {
    SCOPED_TRACE(table);
    Table check(conn(), table);
    check.open();
    EXPECT_EQ(check.recordCount(), 1);
    EXPECT_EQ(check.field("ALLW_DED_CODE").asString(), code);
    EXPECT_EQ(check.field("AMOUNT").asAmount(), Amount::fromUnits(units));
  }
}

TEST_P(CursorTest, TransactionsRollBack) {
  addLines({{"201501", "1", "E1", "A", 1, Amount::fromUnits(1)}});
  Table t(conn(), "P_DTRXAW");
  t.open();
  {
    // Transaction begins on construction, and a second begin while one is open throws.
    Transaction tx(conn());
    EXPECT_THROW(conn().begin(), Error);
    t.edit();
    t.field("AMOUNT").setAmount(Amount::fromUnits(99));
    t.post();
    t.append();
    t.field("ALLW_DED_CODE").setString("B");
    t.post();
    EXPECT_EQ(t.recordCount(), 2);
  }  // not committed
  EXPECT_FALSE(conn().inTransaction());
  EXPECT_EQ(t.recordCount(), 1);
  t.first();
  EXPECT_EQ(t.field("AMOUNT").asAmount(), Amount::fromUnits(1));
  {
    Transaction tx(conn());
    t.edit();
    t.field("AMOUNT").setAmount(Amount::fromUnits(42));
    t.post();
    tx.commit();
  }
  t.refresh();
  EXPECT_EQ(t.field("AMOUNT").asAmount(), Amount::fromUnits(42));
  // After the commit there is no open transaction, so a second commit throws.
  EXPECT_THROW(conn().commit(), Error);
}

// X_EXTRA is unknown to the catalogue, so its column types come from the database itself.
// hasColumn matches table and column names in any case, "%" included. An unknown table has no
// columns.
TEST_P(CursorTest, LearnsShapeOfTablesTheCatalogueDoesNotKnow) {
  TableDef def{"X_EXTRA",
               {{"CODE", ColumnType::String, 4},
                {"ORDER", ColumnType::Integer},
                {"RATE%", ColumnType::Currency},
                {"SINCE", ColumnType::Date},
                {"FACTOR", ColumnType::Float},
                {"NOTE", ColumnType::Memo},
                {"ACTIVE", ColumnType::Logical},
                {"SEQ", ColumnType::AutoInc}},
               {{"BYORDER", "ORDER;CODE"}}};
  createTable(conn(), def);
  EXPECT_TRUE(conn().hasColumn("x_extra.adt", "rate%"));
  EXPECT_FALSE(conn().hasColumn("X_EXTRA", "CHEQAMT"));
  EXPECT_TRUE(conn().hasColumn("P_HTRX", "cheqamt"));
  EXPECT_EQ(conn().columns("X_EXTRA").size(), 8u);
  EXPECT_TRUE(conn().columns("NOPE").empty());

  Table t(conn(), "X_EXTRA");
  t.setIndex("ORDER;CODE");  // the catalogue does not know the table: a field list
  t.open();
  const DateTime day = DateTime::fromYmd(2015, 1, 31);
  // Rows are appended in the order 2 then 1, but ORDER;CODE puts K1 first. SEQ is never set and
  // still reads above 0.
  for (int i : {2, 1}) {
    t.append();
    t.field("CODE").setString("K" + std::to_string(i));
    t.field("ORDER").setInt(i);
    t.field("RATE%").setString("1.2345");
    // An empty DateTime is stored as null: K2 reads back isNull with an empty date.
    t.field("SINCE").setDate(i == 1 ? day : DateTime());
    t.field("FACTOR").setDouble(1.5);
    t.field("NOTE").setString("it's a note");
    t.field("ACTIVE").setBool(true);
    t.post();
  }
  t.first();
  EXPECT_EQ(t.field("CODE").asString(), "K1");
  EXPECT_EQ(t.field("RATE%").type(), ColumnType::Currency);
  EXPECT_EQ(t.field("RATE%").asAmount(), Amount::parse("1.2345"));
  EXPECT_EQ(t.field("SINCE").type(), ColumnType::Date);
  // Dates read as text in day/month/year form.
  EXPECT_EQ(t.field("SINCE").asString(), "31/01/2015");
  EXPECT_EQ(t.field("FACTOR").asString(), "1.5");
  EXPECT_EQ(t.field("CODE").width(), 4);
  EXPECT_TRUE(t.field("ACTIVE").asBool());
  EXPECT_GT(t.field("SEQ").asInt(), 0);
  t.next();
  EXPECT_TRUE(t.field("SINCE").isNull());
  EXPECT_TRUE(t.field("SINCE").asDate().isEmpty());
  // Changing the index repositions to the first row of the new order. The null date of K2 sorts
  // first.
  t.setIndex("SINCE");
  EXPECT_EQ(t.field("CODE").asString(), "K2");  // the empty date sorts first
}

TEST_P(CursorTest, FindsFieldsByNameInAnyLetterCase) {
  addLines({{"201501", "1", "E1", "BASIC", 1, Amount::fromUnits(10)}});
  Table t(conn(), "P_DTRXAW");
  t.open();
  // The same buffer asked for again with another name of the same length.
  std::string name = "AMOUNT";
  EXPECT_EQ(t.field(name).name(), "AMOUNT");
  name = "PERIOD";
  EXPECT_EQ(t.field(name).asString(), "201501");
  name = "period";
  EXPECT_EQ(t.field(name).asString(), "201501");
  // And once the cursor shows another table's columns.
  name = "AMOUNT";
  ASSERT_NE(t.findField(name), nullptr);
  t.close();
  // After switching to P_HTRX, the same name resolves to that table's AMOUNT.
  t.setTableName("P_HTRX");
  t.open();
  EXPECT_EQ(t.findField(name), t.findField(std::string("AMOUNT")));
  t.close();
  t.setTableName("P_DTRXAW");
  t.open();
  for (const char* spelling : {"allw_ded_code", "Allw_Ded_Code", "ALLW_DED_CODE"}) {
    EXPECT_EQ(t.field(spelling).asString(), "BASIC") << spelling;
  }
  // Characters that differ from a name's only in the letter-case bit are another name.
  EXPECT_EQ(t.findField("ALLW\x7f"
                        "DED_CODE"),
            nullptr);
  // A name only matches whole: a field name followed by extra letters finds nothing.
  EXPECT_EQ(t.findField("AMOUNTX"), nullptr);
  EXPECT_THROW(t.field("NOPE"), Error);
  // Every field (names of 2 to 13 letters) in lower case, and with its first or last letter
  // another.
  for (size_t i = 0; i < t.fieldCount(); ++i) {
    const std::string upper = t.fieldAt(i).name();
    std::string lower = upper;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(t.findField(lower), &t.fieldAt(i)) << lower;
    // '#' is not a letter, so putting it at either end of a name can match no field.
    for (size_t at : {size_t{0}, upper.size() - 1}) {
      std::string other = upper;
      other[at] = '#';
      EXPECT_EQ(t.findField(other), nullptr) << other;
    }
  }
}

// Parameter names are matched case-insensitively: ":Emp" is set as "emp" and ":PERIOD" as
// "Period". ':X' inside quotes is literal text, not a parameter. The quote in O'BRIEN is bound as
// a value.
TEST_P(CursorTest, QueryBindsParametersAndDeletesItsRows) {
  addLines({{"201501", "1", "O'BRIEN", "A", 1, Amount::fromUnits(1)},
            {"201501", "1", "O'BRIEN", "B", 2, Amount::fromUnits(2)},
            {"201501", "1", "E2", ":X", 3, Amount::fromUnits(3)}});
  Query q(conn());
  q.addLine("SELECT * FROM P_DTRXAW.ADT");
  q.addLine("WHERE EMPCODE = :Emp AND ALLW_DED_CODE <> ':X' AND PERIOD = :PERIOD");
  q.addLine("ORDER BY ALLW_DED_CODE");
  q.setParam("emp", "O'BRIEN");
  // open refuses while any named parameter has no value.
  EXPECT_THROW(q.open(), Error);  // PERIOD has no value
  q.setParam("Period", "201501");
  q.open();
  EXPECT_EQ(q.recordCount(), 2);
  EXPECT_EQ(q.field("AMOUNT").type(), ColumnType::Currency);
  EXPECT_EQ(q.field("amount").asAmount(), Amount::fromUnits(1));
  EXPECT_EQ(q.field("NO").asInt(), 1);
  ASSERT_TRUE(q.locate({"ALLW_DED_CODE"}, {"b"}, true));
  // remove deletes the row from the table itself. The count that follows sees only O'BRIEN's A (NO
  // 1) and E2's :X (NO 3), which gives 2.
  q.remove();
  EXPECT_EQ(q.recordCount(), 1);

  Query count(conn(), "select count(*) as n from p_dtrxaw where no >= :low");
  count.setParam("LOW", 1);
  count.open();
  EXPECT_EQ(count.field("N").asInt(), 2);

  Query filtered(conn(), "SELECT ALLW_DED_CODE FROM P_DTRXAW");
  // The filter runs on rows the query returns. Of A and :X, only :X passes.
  filtered.setFilter([](Dataset& row) { return row.field("ALLW_DED_CODE").asString() != "A"; });
  filtered.open();
  EXPECT_EQ(filtered.recordCount(), 1);
  EXPECT_EQ(filtered.field("ALLW_DED_CODE").asString(), ":X");

  Query del(conn(), "DELETE FROM P_DTRXAW WHERE EMPCODE = :E");
  del.setParam("E", "E2");
  // execute returns the number of rows affected: the single E2 row.
  EXPECT_EQ(del.execute(), 1);
}

// testing::engineName gives each engine's run its name in the test output.
INSTANTIATE_TEST_SUITE_P(Engines, CursorTest, testing::kEngines, testing::engineName);

}  // namespace
}  // namespace kalvo::db
