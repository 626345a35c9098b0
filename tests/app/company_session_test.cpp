// The company list, opening a company (version check), the login count and the exit clean-up.
#include "app/company_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app_base_support.h"
#include "app/app_settings.h"
#include "platform/base/error.h"

namespace kalvo::app {
namespace {

using testing::TempBase;

BaseSettings settingsOf(const TempBase& base) {
  BaseSettings s;
  s.baseFolder = base.folder();
  return s;
}

void addListRow(TempBase& base, const std::string& code, const std::string& name, int staff) {
  test::insertRow(base.list(), "MCOMPANY",
                  {"COMPANY_CODE", "COMPANY_NAME", "TOTAL_STAFF", "PAYROLL_ACCESS_NO"},
                  {code, name, staff, 0});
}

TEST(CompanyDirectory, ListsCompaniesAndLeavesHashCodesOutOfTheStaffTotal) {
  TempBase base;
  addListRow(base, "ZETA", "Zeta Pte Ltd", 7);
  addListRow(base, "#OLD", "Closed company", 1000);
  addListRow(base, "ALPHA", "Alpha Pte Ltd", 30);
  CompanyDirectory dir(settingsOf(base), AppSettings{});
  const std::vector<CompanyRow> rows = dir.companies();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].code, "#OLD");
  EXPECT_EQ(rows[1].code, "ALPHA");
  EXPECT_EQ(rows[2].code, "ZETA");
  EXPECT_EQ(rows[2].totalStaff, 7);
  EXPECT_EQ(dir.totalStaff(), 37);
}

TEST(CompanyDirectory, MissingCompanyListIsAnError) {
  TempBase base;
  std::filesystem::remove(base.folder() + "mcompany.db");
  EXPECT_THROW(CompanyDirectory(settingsOf(base), AppSettings{}), Error);
}

