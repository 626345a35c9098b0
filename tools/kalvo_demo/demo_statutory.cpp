// The demo company's levy and self-help fund tables (illustrative figures).
#include "demo_statutory.h"

#include <vector>

#include "platform/db/connection.h"
#include "row_writer.h"

namespace kalvo::demo {

namespace {

// Builds the demo's illustrative levy and fund tables and writes them to the database.
// demoFundBrackets expands five fund codes over four shared salary bands into twenty brackets.
// demoLevyRates holds two half-year levy parts. Both are function-local statics, built on first
// call and returned by reference. writeLevyAndFundTables inserts the levy parts for each of two
// years, then the same twenty brackets into both CFUND and CFUND_NEW.
Amount m(const char* text) { return Amount::parse(text); }

}  // namespace

const std::vector<FundBracket>& demoFundBrackets() {
  static const std::vector<FundBracket> brackets = [] {
    std::vector<FundBracket> b;
    // Each fund: four wage brackets with a rising monthly contribution (illustrative).
    const struct {
      const char* code;
      const char* contributions[4];
    } funds[] = {{"CDAC", {"0.50", "1.00", "1.50", "3.00"}},
                 {"MOSQ2", {"2.00", "3.50", "5.00", "11.00"}},
                 {"SINDA", {"1.00", "3.00", "5.00", "9.00"}},
                 {"EUCF", {"1.00", "2.00", "4.00", "10.00"}},
                 {"UNION", {"6.00", "9.00", "12.00", "15.00"}}};
    // With inclusive bounds the bands meet at cent steps (0–2000, 2000.01–3500, and so on), so any
    // wage to two decimals falls in exactly one band, and 999999 serves as the top.
    const char* const from[4] = {"0", "2000.01", "3500.01", "5000.01"};
    const char* const to[4] = {"2000", "3500", "5000", "999999"};
    for (const auto& f : funds) {
      for (int i = 0; i < 4; ++i)
        b.push_back({f.code, m(from[i]), m(to[i]), m(f.contributions[i])});
    }
    return b;
  }();
  return brackets;
}

const std::vector<LevyRate>& demoLevyRates() {
  static const std::vector<LevyRate> rates = {{"1", m("9.00"), m("265.00")},
                                              {"2", m("10.00"), m("300.00")}};
  return rates;
}

void writeLevyAndFundTables(db::Connection& conn) {
  RowWriter levies(conn, "FW_LEVY",
                   {"YEAR", "CLASS", "CATEGORY", "PERIOD_PART", "DAILY_RATE", "MAX_PER_MTH"});
  for (const char* year : {"2014", "2015"}) {
    for (const LevyRate& r : demoLevyRates()) {
      // Each year gets both parts, so FW_LEVY receives four rows.
      levies.add({year, "CLASS2", "FWL", r.part, r.daily, r.monthly});
    }
  }
  for (const char* table : {"CFUND", "CFUND_NEW"}) {
    RowWriter funds(conn, table, {"CAT", "CODE", "FROM_SALARY", "TO_SALARY", "RATE"});
    int n = 0;
    for (const FundBracket& b : demoFundBrackets()) {
      // CODE numbers the brackets across all funds in vector order, not per fund: CDAC gets 1 to
      // 4, MOSQ2 5 to 8. n is declared inside the table loop, so CFUND_NEW starts again at 1.
      funds.add({b.code, std::to_string(++n), b.from, b.to, b.contribution});
    }
  }
}

}  // namespace kalvo::demo
