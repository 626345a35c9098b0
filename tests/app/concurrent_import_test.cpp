// Two users importing the same workbooks at the same time, on SQLite and on PostgreSQL: every
// line of an employee imported twice is marked as a repeat, whichever import wrote it first.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/import_log.h"
#include "app/import_run.h"
#include "demo_company.h"
#include "demo_setup.h"
#include "demo_staff.h"
#include "demo_workbooks.h"
#include "engine/login_values.h"
#include "engine/ui.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/schema.h"
#include "platform/db/table.h"

namespace kalvo::app {
namespace {

namespace fs = std::filesystem;

constexpr int kEmployees = 200;

std::atomic<int> counter{0};

// A demo company of kEmployees on a fresh database of the engine, and its workbooks.
class ConcurrentImportTest : public ::testing::TestWithParam<db::Dialect> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kalvo-concurrent.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    if (GetParam() == db::Dialect::Sqlite) {
      target_ = "sqlite:" + dir_ + "/payroll.db";
    } else {
      const char* server = std::getenv("KALVO_TEST_PG");
      if (server == nullptr || *server == '\0') {
        GTEST_SKIP() << "KALVO_TEST_PG is not set (a libpq connection string of a test server)";
      }
      server_ = server;
      pgName_ = "kalvo_ci_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
      auto admin = db::Connection::open(server_);
      admin->executeDdl("DROP DATABASE IF EXISTS " + pgName_);
      admin->executeDdl("CREATE DATABASE " + pgName_);
      // A later keyword of a libpq connection string overrides an earlier one.
      target_ = server_ + " dbname=" + pgName_;
    }
    const std::vector<demo::StaffMember> staff = demo::planStaff(kEmployees);
    {
      auto conn = db::Connection::open(target_, true);
      db::createCompanyTables(*conn);
      db::Transaction tx(*conn);
      demo::writeSetup(*conn);
      demo::writeStaff(*conn, staff, demo::kDemoUsers);
      demo::writePayTransactions(*conn, staff, demo::kDemoPeriod);
      tx.commit();
    }
    for (const demo::StaffMember& s : staff) imported_ += s.hasHeader && !s.stopped ? 1 : 0;
    folder_ = dir_ + "/import";
    fs::create_directories(folder_);
    demo::writeWorkbooks(folder_ + "/", staff, demo::kDemoPeriod);
  }

  void TearDown() override {
    if (!pgName_.empty()) {
      try {
        db::Connection::open(server_)->executeDdl("DROP DATABASE IF EXISTS " + pgName_ +
                                                  " WITH (FORCE)");
      } catch (...) {
        // A database left on a throwaway test server is not worth failing over.
      }
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Starts the import of `user` in a process of its own, which waits until `gate` is written.
  // Its exit status is 0 when the run completed without an error message.
  pid_t startImport(const std::string& user, int gate) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    int status = 3;
    try {
      char go = 0;
      if (read(gate, &go, 1) != 1) _exit(4);
      auto conn = db::Connection::open(target_);
      engine::RecordingUi ui;
      RecordingImportLog log;
      const engine::LoginValues login{user, "201503", "2015", "E", "201503", "E"};
      ImportSettings settings;
      settings.folder = folder_;
      const ImportOutcome outcome = ImportRun(*conn, ui, login).run(settings, log);
      status = outcome == ImportOutcome::Completed ? 0 : 1;
      for (const std::string& m : ui.texts("message")) {
        std::fprintf(stderr, "%s: %s\n", user.c_str(), m.c_str());
        status = 2;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", user.c_str(), e.what());
    }
    std::fflush(stderr);
    _exit(status);
  }

  std::string dir_;
  std::string target_;
  std::string server_;
  std::string pgName_;
  std::string folder_;
  int imported_ = 0;  // employees whose lines are posted (with a pay header, not stopped)
};

TEST_P(ConcurrentImportTest, TwoImportsAtOnceMarkEveryRepeatedLine) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const pid_t first = startImport("ADMIN", gate[0]);
  const pid_t second = startImport("CLERK", gate[0]);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  ASSERT_EQ(write(gate[1], "gg", 2), 2);  // both start together
  close(gate[0]);
  close(gate[1]);
  for (const pid_t pid : {first, second}) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "import process " << pid;
  }

  auto conn = db::Connection::open(target_);
  db::Table audit(*conn, "P_HIST3");
  audit.open();
  int rows = 0;
  int unmarked = 0;
  for (audit.first(); !audit.eof(); audit.next()) {
    ++rows;
    if (audit.field("COL_VAL7").asAmount() != Amount::fromUnits(1)) ++unmarked;
  }
  EXPECT_EQ(rows, 2 * imported_);
  EXPECT_EQ(unmarked, 0);
}

std::string dialectName(const ::testing::TestParamInfo<db::Dialect>& info) {
  return info.param == db::Dialect::Sqlite ? "Sqlite" : "Postgres";
}
INSTANTIATE_TEST_SUITE_P(Engines, ConcurrentImportTest,
                         ::testing::Values(db::Dialect::Sqlite, db::Dialect::Postgres),
                         dialectName);

}  // namespace
}  // namespace kalvo::app
