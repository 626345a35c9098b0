// Run context: its accessors, the error log, the rate format, the SDF run start and the
// conversions.
#include "engine/count_pay_trx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "engine/compute_employee_pay.h"
#include "engine/working_days.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "support/recording_ui.h"
#include "support/temp_company.h"
#include "support/values.h"

namespace kalvo::engine {
namespace {

using test::TempCompany;

using test::money;

// Each test builds its own fixture, so every case gets a fresh company, a fresh UI and a fresh
// login. `run` is declared last, so it is destroyed before the UI and login it is built from. It
// is emplaced only after the test has opened and positioned the tables the run will point at.
struct RunFixture {
  TempCompany company;
  test::RecordingUi ui;
  // The first value is the user that WriteErrorLog stores as USERID (checked below as "PAYCLERK").
  // The year "2015" matches the PAYPARA1 rows the option tests insert for that year.
  LoginValues login{"PAYCLERK", "201507", "2015", "E", "201507", "E"};
  std::optional<TCountPayTrxObject> run;
};

// A run built from a default login, with no datasets attached, starts with a zero SDF rate, an
// empty pay period and fixed-allowance proration off.
TEST(CountPayTrx, ANewRunStartsEmpty) {
  test::RecordingUi ui;
  LoginValues login;
  TCountPayTrxObject run(ui, login);
  EXPECT_EQ(run.SdfRate, Amount());
  EXPECT_EQ(run.PayPeriod, "");
  EXPECT_FALSE(run.ProrateFixedAllowances);
}

// Every step that needs a dataset throws an Error naming that dataset when its table pointer was
// never set. ComputeEmployeePay fails on the employee list first, before it reaches any other
// dataset.
TEST(CountPayTrx, ARunWithoutItsDatasetsFailsNamingTheMissingOne) {
  test::RecordingUi ui;
  LoginValues login;
  TCountPayTrxObject run(ui, login);
  struct Case {
    std::function<void()> call;
    const char* missing;
  };
  const Case cases[] = {
      {[&] { run.employeeText("EMP_NO"); }, "employee list (EMPLOYEE)"},
      {[&] { run.payHeader(); }, "pay headers (P_HTRX)"},
      {[&] { run.companyOption("AUDIT"); }, "company parameters (PAYPARA1)"},
      {[&] { run.SalaryByType(money("100")); }, "salary records (EMP_PROS)"},
      {[&] { WorkingDays(run, DateTime::fromYmd(2015, 3, 1), DateTime::fromYmd(2015, 3, 31)); },
       "work calendars (EMP_CLD)"},
      {[&] { ComputeEmployeePay(run); }, "employee list (EMPLOYEE)"},
  };
  // ADD_FAILURE rather than FAIL, so a case that does not throw is reported and the remaining
  // cases still run.
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error for " << c.missing;
    } catch (const Error& e) {
      // The message is always "The pay run has no " followed by the dataset's name and table and "
      // open.", so the expected text is built from the case's `missing` field.
      EXPECT_EQ(std::string(e.what()), std::string("The pay run has no ") + c.missing + " open.");
    }
  }
}

// Concatenating the codes checks both which codes there are and their order: "0" comes after "7",
// and "6" and "A" come last.
TEST(CountPayTrx, RateFormulaCodesInTheirOrder) {
  std::string codes;
  for (std::string_view c : kRateFormulaCodes) codes += c;
  EXPECT_EQ(codes,
            "123457089"
            "6A");
}

