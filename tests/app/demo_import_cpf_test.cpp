// An import of the demo workbooks, mid-month run first and end of the month after, prices every
// demo employee's CPF of March 2015 as the published rules give it, to the dollar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_pay_support.h"
#include "demo_staff.h"
#include "platform/base/amount.h"
#include "support/values.h"

namespace kalvo::app::importtest {
namespace {

using test::money;

// The published rates of 2015 (private sector, monthly) by scheme and age group: A the employer
// rate from 50.01 to 500.00, T and E the total and employee rates above 750.00, G the employee's
// graduation from 500.01 to 750.00.
struct Published {
  double a, t, e, g;
};
enum Residency { kNoCpf, kCitizen, kPr1, kPr2, kPr1FullEmployer, kPr2FullEmployer };
const Published kRates2015[6][5] = {
    {},
    {{0.17, 0.37, 0.20, 0.6},
     {0.16, 0.35, 0.19, 0.57},
     {0.12, 0.25, 0.13, 0.39},
     {0.085, 0.16, 0.075, 0.225},
     {0.075, 0.125, 0.05, 0.15}},
    {{0.04, 0.09, 0.05, 0.15},
     {0.04, 0.09, 0.05, 0.15},
     {0.04, 0.09, 0.05, 0.15},
     {0.035, 0.085, 0.05, 0.15},
     {0.035, 0.085, 0.05, 0.15}},
    {{0.09, 0.24, 0.15, 0.45},
     {0.09, 0.24, 0.15, 0.45},
     {0.06, 0.185, 0.125, 0.375},
     {0.035, 0.11, 0.075, 0.225},
     {0.035, 0.085, 0.05, 0.15}},
    {{0.17, 0.22, 0.05, 0.15},
     {0.16, 0.21, 0.05, 0.15},
     {0.12, 0.17, 0.05, 0.15},
     {0.085, 0.135, 0.05, 0.15},
     {0.075, 0.125, 0.05, 0.15}},
    {{0.17, 0.32, 0.15, 0.45},
     {0.16, 0.31, 0.15, 0.45},
     {0.12, 0.245, 0.125, 0.375},
     {0.085, 0.16, 0.075, 0.225},
     {0.075, 0.125, 0.05, 0.15}},
};

// Whole cents of a money amount, so the published arithmetic runs on integers.
int64_t cents(Amount a) { return a.raw() / 100; }

// The month's contributions by the published rules: the total rounded to the dollar (50 cents
// up), the employee share without its cents, the employer share the rest. Rates are applied in
// ten-thousandths of a cent to stay exact.
std::pair<Amount, Amount> publishedCpf(const Published& r, Amount ow, Amount aw) {
  const int64_t tw = cents(ow) + cents(aw);
  auto permille = [](double rate) { return static_cast<int64_t>(rate * 100000 + 0.5); };
  int64_t total = 0;     // in 1/100,000 of a cent
  int64_t employee = 0;  // the same
  if (tw <= 5000) {
    return {};
  } else if (tw <= 50000) {
    total = permille(r.a) * tw;
  } else if (tw <= 75000) {
    employee = permille(r.g) * (tw - 50000);
    total = permille(r.a) * tw + employee;
  } else {
    const int64_t wage = std::min<int64_t>(cents(ow), 500000) + cents(aw);
    total = permille(r.t) * wage;
    employee = permille(r.e) * wage;
  }
  const int64_t unit = 100 * 100000;  // one dollar
  const int64_t totalDollars = (total + unit / 2) / unit;
  const int64_t employeeDollars = employee / unit;
  return {Amount::fromUnits(-employeeDollars), Amount::fromUnits(totalDollars - employeeDollars)};
}

// Whole months from a date's month to March 2015.
int monthsToMarch2015(DateTime d) { return 2015 * 12 + 3 - (d.year() * 12 + d.month()); }

Residency residencyOf(const demo::StaffMember& s) {
  if (s.fundLevy == "CLASS1") return kCitizen;
  if (s.fundLevy != "PR" && s.fundLevy != "PR_ER") return kNoCpf;
  const int months = monthsToMarch2015(s.prApproved);
  const bool fullEmployer = s.fundLevy == "PR_ER";
  if (months < 0) return kNoCpf;  // not yet a permanent resident
  if (months <= 12) return fullEmployer ? kPr1FullEmployer : kPr1;
  if (months <= 24) return fullEmployer ? kPr2FullEmployer : kPr2;
  return kCitizen;
}

// 50 and below, above 50 to 55, ..., above 65: a group starts the month after the birthday's.
int ageGroupOf(const demo::StaffMember& s) {
  const int months = monthsToMarch2015(s.born);
  int group = 0;
  for (int limit : {50, 55, 60, 65}) {
    if (months > limit * 12) ++group;
  }
  return group;
}

class DemoImportCpfTest : public DemoPayFixture {
 protected:
  std::pair<Amount, Amount> headerCpf(const std::string& emp, const std::string& cycle) {
    return {headerOf(emp, cycle, "CPFEMPEE"), headerOf(emp, cycle, "CPFEMPER")};
  }
};

TEST_F(DemoImportCpfTest, EveryDemoEmployeeGetsThePublishedCpf) {
  importCycle("M");
  importCycle("E");
  const std::vector<demo::StaffMember> staff = demo::planStaff(demo_.employees);
  int priced = 0;
  for (const demo::StaffMember& s : staff) {
    if (!s.hasHeader || s.stopped) continue;
    SCOPED_TRACE(s.code);
    auto [ow, aw] = cpfWagesOf(s.code, "E");
    if (s.semiMonthly) {
      // The mid-month run deducts no CPF (PAYPARA1.DEDUCT_MID_CPF "F"); the end of the month
      // pays the month's CPF on both runs' wages.
      EXPECT_EQ(headerCpf(s.code, "M"), std::make_pair(Amount(), Amount()));
      const auto [midOw, midAw] = cpfWagesOf(s.code, "M");
      ow += midOw;
      aw += midAw;
    }
    const Residency residency = residencyOf(s);
    const std::pair<Amount, Amount> expected =
        residency == kNoCpf ? std::pair<Amount, Amount>()
                            : publishedCpf(kRates2015[residency][ageGroupOf(s)], ow, aw);
    EXPECT_EQ(headerCpf(s.code, "E"), expected)
        << "OW " << ow.toString(2) << " AW " << aw.toString(2);
    if (!expected.first.isZero()) ++priced;
  }
  EXPECT_EQ(priced, 19);
  EXPECT_EQ(errorLog(), std::vector<std::string>{});
}

// Ten of them worked by hand from the month's wages (the end of the month, with the mid-month run
// for the semi-monthly) and the published rates of 2015.
TEST_F(DemoImportCpfTest, TenDemoEmployeesByHand) {
  importCycle("M");
  importCycle("E");
  struct Case {
    const char* emp;
    const char* ow;
    const char* aw;
    const char* employee;
    const char* employer;
    const char* why;
  };
  const Case cases[] = {
      {"E00001", "3944.83", "0", "-749", "632",
       "citizen of 53: 35 % = 1,380.69 -> 1,381; 19 % = 749.52 -> 749"},
      {"E00011", "3626.71", "3000", "-861", "796",
       "citizen of 57 with the AWS bonus: 25 % of 6,626.71 = 1,656.68 -> 1,657; 13 % = 861.47"},
      {"E00021", "3614.86", "0", "-271", "307",
       "citizen of 62: 16 % = 578.38 -> 578; 7.5 % = 271.11"},
      {"E00023", "2256.97", "0", "-112", "170",
       "citizen of 69: 12.5 % = 282.12 -> 282; 5 % = 112.85"},
      {"E00022", "5085.68", "0", "-1000", "850", "OW above the ceiling: 37 % / 20 % of 5,000.00"},
      {"E00015", "2787.50", "0", "-139", "112",
       "PR in the 1st year: 9 % = 250.88 -> 251; 5 % = 139.38"},
      {"E00025", "3000", "0", "-450", "270", "PR in the 2nd year: 24 % = 720; 15 % = 450"},
      {"E00017", "2955", "0", "-147", "503",
       "PR in the 1st year, full employer: 22 % = 650.10 -> 650; 5 % = 147.75"},
      {"E00027", "2993.69", "0", "-449", "509",
       "PR in the 2nd year, full employer: 32 % = 957.98 -> 958; 15 % = 449.05"},
      {"E00010", "2932.06", "0", "-146", "118",
       "PR from 2 March: 1st year, 9 % = 263.89 -> 264; 5 % = 146.60"},
  };
  const std::vector<demo::StaffMember> staff = demo::planStaff(demo_.employees);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.emp) + ": " + c.why);
    std::pair<Amount, Amount> wages = cpfWagesOf(c.emp, "E");
    for (const demo::StaffMember& s : staff) {
      if (s.code != c.emp || !s.semiMonthly) continue;
      const std::pair<Amount, Amount> mid = cpfWagesOf(c.emp, "M");
      wages = {wages.first + mid.first, wages.second + mid.second};
    }
    EXPECT_EQ(wages, std::make_pair(money(c.ow), money(c.aw)));
    EXPECT_EQ(headerCpf(c.emp, "E"), std::make_pair(money(c.employee), money(c.employer)));
  }
  // A foreign worker and a PR approved only after March pay none.
  EXPECT_EQ(headerCpf("E00004", "E"), std::make_pair(Amount(), Amount()));
  EXPECT_EQ(headerCpf("E00007", "E"), std::make_pair(Amount(), Amount()));
}

}  // namespace
}  // namespace kalvo::app::importtest
