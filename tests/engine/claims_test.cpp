// Claims into pay: amount claims summed per code, approval and the transfer mark, cycle "B",
// overtime claims by salary period and day-allowance claims.
#include "engine/rules/claims.h"

#include <gtest/gtest.h>

#include "engine/engine_test_support.h"
#include "support/values.h"

namespace kalvo::engine::testing {
namespace {

using test::money;

class ClaimsTest : public DriverFixture {
 protected:
  // Every claim test starts with an "E" header of 2600 for E1.
  ClaimsTest() { addHeader("E1", "E", "2600"); }
  // An approved claim of "E1" for 201503 "E"; extra columns as given.
  void addClaim(const std::vector<std::string>& columns, const std::vector<db::Value>& values,
                bool approved = true) {
    // Fixed columns: E1's claim for 201503 "E", dated 10 March and not yet transferred; extra
    // columns are appended after these and paired with `values` by position.
    std::vector<std::string> all = {"EMPCODE",        "PERIOD_TO_TRANSFER",  "CYCLE",
                                    "CLAIM_APPROVED", "TRANSFER_TO_PAYROLL", "MEDICAL_DATE"};
    std::vector<db::Value> vals = {"E1", "201503", "E", approved, false, ymd(2015, 3, 10)};
    all.insert(all.end(), columns.begin(), columns.end());
    vals.insert(vals.end(), values.begin(), values.end());
    company.insert("MEDICAL", all, vals);
  }
  // Each call opens MEDICAL and PPARA_OT afresh with the indexes shown and hands them to the run
  // with a new query, so a second call reads the rows as they stand; ApplyClaims runs only when
  // the run finds E1's header for the cycle.
  void apply(const std::string& cycle = "E") {
    startRun("201503", cycle);
    selectEmployee("E1");
    medical = std::make_unique<db::Table>(company.conn(), "MEDICAL");
    medical->setIndex("EMPCODE;PERIOD_TO_TRANSFER;CYCLE;ALLW_DED_CODE");
    medical->open();
    otSetup = std::make_unique<db::Table>(company.conn(), "PPARA_OT");
    otSetup->setIndex("YEAR;OTTYPE;OT_DESC");
    otSetup->open();
    claimSums = std::make_unique<db::Query>(company.conn());
    run->TableMedical = medical.get();
    run->TableCompanyOTsetup = otSetup.get();
    run->AdsQueryClaim = claimSums.get();
    run->emp.IncrementEffectiveDate = salaryChange;
    if (run->payHeader().findKey({"201503", cycle, "E1"})) ApplyClaims(*run);
  }
  // Counts the MEDICAL rows that carry the transfer mark.
  int transferred() { return company.count("MEDICAL", "TRANSFER_TO_PAYROLL", true); }
  // Returns DAY of the first P_DTRXLV row of `code`, and fills `type` with its TYPE when it is
  // given.
  double days(const std::string& code, std::string* type = nullptr) {
    db::Table t(company.conn(), "P_DTRXLV");
    t.open();
    EXPECT_TRUE(t.locate({"ALLW_DED_CODE"}, {code})) << code;
    if (type != nullptr) *type = t.field("TYPE").asString();
    return t.field("DAY").asDouble();
  }
  std::unique_ptr<db::Table> medical, otSetup;
  std::unique_ptr<db::Query> claimSums;
  DateTime salaryChange;  // the employee's salary change effective date (none by default)
};

TEST_F(ClaimsTest, AmountClaimsOfOneCodeAreSummed) {
  addClaim({"ALLW_DED_CODE", "IS_ALLOWANCE", "EMPLOYER_AMOUNT"}, {"MED", true, money("30")});
  addClaim({"ALLW_DED_CODE", "IS_ALLOWANCE", "EMPLOYEE_AMOUNT"}, {"MED", false, money("10")});
  addClaim({"ALLW_DED_CODE", "IS_ALLOWANCE", "EMPLOYER_AMOUNT"}, {"MED", true, money("500")},
           false);  // not approved
  addClaim({"ALLW_DED_CODE", "IS_ALLOWANCE", "EMPLOYER_AMOUNT"}, {"TRV", true, money("5")});
  addItem("E1", "E", "TRV", "99");  // an existing item gets the claims' total
  apply();
  // MED nets the employer's 30 less the employee's 10; the unapproved 500 is neither summed nor
  // marked, and TRV's claim of 5 replaces the item's 99.
  EXPECT_EQ(itemAmount("E1", "E", "MED"), money("20"));
  EXPECT_EQ(itemAmount("E1", "E", "TRV"), money("5"));
  EXPECT_EQ(transferred(), 3);
  // A second run gives the same totals.
  apply();
  EXPECT_EQ(itemAmount("E1", "E", "MED"), money("20"));
  // The second run replaces the MED item rather than posting a second row.
  EXPECT_EQ(company.count("P_DTRXAW", "ALLW_DED_CODE", "MED"), 1);
}

TEST_F(ClaimsTest, GiroClaimIsLeftOutAndCarriesNoAmountOver) {
  struct Case {
    const char* name;
    bool medicalClaims;  // MED +30 and MED -10 after the giro claim
  };
  const Case cases[] = {
      {"claims on both sides of the giro claim", true},
      {"the giro claim last", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tables are emptied so that each case starts without the previous case's claims and
    // items.
    db::Query(company.conn(), "DELETE FROM MEDICAL").execute();
    db::Query(company.conn(), "DELETE FROM P_DTRXAW").execute();
    const std::vector<std::string> columns = {"ALLW_DED_CODE", "IS_ALLOWANCE", "EMPLOYER_AMOUNT",
                                              "EMPLOYEE_AMOUNT"};
    addClaim(columns, {"$ADV", true, money("50"), Amount()});
    addClaim(columns, {"$CLMGIRO", true, money("70"), Amount()});
    if (c.medicalClaims) {
      addClaim(columns, {"MED", true, money("30"), Amount()});
      addClaim(columns, {"MED", false, Amount(), money("10")});
    }
    apply();
    EXPECT_EQ(itemAmount("E1", "E", "$ADV"), money("50"));
    EXPECT_EQ(company.count("P_DTRXAW", "ALLW_DED_CODE", "MED"), c.medicalClaims ? 1 : 0);
    if (c.medicalClaims) {
      EXPECT_EQ(itemAmount("E1", "E", "MED"), money("20"));
    }
    EXPECT_EQ(company.count("P_DTRXAW", "ALLW_DED_CODE", "$CLMGIRO"), 0);
    // Every claim but the giro claim was posted, and only those are marked.
    EXPECT_EQ(transferred(), c.medicalClaims ? 3 : 1);
    // The giro claim's row remains in MEDICAL, and its 70 reaches no item.
    EXPECT_EQ(company.count("MEDICAL", "ALLW_DED_CODE", "$CLMGIRO"), 1);
  }
}

TEST_F(ClaimsTest, CycleBReadsNoClaim) {
  addHeader("E1", "B", "0");
  company.insert("MEDICAL",
                 {"EMPCODE", "PERIOD_TO_TRANSFER", "CYCLE", "CLAIM_APPROVED", "ALLW_DED_CODE",
                  "IS_ALLOWANCE", "EMPLOYER_AMOUNT"},
                 {"E1", "201503", "B", true, "MED", true, money("30")});
  apply("B");
  // No item is posted and no claim is marked in cycle "B".
  EXPECT_EQ(company.count("P_DTRXAW"), 0);
  EXPECT_EQ(transferred(), 0);
}

TEST_F(ClaimsTest, OvertimeClaimsBySalaryPeriod) {
  company.insert("PPARA_OT", {"YEAR", "OTTYPE", "OT_DESC", "OT_RATE", "OT_STATUS"},
                 {"2015", "1", "OT 1.5", 1.5, "C"});
  company.insert("PPARA_OT", {"YEAR", "OTTYPE", "OT_DESC", "OT_RATE", "OT_STATUS"},
                 {"2015", "5", "OT 1.5 L", 1.5, "L"});
  for (const char* type : {"1", "5"}) {
    company.insert("P_DTRXOT", {"PERIOD", "CYCLE", "EMPCODE", "OTTYPE", "OTHRS"},
                   {"201503", "E", "E1", type, 7.0});
  }
  addClaim({"OTTYPE", "HRFREQ"}, {int64_t{1}, 3.0});  // the 10th: before the change
  company.insert("MEDICAL",
                 {"EMPCODE", "PERIOD_TO_TRANSFER", "CYCLE", "CLAIM_APPROVED", "MEDICAL_DATE",
                  "OTTYPE", "HRFREQ"},
                 {"E1", "201503", "E", true, ymd(2015, 3, 20), int64_t{1}, 2.0});
  addClaim({"OTTYPE", "HRFREQ"}, {int64_t{6}, 4.0});  // no type 6 for claims
  salaryChange = ymd(2015, 3, 15);
  apply();
  auto hours = [&](const char* type) {
    db::Table t(company.conn(), "P_DTRXOT");
    t.open();
    EXPECT_TRUE(t.locate({"OTTYPE"}, {type}));
    return t.field("OTHRS").asDouble();
  };
  EXPECT_EQ(hours("1"), 2.0);  // rebuilt from 0
  // The claim of the 10th, before the change on the 15th, goes to type 5, the "L" type of the same
  // 1.5 rate, and replaces that type's 7 hours.
  EXPECT_EQ(hours("5"), 3.0);
  ASSERT_EQ(logMessages().size(), 1u);
  // The claim of an unset type only logs a message, yet it is still among the 3 marked claims.
  EXPECT_NE(logMessages()[0].find("overtime type 6"), std::string::npos);
  EXPECT_EQ(transferred(), 3);
}

TEST_F(ClaimsTest, DayAllowanceClaims) {
  addClaim({"DAYALLOW", "DAYFREQ"}, {"%MEAL", 2.0});  // before the change: "_L"
  company.insert("MEDICAL",
                 {"EMPCODE", "PERIOD_TO_TRANSFER", "CYCLE", "CLAIM_APPROVED", "MEDICAL_DATE",
                  "DAYALLOW", "DAYFREQ"},
                 {"E1", "201503", "E", true, ymd(2015, 3, 20), "%MEAL", 1.5});
  salaryChange = ymd(2015, 3, 15);
  apply();
  std::string type;
  // Days before the salary change go to the code with "_L" and type "L", later days to the plain
  // code with type "C".
  EXPECT_EQ(days("%MEAL_L", &type), 2.0);
  EXPECT_EQ(type, "L");
  EXPECT_EQ(days("%MEAL", &type), 1.5);
  EXPECT_EQ(type, "C");
  // The claims create both items with NO -200.
  EXPECT_EQ(company.count("P_DTRXAW", "NO", int64_t{-200}), 2);
  // A second run rebuilds the days, also for an item that the claims did not create.
  db::Query(company.conn(), "UPDATE P_DTRXAW SET NO = 7 WHERE ALLW_DED_CODE = '%MEAL'").execute();
  apply();
  EXPECT_EQ(days("%MEAL_L"), 2.0);
  EXPECT_EQ(days("%MEAL"), 1.5);
}

}  // namespace
}  // namespace kalvo::engine::testing
