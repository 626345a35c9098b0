// TempBase: a base folder in a temporary directory with a company list and company databases
// built from the schema catalogue, for the company and login tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/value.h"
#include "support/rows.h"
#include "support/temp_folder.h"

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

 private:
  test::TempFolder tmp_{"kalvo-app"};
  std::string dir_;  // the folder, ending with '/'
  std::unique_ptr<db::Connection> list_;
  std::vector<std::pair<std::string, std::unique_ptr<db::Connection>>> companies_;
};

}  // namespace kalvo::app::testing
