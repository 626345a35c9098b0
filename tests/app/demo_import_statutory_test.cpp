// An import of the demo workbooks charges the SDF, the foreign-worker levy, the union dues and
// the self-help funds of every imported employee by the demo company's tables, in the end-month
// and the mid-month run.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/import_run.h"
#include "demo_staff.h"
#include "demo_statutory.h"
#include "import_run_support.h"
#include "platform/base/amount.h"
#include "platform/db/table.h"

namespace kalvo::app::importtest {
namespace {

Amount money(const char* text) { return Amount::parse(text); }

class DemoImportStatutoryTest : public DemoImportFixture {
 protected:
  void importCycle(const std::string& cycle) {
    login_.payCycle = login_.editCycle = cycle;
    ImportSettings settings;
    settings.folder = demo_.importFolder;
    ASSERT_EQ(import(settings), ImportOutcome::Completed);
  }
  Amount header(const std::string& emp, const std::string& cycle, const char* column) {
    db::Table h(*conn_, "P_HTRX");
    h.setIndex("PERIOD;CYCLE;EMPCODE");
    h.open();
    return h.findKey({"201503", cycle, emp}) ? h.field(column).asAmount() : Amount();
  }
  // The pay item's amount (0 when there is none).
  Amount item(const std::string& emp, const std::string& cycle, const std::string& code) {
    db::Table t(*conn_, "P_DTRXAW");
    t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");
    t.open();
    return t.findKey({"201503", cycle, emp, code}) ? t.field("AMOUNT").asAmount() : Amount();
  }
};

// The demo's figures by hand: the published SDF (0.25%, at least 2.00, at most 11.25), the
// demo's fund and union brackets and its levy of CLASS2 (9.00 a day, 265.00 a month in the first
// half of 2015). Every imported employee's CPF and fund wage of March is the end-month basic pay
// (the demo's allowances and bonus do not enter them), its union wage the month's basic pay.
// The mid-month run charges none of them.
TEST_F(DemoImportStatutoryTest, SdfLevyAndFundsOfEveryImportedEmployee) {
  const std::vector<demo::StaffMember> staff = demo::planStaff(demo_.employees);
  for (const char* cycle : {"M", "E"}) importCycle(cycle);
  auto bracket = [](const std::string& code, Amount wage) {
    for (const demo::FundBracket& b : demo::demoFundBrackets()) {
      if (b.code == code && b.from <= wage && wage <= b.to) return b.contribution;
    }
    return Amount();
  };
  auto sdf = [](Amount wage) {
    Amount v = Amount::fromDouble(std::round(wage.toDouble() * 0.25) / 100.0);
    if (v < money("2")) v = money("2");
    return v > money("11.25") ? money("11.25") : v;
  };
  // The foreign workers' levy in March: a whole month, or the days of the pass in March.
  const std::map<std::string, const char*> levies = {
      {"E00004", "265"}, {"E00006", "90"},   // pass cancelled on the 11th: 10 days
      {"E00008", "99"},                      // new pass from the 21st: 11 days
      {"E00014", "265"}, {"E00016", "180"},  // pass expiring on the 20th: 20 days
      {"E00026", "265"}, {"E00028", "265"}};
  int checked = 0;
  for (const demo::StaffMember& s : staff) {
    if (!s.hasHeader || s.stopped) continue;
    SCOPED_TRACE(s.code);
    ++checked;
    const Amount basic = header(s.code, "E", "BASIC");
    const Amount monthBasic = basic + (s.semiMonthly ? header(s.code, "M", "BASIC") : Amount());
    const std::string fundCode = s.selfHelpFund == "MOSQ" ? "MOSQ2" : s.selfHelpFund;
    EXPECT_EQ(header(s.code, "E", "SDF"), sdf(basic));
    const auto levy = levies.find(s.code);
    EXPECT_EQ(header(s.code, "E", "FWL"), levy == levies.end() ? Amount() : money(levy->second));
    if (!s.selfHelpFund.empty()) {
      EXPECT_EQ(item(s.code, "E", s.selfHelpFund), -bracket(fundCode, basic));
    }
    EXPECT_EQ(item(s.code, "E", "UNION"), s.unionMember ? -bracket("UNION", monthBasic) : Amount());
    if (s.semiMonthly) {
      EXPECT_EQ(header(s.code, "M", "SDF"), Amount());
      EXPECT_EQ(header(s.code, "M", "FWL"), Amount());
      EXPECT_EQ(item(s.code, "M", "UNION"), Amount());
    }
  }
  EXPECT_EQ(checked, 27);
  EXPECT_EQ(levies.size(), 7u);
  EXPECT_EQ(errorLog(), std::vector<std::string>{});
  EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kalvo::app::importtest
