// TempCompany: a fresh company database built from the schema catalogue: a temporary SQLite file,
// or with KALVO_TEST_ENGINE=pg a database of its own on the KALVO_TEST_PG server.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/value.h"
#include "support/temp_folder.h"

namespace kalvo::test {

// A fresh company database with every catalogue table; it goes when the object is destroyed.
// KALVO_TEST_ENGINE picks the engine: unset or "sqlite" a file in a temporary folder, "pg" a
// database copied from a template of the company tables on the server KALVO_TEST_PG names (the
// constructor throws when that is not set).
class TempCompany {
 public:
  TempCompany();
  ~TempCompany();
  TempCompany(const TempCompany&) = delete;
  TempCompany& operator=(const TempCompany&) = delete;

  db::Connection& conn() { return *conn_; }
  // The database as Connection::open takes it, for a second user's connection.
  const std::string& target() const { return target_; }

  // Appends one row to `table`, setting the named columns.
  void insert(const std::string& table, const std::vector<std::string>& columns,
              const std::vector<db::Value>& values);
  // Number of rows of `table` whose `column` equals `value` (all rows when `column` is empty).
  int count(const std::string& table, const std::string& column = {}, const db::Value& value = {});

 private:
  TempFolder folder_{"kalvo-company"};
  std::string target_;
  std::string server_;  // PostgreSQL: the server's connection string
  std::string pgName_;  // PostgreSQL: this database's name
  std::unique_ptr<db::Connection> conn_;
};

}  // namespace kalvo::test