// Without an error-log table the message goes to the UI as a box and no ERRORLOG row is written.
// Once AdsQueryLog is set, the message becomes an ERRORLOG row under the login user and no box is
// shown.
TEST(CountPayTrx, WriteErrorLogShowsAMessageUntilTheLogIsSet) {
  RunFixture f;
  TCountPayTrxObject& run = f.run.emplace(f.ui, f.login);
  run.WriteErrorLog("Employee# E1 has no calendar");
  EXPECT_EQ(f.ui.texts("message"), std::vector<std::string>{"Employee# E1 has no calendar"});
  EXPECT_EQ(f.company.count("ERRORLOG"), 0);

  db::Table log(f.company.conn(), "ERRORLOG");
  log.setIndex("USERID");
  log.open();
  run.AdsQueryLog = &log;
  run.WriteErrorLog("Employee# E2 has no calendar");
  // The count stays at the single box shown before the log was attached.
  EXPECT_EQ(f.ui.count("message"), 1);  // no further box
  ASSERT_EQ(f.company.count("ERRORLOG"), 1);
  log.first();
  // USERID comes from the login the run was built with, not from the message.
  EXPECT_EQ(log.field("USERID").asString(), "PAYCLERK");
  EXPECT_EQ(log.field("MSG").asString(), "Employee# E2 has no calendar");
}

