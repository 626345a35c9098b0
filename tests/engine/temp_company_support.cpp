// TempCompany: a company database in a temporary SQLite file, built from the schema catalogue.
#include "engine/temp_company_support.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "platform/db/schema.h"
#include "platform/db/table.h"

namespace kalvo::engine::testing {

// mkdtemp fills in the XXXXXX of the buffer in place, so the unique name is read back from that
// buffer; payroll.db inside it gets the company tables at once.
TempCompany::TempCompany() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kalvo-engine-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  conn_ = db::Connection::open("sqlite:" + dir_ + "/payroll.db", true);
  db::createCompanyTables(*conn_);
}

TempCompany::~TempCompany() {
  // The connection goes first so the database file is closed before the directory is removed; the
  // error_code overload keeps a failed removal from throwing out of the destructor.
  conn_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void TempCompany::insert(const std::string& table, const std::vector<std::string>& columns,
                         const std::vector<db::Value>& values) {
  db::Table t(*conn_, table);
  t.open();
  t.append();
  for (size_t i = 0; i < columns.size(); ++i) t.field(columns[i]).setValue(values.at(i));
  t.post();
}

int TempCompany::count(const std::string& table, const std::string& column,
                       const db::Value& value) {
  db::Table t(*conn_, table);
  t.open();
  int n = 0;
  for (t.first(); !t.eof(); t.next()) {
    // An empty column counts every row.
    if (column.empty() || t.field(column).value() == value) ++n;
  }
  return n;
}

}  // namespace kalvo::engine::testing
