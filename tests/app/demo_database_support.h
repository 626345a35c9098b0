// DemoDatabase: the demo company of a given size on a fresh database of either engine (an SQLite
// file, or a database of its own on the KALVO_TEST_PG server), its workbooks, and a dump of its
// rows for comparing two databases.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/import_run.h"
#include "platform/db/connection.h"
#include "support/temp_folder.h"

namespace kalvo::app::importtest {

class DemoDatabase {
 public:
  // Writes the demo company of `employees` and its workbooks; skipReason() is set (and nothing
  // written) when the engine is PostgreSQL and KALVO_TEST_PG names no server.
  DemoDatabase(db::Dialect dialect, int employees);
  ~DemoDatabase();
  DemoDatabase(const DemoDatabase&) = delete;
  DemoDatabase& operator=(const DemoDatabase&) = delete;

  const std::string& skipReason() const { return skip_; }
  // The target that opens the company database (db::Connection::open).
  const std::string& target() const { return target_; }
  // The folder of the demo's workbooks for period 201503.
  const std::string& folder() const { return folder_; }
  // The employees whose lines the import posts (with a pay header, not stopped).
  int imported() const { return imported_; }

  // Runs the import of the demo's workbooks as `user` for 201503 cycle E on a connection of its
  // own (opened with `options`); the messages the run showed, with any exception's text.
  std::vector<std::string> import(const std::string& user = "ADMIN",
                                  const db::OpenOptions& options = {});

 private:
  test::TempFolder dir_{"kalvo-demo-db"};
  std::string target_;
  std::string server_;
  std::string pgName_;
  std::string folder_;
  std::string skip_;
  int imported_ = 0;
};

// Every company table's rows as text, one line a row in a stable order (the hidden row id left
// out), by table name; columns named in `leaveOut` ("TABLE.COLUMN") are left out too.
std::map<std::string, std::vector<std::string>> dumpCompany(
    db::Connection& conn, const std::vector<std::string>& leaveOut = {});

// The lines of two dumps that differ, table by table (at most `most` lines), for a message.
std::string dumpDifference(const std::map<std::string, std::vector<std::string>>& a,
                           const std::map<std::string, std::vector<std::string>>& b,
                           size_t most = 20);

}  // namespace kalvo::app::importtest
