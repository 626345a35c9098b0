// An import of the demo workbooks, mid-month run first and end of the month after, charges the
// SDF, the foreign-worker levy, the union dues and the self-help funds of every imported employee
// by the demo company's tables; the mid-month run charges none of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "demo_pay_support.h"
#include "demo_staff.h"
#include "demo_statutory.h"
#include "platform/base/amount.h"
#include "support/values.h"

namespace kalvo::app::importtest {
namespace {

using test::money;

// The month's SDF by the published rule: 0.25 % of the wage cut to 4,500.00, to the cent (half a
// cent up), at least 2.00.
Amount publishedSdf(Amount wage) {
  const int64_t cents = std::min(wage, money("4500")).raw() / 100;
  if (cents <= 0) return {};
  const int64_t sdfCents = (cents * 25 + 5000) / 10000;
  const Amount sdf = Amount::fromRaw(sdfCents * 100);
  return std::max(sdf, money("2"));
}

// The demo's bracket amount of a fund code for a wage (0 outside every bracket).
Amount bracketOf(const std::string& code, Amount wage) {
  for (const demo::FundBracket& b : demo::demoFundBrackets()) {
    if (b.code == code && b.from <= wage && wage <= b.to) return b.contribution;
  }
  return {};
}

class DemoImportStatutoryTest : public DemoPayFixture {
 protected:
  void SetUp() override {
    DemoPayFixture::SetUp();
    if (IsSkipped()) return;
    for (const char* cycle : {"M", "E"}) importCycle(cycle);
  }
  // The month's wage: the OW and AW of the end-month run and of the mid-month run. It is the SDF
  // and fund wage of every demo employee: the CPF wage of those who pay CPF; for the others the
  // end-month wage before the statutory steps and the mid-month wage, which bore no CPF and is
  // kept as the mid-month run's NSPOT.
  Amount monthWage(const demo::StaffMember& s) {
    const auto [ow, aw] = cpfWagesOf(s.code, "E");
    const auto [midOw, midAw] =
        s.semiMonthly ? cpfWagesOf(s.code, "M") : std::pair<Amount, Amount>();
    return ow + aw + midOw + midAw;
  }
  // The union wage: basic and no-pay leave of both runs and the end-month run's items whose pay
  // codes are part of it (IS_PRORATE: the demo's ALW1 and ALW2).
  Amount unionWage(const demo::StaffMember& s) {
    Amount wage = headerOf(s.code, "E", "BASIC") + headerOf(s.code, "E", "TOTAL_NPL") +
                  itemOf(s.code, "E", "ALW1") + itemOf(s.code, "E", "ALW2");
    if (s.semiMonthly) wage += headerOf(s.code, "M", "BASIC") + headerOf(s.code, "M", "TOTAL_NPL");
    return wage;
  }
};

// The levy of CLASS2 in the first half of 2015 is 9.00 a day and 265.00 a month (the demo's
// illustrative rates): a whole month, or the days of the pass in March.
TEST_F(DemoImportStatutoryTest, EveryImportedEmployeeByTheDemoTables) {
  const std::map<std::string, const char*> levies = {
      {"E00004", "265"}, {"E00006", "90"},   // pass cancelled on the 11th: 10 days
      {"E00008", "99"},                      // new pass from the 21st: 11 days
      {"E00014", "265"}, {"E00016", "180"},  // pass expiring on the 20th: 20 days
      {"E00026", "265"}, {"E00028", "265"}};
  int checked = 0;
  for (const demo::StaffMember& s : demo::planStaff(demo_.employees)) {
    if (!s.hasHeader || s.stopped) continue;
    SCOPED_TRACE(s.code);
    ++checked;
    const Amount wage = monthWage(s);
    EXPECT_EQ(headerOf(s.code, "E", "SDF"), publishedSdf(wage)) << wage.toString(2);
    const auto levy = levies.find(s.code);
    EXPECT_EQ(headerOf(s.code, "E", "FWL"), levy == levies.end() ? Amount() : money(levy->second));
    if (!s.selfHelpFund.empty()) {
      // The mosque fund's brackets of periods from 200903 are those of "MOSQ2".
      const std::string bracketCode = s.selfHelpFund == "MOSQ" ? "MOSQ2" : s.selfHelpFund;
      EXPECT_EQ(itemOf(s.code, "E", s.selfHelpFund), -bracketOf(bracketCode, wage));
    }
    EXPECT_EQ(itemOf(s.code, "E", "UNION"),
              s.unionMember ? -bracketOf("UNION", unionWage(s)) : Amount());
    if (s.semiMonthly) {
      EXPECT_EQ(headerOf(s.code, "M", "SDF"), Amount());
      EXPECT_EQ(headerOf(s.code, "M", "FWL"), Amount());
      EXPECT_EQ(itemOf(s.code, "M", "UNION"), Amount());
      if (!s.selfHelpFund.empty()) {
        EXPECT_EQ(itemOf(s.code, "M", s.selfHelpFund), Amount());
      }
    }
  }
  EXPECT_EQ(checked, 27);
  EXPECT_EQ(errorLog(), std::vector<std::string>{});
  EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{});
}

// Ten of them worked by hand: the month's wage as the end-month and mid-month headers and items
// give it, the published SDF on it, the demo's brackets (CDAC 1.00 from 2,000.01 and 1.50 from
// 3,500.01; MOSQ2 3.50 from 2,000.01; SINDA 1.00 up to 2,000.00, 3.00 from 2,000.01 and 9.00 from
// 5,000.01; union 6.00 up to 2,000.00, 9.00 to 3,500.00, 12.00 to 5,000.00) and the levy of CLASS2.
TEST_F(DemoImportStatutoryTest, TenEmployeesByHand) {
  struct Case {
    const char* emp;
    const char* wage;
    const char* sdf;
    const char* levy;
    const char* fund;      // the self-help fund's item
    const char* unionDue;  // the "UNION" item
    const char* why;
  };
  const Case cases[] = {
      {"E00001", "3944.83", "9.86", "0", "-1.50", "-9",
       "citizen, CDAC: 9.862 -> 9.86; union wage 3,000.00 + transport 150.00"},
      {"E00003", "2203.35", "5.51", "0", "-3.50", "0",
       "daily, both runs, mosque fund: 1,175.21 + 1,028.14; 5.508 -> 5.51"},
      {"E00004", "1177.75", "2.94", "265", "0", "0",
       "foreign worker, whole month: 650.66 + 527.09 of the mid-month NSPOT; 2.944 -> 2.94"},
      {"E00006", "1734.30", "4.34", "90", "0", "0",
       "pass cancelled on 11 March: 10 days x 9.00; 4.336 -> 4.34"},
      {"E00008", "5053.63", "11.25", "99", "0", "0",
       "new pass from 21 March: 11 days x 9.00; the wage, 4,613.52 and relief duty of 2 days x "
       "182.69 + 3 hours x 24.91 at the group rate of 4,750.00 = 440.11, cut to 4,500.00"},
      {"E00010", "2932.06", "7.33", "0", "-1", "-9",
       "PR from Monday 2 March, the month's first working day: no proration (24 of 24 working "
       "days); union wage 1,235.00 - 24.38 + meal 60.00 + 1,045.00 = 2,315.62"},
      {"E00013", "1797.69", "4.49", "0", "-1", "-6",
       "leaves on 25 March: 8.5 days of 80.00 at the end of the month, 827.69 + 970.00; 4.494 -> "
       "4.49; SINDA; union wage 680.00 - 82.31 + meal 60.00 + 880.00 = 1,537.69"},
      {"E00016", "1944.90", "4.86", "180", "0", "0",
       "pass expiring on 20 March: 20 days x 9.00; 4.862 -> 4.86"},
      {"E00022", "5085.68", "11.25", "0", "-9", "-12",
       "SINDA above 5,000.00; union wage 2,550.00 - 46.16 + 150.00 + 1,700.00 = 4,353.84"},
      {"E00007", "3256.08", "8.14", "0", "-2", "-9",
       "PR only from April, no CPF: EUCF on the wage before the statutory steps; union wage "
       "2,800.00 + 150.00"},
  };
  std::map<std::string, demo::StaffMember> staff;
  for (const demo::StaffMember& s : demo::planStaff(demo_.employees)) staff[s.code] = s;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.emp) + ": " + c.why);
    const demo::StaffMember& s = staff.at(c.emp);
    EXPECT_EQ(monthWage(s), money(c.wage));
    EXPECT_EQ(headerOf(c.emp, "E", "SDF"), money(c.sdf));
    EXPECT_EQ(headerOf(c.emp, "E", "FWL"), money(c.levy));
    if (!s.selfHelpFund.empty()) {
      EXPECT_EQ(itemOf(c.emp, "E", s.selfHelpFund), money(c.fund));
    }
    EXPECT_EQ(itemOf(c.emp, "E", "UNION"), money(c.unionDue));
  }
}

}  // namespace
}  // namespace kalvo::app::importtest
