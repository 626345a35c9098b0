// DemoImportFixture: the demo company in a temporary base folder for the import tests.
#include "import_run_support.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/db/table.h"
#include "support/rows.h"

namespace kalvo::app::importtest {

namespace fs = std::filesystem;

namespace {
// Paired with the process id, gives each Postgres fixture of this process its own database name;
// it is incremented before use, so the first name ends in _1.
std::atomic<int> counter{0};
}  // namespace

// Names a parameterized instance by its dialect: Sqlite gives "Sqlite" and any other dialect gives
// "Postgres".
std::string engineName(const ::testing::TestParamInfo<db::Dialect>& info) {
  return info.param == db::Dialect::Sqlite ? "Sqlite" : "Postgres";
}

// For Postgres without a non-empty KALVO_TEST_PG, the constructor only records the skip reason and
// returns, so no folder, database or connection is made and conn_ stays null; otherwise it writes
// a 30-employee demo base and logs in as ADMIN for 201503 cycle E.
DemoImportFixture::DemoImportFixture(db::Dialect dialect) {
  const char* server = std::getenv("KALVO_TEST_PG");
  if (dialect == db::Dialect::Postgres && (server == nullptr || *server == '\0')) {
    skip_ = "KALVO_TEST_PG is not set (a libpq connection string of a test server)";
    return;
  }
  tmp_ = std::make_unique<test::TempFolder>("kalvo-import");
  base_ = tmp_->path() + "/";
  demo::DemoOptions options;
  options.base = base_ + "base/";
  options.employees = 30;
  if (dialect == db::Dialect::Postgres) {
    // The database is dropped before it is created, so a leftover database of an earlier process
    // with the same id and counter does not stop the run.
    pgName_ = "kalvo_imp_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    auto admin = db::Connection::open(server);
    admin->executeDdl("DROP DATABASE IF EXISTS " + pgName_);
    admin->executeDdl("CREATE DATABASE " + pgName_);
    // A later keyword of a libpq connection string overrides an earlier one.
    options.companyDatabase = std::string(server) + " dbname=" + pgName_;
  }
  demo_ = demo::writeDemoBase(options);
  // openAnother reuses this target, so a second connection reaches the same company database as
  // conn_.
  target_ = options.companyDatabase.empty() ? demo_.companyTarget : options.companyDatabase;
  conn_ = db::Connection::open(target_);
  login_.loginUserId = "ADMIN";
  login_.payPeriod = "201503";
  login_.payYear = "2015";
  login_.payCycle = "E";
  login_.editPeriod = "201503";
  login_.editCycle = "E";
  importFolder_ = base_ + "import";
}

void DemoImportFixture::SetUp() {
  // The skip happens here because the constructor only recorded the reason.
  if (!skip_.empty()) GTEST_SKIP() << skip_;
}

std::unique_ptr<db::Connection> DemoImportFixture::openAnother() const {
  return db::Connection::open(target_);
}

DemoImportFixture::~DemoImportFixture() {
  // The connection is released before the drop, and FORCE ends any other sessions on the database,
  // such as ones from openAnother.
  conn_.reset();
  if (!pgName_.empty()) {
    try {
      auto admin = db::Connection::open(std::getenv("KALVO_TEST_PG"));
      admin->executeDdl("DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
    } catch (...) {
      // Leaving a test database behind is not worth failing a test over.
    }
  }
}

void DemoImportFixture::writeBook(const std::string& fileName, const std::vector<Sheet>& sheets) {
  bookOf(sheets).save(importFile(fileName));
}

// The folder is created on each call, so writing the first book needs no setup.
std::string DemoImportFixture::importFile(const std::string& fileName) {
  fs::create_directories(importFolder_);
  return importFolder_ + "/" + fileName;
}

// Puts the "Emp No" header in D1 and each line on its own row from 2, with each field in a fixed
// column.
xls::WorkbookWriter DemoImportFixture::bookOf(const std::vector<Sheet>& sheets) {
  xls::WorkbookWriter book;
  for (const Sheet& s : sheets) {
    xls::WorksheetWriter& sheet = book.addSheet(s.name);
    sheet.setText("D1", "Emp No");
    int row = 2;
    for (const Line& l : s.lines) {
      const std::string n = std::to_string(row++);
      auto put = [&](const char* column, const std::string& text) {
        // Without this, strtod on "" stops at the terminator, and an empty field would be written
        // as the number 0.
        if (text.empty()) return;
        const std::string address = column + n;
        // Numbers as numbers, anything else as text, as attendance sheets hold them.
        char* end = nullptr;
        // Only text that parses completely to a finite value becomes a number: "4.5" becomes 4.5,
        // while "NPL Day-C", "3x" or "inf" stay text.
        const double v = std::strtod(text.c_str(), &end);
        if (end != nullptr && *end == '\0' && std::isfinite(v)) {
          sheet.setNumber(address, v);
        } else {
          sheet.setText(address, text);
        }
      };
      if (!l.empNo.empty()) sheet.setText("D" + n, l.empNo);
      if (!l.name.empty()) sheet.setText("A" + n, l.name);
      put("AZ", l.payDay);
      put("BA", l.ot15);
      put("BB", l.ot20);
      put("BD", l.day);
      put("BE", l.night);
      put("BF", l.perm);
      put("BG", l.holiday);
      put("BH", l.other);
      put("BM", l.deduction);
    }
  }
  return book;
}

ImportOutcome DemoImportFixture::import(ImportSettings settings) {
  // Settings are taken by value, so filling in the default folder leaves the caller's copy
  // unchanged; each run appends to the same log_.
  if (settings.folder.empty()) settings.folder = importFolder_;
  ImportRun run(*conn_, ui_, login_);
  return run.run(settings, log_);
}

namespace {

// Compares each column with its key value as strings; key needs at least as many values as
// columns, and no columns match every row.
bool matches(db::Table& t, const std::vector<std::string>& columns,
             const std::vector<db::Value>& key) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (t.field(columns[i]).asString() != key[i].toString()) return false;
  }
  return true;
}

// Period 201503 and cycle E are added for the pay tables.
void withPayKey(const std::string& table, std::vector<std::string>& columns,
                std::vector<db::Value>& key) {
  // The rfind call is a prefix test: every table starting with P_ except P_HIST3 is restricted to
  // period 201503 and cycle E.
  if (table.rfind("P_", 0) == 0 && table != "P_HIST3") {
    columns.insert(columns.begin(), {"PERIOD", "CYCLE"});
    key.insert(key.begin(), {db::Value("201503"), db::Value("E")});
  }
}

// Reads a field of the first row of `table` with the key (period 201503 and cycle E added for
// the pay tables); a missing row fails the test and gives `missing`.
template <typename T, typename Read>
T readPayField(db::Connection& conn, const std::string& table,
               const std::vector<std::string>& keyColumns, const std::vector<db::Value>& key,
               T missing, Read read) {
  // Copies are extended, so the caller's key vectors stay as given.
  std::vector<std::string> columns = keyColumns;
  std::vector<db::Value> values = key;
  withPayKey(table, columns, values);
  db::Table t(conn, table);
  t.open();
  // The rows are scanned in table order, and the first match gives the value.
  for (t.first(); !t.eof(); t.next()) {
    if (matches(t, columns, values)) return read(t);
  }
  // The failure does not stop the test, so the caller compares against the sentinel and the test
  // continues.
  ADD_FAILURE() << "no row of " << table << " for the key";
  return missing;
}

}  // namespace

