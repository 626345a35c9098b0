// The demo company's CPFNEW2 rows from the published private-sector CPF rates of 2014 and 2015.
#include "demo_cpf.h"

#include <string>

#include "platform/base/amount.h"
#include "platform/db/connection.h"
#include "row_writer.h"

namespace kalvo::demo {

namespace {

// The published rates of one age group: A the employer rate of wages above 50.00 up to 500.00,
// T the total and E the employee rate above 750.00, G the graduation of the employee share above
// 500.00 (G x (TW - 500)). Fractions.
struct Rates {
  double a, t, e, g;
};

// The five age groups: 50 and below, above 50 to 55, above 55 to 60, above 60 to 65, above 65.
// An age (whole months since birth / 12, two decimals) moves to the next group in the month
// after the birthday's month, so each group starts 0.01 above the previous one's end.
struct AgeGroup {
  double from, to;  // inclusive; 0 = no upper bound
};
constexpr AgeGroup kAgeGroups[5] = {{0, 50}, {50.01, 55}, {55.01, 60}, {60.01, 65}, {65.01, 0}};

// Citizens, and PRs from the third year.
constexpr Rates kCitizen2014[5] = {{0.16, 0.36, 0.20, 0.6},
                                   {0.14, 0.325, 0.185, 0.555},
                                   {0.105, 0.235, 0.13, 0.39},
                                   {0.07, 0.145, 0.075, 0.225},
                                   {0.065, 0.115, 0.05, 0.15}};
constexpr Rates kCitizen2015[5] = {{0.17, 0.37, 0.20, 0.6},
                                   {0.16, 0.35, 0.19, 0.57},
                                   {0.12, 0.25, 0.13, 0.39},
                                   {0.085, 0.16, 0.075, 0.225},
                                   {0.075, 0.125, 0.05, 0.15}};
// PRs in the first and second year, graduated employer and employee rates (both years).
constexpr Rates kPr1[5] = {{0.04, 0.09, 0.05, 0.15},
                           {0.04, 0.09, 0.05, 0.15},
                           {0.04, 0.09, 0.05, 0.15},
                           {0.035, 0.085, 0.05, 0.15},
                           {0.035, 0.085, 0.05, 0.15}};
constexpr Rates kPr2[5] = {{0.09, 0.24, 0.15, 0.45},
                           {0.09, 0.24, 0.15, 0.45},
                           {0.06, 0.185, 0.125, 0.375},
                           {0.035, 0.11, 0.075, 0.225},
                           {0.035, 0.085, 0.05, 0.15}};
// PRs in the first and second year, full employer and graduated employee rates.
constexpr Rates kPr1Er2014[5] = {{0.16, 0.21, 0.05, 0.15},
                                 {0.14, 0.19, 0.05, 0.15},
                                 {0.105, 0.155, 0.05, 0.15},
                                 {0.07, 0.12, 0.05, 0.15},
                                 {0.065, 0.115, 0.05, 0.15}};
constexpr Rates kPr1Er2015[5] = {{0.17, 0.22, 0.05, 0.15},
                                 {0.16, 0.21, 0.05, 0.15},
                                 {0.12, 0.17, 0.05, 0.15},
                                 {0.085, 0.135, 0.05, 0.15},
                                 {0.075, 0.125, 0.05, 0.15}};
constexpr Rates kPr2Er2014[5] = {{0.16, 0.31, 0.15, 0.45},
                                 {0.14, 0.29, 0.15, 0.45},
                                 {0.105, 0.23, 0.125, 0.375},
                                 {0.07, 0.145, 0.075, 0.225},
                                 {0.065, 0.115, 0.05, 0.15}};
constexpr Rates kPr2Er2015[5] = {{0.17, 0.32, 0.15, 0.45},
                                 {0.16, 0.31, 0.15, 0.45},
                                 {0.12, 0.245, 0.125, 0.375},
                                 {0.085, 0.16, 0.075, 0.225},
                                 {0.075, 0.125, 0.05, 0.15}};

struct Table {
  int year;
  const char* scheme;
  const Rates* groups;
};
constexpr Table kTables[] = {
    {2014, "S", kCitizen2014}, {2014, "PR3", kCitizen2014},  {2014, "PR1", kPr1},
    {2014, "PR2", kPr2},       {2014, "PR1_ER", kPr1Er2014}, {2014, "PR2_ER", kPr2Er2014},
    {2015, "S", kCitizen2015}, {2015, "PR3", kCitizen2015},  {2015, "PR1", kPr1},
    {2015, "PR2", kPr2},       {2015, "PR1_ER", kPr1Er2015}, {2015, "PR2_ER", kPr2Er2015},
};

// The monthly OW ceiling of 2014 and 2015: the top band's maxima are the ceiling's contributions.
constexpr double kOwCeiling = 5000.0;

Amount dollars(double v) { return Amount::fromDouble(v); }

}  // namespace

void writeCpfRates(db::Connection& conn) {
  // Bands: 0 up to 50.00 (nil); 1 above 50.00 up to 500.00 (employer A x TW); 2 above 500.00 up
  // to 750.00 (employer A x TW, employee G x (TW - 500)); 3 and 4 unused (no rates, so a wage
  // above 750.00 falls to band 5); 5 above 750.00 (employer T - E, employee E, on OW up to the
  // ceiling plus AW). The contribution routines round the total to the dollar, cut the employee
  // share's cents and give the employer the rest, as the published rules do.
  RowWriter rows(
      conn, "CPFNEW2",
      {"YEAR",       "CPF_CAT",       "CPF_AGE_TYPE", "AGE_FROM",   "AGE_TO", "SALARY_TO1",
       "SALARY_TO2", "SALARY_TO3",    "SALARY_TO4",   "SALARY_TO5", "S1_ER%", "S1_EE%",
       "S2_ER%",     "S2_EE%",        "S2_MINUS_EE",  "S3_ER%",     "S4_ER%", "S5_ER_OW",
       "S5_AW_EE",   "S5_MAXWAGE_ER", "S5_MAXWAGE_EE"});
  for (const Table& table : kTables) {
    for (int n = 0; n < 5; ++n) {
      const Rates& r = table.groups[n];
      const double employer = r.t - r.e;
      rows.add({std::to_string(table.year + 1),
                table.scheme,
                "0" + std::to_string(n + 1),
                kAgeGroups[n].from,
                kAgeGroups[n].to,
                dollars(50),
                dollars(500),
                dollars(750),
                dollars(750),
                dollars(750),
                r.a,
                0.0,
                r.a,
                r.g,
                dollars(500),
                0.0,
                0.0,
                employer,
                r.e,
                dollars(employer * kOwCeiling),
                dollars(r.e * kOwCeiling)});
    }
  }
}

}  // namespace kalvo::demo
