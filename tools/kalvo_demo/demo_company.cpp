// kalvo-demo: writes a demo base folder.
#include "demo_company.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "app/company_location.h"
#include "demo_rate_items.h"
#include "demo_setup.h"
#include "demo_staff.h"
#include "demo_workbooks.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/schema.h"
#include "row_writer.h"

namespace kalvo::demo {

namespace {

namespace fs = std::filesystem;
using db::Value;

struct ListedCompany {
  const char* code;
  const char* name;
  int staff;  // -1: the demo company's own staff count
};

// Every listed company has a database: DEMO with the demo's staff and workbooks, the others small
// ones of their listed staff, so that each of them opens. "#OLDCO" stays out of the total.
const ListedCompany kCompanies[] = {
    {kDemoCompanyCode, kDemoCompanyName, -1},
    {"KESTREL", "Kestrel Marine Works", 12},
    {"LUMEN", "Lumen Garden Supplies", 8},
    {"#OLDCO", "Old Branch (closed)", 5},
};

// Writes a settings file with `mode`, whatever the umask: no moment with wider access.
void writeTextFile(const fs::path& path, const std::string& text, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode & 0600);
  bool written = fd >= 0 && ::fchmod(fd, mode) == 0;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    written = n > 0;
    done += written ? static_cast<size_t>(n) : 0;
  }
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) throw Error("Cannot write the file " + path.string() + ".");
}

// Whether a libpq connection string holds a password ("password=" or a URI's "user:pw@").
bool holdsPassword(const std::string& conninfo) {
  std::string lower = conninfo;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("password") != std::string::npos) return true;
  const size_t scheme = lower.find("://");
  if (scheme == std::string::npos) return false;
  const size_t at = lower.find('@', scheme);
  const size_t colon = lower.find(':', scheme + 3);
  return at != std::string::npos && colon < at;
}

// Removes what an earlier demo wrote into the base folder, and nothing else.
void removeEarlierDemo(const fs::path& base) {
  std::error_code ec;
  for (const char* name : {"KALVO.ini", "DATABASE.ini", "mcompany.db", "mcompany.db-wal",
                           "mcompany.db-shm", "mcompany.db-journal"}) {
    fs::remove(base / name, ec);
  }
  for (const ListedCompany& c : kCompanies) fs::remove_all(base / "COMPANY" / c.code, ec);
  fs::remove_all(app::defaultImportFolder(base.string() + "/", kDemoCompanyCode, kDemoPeriod), ec);
  // Where demos before one folder per company put them.
  fs::remove_all(base / "IMPORT" / kDemoPeriod, ec);
}