// SetRateFormat takes the rate's decimals from CODE5 of the PAYPARA1 row the table stands on. "6"
// gives 6 decimals with a format of six zeros after the point; an empty CODE5 falls back to 2, the
// same as "2".
TEST(CountPayTrx, SetRateFormat) {
  struct Case {
    const char* code5;
    int decimals;
    const char* format;
  };
  const Case cases[] = {{"6", 6, "0.000000"}, {"", 2, "0.00"}, {"2", 2, "0.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code5);
    RunFixture f;
    // This is the table's only row, so the opened table stands on it without a findKey.
    f.company.insert("PAYPARA1", {"YEAR", "CODE5"}, {"2015", c.code5});
    db::Table setup(f.company.conn(), "PAYPARA1");
    setup.setIndex("YEAR");
    setup.open();
    TCountPayTrxObject& run = f.run.emplace(f.ui, f.login);
    run.TableCompanySetup = &setup;
    run.SetRateFormat();
    EXPECT_EQ(run.emp.RateDecimals, c.decimals);
    EXPECT_EQ(run.emp.RateFormat, c.format);
  }
}

// The company options kept from one computation to the next: another user's change, a write of
// the run itself and another period's row are each seen by the next read.
TEST(CountPayTrx, KeptCompanyOptionsSeeEveryChange) {
  RunFixture f;
  f.company.insert("PAYPARA1", {"YEAR", "CODE15", "OT_HRS_CEILING"}, {"2015", "G", 10.0});
  f.company.insert("PAYPARA1", {"YEAR", "CODE15", "OT_HRS_CEILING"}, {"2016", "X", 20.0});
  db::Table setup(f.company.conn(), "PAYPARA1");
  setup.setIndex("YEAR");
  setup.open();
  TCountPayTrxObject& run = f.run.emplace(f.ui, f.login);
  run.TableCompanySetup = &setup;
  // One employee's computation in its transaction, as the import runs it.
  const auto computation = [&](const char* period, const std::function<void()>& steps) {
    db::Transaction transaction(f.company.conn());
    run.PayPeriod = period;
    // The table is positioned on the row of the period's first four characters; "201607" gives
    // "2016". KeepCompanyOptions reads from that row, so the positioning must come first.
    ASSERT_TRUE(setup.findKey({std::string(period).substr(0, 4)}));
    // KeepCompanyOptions and ForgetCompanyOptions bracket each computation inside its transaction.
    // Each new computation therefore reads the row afresh rather than reusing what an earlier one
    // kept.
    run.KeepCompanyOptions();
    steps();
    run.ForgetCompanyOptions();
    transaction.commit();
  };
  computation("201507", [&] {
    EXPECT_EQ(run.companyOption("CODE15"), "G");
    EXPECT_EQ(run.companyNumber("OT_HRS_CEILING"), 10.0);
  });
  {
    // A second connection stands in for another user. Its scope closes it before the next
    // computation begins.
    auto otherUser = db::Connection::open(f.company.target());
    db::Query(*otherUser,
              "UPDATE PAYPARA1 SET CODE15 = 'H', OT_HRS_CEILING = 11 WHERE YEAR = '2015'")
        .execute();
  }
  computation("201507", [&] {
    EXPECT_EQ(run.companyOption("CODE15"), "H");
    EXPECT_EQ(run.companyNumber("OT_HRS_CEILING"), 11.0);
    // The run's own post changes the row while the options are kept. CompanyOptionsChanged is what
    // makes the very next read return "I" within the same computation.
    setup.edit();
    setup.field("CODE15").setString("I");
    setup.post();
    run.CompanyOptionsChanged();
    EXPECT_EQ(run.companyOption("CODE15"), "I");
  });
  // A period of another year moves the table to the 2016 row, whose "X" and 20 replace the 2015
  // values.
  computation("201607", [&] {
    EXPECT_EQ(run.companyOption("CODE15"), "X");
    EXPECT_EQ(run.companyNumber("OT_HRS_CEILING"), 20.0);
  });
  // Not kept: the row the parameters stand on, whatever was read before.
  run.PayPeriod = "201507";
  ASSERT_TRUE(setup.findKey({"2015"}));
  EXPECT_EQ(run.companyOption("CODE15"), "I");
}

// One PAYPARA1 row of a LoadSdfParameters case.
struct SdfRow {
  // The PAYPARA1 YEAR key of the row.
  const char* year;
  // SDF rate stored as a plain number; 0 means no rate.
  double sdf;
  // SDF_MAX as a money string.
  const char* ceiling;
  // SDF_MIN as a money string.
  const char* minimum;
};

// One scenario: the rows present, the period and login year, the row the table is left on, and the
// expected ceiling, rate, minimum and UI messages.
struct SdfCase {
  const char* name;
  std::vector<SdfRow> rows;
  const char* period;
  const char* loginYear;
  const char* positionYear;  // the row the import positioned the table on
  // The expected ceiling, rate and minimum are money strings compared after LoadSdfParameters.
  const char* ceiling;
  const char* rate;
  const char* minimum;
  // The exact message boxes expected, in order; empty means none are shown.
  std::vector<std::string> messages;
};

// From 200810 a positive row rate is replaced by a ceiling of 4500, a rate of 0.25 and a minimum
// of 2, while a zero rate keeps the row's 3000/0/1. Late 2005 periods read the 2006 row, and a
// next-year rate of 1.00 with a ceiling other than 2000 raises a message; 1.01 raises none. 200003
// reads the 1999 row. A login year with no row leaves all three at zero and reports the year.
TEST(CountPayTrx, LoadSdfParameters) {
  const SdfRow r2004{"2004", 1.0, "1800", "2"};
  const SdfRow r2005{"2005", 1.0, "1800", "2"};
  const SdfRow r2006ok{"2006", 1.0, "2000", "2"};
  const SdfRow r2006bad{"2006", 1.0, "1500", "2"};
  const SdfRow r2006other{"2006", 1.01, "1500", "2"};
  const SdfRow r2008{"2008", 0.5, "3000", "1"};
  const SdfRow r2008zero{"2008", 0.0, "3000", "1"};
  const std::vector<SdfCase> cases = {
      {"from October 2008 a positive rate takes the fixed values",
       {r2008},
       "200810",
       "2008",
       "2008",
       "4500",
       "0.25",
       "2",
       {}},
      {"from October 2008 a zero rate keeps the row's values",
       {r2008zero},
       "200810",
       "2008",
       "2008",
       "3000",
       "0",
       "1",
       {}},
      {"from October 2008 no year check",
       {r2008},
       "200901",
       "2009",
       "2008",
       "4500",
       "0.25",
       "2",
       {}},
      {"September 2008 loads the login year's row",
       {r2008},
       "200809",
       "2008",
       "2008",
       "3000",
       "0.5",
       "1",
       {}},
      {"late 2005 reads the next row",
       {r2005, r2006ok},
       "200512",
       "2005",
       "2005",
       "2000",
       "1",
       "2",
       {}},
      {"late 2005 with the next ceiling not 2000",
       {r2005, r2006bad},
       "200509",
       "2005",
       "2005",
       "1500",
       "1",
       "2",
       {"SDF Ceiling must set to 2000 !"}},
      {"late 2005 with the next rate not 1.00",
       {r2005, r2006other},
       "200512",
       "2005",
       "2005",
       "1500",
       "1.01",
       "2",
       {}},
      {"late 2005 without a next row checks the row itself",
       {r2005},
       "200512",
       "2005",
       "2005",
       "1800",
       "1",
       "2",
       {"SDF Ceiling must set to 2000 !"}},
      {"late 2005 on another year's row",
       {r2005, r2006ok},
       "200512",
       "2005",
       "2006",
       "2000",
       "1",
       "2",
       {"Invalid Database Year !"}},
      {"January 2006 takes the ordinary road",
       {r2005, r2006bad},
       "200601",
       "2006",
       "2006",
       "1500",
       "1",
       "2",
       {}},
      {"late 2004 with the next ceiling not 1800",
       {r2004, r2006bad},
       "200410",
       "2004",
       "2004",
       "1500",
       "1",
       "2",
       {"SDF Ceiling must set to 1800 !"}},
      {"early 2000 reads the previous row",
       {{"1999", 0.5, "1000", "1"}, {"2000", 1, "1500", "2"}},
       "200003",
       "2000",
       "2000",
       "1000",
       "0.5",
       "1",
       {}},
      {"a missing login year loads nothing",
       {r2008},
       "200703",
       "2007",
       "2008",
       "0",
       "0",
       "0",
       {"Error Code : 100 Invalid Database year found ! 2007"}},
  };
  for (const SdfCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    for (const SdfRow& r : c.rows) {
      f.company.insert("PAYPARA1", {"YEAR", "SDF", "SDF_MAX", "SDF_MIN"},
                       {r.year, r.sdf, money(r.ceiling), money(r.minimum)});
    }
    db::Table setup(f.company.conn(), "PAYPARA1");
    setup.setIndex("YEAR");
    setup.open();
    // positionYear can differ from loginYear. The "another year's row" case stands on 2006 with a
    // 2005 login and expects "Invalid Database Year !".
    ASSERT_TRUE(setup.findKey({c.positionYear}));
    // The login year is set before the run is emplaced, because the run is built from the login.
    f.login.payYear = c.loginYear;
    TCountPayTrxObject& run = f.run.emplace(f.ui, f.login);
    run.TableCompanySetup = &setup;
    run.PayPeriod = c.period;
    run.LoadSdfParameters();
    EXPECT_EQ(run.SdfWageCeiling, money(c.ceiling));
    EXPECT_EQ(run.SdfRate, money(c.rate));
    EXPECT_EQ(run.SdfMinimum, money(c.minimum));
    EXPECT_EQ(f.ui.texts("message"), c.messages);
    // Whatever neighbouring row LoadSdfParameters reads, it must leave the table on the row the
    // import positioned it on.
    EXPECT_EQ(setup.field("YEAR").asString(), c.positionYear);  // the table stays on its row
  }
}

// The company parameters row deleted by another user while the import stood on it: the run
// stops with a clear error instead of going on from another year's row.
TEST(CountPayTrx, LoadSdfParametersReportsItsRowDeletedMeanwhile) {
  RunFixture f;
  for (const char* year : {"2005", "2006"}) {
    f.company.insert("PAYPARA1", {"YEAR", "SDF", "SDF_MAX"}, {year, 1.0, money("2000")});
  }
  db::Table setup(f.company.conn(), "PAYPARA1");
  setup.setIndex("YEAR");
  setup.open();
  ASSERT_TRUE(setup.findKey({"2005"}));
  // The delete goes through the same connection while the table still stands on 2005. A 2006 row
  // remains, which the run must not silently fall back to.
  db::Query(f.company.conn(), "DELETE FROM PAYPARA1 WHERE YEAR = '2005'").execute();
  f.login.payYear = "2005";
  TCountPayTrxObject& run = f.run.emplace(f.ui, f.login);
  run.TableCompanySetup = &setup;
  run.PayPeriod = "200512";
  try {
    run.LoadSdfParameters();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "The company parameters (PAYPARA1) were deleted by another user.");
  }
}

