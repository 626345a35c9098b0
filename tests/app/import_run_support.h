// DemoImportFixture: the demo company (30 employees) in a temporary base folder, with helpers to
// write small attendance workbooks, run the import and read the pay rows back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/import_log.h"
#include "app/import_run.h"
#include "demo_company.h"
#include "engine/login_values.h"
#include "platform/base/amount.h"
#include "platform/db/connection.h"
#include "platform/db/value.h"
#include "platform/xls/workbook_writer.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"

namespace kalvo::app::importtest {

// One attendance line in the default column layout; empty texts leave the cell blank.
struct Line {
  std::string empNo = "", name = "", payDay = "", ot15 = "", ot20 = "", day = "", night = "",
              perm = "", holiday = "", other = "", deduction = "";
};

// A worksheet of lines written from row 2 on (row 1 holds headings).
struct Sheet {
  std::string name;
  std::vector<Line> lines;
};

// A recording Ui that runs `afterRow` where the import lets the windows catch up after a row.
class ImportTestUi : public test::RecordingUi {
 public:
  void processEvents() override {
    if (afterRow) afterRow();
  }
  std::function<void()> afterRow;
};

// Demo staff used by the tests (see the demo's staff pattern): E00001 monthly "SN" of category
// CA01; E00003 daily "D1"; E00005 hourly "HR1"; E00009 monthly "SM" of category CA03 (night
// shifts in status 3); E00012 stopped (outside the employee query); E00018 without pay header.
// The company database is an SQLite file, or with Dialect::Postgres a database of its own on the
// KALVO_TEST_PG server (the test is skipped without one).
class DemoImportFixture : public ::testing::Test {
 protected:
  explicit DemoImportFixture(db::Dialect dialect = db::Dialect::Sqlite);
  ~DemoImportFixture() override;
  void SetUp() override;

  // Another connection to the company database (another user).
  std::unique_ptr<db::Connection> openAnother() const;

  // Writes the workbook `fileName` into the test's import folder (made on first use).
  void writeBook(const std::string& fileName, const std::vector<Sheet>& sheets);
  // The workbook of `sheets` as writeBook writes it, not yet saved.
  static xls::WorkbookWriter bookOf(const std::vector<Sheet>& sheets);
  // The path of `fileName` in the test's import folder (made on first use).
  std::string importFile(const std::string& fileName);
  // Runs the import of the test's import folder with `settings` (folder filled in).
  ImportOutcome import(ImportSettings settings = {});

  // A numeric column of the pay row found by `where` (columns = values, period 201503, cycle E).
  double payValue(const std::string& table, const std::string& column,
                  const std::vector<std::string>& keyColumns, const std::vector<db::Value>& key);
  Amount payAmount(const std::string& table, const std::string& column,
                   const std::vector<std::string>& keyColumns, const std::vector<db::Value>& key);
  int rowCount(const std::string& table, const std::vector<std::string>& keyColumns = {},
               const std::vector<db::Value>& key = {});
  // Sets columns of every row of `table` matching the key.
  void update(const std::string& table, const std::vector<std::string>& keyColumns,
              const std::vector<db::Value>& key, const std::vector<std::string>& columns,
              const std::vector<db::Value>& values);
  // Audit rows (P_HIST3) in physical order: EMP_CODE and COL_VAL7.
  std::vector<std::pair<std::string, Amount>> auditRows();
  // The user's error-log messages.
  std::vector<std::string> errorLog();
  int indexOf(const std::string& line) const;

  std::unique_ptr<test::TempFolder> tmp_;  // holds base_
  std::string base_;
  std::string skip_;    // why the test cannot run here
  std::string pgName_;  // the server database of a PostgreSQL run
  std::string target_;  // the company database
  demo::DemoSummary demo_;
  std::unique_ptr<db::Connection> conn_;
  ImportTestUi ui_;
  engine::LoginValues login_;
  RecordingImportLog log_;
  std::string importFolder_;
};

// The fixture run once per engine (TEST_P with ::testing::Values(Sqlite, Postgres)).
class BothEnginesImportFixture : public DemoImportFixture,
                                 public ::testing::WithParamInterface<db::Dialect> {
 protected:
  BothEnginesImportFixture() : DemoImportFixture(GetParam()) {}
};

// Test names for the two engines.
std::string engineName(const ::testing::TestParamInfo<db::Dialect>& info);

}  // namespace kalvo::app::importtest