TEST(CompanyDirectory, VersionCheckPassesOnlyNinePointTwo) {
  struct Case {
    const char* name;
    double version;  // negative: PAYPARA has no row
    const char* message;
  };
  const Case cases[] = {
      {"9.2", 9.2, nullptr},
      {"9.20", 9.20, nullptr},
      {"9.21", 9.21,
       "Current database Version is 9.21.\n Please run latest Vesquanew application.\nThank you."},
      {"9.1", 9.1,
       "Current database Version is 9.10.\n Please run latest Vesquanew application.\nThank you."},
      {"no row", -1,
       "Current database Version is 0.00.\n Please run latest Vesquanew application.\nThank you."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempBase base;
    addListRow(base, "ACME", "Acme", 1);
    base.addCompany("ACME", c.version);
    CompanyDirectory dir(settingsOf(base), AppSettings{});
    if (c.message == nullptr) {
      EXPECT_NO_THROW(dir.openCompany("ACME"));
    } else {
      try {
        dir.openCompany("ACME");
        ADD_FAILURE() << "no version error";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
  }
}

TEST(CompanyDirectory, MissingOrEscapingCompanyIsRefusedWithoutCreatingAnything) {
  TempBase base;
  addListRow(base, "GHOST", "No database", 1);
  CompanyDirectory dir(settingsOf(base), AppSettings{});
  EXPECT_THROW(dir.openCompany("GHOST"), Error);
  EXPECT_FALSE(std::filesystem::exists(base.folder() + "COMPANY/GHOST/payroll.db"));
  EXPECT_THROW(dir.openCompany("../GHOST"), Error);
}

TEST(CompanyDirectory, LoginIsCountedAndTheNameWrittenBackFromTheFirstParameterRow) {
  TempBase base;
  addListRow(base, "ACME", "Old list name", 5);
  db::Connection& company = base.addCompany("ACME");
  test::insertRow(company, "PAYPARA1", {"YEAR", "COMPANY"}, {"2015", "Acme Later Name"});
  test::insertRow(company, "PAYPARA1", {"YEAR", "COMPANY"}, {"2014", "Acme Engineering"});
  CompanyDirectory dir(settingsOf(base), AppSettings{});
  auto session = dir.openCompany("ACME");
  dir.countLogin("ACME");
  dir.countLogin("ACME");  // a second program instance
  EXPECT_EQ(dir.companies()[0].openLogins, 2);
  dir.endLogin(*session);
  const CompanyRow row = dir.companies()[0];
  EXPECT_EQ(row.openLogins, 1);
  EXPECT_EQ(row.name, "Acme Engineering");
}

TEST(CompanyDirectory, CompanyWithoutParametersKeepsItsListName) {
  TempBase base;
  addListRow(base, "ACME", "Acme Listed", 5);
  base.addCompany("ACME");
  CompanyDirectory dir(settingsOf(base), AppSettings{});
  auto session = dir.openCompany("ACME");
  dir.countLogin("ACME");
  dir.endLogin(*session);
  EXPECT_EQ(dir.companies()[0].name, "Acme Listed");
  EXPECT_EQ(dir.companies()[0].openLogins, 0);
}

TEST(CompanyDirectory, ExitDropsTheTempTablesOfTheLastCompany) {
  TempBase base;
  addListRow(base, "ACME", "Acme", 5);
  db::Connection& company = base.addCompany("ACME");
  // The catalogue gives every company TEMP_1 .. TEMP_15; TEMP_16 is none of the program's.
  company.executeDdl("CREATE TABLE TEMP_16 (A INTEGER)");
  company.clearSchemaCache();
  ASSERT_TRUE(company.tableExists("TEMP_7"));
  {
    CompanyDirectory dir(settingsOf(base), AppSettings{});
    dir.openCompany("ACME");
    dir.cleanUpOnExit();
  }
  company.clearSchemaCache();
  EXPECT_FALSE(company.tableExists("TEMP_1"));
  EXPECT_FALSE(company.tableExists("TEMP_7"));
  EXPECT_FALSE(company.tableExists("TEMP_15"));
  EXPECT_TRUE(company.tableExists("TEMP_16"));
  EXPECT_TRUE(company.tableExists("PAYPARA"));
}

TEST(AppSettings, NothingIsBuiltInAndTheSettingsFilesSetTheSecrets) {
  TempBase base;
  const AppSettings defaults = readAppSettings(base.folder(), settingsOf(base));
  EXPECT_EQ(defaults.superUserPasswordHash, "");
  EXPECT_EQ(defaults.databaseUser, "");
  EXPECT_EQ(defaults.databasePassword, "");
  std::ofstream(base.folder() + "KALVO.ini") << "[SECURITY]\nSUPERUSER_PASSWORD=$y$j9T$abc\n";
  std::ofstream(base.folder() + "DATABASE.ini") << "[server]\nuser=payroll\npassword=s3cret\n";
  const AppSettings read = readAppSettings(base.folder(), settingsOf(base));
  EXPECT_EQ(read.superUserPasswordHash, "$y$j9T$abc");
  EXPECT_EQ(read.databaseUser, "payroll");
  EXPECT_EQ(read.databasePassword, "s3cret");
}

TEST(AppSettings, ServerLoginIsAddedOnlyWhereTheTargetNamesNoUser) {
  struct Case {
    const char* target;
    const char* user;
    const char* password;
    const char* expected;
  };
  const Case cases[] = {
      {"sqlite:/tmp/x/payroll.db", "pay user", "p'w", "sqlite:/tmp/x/payroll.db"},
      {"host=db dbname=kalvo_demo", "pay user", "p'w",
       "host=db dbname=kalvo_demo user='pay user' password='p\\'w'"},
      {"host=db user=postgres dbname=kalvo_demo", "pay user", "p'w",
       "host=db user=postgres dbname=kalvo_demo"},
      {"postgresql://db:5432/kalvo_demo", "pay user", "p'w",
       "postgresql://pay%20user:p%27w@db:5432/kalvo_demo"},
      {"postgresql://me@db/kalvo_demo", "pay user", "p'w", "postgresql://me@db/kalvo_demo"},
      // Nothing set: libpq's own means (environment, password file) decide.
      {"host=db dbname=kalvo_demo", "", "", "host=db dbname=kalvo_demo"},
      {"postgresql://db/kalvo_demo", "", "", "postgresql://db/kalvo_demo"},
      // Only one of the two set.
      {"host=db dbname=kalvo_demo", "payroll", "", "host=db dbname=kalvo_demo user='payroll'"},
      {"host=db dbname=kalvo_demo", "", "pw", "host=db dbname=kalvo_demo password='pw'"},
      {"postgresql://db/kalvo_demo", "payroll", "", "postgresql://payroll@db/kalvo_demo"},
      {"postgresql://db/kalvo_demo", "", "p w", "postgresql://db/kalvo_demo?password=p%20w"},
      {"postgresql://db/kalvo_demo?sslmode=require", "", "pw",
       "postgresql://db/kalvo_demo?sslmode=require&password=pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " user " + c.user + " password " + c.password);
    AppSettings s;
    s.databaseUser = c.user;
    s.databasePassword = c.password;
    EXPECT_EQ(withLogin(c.target, s), c.expected);
  }
}

// A server that cannot be reached: the error names the server but never the password, wherever
// the password came from.
TEST(CompanyDirectory, ConnectionFailureNeverShowsThePassword) {
  struct Case {
    const char* url;
    const char* databaseIni;  // further DATABASE.ini lines
  };
  const Case cases[] = {
      {"postgresql://payroll:Uri9secret@127.0.0.1:1/kalvo?connect_timeout=5", ""},
      {"host=127.0.0.1 port=1 user=payroll password=Kv9secret connect_timeout=5", ""},
      {"host=127.0.0.1 port=1 connect_timeout=5", "USER=payroll\nPASSWORD=Ini9secret\n"},
      {"postgresql://127.0.0.1:1/kalvo", "PASSWORD=Ini9secret\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    TempBase base;
    std::ofstream(base.folder() + "DATABASE.ini") << "[SERVER]\nURL=" << c.url << "\n"
                                                  << c.databaseIni;
    const BaseSettings settings = readBaseSettings(base.folder());
    ASSERT_TRUE(settings.onServer());
    try {
      CompanyDirectory dir(settings, readAppSettings(base.folder(), settings));
      ADD_FAILURE() << "no server listens on port 1";
    } catch (const Error& e) {
      const std::string shown = std::string(e.what()) + "\n" + e.detail();
      EXPECT_NE(shown.find("127.0.0.1"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
    }
  }
}

}  // namespace
}  // namespace kalvo::app
