// TempBase: a temporary base folder with a company list and company databases.
#include "app/app_base_support.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "platform/base/amount.h"
#include "platform/db/schema.h"
#include "platform/db/table.h"

namespace kalvo::app::testing {

TempBase::TempBase() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kalvo-app-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern + "/";
  list_ = db::Connection::open("sqlite:" + dir_ + "mcompany.db", true);
  db::createCompanyListTables(*list_);
}

TempBase::~TempBase() {
  companies_.clear();
  list_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

db::Connection& TempBase::addCompany(const std::string& code, double version) {
  const std::string folder = dir_ + "COMPANY/" + code + "/";
  std::filesystem::create_directories(folder);
  auto conn = db::Connection::open("sqlite:" + folder + "payroll.db", true);
  db::createCompanyTables(*conn);
  if (version >= 0) insert(*conn, "PAYPARA", {"VERSION"}, {Amount::fromDouble(version)});
  companies_.emplace_back(code, std::move(conn));
  return *companies_.back().second;
}

db::Connection& TempBase::company(const std::string& code) {
  for (auto& [c, conn] : companies_) {
    if (c == code) return *conn;
  }
  throw std::runtime_error("no company " + code);
}

void TempBase::insert(db::Connection& conn, const std::string& table,
                      const std::vector<std::string>& columns,
                      const std::vector<db::Value>& values) {
  db::Table t(conn, table);
  t.open();
  t.append();
  for (size_t i = 0; i < columns.size(); ++i) t.field(columns[i]).setValue(values.at(i));
  t.post();
}

db::Value TempBase::lookup(db::Connection& conn, const std::string& table,
                           const std::string& keyColumn, const db::Value& key,
                           const std::string& column) {
  db::Table t(conn, table);
  t.open();
  if (!t.locate({keyColumn}, {key})) return {};
  return t.field(column).value();
}

int TempBase::count(db::Connection& conn, const std::string& table) {
  db::Table t(conn, table);
  t.open();
  int n = 0;
  for (t.first(); !t.eof(); t.next()) ++n;
  return n;
}

}  // namespace kalvo::app::testing
