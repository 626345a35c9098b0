// Where the company list and a company's payroll database live, from the base folder's settings.
#pragma once

#include <string>
#include <string_view>

namespace kalvo::app {

// The settings that place the databases. Read from the base folder: KALVO.ini ([PATH]
// DICTIONARY and DIR) and the database layer's own DATABASE.ini ([SERVER] URL).
struct BaseSettings {
  // The folder of the company list and of COMPANY/, ending with '/'.
  std::string baseFolder;
  // [PATH] DICTIONARY as written; only exactly "YES" selects the data-dictionary layout.
  std::string dictionary;
  // [SERVER] URL of DATABASE.ini: a libpq connection string. Empty for embedded databases.
  std::string serverUrl;

  bool onServer() const { return !serverUrl.empty(); }
  bool dataDictionary() const { return dictionary == "YES"; }
};

// Reads KALVO.ini in `exeFolder` (a missing file or key reads as empty); a non-empty DIR
// replaces the base folder. DATABASE.ini is then read from the base folder. A trailing '/' is
// added to either folder when it lacks one.
BaseSettings readBaseSettings(const std::string& exeFolder);

// The database target of one company.
struct CompanyTarget {
  // For db::Connection::open: "sqlite:<file>" or a libpq connection string.
  std::string target;
  // Whether the company connection counts as a data dictionary (DICTIONARY exactly "YES").
  bool dataDictionary = false;
  // The company folder of an embedded database ("" on a server).
  std::string folder;
};

// Name of the company list's database on a server.
inline constexpr std::string_view kServerCompanyListDatabase = "kalvo_mcompany";

// The company list: "sqlite:<base>mcompany.db", or the server's database "kalvo_mcompany".
std::string companyListTarget(const BaseSettings& settings);

// Throws kalvo::Error when `code` is blank or would leave the company folder (it holds "/",
// "\", ".." or a NUL). Company codes come from the company list, which users edit.
void checkCompanyCode(std::string_view code);

// The company database of `code` (checked first with checkCompanyCode):
// - embedded, DICTIONARY "YES": "sqlite:<base>COMPANY/<code>/<code>.ADD";
// - embedded otherwise: "sqlite:<base>COMPANY/<code>/payroll.db";
// - on a server: the server's database serverDatabaseName(code).
CompanyTarget companyTarget(const BaseSettings& settings, std::string_view code);

// The folder that the import window offers a company's workbooks of `period` from when its user
// has none of their own: "<baseFolder>IMPORT/<code>/<period>" (`baseFolder` ends with '/'; the
// code is checked first with checkCompanyCode). One folder per company, so that a company
// never used before is not offered another company's workbooks.
std::string defaultImportFolder(const std::string& baseFolder, std::string_view code,
                                const std::string& period);

// The server database of a company: "kalvo_" + the code in lower case with every character
// other than a letter or digit written as '_' ("#OLD-1" gives "kalvo__old_1"). Codes that differ
// only in letter case or in such characters share a database, so company codes must stay
// distinct after this mapping.
std::string serverDatabaseName(std::string_view code);

// The libpq connection string `serverUrl` with its database replaced by `database` (a name of
// letters, digits and '_'). Works for "key=value" strings and for postgresql:// URIs.
std::string withDatabase(const std::string& serverUrl, std::string_view database);

}  // namespace kalvo::app
