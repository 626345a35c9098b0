// kalvo-demo's base folder: the company list, the demo company's tables and seeded rows, the
// pay headers the import needs, the workbooks, the data module on the result, and PostgreSQL.
#include "demo_company.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/company_location.h"
#include "app/company_session.h"
#include "app/ini_file.h"
#include "app/password_hash.h"
#include "demo_setup.h"
#include "demo_workbooks.h"
#include "engine/login_values.h"
#include "engine/pay_mod.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/schema.h"
#include "platform/db/table.h"
#include "platform/xls/workbook.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"

namespace kalvo::demo {
namespace {

namespace fs = std::filesystem;

// The base is a "base/" subfolder of the temporary folder, with a trailing slash, that
// writeDemoBase has to make.
struct TempBase {
  test::TempFolder folder{"kalvo-demotest"};
  std::string path = folder.file("base/");
};

// force is set exactly when a server is given; a file base inside a fresh temporary folder has
// nothing to replace.
DemoSummary writeDemo(const std::string& base, int employees, const std::string& server = {}) {
  DemoOptions o;
  o.base = base;
  o.employees = employees;
  o.server = server;
  o.force = !server.empty();
  return writeDemoBase(o);
}

// Resolves the demo company through the same settings reading and target rules as the application,
// so it reaches SQLite or PostgreSQL as KALVO.ini and DATABASE.ini say.
std::unique_ptr<db::Connection> openCompany(const std::string& base) {
  const app::BaseSettings s = app::readBaseSettings(base);
  return db::Connection::open(app::companyTarget(s, kDemoCompanyCode).target);
}

// Rows of `table` grouped by the text of `column`.
std::map<std::string, int> countBy(db::Connection& conn, const std::string& table,
                                   const std::string& column) {
  std::map<std::string, int> out;
  db::Table t(conn, table);
  t.open();
  // Rows with the same text share one entry; reading a missing key through operator[] later gives
  // 0.
  for (t.first(); !t.eof(); t.next()) ++out[t.field(column).asString()];
  return out;
}

int rowCount(db::Connection& conn, const std::string& table) {
  db::Table t(conn, table);
  t.open();
  return static_cast<int>(t.recordCount());
}

// The company list's codes and the staff total of the codes not beginning with "#".
void checkCompanyList(db::Connection& list, int demoStaff) {
  db::Table t(list, "MCOMPANY");
  t.open();
  // Walks the list in COMPANY_CODE order, and findKey below searches that index.
  t.setIndex("COMPANY_CODE");
  std::set<std::string> codes;
  long total = 0;
  for (t.first(); !t.eof(); t.next()) {
    const std::string code = t.field("COMPANY_CODE").asString();
    codes.insert(code);
    // Codes beginning with '#' are left out of the total; 12 and 8 are the staff counts expected
    // for the two other listed companies.
    if (code[0] != '#') total += t.field("TOTAL_STAFF").asInt();
    // Every listed company must have PAYROLL_ACCESS_NO 0.
    EXPECT_EQ(t.field("PAYROLL_ACCESS_NO").asInt(), 0) << code;
  }
  EXPECT_EQ(codes, (std::set<std::string>{"#OLDCO", "DEMO", "KESTREL", "LUMEN"}));
  EXPECT_EQ(total, demoStaff + 12 + 8);
  ASSERT_TRUE(t.findKey({"DEMO"}));
  EXPECT_EQ(t.field("COMPANY_NAME").asString(), kDemoCompanyName);
}

// Version 9.2 and every company table of the catalogue.
void checkCompanyTables(db::Connection& conn) {
  db::Table para(conn, "PAYPARA");
  para.open();
  ASSERT_FALSE(para.eof());
  EXPECT_EQ(para.field("VERSION").asAmount(), Amount::parse("9.20"));
  for (const db::TableDef& t : db::catalogue()) {
    // Tables flagged companyList belong in the list database, so a company need not hold them.
    if (!t.companyList) {
      EXPECT_TRUE(conn.tableExists(t.name)) << t.name;
    }
  }
}

engine::LoginValues demoLogin(const std::string& user) {
  return {user, kDemoPeriod, "2015", "E", kDemoPeriod, "E"};
}

// The data module opens on the company and the user's employee query holds every employee but
// the stopped one.
void checkDataModuleOpens(db::Connection& conn, const DemoSummary& demo) {
  test::RecordingUi ui;
  const engine::LoginValues login = demoLogin("CLERK");
  engine::TPayMod mod(conn, ui, login);
  // The query is closed and emptied before BuildEmployeeQuery rewrites it for the user and an
  // ordering by emp_no is added; it is opened again only after that.
  mod.TableEmployee.close();
  mod.TableEmployee.clearSql();
  engine::BuildEmployeeQuery(mod.TableEmployee, login.loginUserId);
  mod.TableEmployee.addLine("order by employee.emp_no ");
  mod.TableEmployee.open();
  std::set<std::string> employees;
  for (mod.TableEmployee.first(); !mod.TableEmployee.eof(); mod.TableEmployee.next()) {
    employees.insert(mod.TableEmployee.field("EMP_NO").asString());
  }
  // One employee fewer than seeded: the query leaves out the stopped one.
  EXPECT_EQ(static_cast<int>(employees.size()), demo.employees - 1);
  EXPECT_EQ(employees.count(demo.stopped), 0u);
  // No message may reach the Ui; when one does, the first text is printed with the failure.
  EXPECT_EQ(ui.count("message"), 0) << (ui.texts("message").empty() ? "" : ui.texts("message")[0]);
}

TEST(DemoBase, WritesTheCompanyListAndTheSettings) {
  TempBase base;
  const DemoSummary demo = writeDemo(base.path, 30);
  EXPECT_EQ(demo.baseFolder, base.path);
  const app::IniFile ini = app::IniFile::load(base.path + "KALVO.ini");
  ASSERT_TRUE(ini.loaded());
  // DICTIONARY is present but empty, so companies use payroll.db; with no DATABASE.ini the base is
  // not on a server.
  EXPECT_TRUE(ini.has("PATH", "DICTIONARY"));
  EXPECT_EQ(ini.value("PATH", "DICTIONARY"), "");
  EXPECT_EQ(ini.value("PATH", "DIR"), "");
  EXPECT_FALSE(fs::exists(base.path + "DATABASE.ini"));
  auto list = db::Connection::open("sqlite:" + base.path + "mcompany.db");
  checkCompanyList(*list, 30);
  // Every listed company opens, with its own name and as many employees as the list says.
  app::CompanyDirectory directory(app::readBaseSettings(base.path), app::AppSettings{});
  for (const app::CompanyRow& row : directory.companies()) {
    SCOPED_TRACE(row.code);
    std::unique_ptr<app::CompanySession> company = directory.openCompany(row.code);
    EXPECT_EQ(company->companyName(), row.name);
    EXPECT_EQ(rowCount(company->connection(), "EMPLOYEE"), row.totalStaff);
  }
}

TEST(DemoBase, CompanyHoldsEveryTableAndTheSetupTheImportNeeds) {
  TempBase base;
  const DemoSummary demo = writeDemo(base.path, 30);
  auto conn = openCompany(base.path);
  checkCompanyTables(*conn);

  // The eleven staging rows, each key once.
  db::Table staging(*conn, "IMPORTSTRU");
  staging.open();
  staging.setIndex("FIELDNAME;TABLENAME");
  // Eleven rows, and each of the eleven distinct key pairs below is found, so no pair appears
  // twice.
  EXPECT_EQ(staging.recordCount(), 11);
  for (const auto& [field, table] :
       std::vector<std::pair<const char*, const char*>>{{"EMPCODE", "P_HTRX"},
                                                        {"EMP_NAME", "EMPLOYEE"},
                                                        {"PAYDAY", "P_HTRX"},
                                                        {"1", "P_DTRXSF"},
                                                        {"2", "P_DTRXSF"},
                                                        {"3", "P_DTRXSF"},
                                                        {"4", "P_DTRXSF"},
                                                        {"1", "P_DTRXOT"},
                                                        {"2", "P_DTRXOT"},
                                                        {"1", "P_DTRXRD"},
                                                        {"DED", "P_DTRXAW"}}) {
    EXPECT_TRUE(staging.findKey({field, table})) << field << " " << table;
  }

  // Company parameters and pay-group periods of both years; users and the administrator with
  // the demo password, stored as its hash.
  db::Table para(*conn, "PAYPARA1");
  para.open();
  para.setIndex("YEAR");
  for (const char* year : {"2014", "2015"}) {
    ASSERT_TRUE(para.findKey({year})) << year;
    EXPECT_EQ(para.field("COMPANY").asString(), kDemoCompanyName);
    EXPECT_EQ(para.field("AUDIT").asString(), "F");
    EXPECT_EQ(para.field("OT_HRS_CEILING").asDouble(), 0.0);
    // passwordHashFits checks the plain demo password against the stored hash, rather than
    // comparing texts.
    EXPECT_TRUE(app::passwordHashFits(kDemoPassword, para.field("ADMIN_PASSWORD").asString()));
  }
  // 24 MONTHLY period rows over the two years.
  EXPECT_EQ(countBy(*conn, "PGRP_TRX", "PAY_GROUP")["MONTHLY"], 24);
  db::Table periods(*conn, "PGRP_TRX");
  periods.open();
  periods.setIndex("PAY_GROUP;PERIOD");
  ASSERT_TRUE(periods.findKey({"MONTHLY", "201502"}));
  EXPECT_EQ(periods.field("MID_DATE").asDate(), DateTime::fromYmd(2015, 2, 15));
  // 2015 is not a leap year, so February ends on the 28th.
  EXPECT_EQ(periods.field("END_DATE").asDate(), DateTime::fromYmd(2015, 2, 28));
  db::Table users(*conn, "PASS");
  users.open();
  users.setIndex("ID");
  for (const std::string& user : kDemoUsers) {
    ASSERT_TRUE(users.findKey({user}));
    EXPECT_TRUE(app::passwordHashFits(kDemoPassword, users.field("PASSWORD").asString()));
    EXPECT_EQ(users.field("LOCK").asString(), "F");
  }

  // Every pay item names a pay code of the year; every employee has a salary and a calendar.
  db::Table codes(*conn, "ALLOWNCE");
  codes.open();
  codes.setIndex("ALLOW_CODE;YEAR");
  // Every code used by a pay item must exist in ALLOWNCE for 2015.
  for (const auto& [code, n] : countBy(*conn, "P_DTRXAW", "ALLW_DED_CODE")) {
    EXPECT_TRUE(codes.findKey({code, "2015"})) << code;
  }
  ASSERT_TRUE(codes.findKey({"FALW", "2015"}));
  EXPECT_EQ(codes.field("ACTUAL_FORMULA").asString(), "<ALW1>*2");
  EXPECT_NE(codes.field("FORMULA_CODE").asString(), "");
  const auto salaries = countBy(*conn, "EMP_PROS", "EMP_CODE");
  const auto calendars = countBy(*conn, "EMP_CLD", "EMP_NO");
  EXPECT_EQ(salaries.size(), 30u);
  ASSERT_EQ(calendars.size(), 30u);
  // 396 calendar rows per employee: 31 days of December 2014 plus 365 of 2015; the map is sorted,
  // so begin and rbegin are the first and last employees.
  EXPECT_EQ(calendars.begin()->second, 396);  // December 2014 to December 2015
  EXPECT_EQ(calendars.rbegin()->second, 396);
  // ADMIN and CLERK each have one row per employee, 30 apiece.
  EXPECT_EQ(countBy(*conn, "EMPSERV", "USERID"),
            (std::map<std::string, int>{{"ADMIN", 30}, {"CLERK", 30}}));
  const auto payTypes = countBy(*conn, "EMPLOYEE", "PAY_TYPE");
  // at throws when a pay type is missing altogether, so all six must be in use.
  for (const char* t : {"SN", "SM", "D1", "D1W", "HR1", "HRW"}) EXPECT_GT(payTypes.at(t), 0) << t;
  (void)demo;
}

TEST(DemoBase, PayHeadersAndDetailRowsAreThereForTheImport) {
  TempBase base;
  const DemoSummary demo = writeDemo(base.path, 200);
  auto conn = openCompany(base.path);
  EXPECT_EQ(rowCount(*conn, "EMPLOYEE"), 200);
  // Two employees are seeded without a pay header.
  ASSERT_EQ(demo.withoutHeader.size(), 2u);

  db::Table headers(*conn, "P_HTRX");
  headers.open();
  headers.setIndex("PERIOD;CYCLE;EMPCODE");
  db::Table employees(*conn, "EMPLOYEE");
  employees.open();
  int endHeaders = 0;
  for (employees.first(); !employees.eof(); employees.next()) {
    const std::string code = employees.field("EMP_NO").asString();
    const bool expected = std::find(demo.withoutHeader.begin(), demo.withoutHeader.end(), code) ==
                          demo.withoutHeader.end();
    // An end-of-period header (cycle "E") must exist exactly when the employee is not in
    // withoutHeader; those with IS_SEMI_MTH "T" need an "M" header too.
    EXPECT_EQ(headers.findKey({kDemoPeriod, "E", code}), expected) << code;
    if (expected) ++endHeaders;
    if (expected && employees.field("IS_SEMI_MTH").asString() == "T") {
      EXPECT_TRUE(headers.findKey({kDemoPeriod, "M", code})) << code;
    }
  }
  // 200 employees less the 2 without a header gives 198.
  EXPECT_EQ(endHeaders, 198);

  // Each header has the detail rows the import writes into.
  const int allHeaders = rowCount(*conn, "P_HTRX");
  // allHeaders counts "E" and "M" headers together, so each header has 5 P_DTRXSF rows, 3 P_DTRXOT
  // rows and one typed row in each of NH, ND and AS.
  EXPECT_EQ(rowCount(*conn, "P_DTRXSF"), 5 * allHeaders);
  EXPECT_EQ(rowCount(*conn, "P_DTRXOT"), 3 * allHeaders);
  EXPECT_EQ(countBy(*conn, "P_DTRXNH", "NPL_HOUR_TYPE")["NPL Hr-C"], allHeaders);
  EXPECT_EQ(countBy(*conn, "P_DTRXND", "NPL_DAY_TYPE")["NPL Day-C"], allHeaders);
  EXPECT_EQ(countBy(*conn, "P_DTRXAS", "ABSENT_TYPE")["Absent-C"], allHeaders);
  EXPECT_GT(countBy(*conn, "P_DTRXAW", "ALLW_DED_CODE")["UT"], 0);
  db::Table nplHours(*conn, "P_DTRXNH");
  nplHours.open();
  for (nplHours.first(); !nplHours.eof(); nplHours.next()) {
    // Every non-paid-leave hour row must carry a positive rate.
    EXPECT_GT(nplHours.field("RATE").asAmount(), Amount()) << nplHours.field("EMPCODE").asString();
  }

  db::Table stopped(*conn, "EMPLOYEE");
  stopped.open();
  stopped.setIndex("EMP_NO");
  ASSERT_TRUE(stopped.findKey({demo.stopped}));
  // The stopped employee is marked with STOP_IND "E"; checkDataModuleOpens expects the query to
  // leave this employee out.
  EXPECT_EQ(stopped.field("STOP_IND").asString(), "E");
}

TEST(DemoBase, WorkbooksCarryEveryEmployeeInTheImportLayout) {
  TempBase base;
  const DemoSummary demo = writeDemo(base.path, 200);
  ASSERT_GE(demo.workbooks.size(), 2u);
  std::multiset<std::string> seen;
  for (const std::string& file : demo.workbooks) {
    const xls::Workbook book = xls::Workbook::open(demo.importFolder + file);
    ASSERT_GE(book.sheetCount(), 2u) << file;
    // Sheet 0 is a cover sheet; employee sheets start at 1, with headings in row 1.
    EXPECT_TRUE(book.cell(0, "D2").isEmpty()) << "the cover sheet holds no employee";
    for (size_t sheet = 1; sheet < book.sheetCount(); ++sheet) {
      EXPECT_EQ(book.cell(sheet, "D1").text(), "Emp No");
      // Data rows run from 2 to kRowsPerSheet + 1, so the row after them must be empty.
      EXPECT_TRUE(book.cell(sheet, "D" + std::to_string(kRowsPerSheet + 2)).isEmpty());
      // Scans to row 500 and skips rows with an empty D cell, not stopping at the first gap.
      for (int row = 2; row <= 500; ++row) {
        const std::string r = std::to_string(row);
        const xls::CellValue code = book.cell(sheet, "D" + r);
        if (code.isEmpty()) continue;
        seen.insert(code.text());
        EXPECT_FALSE(book.cell(sheet, "A" + r).text().empty());
        // These import columns must hold numbers, not text.
        for (const char* column : {"AZ", "BA", "BB", "BD", "BE", "BF", "BG", "BH", "BM"}) {
          EXPECT_EQ(book.cell(sheet, column + r).kind(), xls::CellKind::Number) << column << r;
        }
      }
    }
  }
  // A multiset's size counts repeats, so 201 filled rows in all: the 200 employees and
  // kUnknownEmployee; the spot checks below find the first, the last, the unknown one and a
  // header-less one once each.
  EXPECT_EQ(seen.size(), 201u);
  EXPECT_EQ(seen.count(kUnknownEmployee), 1u);
  EXPECT_EQ(seen.count("E00001"), 1u);
  EXPECT_EQ(seen.count("E00200"), 1u);
  EXPECT_EQ(seen.count(demo.withoutHeader.at(0)), 1u);
}

TEST(DemoBase, AnExistingBaseIsKeptUnlessForced) {
  TempBase base;
  writeDemo(base.path, 5);
  // A file the demo does not write, placed in the base.
  std::ofstream(base.path + "notes.txt") << "keep me";
  try {
    writeDemo(base.path, 5);
    FAIL() << "an existing base was overwritten";
  } catch (const Error& e) {
    // The refusal must point to --force.
    EXPECT_NE(std::string(e.what()).find("--force"), std::string::npos);
  }
  DemoOptions o;
  o.base = base.path;
  o.employees = 7;
  o.force = true;
  writeDemoBase(o);
  auto conn = openCompany(base.path);
  EXPECT_EQ(rowCount(*conn, "EMPLOYEE"), 7);
  // A forced rewrite replaces the demo's data and leaves other files in the base.
  EXPECT_TRUE(fs::exists(base.path + "notes.txt"));  // not the demo's: left alone
  o.employees = 0;
  // Zero employees is refused even with force.
  EXPECT_THROW(writeDemoBase(o), Error);
}

TEST(DemoBase, DataModuleOpensOnTheDemoCompany) {
  TempBase base;
  const DemoSummary demo = writeDemo(base.path, 30);
  auto conn = openCompany(base.path);
  checkDataModuleOpens(*conn, demo);
}

TEST(DemoBase, PostgresServerHoldsTheListAndTheCompany) {
  const char* server = std::getenv("KALVO_TEST_PG");
  // Skipped when the variable is unset or empty.
  if (!server || !*server) GTEST_SKIP() << "KALVO_TEST_PG is not set (a libpq connection string)";
  TempBase base;
  const DemoSummary demo = writeDemo(base.path, 40, server);
  // The destructor drops the five databases when the test's scope ends, after a failed ASSERT too;
  // "#OLDCO" maps to kalvo__oldco by the naming rule tested in company_location_test.
  struct DropAfter {
    std::string server;
    ~DropAfter() {
      try {
        auto admin = db::Connection::open(server);
        for (const char* db :
             {"kalvo_demo", "kalvo_kestrel", "kalvo_lumen", "kalvo__oldco", "kalvo_mcompany"}) {
          admin->executeDdl(std::string("DROP DATABASE IF EXISTS ") + db + " WITH (FORCE)");
        }
      } catch (...) {
        // A database left on a throwaway test server is not worth failing over.
      }
    }
  } drop{server};
  // On a server nothing is written to the base folder but the settings: no list file and no
  // COMPANY folder.
  EXPECT_FALSE(fs::exists(base.path + "mcompany.db"));
  EXPECT_FALSE(fs::exists(base.path + "COMPANY"));
  const app::BaseSettings s = app::readBaseSettings(base.path);
  ASSERT_EQ(s.serverUrl, server);
  auto list = db::Connection::open(app::companyListTarget(s));
  checkCompanyList(*list, 40);
  auto conn = openCompany(base.path);
  EXPECT_EQ(conn->dialect(), db::Dialect::Postgres);
  checkCompanyTables(*conn);
  // 40 employees times 396 calendar days is 15840 rows.
  EXPECT_EQ(rowCount(*conn, "EMP_CLD"), 40 * 396);
  checkDataModuleOpens(*conn, demo);
  // A second run without --force refuses to replace the server's databases.
  TempBase other;
  DemoOptions o;
  o.base = other.path;
  o.server = server;
  // A fresh base folder on the same server, without force, is refused because the server already
  // holds the databases.
  EXPECT_THROW(writeDemoBase(o), Error);
}

}  // namespace
}  // namespace kalvo::demo
