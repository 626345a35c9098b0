// An import of the demo workbooks writes the gross-to-net totals and the payment split of every
// imported employee's pay header, in the end-month and the mid-month run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/import_run.h"
#include "demo_pay_support.h"
#include "demo_staff.h"
#include "engine/statutory/wage_summary.h"
#include "platform/base/amount.h"
#include "platform/db/table.h"
#include "support/values.h"

namespace kalvo::app::importtest {
namespace {

using test::money;

// What one pay header of 201503 holds after the import.
struct HeaderTotals {
  Amount basic, npl, shift, ot, rest, cpfEmployee, allowances, deductions, gross, nett, bank, cash,
      cheque;
  // Everything but the basic, the pay items and the CPF: the time items that other steps price.
  Amount timeItems() const { return npl + shift + ot + rest; }
};

class DemoImportTotalsTest : public DemoPayFixture {
 protected:
  HeaderTotals totalsOf(const std::string& emp, const std::string& cycle) {
    auto a = [&](const char* column) { return headerOf(emp, cycle, column); };
    return {a("BASIC"),      a("TOTAL_NPL"), a("SHIFTAMT"),        a("OTAMT"),
            a("RESTAMT"),    a("CPFEMPEE"),  a("TOTAL_ALLOWANCE"), a("TOTAL_DEDUCTION"),
            a("GROSS_WAGE"), a("NETT_WAGE"), a("BANKAMT"),         a("CASHAMT"),
            a("CHEQAMT")};
  }

  // The sums of the header's pay items by the IS_GROSS flag of their pay codes ("A", "D").
  std::map<std::string, Amount> itemsByGrossFlag(const std::string& emp, const std::string& cycle) {
    std::map<std::string, std::string> flags = payCodeFlags("IS_GROSS");
    std::map<std::string, Amount> sums;
    db::Table items(*conn_, "P_DTRXAW");
    items.setIndex("PERIOD;CYCLE;EMPCODE");
    items.open();
    items.setRange({"201503", cycle, emp}, {"201503", cycle, emp});
    for (items.first(); !items.eof(); items.next()) {
      sums[flags[items.field("ALLW_DED_CODE").asString()]] += items.field("AMOUNT").asAmount();
    }
    return sums;
  }

