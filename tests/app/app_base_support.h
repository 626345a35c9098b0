// TempBase: a base folder in a temporary directory with a company list and company databases
// built from the schema catalogue, for the company and login tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/value.h"

namespace kalvo::app::testing {

class TempBase {
 public:
  TempBase();
  ~TempBase();
  TempBase(const TempBase&) = delete;
  TempBase& operator=(const TempBase&) = delete;

  // The base folder, ending with '/'.
  const std::string& folder() const { return dir_; }
  db::Connection& list() { return *list_; }
  // Creates the company database COMPANY/<code>/payroll.db with every catalogue table and
  // PAYPARA VERSION `version` (no PAYPARA row when `version` is negative).
  db::Connection& addCompany(const std::string& code, double version = 9.2);
  db::Connection& company(const std::string& code);

  // Appends one row, setting the named columns.
  static void insert(db::Connection& conn, const std::string& table,
                     const std::vector<std::string>& columns, const std::vector<db::Value>& values);
  // The named column of the first row whose `keyColumn` equals `key` (null when none).
  static db::Value lookup(db::Connection& conn, const std::string& table,
                          const std::string& keyColumn, const db::Value& key,
                          const std::string& column);
  static int count(db::Connection& conn, const std::string& table);

 private:
  std::string dir_;
  std::unique_ptr<db::Connection> list_;
  std::vector<std::pair<std::string, std::unique_ptr<db::Connection>>> companies_;
};

}  // namespace kalvo::app::testing
