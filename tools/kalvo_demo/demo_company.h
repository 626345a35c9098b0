// kalvo-demo: writes a demo base folder (company list, one demo company, attendance workbooks).
#pragma once

#include <string>
#include <vector>

namespace kalvo::demo {

struct DemoOptions {
  // The base folder to write ("./demo/" unless told).
  std::string base = "demo/";
  // Employees of the demo company (1 to 99,999).
  int employees = 30;
  // A libpq connection string: company list and company database go to this PostgreSQL server
  // (its DATABASE.ini names it) instead of SQLite files.
  std::string server;
  // Replace the demo's own files in a base folder that is not empty.
  bool force = false;
  // A database target (an empty one, made by the caller) for the DEMO company database instead
  // of the place the base settings give it; tests use a server database of their own.
  std::string companyDatabase;
};

// What writeDemoBase wrote.
struct DemoSummary {
  std::string baseFolder;         // with a trailing '/'
  std::string companyListTarget;  // without password
  std::string companyTarget;      // of "DEMO", without password
  int employees = 0;
  std::vector<std::string> withoutHeader;  // employees left without pay headers for 201503
  std::string stopped;                     // the employee whose payment is stopped
  std::string importFolder;                // <base>IMPORT/DEMO/201503/
  std::vector<std::string> workbooks;      // file names in importFolder
};

// The demo company's code and the period its pay headers are prepared for.
inline constexpr const char* kDemoCompanyCode = "DEMO";
inline constexpr const char* kDemoPeriod = "201503";

// Writes the base folder: KALVO.ini (DICTIONARY and DIR empty), DATABASE.ini when on a server,
// the company list MCOMPANY (DEMO, KESTREL and LUMEN, and "#OLDCO" kept out of the staff total),
// a database for each listed company with every catalogue table and its seeded rows (one
// transaction each; DEMO with `employees` staff, the others small ones of their listed staff),
// and the attendance workbooks of DEMO under IMPORT/DEMO/201503/, the folder the import window
// offers DEMO's users for 201503.
// Throws kalvo::Error: a base folder that already holds files without `force`, a server
// database that exists already without `force`, or any database or file failure.
DemoSummary writeDemoBase(const DemoOptions& options);

}  // namespace kalvo::demo