// Makes an empty server database; an existing one is dropped with `force`, refused without.
void makeServerDatabase(const std::string& serverUrl, const std::string& name, bool force) {
  bool exists = false;
  try {
    db::Connection::open(app::withDatabase(serverUrl, name));
    exists = true;
  } catch (const Error&) {
    exists = false;  // missing (or not reachable: CREATE below reports that)
  }
  auto admin = db::Connection::open(serverUrl);
  if (exists) {
    if (!force) {
      throw Error("The database " + name + " already exists on the server; use --force to " +
                  "replace it.");
    }
    // `name` holds only letters, digits and '_' (company_location), so it needs no quoting.
    admin->executeDdl("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  }
  admin->executeDdl("CREATE DATABASE " + name);
}

// One company's database: every catalogue table, the setup, the staff and the pay headers of the
// demo period, in one transaction; in `database` (made by the caller) when given. Returns the
// database's name without password.
std::string writeCompany(const app::BaseSettings& settings, const ListedCompany& company,
                         const std::vector<StaffMember>& staff, bool force,
                         const std::string& database = {}) {
  const app::CompanyTarget target = app::companyTarget(settings, company.code);
  if (!database.empty()) {
    // Made by the caller.
  } else if (settings.onServer()) {
    makeServerDatabase(settings.serverUrl, app::serverDatabaseName(company.code), force);
  } else {
    std::error_code ec;
    fs::create_directories(target.folder, ec);
    if (ec) throw Error("Cannot create the company folder " + target.folder + ".", ec.message());
  }
  auto conn = db::Connection::open(database.empty() ? target.target : database, true);
  db::createCompanyTables(*conn);
  db::Transaction tx(*conn);
  writeSetup(*conn, company.name);
  writeStaff(*conn, staff, kDemoUsers);
  writePayTransactions(*conn, staff, kDemoPeriod);
  writeRateItems(*conn, staff, kDemoPeriod);
  tx.commit();
  return conn->displayName();
}

void writeCompanyList(const std::string& target, int demoStaff) {
  auto conn = db::Connection::open(target, true);
  db::createCompanyListTables(*conn);
  db::Transaction tx(*conn);
  {
    RowWriter list(*conn, "MCOMPANY",
                   {"COMPANY_CODE", "COMPANY_NAME", "TOTAL_STAFF", "PAYROLL_ACCESS_NO", "MERGE"});
    for (const ListedCompany& c : kCompanies) {
      list.add({c.code, c.name, c.staff < 0 ? demoStaff : c.staff, 0, ""});
    }
  }
  tx.commit();
}

}  // namespace

DemoSummary writeDemoBase(const DemoOptions& options) {
  if (options.employees < 1 || options.employees > 99999) {
    throw Error("The number of employees must lie between 1 and 99999.");
  }
  if (options.base.empty()) throw Error("No base folder given.");
  std::string baseText = options.base;
  if (baseText.back() != '/') baseText += '/';
  const fs::path base(baseText);

  std::error_code ec;
  if (fs::exists(base, ec) && !fs::is_directory(base, ec)) {
    throw Error("The base folder " + baseText + " is a file.");
  }
  if (fs::exists(base, ec) && !fs::is_empty(base, ec)) {
    if (!options.force) {
      throw Error("The base folder " + baseText + " already holds files; use --force to " +
                  "write the demo over them.");
    }
    removeEarlierDemo(base);
  }
  fs::create_directories(base, ec);
  if (ec) throw Error("Cannot create the base folder " + baseText + ".", ec.message());

  // Settings first, so the databases go where the program will look for them.
  // Only the owner writes the settings; the users' group reads them, but a password that the
  // connection string holds is the owner's alone.
  writeTextFile(base / "KALVO.ini", "[PATH]\r\nDICTIONARY=\r\nDIR=\r\n", 0640);
  if (!options.server.empty()) {
    writeTextFile(base / "DATABASE.ini", "[SERVER]\r\nURL=" + options.server + "\r\n",
                  holdsPassword(options.server) ? 0600 : 0640);
  }
  const app::BaseSettings settings = app::readBaseSettings(baseText);
  const std::string listTarget = app::companyListTarget(settings);

  if (settings.onServer()) {
    makeServerDatabase(settings.serverUrl, std::string(app::kServerCompanyListDatabase),
                       options.force);
  }

  DemoSummary summary;
  summary.baseFolder = baseText;
  summary.employees = options.employees;
  writeCompanyList(listTarget, options.employees);

  const std::vector<StaffMember> staff = planStaff(options.employees);
  for (const ListedCompany& c : kCompanies) {
    if (c.staff < 0) {
      summary.companyTarget =
          writeCompany(settings, c, staff, options.force, options.companyDatabase);
    } else {
      writeCompany(settings, c, planStaff(c.staff), options.force);
    }
  }
  summary.companyListTarget = db::Connection::open(listTarget)->displayName();
  for (const StaffMember& s : staff) {
    if (!s.hasHeader) summary.withoutHeader.push_back(s.code);
    if (s.stopped) summary.stopped = s.code;
  }

  summary.importFolder = app::defaultImportFolder(baseText, kDemoCompanyCode, kDemoPeriod) + "/";
  fs::create_directories(summary.importFolder, ec);
  if (ec) throw Error("Cannot create the folder " + summary.importFolder + ".", ec.message());
  summary.workbooks = writeWorkbooks(summary.importFolder, staff, kDemoPeriod);
  return summary;
}

}  // namespace kalvo::demo
