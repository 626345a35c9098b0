// TempCompany: a company database in a temporary SQLite file, built from the schema catalogue.
#include "support/temp_company.h"

#include "platform/db/schema.h"
#include "support/rows.h"

namespace kalvo::test {

TempCompany::TempCompany() {
  conn_ = db::Connection::open(target(), true);
  db::createCompanyTables(*conn_);
}

// The connection closes before the folder holding its file goes.
TempCompany::~TempCompany() { conn_.reset(); }

void TempCompany::insert(const std::string& table, const std::vector<std::string>& columns,
                         const std::vector<db::Value>& values) {
  insertRow(*conn_, table, columns, values);
}

int TempCompany::count(const std::string& table, const std::string& column,
                       const db::Value& value) {
  return countRows(*conn_, table, column, value);
}

}  // namespace kalvo::test