  std::string paymentModeCode(const std::string& emp, const std::string& cycle) {
    db::Table y(*conn_, "YTDEMPL");
    y.setIndex("EMPCODE;PERIOD;CYCLE");
    y.open();
    return y.findKey({emp, "201503", cycle}) ? y.field("GRP_C_SHIFT").asString() : "none";
  }
};

TEST_F(DemoImportTotalsTest, EveryImportedEmployeeHasConsistentTotals) {
  // Figures no computation gives: every one must be written by the import's recomputation.
  const Amount mark = money("99999");
  update("P_HTRX", {}, {},
         {"TOTAL_ALLOWANCE", "TOTAL_DEDUCTION", "GROSS_WAGE", "NETT_WAGE", "BANKAMT", "CASHAMT",
          "CHEQAMT"},
         {mark, mark, mark, mark, mark, mark, mark});
  const std::vector<demo::StaffMember> staff = demo::planStaff(demo_.employees);
  int checked = 0;
  for (const char* cycle : {"E", "M"}) {
    SCOPED_TRACE(cycle);
    importCycle(cycle);
    for (const demo::StaffMember& s : staff) {
      if (!s.hasHeader || s.stopped || (cycle[0] == 'M' && !s.semiMonthly)) continue;
      SCOPED_TRACE(s.code);
      ++checked;
      const HeaderTotals t = totalsOf(s.code, cycle);
      std::map<std::string, Amount> items = itemsByGrossFlag(s.code, cycle);
      // The demo company totals by IS_GROSS flag (PAYPARA1.CODE2 "1") and has no bonus codes.
      EXPECT_EQ(t.allowances, items["A"]);
      EXPECT_EQ(t.deductions, items["D"]);
      EXPECT_EQ(t.gross, t.basic + t.allowances + t.timeItems());
      EXPECT_EQ(t.nett, t.gross + t.deductions + t.cpfEmployee);
      EXPECT_EQ(t.bank + t.cash + t.cheque, t.nett);
      // Daily-rated staff are paid in cash, the others by telegraphic transfer (EMP_BNK).
      EXPECT_EQ(s.dailyRated() ? t.cash : t.bank, t.nett);
      EXPECT_EQ(paymentModeCode(s.code, cycle), s.dailyRated() ? "2" : "5");
    }
  }
  EXPECT_EQ(checked, 27 + 19);
  // Cycle "M" after "E": each mid-month employee is asked for "E" again, and nothing else.
  std::vector<std::string> endMonthAgain;
  for (const demo::StaffMember& s : staff) {
    if (s.hasHeader && !s.stopped && s.semiMonthly) {
      endMonthAgain.push_back(engine::EndMonthCycleAgainMessage(s.code, "201503"));
    }
  }
  EXPECT_EQ(errorLog(), endMonthAgain);
}

// Three pay types by hand, end of March (13 working days from the 16th to the 31st: Saturdays
// count half). The time items (no-pay leave, shifts, overtime, rest days) and the CPF are priced
// by their own steps; here they enter as the header holds them.
TEST_F(DemoImportTotalsTest, GrossAndNettOfThreePayTypesByHand) {
  importCycle("E");
  struct Case {
    const char* emp;
    const char* what;
    const char* basic;
    const char* allowances;
    const char* deductions;
  };
  const Case cases[] = {
      // Monthly "SN", 3,000.00: transport 150.00 + site allowance <ALW1>*2 = 300.00; canteen
      // -30.00, uniform -100-<DED1> = -70.00, advance -50.00 (transport above 100); the union
      // dues of the union wage 3,150.00 (basic and transport) -9.00 and the CDAC fund of the
      // CPF wage 3,944.83 -1.50, by the demo's brackets.
      {"E00001", "monthly", "3000", "450", "-160.50"},
      // Daily "D1", 90.00 a day x 13 days: meal allowance 60.00; undertime 2 hours at the
      // "NPL Hr-C" rate the last computation left (90.00 / 8 + 12 x 60.00 / 2,288 hours a year
      // = 11.56), a deduction like the no-pay leave it is priced from: -23.12; the mosque fund
      // of the CPF wage 1,175.21 (only this run is imported) -2.00.
      {"E00003", "daily", "1170", "60", "-25.12"},
      // Hourly "HR1", 12.50 x 104 hours imported: meal allowance 60.00; canteen -30.00; the
      // SINDA fund of the CPF wage 1,384.00 -1.00.
      {"E00005", "hourly", "1300", "60", "-31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeaderTotals t = totalsOf(c.emp, "E");
    EXPECT_EQ(t.basic, money(c.basic));
    EXPECT_EQ(t.allowances, money(c.allowances));
    EXPECT_EQ(t.deductions, money(c.deductions));
    EXPECT_EQ(t.gross - t.timeItems(), money(c.basic) + money(c.allowances));
    EXPECT_EQ(t.nett - t.timeItems() - t.cpfEmployee,
              money(c.basic) + money(c.allowances) + money(c.deductions));
  }
}

// A totals step that raises (here the classification, for a pay code the company does not know)
// leaves nothing of the employee's computation behind: the row's transaction is rolled back, so
// the header keeps its figures, the formula item its amount and no wage summary is written; the
// next employee is computed as usual.
TEST_F(DemoImportTotalsTest, AFailingTotalsStepRollsTheEmployeeBack) {
  const Amount mark = money("99999");
  update("P_HTRX", {"EMPCODE"}, {"E00001"}, {"GROSS_WAGE", "DAILY_RATE"}, {mark, mark});
  db::Table items(*conn_, "P_DTRXAW");
  items.open();
  items.append();
  for (const auto& [column, value] :
       std::vector<std::pair<const char*, db::Value>>{{"PERIOD", "201503"},
                                                      {"CYCLE", "E"},
                                                      {"EMPCODE", "E00001"},
                                                      {"ALLW_DED_CODE", "GHOST"},
                                                      {"AMOUNT", money("5")}}) {
    items.field(column).setValue(value);
  }
  items.post();

  ImportSettings settings;
  settings.folder = demo_.importFolder;
  ASSERT_EQ(import(settings), ImportOutcome::Completed);
  const std::string error = "ERROR CODE #1Employee#E00001 Undefined Allowance/Deduction : GHOST !";
  EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{error});
  EXPECT_EQ(errorLog(), std::vector<std::string>{error});

  const HeaderTotals t = totalsOf("E00001", "E");
  EXPECT_EQ(t.gross, mark);
  EXPECT_EQ(payAmount("P_HTRX", "DAILY_RATE", {"EMPCODE"}, {"E00001"}), mark);
  EXPECT_EQ(payAmount("P_DTRXAW", "AMOUNT", {"EMPCODE", "ALLW_DED_CODE"}, {"E00001", "FALW"}),
            Amount());
  EXPECT_EQ(paymentModeCode("E00001", "E"), "none");
  EXPECT_EQ(rowCount("P_DTRXAW", {"EMPCODE", "ALLW_DED_CODE"}, {"E00001", "UT"}), 0);

  EXPECT_EQ(paymentModeCode("E00002", "E"), "5");
  EXPECT_EQ(totalsOf("E00002", "E").nett, totalsOf("E00002", "E").bank);
}

}  // namespace
}  // namespace kalvo::app::importtest
