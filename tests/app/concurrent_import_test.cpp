// Two users importing the same workbooks at the same time, on SQLite and on PostgreSQL: every
// line of an employee imported twice is marked as a repeat, whichever import wrote it first.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/import_log.h"
#include "app/import_run.h"
#include "demo_database_support.h"
#include "engine/login_values.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "support/recording_ui.h"

namespace kalvo::app {
namespace {

constexpr int kEmployees = 200;

// A demo company of kEmployees on a fresh database of the engine, and its workbooks.
class ConcurrentImportTest : public ::testing::TestWithParam<db::Dialect> {
 protected:
  void SetUp() override {
    demo_ = std::make_unique<importtest::DemoDatabase>(GetParam(), kEmployees);
    if (!demo_->skipReason().empty()) GTEST_SKIP() << demo_->skipReason();
    target_ = demo_->target();
    folder_ = demo_->folder();
    imported_ = demo_->imported();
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
      // Each row's transaction waits for the other import's: on a machine loaded far beyond a
      // clerk's (a sanitizer build checking every answer beside other builds) the embedded
      // database's ten seconds are not enough, and this test holds the marks, not the wait.
      conn->setBusyTimeout(300000);
      test::RecordingUi ui;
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

  std::unique_ptr<importtest::DemoDatabase> demo_;
  std::string target_;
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
