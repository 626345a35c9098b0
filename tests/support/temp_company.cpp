// TempCompany: a company database in a temporary SQLite file or on the test PostgreSQL server,
// built from the schema catalogue.
#include "support/temp_company.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/db/query.h"
#include "platform/db/schema.h"
#include "support/rows.h"

namespace kalvo::test {

namespace {

std::atomic<int> counter{0};

std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The template's name carries a hash of the company tables' DDL, so a changed catalogue gets a
// template of its own while every test process of one build shares one.
std::string templateName() {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (const db::TableDef& t : db::catalogue()) {
    if (t.companyList) continue;
    for (const std::string& sql : db::tableDdl(t, db::Dialect::Postgres)) {
      for (const char c : sql + '\n') h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return std::string("kalvo_tpl_") + hex;
}

bool databaseExists(db::Connection& admin, const std::string& name) {
  db::Query q(admin, "SELECT datname FROM pg_database WHERE datname = :NAME");
  q.setParam("NAME", db::Value(name));
  q.open();
  return !q.eof();
}

// The template database holding the company tables, made by the first process that needs it.
// Processes running side by side each build under a name of their own and rename it into place;
// one that finds the name taken drops its own.
const std::string& companyTemplate(db::Connection& admin, const std::string& server) {
  static const std::string name = [&] {
    const std::string tpl = templateName();
    if (databaseExists(admin, tpl)) return tpl;
    const std::string building = tpl + "_" + std::to_string(getpid());
    admin.executeDdl("DROP DATABASE IF EXISTS " + building);
    admin.executeDdl("CREATE DATABASE " + building);
    db::createCompanyTables(*db::Connection::open(server + " dbname=" + building));
    try {
      admin.executeDdl("ALTER DATABASE " + building + " RENAME TO " + tpl);
    } catch (const std::exception&) {
      admin.executeDdl("DROP DATABASE IF EXISTS " + building);
      if (!databaseExists(admin, tpl)) throw;
    }
    return tpl;
  }();
  return name;
}

}  // namespace

TempCompany::TempCompany() {
  const std::string engine = envText("KALVO_TEST_ENGINE");
  if (engine.empty() || engine == "sqlite") {
    target_ = "sqlite:" + folder_.file("payroll.db");
    conn_ = db::Connection::open(target_, true);
    db::createCompanyTables(*conn_);
    return;
  }
  if (engine != "pg") {
    throw std::runtime_error("KALVO_TEST_ENGINE is \"" + engine + "\": use sqlite or pg");
  }
  server_ = envText("KALVO_TEST_PG");
  if (server_.empty()) {
    throw std::runtime_error(
        "KALVO_TEST_ENGINE=pg needs KALVO_TEST_PG (a libpq connection string of a test server)");
  }
  pgName_ = "kalvo_c_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  {
    auto admin = db::Connection::open(server_);
    const std::string& tpl = companyTemplate(*admin, server_);
    admin->executeDdl("DROP DATABASE IF EXISTS " + pgName_);
    admin->executeDdl("CREATE DATABASE " + pgName_ + " TEMPLATE " + tpl);
  }
  // A later keyword of a libpq connection string overrides an earlier one.
  target_ = server_ + " dbname=" + pgName_;
  conn_ = db::Connection::open(target_);
}

// The connection closes before its file or database goes.
TempCompany::~TempCompany() {
  conn_.reset();
  if (pgName_.empty()) return;
  try {
    db::Connection::open(server_)->executeDdl("DROP DATABASE IF EXISTS " + pgName_ +
                                              " WITH (FORCE)");
  } catch (...) {
    // A database left on a throwaway test server is not worth failing a test over.
  }
}

void TempCompany::insert(const std::string& table, const std::vector<std::string>& columns,
                         const std::vector<db::Value>& values) {
  insertRow(*conn_, table, columns, values);
}

int TempCompany::count(const std::string& table, const std::string& column,
                       const db::Value& value) {
  return countRows(*conn_, table, column, value);
}

}  // namespace kalvo::test
