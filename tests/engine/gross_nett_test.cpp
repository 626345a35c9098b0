// Allowance classification and its errors, gross and nett wage, payment mode and the split of
// the nett wage into bank, cash and cheque.
#include "engine/statutory/gross_nett.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "support/values.h"
#include "totals_support.h"

namespace kalvo::engine::testing {
namespace {

using test::money;

class GrossNettTest : public TotalsFixture {
 protected:
  // No CPF for E1 here: the nett wage is that of the pay items (the CPF has its own tests).
  GrossNettTest() { setEmployee("E1", {"FUND_LEVY"}, {"NONE"}); }
  Amount header(const char* column, const std::string& emp = "E1") {
    return headerAmount(emp, "E", column);
  }
  // The message of the error that ComputeTotals raises for E1 ("" when none).
  std::string totalsError() {
    try {
      computeTotals("E1");
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }
};

// The rule's own example: the bonus is part of the gross and the nett wage but not of
// TOTAL_ALLOWANCE.
TEST_F(GrossNettTest, TotalsGrossAndNettOverAllPayItems) {
  addHeader("E1", "E", "2000");
  addItem("E1", "E", "TRANSP", "500");
  addItem("E1", "E", "BONUS", "1000");
  addItem("E1", "E", "LOAN", "-50");
  for (const char* code : {"TRANSP", "BONUS"}) addPayCode(code, "A");
  addPayCode("LOAN", "D");
  computeTotals("E1", "E", [&] { run->emp.CpfEmployeeAmount = money("-400"); });
  EXPECT_EQ(run->emp.AllowanceTotal, money("1500"));
  EXPECT_EQ(run->emp.BonusTotal, money("1000"));
  EXPECT_EQ(run->emp.DeductionTotal, money("-50"));
  EXPECT_EQ(header("TOTAL_ALLOWANCE"), money("500"));
  EXPECT_EQ(header("TOTAL_DEDUCTION"), money("-50"));
  EXPECT_EQ(header("GROSS_WAGE"), money("3500"));
  EXPECT_EQ(run->emp.GrossWage, money("3500"));
  EXPECT_EQ(header("NETT_WAGE"), money("3050"));  // 2,000 + 1,000 + 500 - 50 - 400
}

// CODE2 set: the totals and the gross wage follow the pay codes' IS_GROSS flags.
TEST_F(GrossNettTest, TotalsByGrossFlag) {
  setCompany({"CODE2"}, {"1"});
  addHeader("E1", "E", "2000");
  addItem("E1", "E", "TRANSP", "500");
  addItem("E1", "E", "BONUS", "1000");
  addItem("E1", "E", "REFUND", "-20");  // a negative allowance stays an allowance
  addItem("E1", "E", "LOAN", "-50");
  for (const char* code : {"TRANSP", "BONUS", "REFUND"}) addPayCode(code, "A");
  addPayCode("LOAN", "D");
  computeTotals("E1");
  EXPECT_EQ(run->emp.GrossWageItems, money("1480"));
  EXPECT_EQ(header("TOTAL_ALLOWANCE"), money("480"));
  EXPECT_EQ(header("TOTAL_DEDUCTION"), money("-50"));
  EXPECT_EQ(header("GROSS_WAGE"), money("3480"));
  EXPECT_EQ(header("NETT_WAGE"), money("3430"));
}

// Where one pay item counts, by its code and amount (CODE2 empty).
TEST_F(GrossNettTest, ClassificationOfOneItem) {
  struct Case {
    const char* code;
    const char* amount;
    const char* allowances;
    const char* deductions;
    const char* bonus;
    const char* grossAdjustment;
    const char* isAbsent;
  };
  const Case cases[] = {
      {"bonus13", "100", "100", "0", "100", "0", "F"},  // letter case ignored
      {"XBONUS", "100", "100", "0", "0", "0", "F"},     // only at the start
      {"$ADV", "-30", "0", "-30", "0", "-30", "F"},
      {"XNPL", "-30", "0", "-30", "0", "-30", "F"},
      {"XABSENT", "-30", "0", "-30", "0", "-30", "F"},
      {"NPLDED", "-30", "0", "-30", "0", "0", "F"},  // "NPL" at the start is no adjustment
      {"@$OTADJU", "80", "80", "0", "0", "-80", "F"},
      {"EXCL", "500", "0", "0", "0", "0", "X"},  // IS_ABSENT "X": counts nowhere
  };
  for (const Case& c : cases) addPayCode(c.code, "A", c.isAbsent);
  addHeader("E1", "E", "1000");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    company.conn().executeDdl("DELETE FROM P_DTRXAW");
    addItem("E1", "E", c.code, c.amount);
    computeTotals("E1");
    EXPECT_EQ(run->emp.AllowanceTotal, money(c.allowances));
    EXPECT_EQ(run->emp.DeductionTotal, money(c.deductions));
    EXPECT_EQ(run->emp.BonusTotal, money(c.bonus));
    EXPECT_EQ(run->emp.GrossAdjustment, money(c.grossAdjustment));
  }
  // "@$OTADJU" is in TOTAL_ALLOWANCE and the nett wage, not in the gross wage; the excluded item
  // in none of them.
  EXPECT_EQ(header("NETT_WAGE"), money("1000"));
  company.conn().executeDdl("DELETE FROM P_DTRXAW");
  addItem("E1", "E", "@$OTADJU", "80");
  computeTotals("E1");
  EXPECT_EQ(header("TOTAL_ALLOWANCE"), money("80"));
  EXPECT_EQ(header("GROSS_WAGE"), money("1000"));
  EXPECT_EQ(header("NETT_WAGE"), money("1080"));
}

TEST_F(GrossNettTest, ClassificationErrors) {
  addHeader("E1", "E", "1000");
  addPayCode("TRANSP", "A");
  addPayCode("ODD", "");
  struct Case {
    const char* code;
    const char* amount;
    const char* code2;
    const char* error;
  };
  const Case cases[] = {
      {"", "10", "", "Employee# E1 Invalid blank Allowance code !"},
      {"", "0", "", ""},  // a blank code without an amount passes
      {"GHOST", "0", "", "Employee#E1 Undefined Allowance/Deduction : GHOST !"},
      {"ODD", "10", "1", "Employee# E1 Allowance/Deduction ODD Undefined Tax GrossWage!"},
      {"ODD", "10", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.code + "' " + c.amount + " CODE2 '" + c.code2 + "'");
    company.conn().executeDdl("DELETE FROM P_DTRXAW");
    addItem("E1", "E", "TRANSP", "5");
    addItem("E1", "E", c.code, c.amount);
    setCompany({"CODE2"}, {c.code2});
    run.reset();  // a new run reads the company's option
    EXPECT_EQ(totalsError(), c.error);
  }
}

TEST_F(GrossNettTest, PaymentModeFromTheBankRows) {
  struct Case {
    std::vector<const char*> banks;
    const char* mode;
  };
  const Case cases[] = {{{"TT", "CASH"}, "TT"},
                        {{"CASH"}, "CASH"},
                        {{"CHEQ", "TT"}, "CHEQ"},
                        {{"CHEQ", "CASH"}, "BANK"},
                        {{}, "BANK"},
                        {{"TT", "DBS"}, "BANK"},
                        {{"CASH", "CASH"}, "CASH"},
                        {{"TT", "CHEQ"}, "CHEQ"}};
  startRun();
  int n = 0;
  for (const Case& c : cases) {
    const std::string emp = "B" + std::to_string(++n);
    for (const char* id : c.banks) company.insert("EMP_BNK", {"EMP_CODE", "BANK_ID"}, {emp, id});
    run->emp.EmpCode = emp;
    EXPECT_EQ(GetPaymentMode(*run), c.mode) << emp;
  }
  run->AdsTableBank = nullptr;  // no bank table: one row of another kind
  EXPECT_EQ(GetPaymentMode(*run), "BANK");
}

TEST(SplitByPaymentModeTest, Rules) {
  struct Case {
    const char* name;
    const char* code;
    const char* nett;
    const char* cash;
    const char* cheque;
    const char* mode;  // what the payment mode would answer
    const char* bank;
    const char* cashOut;
    const char* chequeOut;
    const char* codeOut;
  };
  const Case cases[] = {
      {"kept bank", "0", "1000", "200", "50", "CASH", "1000", "0", "0", "0"},
      {"kept TT", "5", "1000", "0", "0", "CHEQ", "1000", "0", "0", "5"},
      {"kept cheque", "1", "1000", "0", "0", "TT", "0", "0", "1000", "1"},
      {"kept cash", "2", "1000", "0", "0", "TT", "0", "1000", "0", "2"},
      {"partly cash, bank", "3", "1000", "200", "0", "BANK", "800", "200", "0", "3"},
      {"partly cash, cash", "3", "1000", "200", "0", "CASH", "0", "1000", "0", "3"},
      {"partly cheque, cheque", "4", "1000", "0", "300", "CHEQ", "0", "0", "1000", "4"},
      {"cash above the nett", "3", "100", "300", "0", "BANK", "0", "100", "0", "3"},
      {"cheque above the nett", "4", "100", "50", "300", "BANK", "0", "0", "100", "4"},
      {"undecided TT", "", "1000", "9", "9", "TT", "1000", "0", "0", "5"},
      {"undecided bank", "7", "1000", "9", "9", "BANK", "1000", "0", "0", "0"},
      {"undecided cash", "", "1000", "9", "9", "CASH", "0", "1000", "0", "2"},
      {"undecided cheque", "", "1000", "9", "9", "CHEQ", "0", "0", "1000", "1"},
      {"negative nett", "3", "-100", "50", "0", "BANK", "-150", "50", "0", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    const NettWageSplit s =
        SplitByPaymentMode(c.code, money(c.nett), money(c.cash), money(c.cheque), [&] {
          ++asked;
          return std::string(c.mode);
        });
    EXPECT_EQ(s.bank, money(c.bank));
    EXPECT_EQ(s.cash, money(c.cashOut));
    EXPECT_EQ(s.cheque, money(c.chequeOut));
    EXPECT_EQ(s.modeCode, c.codeOut);
    // EMP_BNK is consulted only for the codes "3" and "4" and while the mode is undecided.
    const std::string code = c.code;
    const bool decided = code == "0" || code == "1" || code == "2" || code == "5";
    EXPECT_EQ(asked, decided ? 0 : 1);
  }
}

// The mode decided once is kept in the wage summary and decides later computations;
// IS_BNK_OLD "C" pays in cash whatever the summary holds.
TEST_F(GrossNettTest, SplitKeepsTheModeInTheWageSummary) {
  addEmployee("E2", {"IS_BNK_OLD", "FUND_LEVY"}, {"C", "NONE"});
  for (const char* emp : {"E1", "E2"}) {
    addHeader(emp, "E", "1000");
    company.insert("EMP_BNK", {"EMP_CODE", "BANK_ID"}, {emp, "TT"});
  }
  company.insert("YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE", "GRP_C_SHIFT"},
                 {"E2", "201503", "E", "5"});
  computeTotals("E1");
  EXPECT_EQ(header("BANKAMT"), money("1000"));
  EXPECT_EQ(header("CASHAMT"), Amount());
  computeTotals("E2");
  EXPECT_EQ(header("BANKAMT", "E2"), Amount());
  EXPECT_EQ(header("CASHAMT", "E2"), money("1000"));

  // E1 now has a cash row only; the "5" kept from the first computation still decides.
  company.conn().executeDdl("UPDATE EMP_BNK SET BANK_ID='CASH' WHERE EMP_CODE='E1'");
  computeTotals("E1");
  EXPECT_EQ(header("BANKAMT"), money("1000"));
  db::Table summary(company.conn(), "YTDEMPL");
  summary.setIndex("EMPCODE;PERIOD;CYCLE");
  summary.open();
  ASSERT_TRUE(summary.findKey({"E1", "201503", "E"}));
  EXPECT_EQ(summary.field("GRP_C_SHIFT").asString(), "5");
  ASSERT_TRUE(summary.findKey({"E2", "201503", "E"}));
  EXPECT_EQ(summary.field("GRP_C_SHIFT").asString(), "2");
  EXPECT_EQ(company.count("YTDEMPL"), 2);
}

// A header table without CHEQAMT (older databases): no split, the stored parts stand.
TEST_F(GrossNettTest, NoSplitWithoutAChequeColumn) {
  addHeader("E1", "E", "1000");
  setHeader("E1", "E", {"BANKAMT", "CASHAMT"}, {money("7"), money("3")});
  company.conn().executeDdl("ALTER TABLE P_HTRX DROP COLUMN CHEQAMT");
  company.conn().clearSchemaCache();
  computeTotals("E1");
  EXPECT_EQ(header("NETT_WAGE"), money("1000"));
  EXPECT_EQ(header("BANKAMT"), money("7"));
  EXPECT_EQ(header("CASHAMT"), money("3"));
  // The wage summary holds the CPF part only (no payment mode).
  EXPECT_EQ(company.count("YTDEMPL"), 1);
}

}  // namespace
}  // namespace kalvo::engine::testing
