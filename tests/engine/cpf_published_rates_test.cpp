// Monthly CPF of 2014 and 2015 through the engine over the demo company's CPFNEW2 rows, against
// contributions worked by hand from the published rates: total rounded to the dollar (50 cents
// up), employee share without its cents, employer share the rest; OW counts up to 5,000.00.
#include <gtest/gtest.h>

#include "engine/cpf_support.h"

namespace kalvo::engine::testing {
namespace {

// One employee-month priced through the engine, with the expected shares worked by hand in `why`.
struct MonthCase {
  // The rate arithmetic behind the expected shares, shown as the trace label.
  const char* why;
  // Pay period as YYYYMM; 2015 cases use March and 2014 cases use June, the months the ages below
  // are worked for.
  const char* period;
  const char* fundLevy;  // "CLASS1" citizen, "PR", "PR_ER"
  // Birth date; the age bands are chosen from the whole months between the birth month and the
  // period.
  DateTime dob;
  // PR approval date; citizens pass kNone.
  DateTime prApproved;
  // Ordinary and additional wages as money strings; OW counts only up to 5,000.00, so 6,000.00
  // prices like 5,000.00.
  const char* ow;
  const char* aw;
  const char* employee;  // negative
  // Rounded total less the employee share. For example, 1,350.00 at 0.37 is 499.50, which rounds
  // up to 500; the employee's 0.20 is 270, leaving 230 for the employer.
  const char* employer;
};

// Ages in March 2015 (June 2014) are whole months since the birth month / 12.
const DateTime kAge35 = ymd(1980, 1, 10);   // 35.17 (2014: 34.42)
const DateTime kAge50 = ymd(1965, 3, 20);   // 50.00: the birthday's month is still "50 and below"
const DateTime kAge50p = ymd(1965, 2, 5);   // 50.08: the month after it is "above 50"
const DateTime kAge52 = ymd(1962, 11, 1);   // 52.33 (2014: 51.58)
const DateTime kAge55 = ymd(1960, 3, 1);    // 55.00
const DateTime kAge57 = ymd(1957, 11, 1);   // 57.33 (2014: 56.58)
const DateTime kAge62 = ymd(1952, 11, 1);   // 62.33 (2014: 61.58)
const DateTime kAge65 = ymd(1950, 3, 31);   // 65.00
const DateTime kAge65p = ymd(1950, 2, 28);  // 65.08
const DateTime kAge70 = ymd(1944, 11, 1);   // 70.33 (2014: 69.58)
// PR approvals: March 2015 in the 1st (6 months), 2nd (16 months) and 3rd year; June 2014 the same.
const DateTime kPr1Of2015 = ymd(2014, 9, 15);
// Nov 2013 to March 2015 is 16 months, the second year.
const DateTime kPr2Of2015 = ymd(2013, 11, 1);
// Dec 2013 to June 2014 is 6 months, the first year.
const DateTime kPr1Of2014 = ymd(2013, 12, 1);
// Feb 2013 to June 2014 is 16 months, the second year.
const DateTime kPr2Of2014 = ymd(2013, 2, 1);
// Used for both periods; it falls in the third year or later for each.
const DateTime kPr3 = ymd(2011, 6, 14);
// A default DateTime, passed as the approval date of employees who are not PRs.
const DateTime kNone;

// clang-format off
const MonthCase kCases[] = {
    // 2015, citizen, 50 and below: A 0.17, T 0.37, E 0.20, G 0.6.
    {"TW 50.00: nil",                      "201503", "CLASS1", kAge35, kNone, "50", "0", "0", "0"},
    {"50.01: 0.17 x 50.01 = 8.50 -> 9",    "201503", "CLASS1", kAge35, kNone, "50.01", "0", "0", "9"},
    {"500.00: 85.00, employer only",       "201503", "CLASS1", kAge35, kNone, "500", "0", "0", "85"},
    {"500.01: 85.00 + 0.6 x 0.01",         "201503", "CLASS1", kAge35, kNone, "500.01", "0", "0", "85"},
    {"750.00: 127.50 + 150.00 = 277.50",   "201503", "CLASS1", kAge35, kNone, "750", "0", "-150", "128"},
    {"750.01: 0.37 x 750.01 = 277.50",     "201503", "CLASS1", kAge35, kNone, "750.01", "0", "-150", "128"},
    {"600.00: 102 + 60 (worked example)",  "201503", "CLASS1", kAge35, kNone, "600", "0", "-60", "102"},
    {"3,000.00: 1,110.00",                 "201503", "CLASS1", kAge35, kNone, "3000", "0", "-600", "510"},
    {"1,350.00: 499.50 rounds up",         "201503", "CLASS1", kAge35, kNone, "1350", "0", "-270", "230"},
    {"5,000.00: 1,850.00",                 "201503", "CLASS1", kAge35, kNone, "5000", "0", "-1000", "850"},
    {"6,000.00: OW capped at 5,000.00",    "201503", "CLASS1", kAge35, kNone, "6000", "0", "-1000", "850"},
    {"bonus month: 0.37 x 6,000.00",       "201503", "CLASS1", kAge35, kNone, "3000", "3000", "-1200", "1020"},
    {"bonus: 0.37 x (5,000 + 10,000)",     "201503", "CLASS1", kAge35, kNone, "6000", "10000", "-3000", "2550"},
    // 2015, the other age groups of citizens.
    {"age 50.00: still 50 and below",      "201503", "CLASS1", kAge50, kNone, "2000", "0", "-400", "340"},
    {"age 50.08: 0.35 / 0.19",             "201503", "CLASS1", kAge50p, kNone, "2000", "0", "-380", "320"},
    {"age 55.00: 0.35 / 0.19",             "201503", "CLASS1", kAge55, kNone, "2000", "0", "-380", "320"},
    {"age 57: 0.25 / 0.13",                "201503", "CLASS1", kAge57, kNone, "2000", "0", "-260", "240"},
    {"age 57, 612.34: 73.48 + 0.39 x 112.34", "201503", "CLASS1", kAge57, kNone, "612.34", "0", "-43", "74"},
    {"age 62: 0.16 / 0.075",               "201503", "CLASS1", kAge62, kNone, "4000", "0", "-300", "340"},
    {"age 65.00: 0.16 / 0.075",            "201503", "CLASS1", kAge65, kNone, "4000", "0", "-300", "340"},
    {"age 65.08: 0.125 / 0.05",            "201503", "CLASS1", kAge65p, kNone, "2000", "0", "-100", "150"},
    {"age 70, 6,000.00: 0.125 x 5,000",    "201503", "CLASS1", kAge70, kNone, "6000", "0", "-250", "375"},
    // 2015, permanent residents.
    {"PR 1st year, 600.00: 24 + 15",       "201503", "PR", kAge35, kPr1Of2015, "600", "0", "-15", "24"},
    {"PR 1st year: 0.09 / 0.05",           "201503", "PR", kAge35, kPr1Of2015, "2000", "0", "-100", "80"},
    {"PR 1st year above 60: 0.085",        "201503", "PR", kAge62, kPr1Of2015, "2000", "0", "-100", "70"},
    {"PR 2nd year: 0.24 / 0.15",           "201503", "PR", kAge35, kPr2Of2015, "2000", "0", "-300", "180"},
    {"PR 2nd year age 57, 700.00",         "201503", "PR", kAge57, kPr2Of2015, "700", "0", "-75", "42"},
    {"PR 2nd year above 65: 0.085 / 0.05", "201503", "PR", kAge70, kPr2Of2015, "3000", "0", "-150", "105"},
    {"PR 3rd year: citizen rates",         "201503", "PR", kAge35, kPr3, "2000", "0", "-400", "340"},
    {"PR 1st year, full employer: 0.22",   "201503", "PR_ER", kAge35, kPr1Of2015, "2000", "0", "-100", "340"},
    {"PR 2nd year, full employer, 52",     "201503", "PR_ER", kAge52, kPr2Of2015, "2000", "0", "-300", "320"},
    {"the same at 6,000.00",               "201503", "PR_ER", kAge52, kPr2Of2015, "6000", "0", "-750", "800"},
    {"PR_ER 3rd year: citizen rates",      "201503", "PR_ER", kAge57, kPr3, "2000", "0", "-260", "240"},
    // 2014: A 0.16, T 0.36, E 0.20 at 50 and below.
    {"2014, 50.01: 8.00",                  "201406", "CLASS1", kAge35, kNone, "50.01", "0", "0", "8"},
    {"2014, 612.34: 97.97 + 67.40",        "201406", "CLASS1", kAge35, kNone, "612.34", "0", "-67", "98"},
    {"2014, 750.01: 270.00",               "201406", "CLASS1", kAge35, kNone, "750.01", "0", "-150", "120"},
    {"2014, 5,000.00",                     "201406", "CLASS1", kAge35, kNone, "5000", "0", "-1000", "800"},
    {"2014, 6,000.00 capped",              "201406", "CLASS1", kAge35, kNone, "6000", "0", "-1000", "800"},
    {"2014, bonus month",                  "201406", "CLASS1", kAge35, kNone, "4000", "2000", "-1200", "960"},
    {"2014, age 51: 0.325 / 0.185",        "201406", "CLASS1", kAge52, kNone, "2000", "0", "-370", "280"},
    {"2014, age 56: 0.235 / 0.13",         "201406", "CLASS1", kAge57, kNone, "3000", "0", "-390", "315"},
    {"2014, age 61, 700.00",               "201406", "CLASS1", kAge62, kNone, "700", "0", "-45", "49"},
    {"2014, age 69: 0.115 / 0.05",         "201406", "CLASS1", kAge70, kNone, "1000", "0", "-50", "65"},
    {"2014, PR 1st year",                  "201406", "PR", kAge35, kPr1Of2014, "2000", "0", "-100", "80"},
    {"2014, PR 2nd year",                  "201406", "PR", kAge35, kPr2Of2014, "2000", "0", "-300", "180"},
    {"2014, PR 3rd year",                  "201406", "PR", kAge35, kPr3, "2000", "0", "-400", "320"},
    {"2014, PR 1st year, full employer",   "201406", "PR_ER", kAge35, kPr1Of2014, "2000", "0", "-100", "320"},
    {"2014, PR 2nd year, full employer",   "201406", "PR_ER", kAge35, kPr2Of2014, "2000", "0", "-300", "320"},
    {"2014, PR_ER 500.01: employer only",  "201406", "PR_ER", kAge35, kPr2Of2014, "500.01", "0", "0", "80"},
};
// clang-format on

class PublishedCpfRatesTest : public CpfFixture {};

TEST_F(PublishedCpfRatesTest, MonthlyContributionsMatchThePublishedRules) {
  int n = 0;
  for (const MonthCase& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string code = "P" + std::to_string(++n);
    addCpfEmployee(code, c.dob, c.fundLevy, c.prApproved);
    price(code, c.period, "E", c.ow, c.aw);
    // The employee share is a deduction, so it is expected as a negative amount and is zero below
    // the employee threshold.
    EXPECT_EQ(employeeCpf(), money(c.employee));
    EXPECT_EQ(employerCpf(), money(c.employer));
  }
  // Across all cases the CPF step must have raised no message, such as a missing rate row.
  EXPECT_EQ(cpfMessages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kalvo::engine::testing
