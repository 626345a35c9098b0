// CompanyDirectory and CompanySession: the company list and one opened company database (the
// company window without its widgets).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/company_location.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"

namespace kalvo::app {

// The database version this program works with.
inline constexpr int64_t kDatabaseVersionRaw = 92000;  // 9.2 in ten-thousandths

// The application's title (the company window's caption).
inline constexpr const char* kApplicationTitle = "VESQUA Version 9.7.20 26/12/2014";

// One row of the company list.
struct CompanyRow {
  std::string code;
  std::string name;
  int64_t totalStaff = 0;
  int64_t openLogins = 0;  // PAYROLL_ACCESS_NO
};

// The message for a company database of another version than 9.2.
std::string versionMessage(Amount version);

// Throws kalvo::Error with versionMessage when the VERSION of PAYPARA (its first row; none reads
// as 0) is not exactly 9.2.
void checkDatabaseVersion(db::Connection& company);

// One opened company: its database connection and the company-parameter cursor that the login
// and the company window read (PAYPARA1 in YEAR order, at its first row).
class CompanySession {
 public:
  CompanySession(std::string code, CompanyTarget target, std::unique_ptr<db::Connection> conn);
  ~CompanySession();
  CompanySession(const CompanySession&) = delete;
  CompanySession& operator=(const CompanySession&) = delete;

  const std::string& code() const { return code_; }
  const CompanyTarget& target() const { return target_; }
  db::Connection& connection() { return *conn_; }
  // TableCoSetup: PAYPARA1 by YEAR, opened at its first row.
  db::Table& coSetup() { return coSetup_; }
  // The COMPANY column of the first company-parameter row; "" when there is none.
  std::string companyName();
  // Whether the company-parameter table has a row.
  bool hasParameters();

 private:
  std::string code_;
  CompanyTarget target_;
  std::unique_ptr<db::Connection> conn_;
  db::Table coSetup_;
};

// The company list of the base folder and the opening of a company from it.
class CompanyDirectory {
 public:
  // Opens the company list MCOMPANY of the base folder (by COMPANY_CODE). Throws kalvo::Error
  // (the database's own message) when it cannot be opened.
  CompanyDirectory(BaseSettings base, AppSettings settings);
  ~CompanyDirectory();
  CompanyDirectory(const CompanyDirectory&) = delete;
  CompanyDirectory& operator=(const CompanyDirectory&) = delete;

  const BaseSettings& base() const { return base_; }
  const AppSettings& settings() const { return settings_; }

  // Every company of the list in code order, read afresh.
  std::vector<CompanyRow> companies();
  // The staff of every company whose code does not begin with "#".
  int64_t totalStaff();

  // Connects the company `code`, checks its database version and opens its company
  // parameters. Throws kalvo::Error: the version message, an invalid code, or the database's
  // failure text when the company database does not open.
  std::unique_ptr<CompanySession> openCompany(const std::string& code);

  // Counts a login into the company (PAYROLL_ACCESS_NO + 1).
  void countLogin(const std::string& code);
  // After the user's work in the company: the company name from the company parameters goes
  // into the list (kept when the company has no parameter row) and the login is uncounted. A
  // code no longer in the list changes nothing.
  void endLogin(CompanySession& session);

  // When the program ends: drops the tables TEMP_1 .. TEMP_15 of the last company opened,
  // unless it is a data dictionary. The first failure ends the clean-up; nothing is thrown.
  void cleanUpOnExit() noexcept;

 private:
  BaseSettings base_;
  AppSettings settings_;
  std::unique_ptr<db::Connection> list_;
  // The last company opened (for the clean-up at exit).
  std::string lastCode_;
  CompanyTarget lastTarget_;
};

}  // namespace kalvo::app
