/*
 * Builds a throwaway demo payroll database, either an SQLite file in a temporary folder or a
 * PostgreSQL database of its own, fills it with the demo company's setup, staff and pay
 * transactions, and writes the matching import workbooks. import() then runs ImportRun over those
 * workbooks on a fresh connection. dumpCompany and dumpDifference turn a database into sorted text
 * rows per table and report the rows that differ between two such dumps.
 */
#include "demo_database_support.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/import_log.h"
#include "demo_company.h"
#include "demo_setup.h"
#include "demo_staff.h"
#include "demo_workbooks.h"
#include "engine/login_values.h"
#include "platform/db/query.h"
#include "platform/db/schema.h"
#include "support/recording_ui.h"

namespace kalvo::app::importtest {

namespace fs = std::filesystem;

namespace {
// Shared by every DemoDatabase in the process, so together with the pid each one gets its own
// database name.
std::atomic<int> counter{0};
}  // namespace

DemoDatabase::DemoDatabase(db::Dialect dialect, int employees) {
  if (dialect == db::Dialect::Sqlite) {
    target_ = "sqlite:" + dir_.file("payroll.db");
  } else {
    const char* server = std::getenv("KALVO_TEST_PG");
    if (server == nullptr || *server == '\0') {
      // Returning here leaves target_ and folder_ empty and pgName_ unset, so nothing is written
      // and the destructor drops nothing.
      skip_ = "KALVO_TEST_PG is not set (a libpq connection string of a test server)";
      return;
    }
    server_ = server;
    // For example, pid 4242 and the second instance give kalvo_ci_4242_d2.
    pgName_ = "kalvo_ci_" + std::to_string(getpid()) + "_d" + std::to_string(++counter);
    auto admin = db::Connection::open(server_);
    // Dropping first keeps CREATE from failing on a database left behind under the same name.
    admin->executeDdl("DROP DATABASE IF EXISTS " + pgName_);
    admin->executeDdl("CREATE DATABASE " + pgName_);
    // A later keyword of a libpq connection string overrides an earlier one.
    target_ = server_ + " dbname=" + pgName_;
  }
  const std::vector<demo::StaffMember> staff = demo::planStaff(employees);
  {
    auto conn = db::Connection::open(target_, true);
    db::createCompanyTables(*conn);
    // The tables are created before the transaction begins; commit follows only after all three
    // writes.
    db::Transaction tx(*conn);
    demo::writeSetup(*conn);
    demo::writeStaff(*conn, staff, demo::kDemoUsers);
    demo::writePayTransactions(*conn, staff, demo::kDemoPeriod);
    tx.commit();
  }
  // Counts the staff with a pay header who are not stopped, the lines the import posts.
  for (const demo::StaffMember& s : staff) imported_ += s.hasHeader && !s.stopped ? 1 : 0;
  folder_ = dir_.file("import");
  fs::create_directories(folder_);
  demo::writeWorkbooks(folder_ + "/", staff, demo::kDemoPeriod);
}

DemoDatabase::~DemoDatabase() {
  if (!pgName_.empty()) {
    try {
      // WITH (FORCE) lets PostgreSQL drop the database even while other sessions are still
      // connected to it.
      db::Connection::open(server_)->executeDdl("DROP DATABASE IF EXISTS " + pgName_ +
                                                " WITH (FORCE)");
    } catch (...) {
      // A database left on a throwaway test server is not worth failing over.
    }
  }
}

std::vector<std::string> DemoDatabase::import(const std::string& user,
                                              const db::OpenOptions& options) {
  std::vector<std::string> messages;
  try {
    auto conn = db::Connection::open(target_, false, options);
    test::RecordingUi ui;
    RecordingImportLog log;
    const engine::LoginValues login{user, "201503", "2015", "E", "201503", "E"};
    ImportSettings settings;
    settings.folder = folder_;
    ImportRun(*conn, ui, login).run(settings, log);
    messages = ui.texts("message");
  } catch (const std::exception& e) {
    messages.push_back(e.what());
  }
  return messages;
}

std::map<std::string, std::vector<std::string>> dumpCompany(
    db::Connection& conn, const std::vector<std::string>& leaveOut) {
  const std::set<std::string> skip(leaveOut.begin(), leaveOut.end());
  std::map<std::string, std::vector<std::string>> dump;
  for (const db::TableDef& def : db::catalogue()) {
    // Company-list tables and tables this database lacks are left out of the dump.
    if (def.companyList || !conn.tableExists(def.name)) continue;
    db::Query q(conn, "SELECT * FROM " + def.name);
    q.open();
    std::vector<std::string>& rows = dump[def.name];
    for (q.first(); !q.eof(); q.next()) {
      std::string line;
      for (size_t i = 0; i < q.fieldCount(); ++i) {
        const db::Field& f = q.fieldAt(i);
        // Leaving out the hidden row id means rows compare by their content alone.
        if (f.name() == "KALVO_ROWID" || skip.count(def.name + "." + f.name()) != 0) continue;
        line += f.name() + "=" + (f.isNull() ? std::string("<null>") : f.asString()) + " ";
      }
      rows.push_back(std::move(line));
    }
    // Sorting makes the dump independent of SELECT order and gives set_difference the sorted
    // ranges it requires.
    std::sort(rows.begin(), rows.end());
  }
  return dump;
}

std::string dumpDifference(const std::map<std::string, std::vector<std::string>>& a,
                           const std::map<std::string, std::vector<std::string>>& b, size_t most) {
  std::string out;
  size_t shown = 0;
  std::set<std::string> names;
  for (const auto& [name, rows] : a) names.insert(name);
  for (const auto& [name, rows] : b) names.insert(name);
  // A table missing from one dump is compared as if it had no rows.
  static const std::vector<std::string> none;
  for (const std::string& name : names) {
    const auto ia = a.find(name);
    const auto ib = b.find(name);
    const std::vector<std::string>& ra = ia == a.end() ? none : ia->second;
    const std::vector<std::string>& rb = ib == b.end() ? none : ib->second;
    if (ra == rb) continue;
    std::vector<std::string> onlyA, onlyB;
    std::set_difference(ra.begin(), ra.end(), rb.begin(), rb.end(), std::back_inserter(onlyA));
    std::set_difference(rb.begin(), rb.end(), ra.begin(), ra.end(), std::back_inserter(onlyB));
    out += name + ": " + std::to_string(onlyA.size()) + " rows only in the first, " +
           std::to_string(onlyB.size()) + " only in the second\n";
    for (const std::string& r : onlyA) {
      // shown counts across all tables, so `most` caps the total row lines, while each table's
      // count line is always written.
      if (shown++ < most) out += "  - " + r + "\n";
    }
    for (const std::string& r : onlyB) {
      if (shown++ < most) out += "  + " + r + "\n";
    }
  }
  return out;
}

}  // namespace kalvo::app::importtest
