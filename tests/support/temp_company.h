// TempCompany: a company database in a temporary SQLite file, built from the schema catalogue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/value.h"
#include "support/temp_folder.h"

namespace kalvo::test {

// A fresh company database with every catalogue table; the folder goes when it is destroyed.
class TempCompany {
 public:
  TempCompany();
  ~TempCompany();
  TempCompany(const TempCompany&) = delete;
  TempCompany& operator=(const TempCompany&) = delete;

  db::Connection& conn() { return *conn_; }
  // The database as Connection::open takes it, for a second user's connection.
  std::string target() const { return "sqlite:" + folder_.file("payroll.db"); }

  // Appends one row to `table`, setting the named columns.
  void insert(const std::string& table, const std::vector<std::string>& columns,
              const std::vector<db::Value>& values);
  // Number of rows of `table` whose `column` equals `value` (all rows when `column` is empty).
  int count(const std::string& table, const std::string& column = {}, const db::Value& value = {});

 private:
  TempFolder folder_{"kalvo-company"};
  std::unique_ptr<db::Connection> conn_;
};

}  // namespace kalvo::test
