// TempBase: a temporary base folder with a company list and company databases.
#include "app/app_base_support.h"

#include <filesystem>
#include <stdexcept>

#include "platform/base/amount.h"
#include "platform/db/schema.h"

namespace kalvo::app::testing {

TempBase::TempBase() : dir_(tmp_.path() + "/") {
  list_ = db::Connection::open("sqlite:" + dir_ + "mcompany.db", true);
  db::createCompanyListTables(*list_);
}

TempBase::~TempBase() {
  companies_.clear();
  list_.reset();
}

db::Connection& TempBase::addCompany(const std::string& code, double version) {
  const std::string folder = dir_ + "COMPANY/" + code + "/";
  std::filesystem::create_directories(folder);
  auto conn = db::Connection::open("sqlite:" + folder + "payroll.db", true);
  db::createCompanyTables(*conn);
  if (version >= 0) test::insertRow(*conn, "PAYPARA", {"VERSION"}, {Amount::fromDouble(version)});
  companies_.emplace_back(code, std::move(conn));
  return *companies_.back().second;
}

db::Connection& TempBase::company(const std::string& code) {
  for (auto& [c, conn] : companies_) {
    if (c == code) return *conn;
  }
  throw std::runtime_error("no company " + code);
}

}  // namespace kalvo::app::testing