double DemoImportFixture::payValue(const std::string& table, const std::string& column,
                                   const std::vector<std::string>& keyColumns,
                                   const std::vector<db::Value>& key) {
  // A missing row reads as -1.0.
  return readPayField(*conn_, table, keyColumns, key, -1.0,
                      [&](db::Table& t) { return t.field(column).asDouble(); });
}

Amount DemoImportFixture::payAmount(const std::string& table, const std::string& column,
                                    const std::vector<std::string>& keyColumns,
                                    const std::vector<db::Value>& key) {
  return readPayField(*conn_, table, keyColumns, key, Amount::fromUnits(-1),
                      [&](db::Table& t) { return t.field(column).asAmount(); });
}

int DemoImportFixture::rowCount(const std::string& table,
                                const std::vector<std::string>& keyColumns,
                                const std::vector<db::Value>& key) {
  // Unlike payValue and payAmount, rowCount adds no period or cycle, so callers pass PERIOD and
  // CYCLE themselves when they need them.
  db::Table t(*conn_, table);
  t.open();
  int n = 0;
  for (t.first(); !t.eof(); t.next()) n += matches(t, keyColumns, key) ? 1 : 0;
  return n;
}

void DemoImportFixture::update(const std::string& table, const std::vector<std::string>& keyColumns,
                               const std::vector<db::Value>& key,
                               const std::vector<std::string>& columns,
                               const std::vector<db::Value>& values) {
  // Every matching row is edited and posted, and with an empty key that means every row of the
  // table; the values line up with the columns by position.
  db::Table t(*conn_, table);
  t.open();
  for (t.first(); !t.eof(); t.next()) {
    if (!matches(t, keyColumns, key)) continue;
    t.edit();
    for (size_t i = 0; i < columns.size(); ++i) t.field(columns[i]).setValue(values[i]);
    t.post();
  }
}

// Reads EMP_CODE and COL_VAL7 of every P_HIST3 row, in table order.
std::vector<std::pair<std::string, Amount>> DemoImportFixture::auditRows() {
  std::vector<std::pair<std::string, Amount>> rows;
  db::Table t(*conn_, "P_HIST3");
  t.open();
  for (t.first(); !t.eof(); t.next()) {
    rows.emplace_back(t.field("EMP_CODE").asString(), t.field("COL_VAL7").asAmount());
  }
  return rows;
}

std::vector<std::string> DemoImportFixture::errorLog() { return test::errorLogMessages(*conn_); }

// Matches a whole log line exactly and gives the first occurrence, or -1 when there is none.
int DemoImportFixture::indexOf(const std::string& line) const {
  auto it = std::find(log_.lines.begin(), log_.lines.end(), line);
  return it == log_.lines.end() ? -1 : static_cast<int>(it - log_.lines.begin());
}

}  // namespace kalvo::app::importtest
