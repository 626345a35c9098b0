// CompanyDirectory and CompanySession: the company list and one opened company database.
#include "app/company_session.h"

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/db/query.h"

namespace kalvo::app {

// Formats the version with two decimals into the text that checkDatabaseVersion throws.
std::string versionMessage(Amount version) {
  return "Current database Version is " + formatAmount(version, "0.00") + ".\n" +
         " Please run latest Vesquanew application.\nThank you.";
}

// Only the first PAYPARA row is read. An empty table gives a default Amount, which is compared
// like any other value.
void checkDatabaseVersion(db::Connection& company) {
  db::Table paypara(company, "PAYPARA");
  paypara.open();
  const Amount version = paypara.eof() ? Amount() : paypara.field("VERSION").asAmount();
  paypara.close();
  // The table is closed before the throw, so a rejected database leaves no cursor open on it.
  if (version.raw() != kDatabaseVersionRaw) throw Error(versionMessage(version));
}

// Members are built in declaration order, so conn_ owns the connection before coSetup_
// dereferences it; moving coSetup_ above conn_ would dereference an empty pointer.
CompanySession::CompanySession(std::string code, CompanyTarget target,
                               std::unique_ptr<db::Connection> conn)
    : code_(std::move(code)),
      target_(std::move(target)),
      conn_(std::move(conn)),
      coSetup_(*conn_, "PAYPARA1") {
  coSetup_.setIndex("YEAR");
  coSetup_.open();
  coSetup_.first();
}

CompanySession::~CompanySession() = default;

// Every call moves the shared cursor back to its first row, so a caller walking coSetup() loses
// its position.
bool CompanySession::hasParameters() {
  coSetup_.first();
  return !coSetup_.eof();
}

std::string CompanySession::companyName() {
  if (!hasParameters()) return {};
  return coSetup_.field("COMPANY").asString();
}

CompanyDirectory::CompanyDirectory(BaseSettings base, AppSettings settings)
    : base_(std::move(base)), settings_(std::move(settings)) {
  list_ = db::Connection::open(withLogin(companyListTarget(base_), settings_));
  // Opening the probe throws when MCOMPANY is absent, so a directory never exists without a usable
  // list.
  db::Table probe(*list_, "MCOMPANY");
  probe.open();  // "Table MCOMPANY not found." when the base folder holds no company list
}

CompanyDirectory::~CompanyDirectory() = default;

std::vector<CompanyRow> CompanyDirectory::companies() {
  // A fresh cursor is used on each call, so counts written by other instances show up.
  db::Table list(*list_, "MCOMPANY");
  list.setIndex("COMPANY_CODE");
  list.open();
  std::vector<CompanyRow> rows;
  for (list.first(); !list.eof(); list.next()) {
    rows.push_back({list.field("COMPANY_CODE").asString(), list.field("COMPANY_NAME").asString(),
                    list.field("TOTAL_STAFF").asInt(), list.field("PAYROLL_ACCESS_NO").asInt()});
  }
  return rows;
}

int64_t CompanyDirectory::totalStaff() {
  int64_t total = 0;
  for (const CompanyRow& row : companies()) {
    // An empty code is counted. For example, "#A" with 10, "B" with 5 and "" with 2 give a total
    // of 7.
    if (row.code.empty() || row.code[0] != '#') total += row.totalStaff;
  }
  return total;
}

std::unique_ptr<CompanySession> CompanyDirectory::openCompany(const std::string& code) {
  CompanyTarget target = companyTarget(base_, code);
  // A missing company database is an error, never a new empty one.
  std::unique_ptr<db::Connection> conn = db::Connection::open(withLogin(target.target, settings_));
  // These are set before the version check, so a company rejected for its version is still cleaned
  // up at exit.
  lastCode_ = code;
  lastTarget_ = target;
  checkDatabaseVersion(*conn);
  return std::make_unique<CompanySession>(code, std::move(target), std::move(conn));
}

void CompanyDirectory::countLogin(const std::string& code) {
  // One statement, so that logins of several program instances are all counted.
  db::Query update(*list_,
                   "UPDATE MCOMPANY SET PAYROLL_ACCESS_NO = COALESCE(PAYROLL_ACCESS_NO, 0) + 1 "
                   "WHERE COMPANY_CODE = :CODE");
  update.setParam("CODE", code);
  update.execute();
}

void CompanyDirectory::endLogin(CompanySession& session) {
  const bool named = session.hasParameters();
  // companyName repeats the first-row check. A name of 55 characters is stored as its first 40.
  const std::string name = session.companyName();
  db::Query update(*list_, named ? "UPDATE MCOMPANY SET COMPANY_NAME = :NAME, "
                                   "PAYROLL_ACCESS_NO = COALESCE(PAYROLL_ACCESS_NO, 0) - 1 "
                                   "WHERE COMPANY_CODE = :CODE"
                                 : "UPDATE MCOMPANY SET "
                                   "PAYROLL_ACCESS_NO = COALESCE(PAYROLL_ACCESS_NO, 0) - 1 "
                                   "WHERE COMPANY_CODE = :CODE");
  update.setParam("CODE", session.code());
  if (named) update.setParam("NAME", name.substr(0, 40));
  update.execute();
}

void CompanyDirectory::cleanUpOnExit() noexcept {
  // Nothing is dropped when no company was opened or the last one is a data dictionary. A new
  // connection is used, so this works after every session has gone.
  if (lastCode_.empty() || lastTarget_.dataDictionary) return;
  try {
    std::unique_ptr<db::Connection> conn =
        db::Connection::open(withLogin(lastTarget_.target, settings_));
    for (int n = 1; n <= 15; ++n) {
      const std::string table = "TEMP_" + std::to_string(n);
      // Only tables that exist are dropped, so a gap in TEMP_1..TEMP_15 is not a failure.
      if (conn->tableExists(table)) conn->dropTable(table);
    }
  } catch (...) {
    // The clean-up ends at its first failure; the program closes anyway.
  }
}

}  // namespace kalvo::app
