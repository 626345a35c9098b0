// A login dies with its program: a child process logs in and is killed; while it lives the user
// is refused, once it is dead the next login takes the stale mark over. Run on an embedded
// database and (with KALVO_TEST_PG) on a server.
#include "app/login_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/app_base_support.h"
#include "app/company_location.h"
#include "app/login_check.h"
#include "platform/db/schema.h"
#include "platform/db/table.h"
#include "support/recording_ui.h"

namespace kalvo::app {
namespace {

using testing::TempBase;

// A company database to try logins on: a file of a temporary base folder, or a database of its
// own on the test server.
class LoginTarget {
 public:
  explicit LoginTarget(bool server) {
    if (!server) {
      base_ = std::make_unique<TempBase>();
      base_->addCompany("ACME");
      target_ = "sqlite:" + base_->folder() + "COMPANY/ACME/payroll.db";
    } else {
      const char* url = std::getenv("KALVO_TEST_PG");
      if (!url || !*url) return;
      server_ = url;
      name_ = "kalvo_login_lock_" + std::to_string(::getpid());
      auto admin = db::Connection::open(server_);
      admin->executeDdl("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
      admin->executeDdl("CREATE DATABASE " + name_);
      target_ = withDatabase(server_, name_);
      db::createCompanyTables(*db::Connection::open(target_));
    }
    auto conn = db::Connection::open(target_);
    test::insertRow(*conn, "PASS", {"ID", "PASSWORD", "LOCK", "PERIOD", "CYCLE"},
                    {"CLERK", "demo", "F", "201503", "E"});
    test::insertRow(*conn, "PAYPARA1", {"YEAR", "COMPANY"}, {"2015", "Acme"});
    test::insertRow(*conn, "EMPLOYEE", {"EMP_NO"}, {"E1"});
  }
  ~LoginTarget() {
    if (name_.empty()) return;
    try {
      db::Connection::open(server_)->executeDdl("DROP DATABASE IF EXISTS " + name_ +
                                                " WITH (FORCE)");
    } catch (...) {
    }
  }
  bool available() const { return !target_.empty(); }
  const std::string& target() const { return target_; }

 private:
  std::unique_ptr<TempBase> base_;
  std::string server_;
  std::string name_;
  std::string target_;
};

// One program's login of CLERK on its own connection.
struct Login {
  std::unique_ptr<db::Connection> conn;
  std::unique_ptr<db::Table> coSetup;
  test::RecordingUi ui;
  std::unique_ptr<LoginCheck> check;
  std::vector<std::string> notices;

