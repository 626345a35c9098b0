// CPF scheme selection by fund class and years since PR approval, and the voluntary employer CPF.
#include "engine/statutory/cpf_scheme.h"

#include <gtest/gtest.h>

#include "engine/cpf_support.h"
#include "platform/base/error.h"

namespace kalvo::engine::testing {
namespace {

class CpfSchemeTest : public CpfFixture {};

// Every case prices a fresh employee in March 2015 with 2,000.00 of CPF wage. The PR classes move
// from PR1 to PR2 after 12 months and to PR3 after 24. PR_ER gives PR1_ER and PR2_ER in its first
// two years, then plain PR3.
TEST_F(CpfSchemeTest, SchemeByFundClassAndYearsSincePrApproval) {
  struct Case {
    const char* why;
    const char* fundLevy;
    DateTime prApproved;
    bool approvedInPeriod;  // as the levy step finds it
    const char* scheme;
    const char* prYears;
  };
  // Period March 2015.
  const Case cases[] = {
      {"citizen", "CLASS1", DateTime(), false, "S", "0"},
      {"approved this month", "PR", ymd(2015, 3, 20), false, "PR1", "0"},
      {"12 months ago: still the 1st year", "PR", ymd(2014, 3, 31), false, "PR1", "1"},
      {"13 months ago", "PR", ymd(2014, 2, 1), false, "PR2", "1.08"},
      {"24 months ago", "PR", ymd(2013, 3, 1), false, "PR2", "2"},
      {"25 months ago", "PR", ymd(2013, 2, 1), false, "PR3", "2.08"},
      {"no approval date: long past", "PR", DateTime(), false, "PR3", "115.25"},
      {"full employer, 1st year", "PR_ER", ymd(2014, 12, 1), false, "PR1_ER", "0.25"},
      {"full employer, 2nd year", "PR_ER", ymd(2013, 12, 1), false, "PR2_ER", "1.25"},
      {"full employer, 3rd year", "PR_ER", ymd(2012, 12, 1), false, "PR3", "2.25"},
      {"a levy class turned PR this month", "NONE", ymd(2015, 3, 2), true, "PR1", "0"},
  };
  // Each case gets its own code (S1, S2, …), so no case reads another case's employee or CPF rows.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string code = "S" + std::to_string(++n);
    addCpfEmployee(code, ymd(1980, 5, 5), c.fundLevy, c.prApproved);
    load(code, "201503", "E");
    // Set after load and before SelectCpfScheme, as the levy step would. With it, the "NONE" class
    // of the last case is priced as PR1.
    run->emp.PrApprovedInPeriod = c.approvedInPeriod;
    run->emp.CpfOrdinaryWage = run->emp.CpfTotalWage = money("2000");
    SelectCpfScheme(*run);
    EXPECT_EQ(run->emp.CpfScheme, c.scheme);
    EXPECT_EQ(run->emp.CpfBand, 5);  // 2,000.00 lies in the top band of every scheme
    // PR years are asserted only for the PR and levy classes; the citizen case's value is left
    // unchecked.
    if (std::string(c.fundLevy) != "CLASS1") {
      EXPECT_EQ(run->emp.PrYears, money(c.prYears));
    }
    // Every employee is born 5 May 1980, so every case in March 2015 has the same age: 34 years
    // and 10 months, 34.83.
    EXPECT_EQ(run->emp.AgeYears, money("34.83"));
    // Employee CPF is kept negative, so a value below zero shows that a contribution was priced.
    EXPECT_LT(employeeCpf(), Amount());
  }
  // The whole table of cases leaves nothing in the log apart from work-calendar messages.
  EXPECT_EQ(cpfMessages(), std::vector<std::string>{});
}

TEST_F(CpfSchemeTest, ClassesWithoutCpfGetNoWage) {
  addSummary("E1", "201503", "M", {"ORI_OWWAGE"}, {money("900")});
  load("E1", "201503", "E");
  // The class is overridden after load, so the employee's stored class plays no part.
  run->emp.FundLevy = "NONE";
  run->emp.CpfScheme = "S";
  run->emp.CpfTotalWage = money("2000");
  SelectCpfScheme(*run);
  // The CPF wage is zeroed and the scheme is kept. The other cycles' OW (900.00 from the "M" row)
  // is still summed, so that sum does not depend on the class.
  EXPECT_EQ(run->emp.CpfTotalWage, Amount());
  EXPECT_EQ(run->emp.CpfScheme, "S");  // kept: no lookup
  EXPECT_EQ(run->emp.OtherCyclesOwWage, money("900"));
  EXPECT_EQ(employeeCpf(), Amount());

  // A PR class whose approval lies after the period (the levy step's class change) is logged.
  addCpfEmployee("E2", ymd(1980, 5, 5), "CLASS1", ymd(2015, 5, 4));
  load("E2", "201503", "E");
  // E2 is stored as CLASS1 with approval in May 2015. Forcing "PR" makes the PR years of March
  // negative, which falls back to scheme NONE and logs the message below.
  run->emp.FundLevy = "PR";
  run->emp.CpfTotalWage = money("2000");
  SelectCpfScheme(*run);
  EXPECT_EQ(run->emp.CpfScheme, "NONE");
  EXPECT_EQ(run->emp.CpfTotalWage, Amount());
  EXPECT_EQ(employeeCpf(), Amount());
  EXPECT_EQ(cpfMessages(),
            std::vector<std::string>{
                "Employee#E2 invalid negative PR year!. System defaults to [NONE] Levy scheme. "});
}

TEST_F(CpfSchemeTest, VoluntaryCpfOfHalfAPercent) {
  struct Case {
    const char* ow;
    const char* aw;
    const char* amount;
  };
  const Case cases[] = {
      {"5000", "0", "22"},     // a flat 22.00 from 4,500.00 without AW
      {"5000", "1000", "28"},  // 23.00 + 5.00
      {"1234", "0", "6"},      // 6.17 to whole dollars
      {"0", "0", "0"},
  };
  // The pay header row is needed because the voluntary item is posted under the header that the
  // run finds.
  addHeader("E1", "E", "2000");
  load("E1", "201503", "E");
  ASSERT_TRUE(run->payHeader().findKey({"201503", "E", "E1"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ow + std::string(" ") + c.aw);
    run->emp.CpfOrdinaryWage = money(c.ow);
    run->emp.CpfAwSubject = money(c.aw);
    // The same call both returns the amount and posts it as the employee's VOLEMPER item. Each
    // case is therefore checked in both places.
    EXPECT_EQ(PostVoluntaryCpfHalfPercent(*run), money(c.amount));
    EXPECT_EQ(itemAmount("E1", "E", "VOLEMPER"), money(c.amount));
  }
  // Every run rewrites the one "VOLEMPER" item.
  EXPECT_EQ(company.count("P_DTRXAW", "ALLW_DED_CODE", "VOLEMPER"), 1);
}

TEST_F(CpfSchemeTest, VoluntaryCpfAtARate) {
  addHeader("E1", "E", "2000");
  load("E1", "201503", "E");
  ASSERT_TRUE(run->payHeader().findKey({"201503", "E", "E1"}));
  run->emp.CpfOrdinaryWage = money("6000");
  // From September 2011 the OW counts up to 5,000.00.
  EXPECT_EQ(PostVoluntaryCpfAtRate(*run, "3.0"), money("150"));
  run->emp.CpfAwSubject = money("1000");
  EXPECT_EQ(PostVoluntaryCpfAtRate(*run, "3.0"), money("180"));
  EXPECT_EQ(itemAmount("E1", "E", "VOLEMPER"), money("180"));
  run->PayPeriod = "201108";
  run->emp.CpfAwSubject = Amount();
  // Before September 2011 the whole 6,000.00 OW counts with no cap, so 3 % is again 180.00.
  EXPECT_EQ(PostVoluntaryCpfAtRate(*run, "3.0"), money("180"));

  // A rate that is not a number fails before any row is touched.
  run->PayPeriod = "201503";
  // A comma decimal is rejected with Error, and the item keeps the 180.00 posted before.
  EXPECT_THROW(PostVoluntaryCpfAtRate(*run, "3,0"), Error);
  EXPECT_EQ(itemAmount("E1", "E", "VOLEMPER"), money("180"));
}

}  // namespace
}  // namespace kalvo::engine::testing
