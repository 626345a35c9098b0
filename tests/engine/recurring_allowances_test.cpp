// Recurring allowances (due windows and cycles, one item per row or per code, rates), service
// points and the benefit scheme.
#include "engine/rules/recurring_allowances.h"

#include <gtest/gtest.h>

#include "engine/engine_test_support.h"
#include "support/values.h"

namespace kalvo::engine::testing {
namespace {

using test::money;

// Fixture over DriverFixture for employee E1's recurring allowances, which are EMP_ALW rows.
class RecurringAllowancesTest : public DriverFixture {
 protected:
  // An EMP_ALW row of "E1".
  void addAllowance(const std::string& code, int id, const char* amount, const char* cycle,
                    const std::vector<std::string>& columns = {},
                    const std::vector<db::Value>& values = {}) {
    // The five base columns always come first and the extras are appended after them, so `columns`
    // and `values` must line up one to one.
    std::vector<std::string> all = {"EMP_NO", "ALLOW_CODE", "ID", "AMT", "IS_PAY_MONTHLY"};
    std::vector<db::Value> vals = {"E1", code, int64_t{id}, money(amount), cycle};
    all.insert(all.end(), columns.begin(), columns.end());
    vals.insert(vals.end(), values.begin(), values.end());
    company.insert("EMP_ALW", all, vals);
  }
  // Starts the run for period 201503 in the given cycle and leaves the pay header on E1's row for
  // that cycle. The item and service-point code writes against that header.
  void start(const std::string& cycle) {
    startRun("201503", cycle);
    selectEmployee("E1");
    ASSERT_TRUE(run->payHeader().findKey({"201503", cycle, "E1"}));
  }
  // Counts P_DTRXAW rows with the pay code across every period and cycle.
  int itemCount(const std::string& payCode) {
    return company.count("P_DTRXAW", "ALLW_DED_CODE", payCode);
  }
};

// IS_PAY_MONTHLY picks the cycles: "T" is due only in "E", "F" in "M" and "F", and "0" only in
// "3". Date windows include their end month: A2 ends on 9 March 2011 and is still due in 201103.
// A3 runs from 2/2015 to 4/2015, so it is due in 201504 and not in 201501.
TEST_F(RecurringAllowancesTest, DueByWindowAndCycle) {
  addAllowance("A0", 1, "1", "T");  // no dates, months 0: always
  addAllowance("A1", 2, "1", "T", {"EFFDATE"}, {ymd(2010, 1, 5)});
  addAllowance("A2", 3, "1", "T", {"EFFDATE", "ENDDATE"}, {ymd(2010, 1, 5), ymd(2011, 3, 9)});
  addAllowance("A3", 4, "1", "T", {"START_MTH", "START_YEAR", "END_MTH", "END_YEAR"},
               {int64_t{2}, int64_t{2015}, int64_t{4}, int64_t{2015}});
  addAllowance("A4", 5, "1", "F");
  addAllowance("A5", 6, "1", "0");
  startRun();
  selectEmployee("E1");
  struct Case {
    const char* code;
    const char* period;
    const char* cycle;
    bool due;
  };
  const Case cases[] = {
      {"A0", "209912", "E", true},  {"A1", "200912", "E", false}, {"A1", "203001", "E", true},
      {"A2", "201103", "E", true},  {"A2", "201104", "E", false}, {"A3", "201501", "E", false},
      {"A3", "201504", "E", true},  {"A0", "201503", "M", false}, {"A4", "201503", "M", true},
      {"A4", "201503", "E", false}, {"A5", "201503", "3", true},  {"A0", "201503", "3", false},
      {"A5", "201503", "M", false}, {"A4", "201503", "F", true},  {"A0", "201503", "X", false},
  };
  db::Table& allowances = run->recurringAllowances();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.period + " " + c.cycle);
    ASSERT_TRUE(allowances.locate({"ALLOW_CODE"}, {c.code}));
    // Only the run's period and cycle change between cases. The allowance table stays where
    // `locate` put it.
    run->PayPeriod = c.period;
    run->PayCycle = c.cycle;
    EXPECT_EQ(RecurringAllowanceDue(*run, allowances), c.due);
  }
}

// Two TRANS rows make two items. MEAL rows with IS_RECURRING "X" make one item, which carries the
// later row's 15. "@$OTADJU" makes no item. The existing "%RATE" item keeps its rate of 6, not the
// row's 8, and gets no amount.
TEST_F(RecurringAllowancesTest, OneItemPerRowOrPerCodeAndRatesKept) {
  addHeader("E1", "E", "2600");
  addAllowance("TRANS", 1, "50", "T");
  addAllowance("TRANS", 2, "70", "T");
  addAllowance("MEAL", 3, "10", "T", {"IS_RECURRING"}, {"X"});
  addAllowance("MEAL", 4, "15", "T", {"IS_RECURRING"}, {"X"});
  addAllowance("%RATE", 5, "8", "T", {"IS_PCB"}, {"R"});
  addAllowance("@$OTADJU", 6, "99", "T");
  company.insert("P_DTRXAW", {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "NO", "RATE"},
                 {"201503", "E", "E1", "%RATE", int64_t{5}, money("6")});
  start("E");
  ApplyRecurringAllowances(*run, run->recurringAllowances());
  EXPECT_EQ(itemCount("TRANS"), 2);
  EXPECT_EQ(itemCount("MEAL"), 1);
  EXPECT_EQ(itemAmount("E1", "E", "MEAL"), money("15"));
  EXPECT_EQ(itemCount("@$OTADJU"), 0);
  db::Table items(company.conn(), "P_DTRXAW");
  items.open();
  ASSERT_TRUE(items.locate({"ALLW_DED_CODE"}, {"%RATE"}));
  EXPECT_EQ(items.field("RATE").asAmount(), money("6"));
  EXPECT_TRUE(items.field("AMOUNT").asAmount().isZero());
}

// Service points of 10 at 10 each make 100 in all. SVS_PERCENT 40 gives cycle "M" 40, and cycle
// "E" gets the other 60.
TEST_F(RecurringAllowancesTest, ServiceChargeSharedBetweenTheCycles) {
  setEmployee("E1", {"SERVICE_CODE", "SVS_PERIOD", "SVS_PERCENT", "SERVICE_POINT", "POINT_AMT"},
              {"SVC", "B", 40.0, 10.0, 10.0});
  addHeader("E1", "M", "0");
  addHeader("E1", "E", "2600");
  addHeader("E1", "S", "0");
  start("M");
  ComputeServicePoints(*run);
  EXPECT_EQ(itemAmount("E1", "M", "SVC"), money("40"));
  start("E");
  ComputeServicePoints(*run);
  EXPECT_EQ(itemAmount("E1", "E", "SVC"), money("60"));
  // Another cycle: no item.
  start("S");
  ComputeServicePoints(*run);
  // Cycle "S" adds no item, so only the "M" and "E" items remain.
  EXPECT_EQ(itemCount("SVC"), 2);
  EXPECT_EQ(ComputeBenefitScheme(*run), Amount());
}

}  // namespace
}  // namespace kalvo::engine::testing