  explicit Login(const std::string& target) : conn(db::Connection::open(target)) {
    coSetup = std::make_unique<db::Table>(*conn, "PAYPARA1");
    coSetup->setIndex("YEAR");
    coSetup->open();
    check = std::make_unique<LoginCheck>(*conn, *coSetup, ui, "");
    check->setNotice([this](const std::string& n) { notices.push_back(n); });
  }
  bool logIn() {
    LoginBoxes boxes;
    check->formShow(boxes, {}, DateTime::fromYmd(2015, 3, 9));
    boxes.user = "CLERK";
    boxes.password = "demo";
    boxes.period = "201503";
    if (check->loginPressed(boxes) != LoginPress::Close) return false;
    LoginFocus focus;
    return check->closeQuery(boxes, focus);
  }
  std::string lockFlag() {
    return test::lookupValue(*conn, "PASS", "ID", "CLERK", "LOCK").toString();
  }
};

// A child process that logs CLERK in and then waits to be killed. Returns its id once it has
// logged in (-1 when it could not).
pid_t loggedInChild(const std::string& target) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    char answer = 'F';
    try {
      Login login(target);
      if (login.logIn()) answer = 'R';
      (void)!::write(ready[1], &answer, 1);
      for (;;) ::pause();  // logged in until killed
    } catch (...) {
    }
    (void)!::write(ready[1], &answer, 1);
    ::_exit(1);
  }
  ::close(ready[1]);
  char answer = 0;
  const bool read = child > 0 && ::read(ready[0], &answer, 1) == 1;
  ::close(ready[0]);
  if (read && answer == 'R') return child;
  if (child > 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  return -1;
}

class LoginLockProcess : public ::testing::TestWithParam<bool> {};

TEST_P(LoginLockProcess, AKilledProgramsLoginIsTakenOverAndALiveOneIsNot) {
  LoginTarget company(GetParam());
  if (!company.available()) GTEST_SKIP() << "KALVO_TEST_PG is not set (a libpq connection string)";

  const pid_t child = loggedInChild(company.target());
  ASSERT_GT(child, 0) << "the child process did not log in";
  {
    // While the child lives, CLERK is logged in.
    Login second(company.target());
    EXPECT_EQ(second.lockFlag(), "T");
    EXPECT_FALSE(second.logIn());
    EXPECT_EQ(second.ui.texts("message"), std::vector<std::string>{"User already logged in!"});
    EXPECT_TRUE(second.notices.empty());
  }

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  // The mark stays, but nothing holds it any more: the next login takes it over and says so.
  Login next(company.target());
  EXPECT_EQ(next.lockFlag(), "T");
  bool loggedIn = next.logIn();
  // A server notices the broken connection of the killed program a moment later.
  for (int i = 0; i < 100 && !loggedIn && GetParam(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    next.ui.clear();
    loggedIn = next.logIn();
  }
  ASSERT_TRUE(loggedIn) << (next.ui.events.empty() ? "" : next.ui.events.back().text);
  EXPECT_TRUE(next.ui.texts("message").empty());
  ASSERT_EQ(next.notices.size(), 1u);
  EXPECT_NE(next.notices[0].find("CLERK"), std::string::npos) << next.notices[0];
  EXPECT_EQ(next.lockFlag(), "T");

  // This live login now keeps a third one out, and logging out lets it in without a notice.
  Login third(company.target());
  EXPECT_FALSE(third.logIn());
  next.check->releaseLock();
  EXPECT_EQ(next.lockFlag(), "F");
  third.ui.clear();
  EXPECT_TRUE(third.logIn());
  EXPECT_TRUE(third.notices.empty());
  third.check->releaseLock();
}

INSTANTIATE_TEST_SUITE_P(Backends, LoginLockProcess, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "PostgreSQL" : "SQLite");
                         });

// User IDs never leave the company folder as file names.
TEST(LoginLock, UserIdsWithPathCharactersStayInTheCompanyFolder) {
  TempBase base;
  db::Connection& conn = base.addCompany("ACME");
  auto odd = openLoginLock(conn, "../X");
  ASSERT_TRUE(odd->tryTake());
  EXPECT_TRUE(std::filesystem::exists(base.folder() + "COMPANY/ACME/LOGIN_%2E%2E%2FX.LCK"));
  // Another ID's lock is another file; the same ID's is refused until released.
  EXPECT_TRUE(openLoginLock(conn, "X")->tryTake());
  auto again = openLoginLock(conn, "../X");
  EXPECT_FALSE(again->tryTake());
  odd->release();
  EXPECT_TRUE(again->tryTake());
}

// The lock file is the owner's and the group's to read and write whatever the umask, also one
// that an earlier program made under a narrower umask.
TEST(LoginLock, LockFileIsReadAndWrittenByOwnerAndGroupWhateverTheUmask) {
  TempBase base;
  db::Connection& conn = base.addCompany("ACME");
  const std::string folder = base.folder() + "COMPANY/ACME/";
  auto modeOf = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  const mode_t before = ::umask(077);
  auto lock = openLoginLock(conn, "CLERK");
  const bool taken = lock->tryTake();
  ::umask(before);
  ASSERT_TRUE(taken);
  EXPECT_EQ(modeOf(folder + "LOGIN_CLERK.LCK"), 0660u);
  lock->release();
  ASSERT_EQ(::chmod((folder + "LOGIN_CLERK.LCK").c_str(), 0600), 0);
  ASSERT_TRUE(lock->tryTake());
  EXPECT_EQ(modeOf(folder + "LOGIN_CLERK.LCK"), 0660u);
}

}  // namespace
}  // namespace kalvo::app
