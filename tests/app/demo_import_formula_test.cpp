// An import of the demo company's own workbooks computes its formula-based pay items.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/import_run.h"
#include "import_run_support.h"
#include "platform/base/amount.h"
#include "platform/db/table.h"

namespace kalvo::app::importtest {
namespace {

class DemoImportFormulaTest : public BothEnginesImportFixture {};

// The pay items of 201503 cycle "E" by employee and code (the first item of a code).
std::map<std::string, std::map<std::string, Amount>> endCycleItems(db::Connection& conn) {
  std::map<std::string, std::map<std::string, Amount>> items;
  db::Table t(conn, "P_DTRXAW");
  t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");
  t.open();
  for (t.first(); !t.eof(); t.next()) {
    if (t.field("PERIOD").asString() != "201503" || t.field("CYCLE").asString() != "E") continue;
    items[t.field("EMPCODE").asString()].emplace(t.field("ALLW_DED_CODE").asString(),
                                                 t.field("AMOUNT").asAmount());
  }
  return items;
}

Amount amountOf(const std::map<std::string, Amount>& items, const std::string& code) {
  auto it = items.find(code);
  return it == items.end() ? Amount() : it->second;
}

TEST_P(DemoImportFormulaTest, ImportOfTheDemoWorkbooksComputesTheFormulaItems) {
  ImportSettings settings;
  settings.folder = demo_.importFolder;
  ASSERT_EQ(import(settings), ImportOutcome::Completed);
  ASSERT_FALSE(log_.lines.empty());
  EXPECT_EQ(log_.lines.back(), "Process Complete !");
  // Every employee with a pay header was posted and recomputed without an error.
  for (const std::string& line : log_.lines) EXPECT_EQ(line.find("ERROR CODE"), std::string::npos);
  EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{});
  EXPECT_GE(indexOf("[E00001] processed "), 0);
  EXPECT_GE(indexOf("[E00030] processed "), 0);
  EXPECT_GE(indexOf("EMPLOYEE [E00018] not found in P_HTRX table "), 0);

  // The user's formula variables hold the last employee with formula items, E00029 (monthly,
  // paid twice a month, 3,600.00 a month: 60% of it in cycle "E"; 3 day shifts imported; a
  // calendar of 24 working days in March), filled from the demo's FORMULA definitions.
  {
    db::Table v(*conn_, "FORTRX");
    v.setIndex("USERID");
    v.open();
    ASSERT_TRUE(v.findKey({login_.loginUserId}));
    EXPECT_EQ(v.field("A01").asAmount().toString(2), "5.50");     // days worked per week
    EXPECT_EQ(v.field("A02").asAmount().toString(2), "2160.00");  // basic pay
    EXPECT_EQ(v.field("A04").asAmount().toString(2), "3.00");     // day shifts
    EXPECT_EQ(v.field("A05").asAmount().toString(2), "24.00");    // pay days of the month
    EXPECT_EQ(v.field("B01").asString(), "E");
    EXPECT_EQ(v.field("B02").asString(), "201503");
  }

  const auto items = endCycleItems(*conn_);
  int siteAllowances = 0, uniformDeductions = 0, advances = 0;
  for (const auto& [emp, codes] : items) {
    SCOPED_TRACE(emp);
    const Amount alw1 = amountOf(codes, "ALW1");
    if (codes.count("FALW")) {  // "<ALW1>*2"
      ++siteAllowances;
      EXPECT_EQ(codes.at("FALW").toString(2), (alw1 + alw1).toString(2));
    }
    if (codes.count("FDED")) {  // "-100-<DED1>"
      ++uniformDeductions;
      EXPECT_EQ(codes.at("FDED").toString(2),
                (Amount() - Amount::fromUnits(100) - amountOf(codes, "DED1")).toString(2));
    }
    if (codes.count("ADVN")) {  // if [ALW1] > 100 then -50 else -20
      ++advances;
      EXPECT_EQ(codes.at("ADVN").toString(2), alw1 > Amount::fromUnits(100) ? "-50.00" : "-20.00");
    }
  }
  // E00001, E00006, ..., E00026; E00001, E00007, ..., E00025; E00001, E00008, ..., E00029.
  EXPECT_EQ(siteAllowances, 6);
  EXPECT_EQ(uniformDeductions, 5);
  EXPECT_EQ(advances, 5);

  // A few by hand from the demo's data.
  EXPECT_EQ(amountOf(items.at("E00001"), "FALW").toString(2), "300.00");
  EXPECT_EQ(amountOf(items.at("E00006"), "FALW").toString(2), "0.00");
  EXPECT_EQ(amountOf(items.at("E00001"), "FDED").toString(2), "-70.00");
  EXPECT_EQ(amountOf(items.at("E00007"), "FDED").toString(2), "-100.00");
  EXPECT_EQ(amountOf(items.at("E00008"), "ADVN").toString(2), "-50.00");
  EXPECT_EQ(amountOf(items.at("E00015"), "ADVN").toString(2), "-20.00");
}

TEST_P(DemoImportFormulaTest, ImportingTheSameWorkbooksAgainLeavesThePayItemsAsTheyWere) {
  ImportSettings settings;
  settings.folder = demo_.importFolder;
  ASSERT_EQ(import(settings), ImportOutcome::Completed);
  const auto first = endCycleItems(*conn_);
  ASSERT_EQ(import(settings), ImportOutcome::Completed);
  EXPECT_EQ(log_.lines.back(), "Process Complete !");
  EXPECT_EQ(endCycleItems(*conn_), first);
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoImportFormulaTest,
                         ::testing::Values(db::Dialect::Sqlite, db::Dialect::Postgres), engineName);

}  // namespace
}  // namespace kalvo::app::importtest