// SalaryByType scales the amount by the positioned EMP_PROS row. A SALTYPE of "Y" divides it by 12
// (36000 gives 3000; 12000 at 50 % gives 6000, then 500). A PERCENT of 100 or more, or none,
// leaves it whole. Below 100 the result is rounded to cents: 3000.01 × 50 % = 1500.005 gives
// 1500.01, and 1000 × 33.3333 % = 333.333 gives 333.33.
TEST(CountPayTrx, SalaryByType) {
  struct Case {
    const char* name;
    const char* saltype;
    std::optional<const char*> percent;
    const char* amount;
    const char* expected;
  };
  const Case cases[] = {
      {"100 percent leaves the amount", "N", "100", "3000.01", "3000.01"},
      {"above 100 percent leaves the amount", "N", "150", "3000", "3000"},
      {"below 100 percent rounds to cents", "N", "50", "3000.01", "1500.01"},
      {"a third", "N", "33.3333", "1000", "333.33"},
      {"a yearly salary at 100 percent", "Y", "100", "36000", "3000"},
      {"a yearly salary at half", "Y", "50", "12000", "500"},
      {"an empty percentage pays the whole amount", "N", std::nullopt, "2500", "2500"},
      {"an empty percentage on a yearly salary", "Y", std::nullopt, "24000", "2000"},
  };
  RunFixture f;
  db::Table pros(f.company.conn(), "EMP_PROS");
  pros.setIndex("EMP_CODE;PAY_EFFECTIVE_DATE");
  pros.open();
  TCountPayTrxObject& run = f.run.emplace(f.ui, f.login);
  // Before TabletrxPros is set, the call throws, as in the missing-dataset test above.
  EXPECT_THROW(run.SalaryByType(money("1")), kalvo::Error);
  run.TabletrxPros = &pros;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A distinct employee code per case makes each post a new key. findKey on that code then
    // leaves the table on the row just added, which is the row SalaryByType reads.
    const std::string code = "E" + std::to_string(++n);
    pros.append();
    pros.field("EMP_CODE").setString(code);
    pros.field("PAY_EFFECTIVE_DATE").setDate(DateTime::fromYmd(2015, 1, 1));
    pros.field("SALTYPE").setString(c.saltype);
    if (c.percent) pros.field("PERCENT").setAmount(money(*c.percent));
    pros.post();
    ASSERT_TRUE(pros.findKey({code}));
    EXPECT_EQ(run.SalaryByType(money(c.amount)), money(c.expected));
  }
}

// Disabling the controls lets the test move the OT table, here to its last row. Enabling them
// again puts the table back on its first row (OTTYPE "1") rather than where it was left.
TEST(CountPayTrx, ToggleTrxControlsResumesOnTheFirstRow) {
  RunFixture f;
  // Two rows share period, cycle and employee, so the OTTYPE index order alone tells first from
  // last.
  for (const char* type : {"1", "2"}) {
    f.company.insert("P_DTRXOT", {"PERIOD", "CYCLE", "EMPCODE", "OTTYPE"},
                     {"201507", "E", "E1", type});
  }
  db::Table ot(f.company.conn(), "P_DTRXOT");
  ot.setIndex("PERIOD;CYCLE;EMPCODE;OTTYPE");
  ot.open();
  TCountPayTrxObject& run = f.run.emplace(f.ui, f.login);
  run.TablePayTrxOT = &ot;
  run.ToggleTrxControls(TrxControls::Disable);
  ot.last();
  ASSERT_EQ(ot.field("OTTYPE").asString(), "2");
  run.ToggleTrxControls(TrxControls::Enable);
  EXPECT_EQ(ot.field("OTTYPE").asString(), "1");
}

}  // namespace
}  // namespace kalvo::engine
