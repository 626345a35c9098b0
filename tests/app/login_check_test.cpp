// The login checks: PASS users, the built-in identities, hashed and legacy passwords, lock,
// expiry, three attempts, period.
#include "app/login_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "app/app_base_support.h"
#include "app/password_hash.h"
#include "platform/db/query.h"
#include "platform/db/schema.h"
#include "platform/db/table.h"
#include "support/recording_ui.h"

namespace kalvo::app {
namespace {

using testing::TempBase;

// Hashes made once for the whole suite (each costs the hash's deliberate slowness).
const std::string& hashOf(const std::string& password) {
  static std::map<std::string, std::string> hashes;
  auto it = hashes.find(password);
  if (it == hashes.end()) it = hashes.emplace(password, hashPassword(password)).first;
  return it->second;
}

// The super-user setting a case runs with.
enum class SuperUser { None, Hashed, Clear };

// A company with PASS users (passwords hashed, LEGACY's still in the clear), the administrator
// password's hash and three employees.
class LoginCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { open(); }
  void open(SuperUser superUser = SuperUser::Hashed) {
    check_.reset();
    coSetup_.reset();
    busyHolder_.reset();
    ui_.clear();
    db::Connection& c = base_->addCompany("ACME");
    const std::vector<std::string> cols = {"ID",    "PASSWORD",    "LOCK",        "PERIOD",
                                           "CYCLE", "ACCESS_DATE", "EXPIRED_DATE"};
    const DateTime jan = DateTime::fromYmd(2015, 1, 1);
    const DateTime feb = DateTime::fromYmd(2015, 2, 1);
    const std::string demo = hashOf("demo");
    test::insertRow(c, "PASS", cols, {"CLERK", demo, "F", "201503", "M", feb, nullptr});
    test::insertRow(c, "PASS", cols, {"BUSY", demo, "T", "201503", "E", feb, nullptr});
    test::insertRow(c, "PASS", cols, {"OLD", demo, "F", "201503", "E", feb, jan});
    test::insertRow(c, "PASS", cols, {"FRESH", demo, "F", "", "", nullptr, nullptr});
    test::insertRow(c, "PASS", cols, {"LEGACY", "old12", "F", "201503", "E", feb, nullptr});
    test::insertRow(c, "PASS", cols, {"EMPTY", "", "F", "201503", "E", feb, nullptr});
    test::insertRow(c, "PASS", cols, {"NOPWD", nullptr, "F", "201503", "E", feb, nullptr});
    test::insertRow(c, "PAYPARA1", {"YEAR", "COMPANY", "ADMIN_PASSWORD"},
                    {"2015", "Acme", hashOf("adm1n")});
    for (const char* e : {"E1", "E2", "E3"}) {
      test::insertRow(c, "EMPLOYEE", {"EMP_NO"}, {e});
    }
    test::insertRow(c, "EMPSERV", {"EMP_NO", "USERID", "GRADE"}, {"E1", "CLERK", "G1"});
    // BUSY is logged in: marked in PASS and held by a live program.
    busyHolder_ = openLoginLock(c, "BUSY");
    ASSERT_TRUE(busyHolder_->tryTake());
    coSetup_ = std::make_unique<db::Table>(c, "PAYPARA1");
    coSetup_->setIndex("YEAR");
    coSetup_->open();
    newDialog(superUser);
  }
  // The dialog shown afresh on the same company.
  void newDialog(SuperUser superUser = SuperUser::Hashed) {
    check_.reset();
    const std::string superUserSetting = superUser == SuperUser::Hashed  ? hashOf("s3cret")
                                         : superUser == SuperUser::Clear ? "s3cret"
                                                                         : "";
    check_ = std::make_unique<LoginCheck>(company(), *coSetup_, ui_, superUserSetting);
    check_->setClock([this] { return now_; });
    check_->setNotice([this](const std::string& note) { notices_.push_back(note); });
    boxes_ = LoginBoxes();
    check_->formShow(boxes_, {}, today_);
  }

  db::Connection& company() { return base_->company("ACME"); }
  std::string passField(const std::string& id, const std::string& column) {
    return test::lookupValue(company(), "PASS", "ID", id, column).toString();
  }
  // The user's wrong passwords in a row as the company counts them.
  int failures(const std::string& id) {
    company().clearSchemaCache();
    if (!company().tableExists("LOGIN_FAILURES")) return 0;
    db::Query q(company(), "SELECT FAILURES FROM LOGIN_FAILURES WHERE USERID = :ID");
    q.setParam("ID", id);
    q.open();
    return q.eof() ? 0 : static_cast<int>(q.field("FAILURES").asInt());
  }
  std::string adminPassword(const std::string& year) {
    return test::lookupValue(company(), "PAYPARA1", "YEAR", year, "ADMIN_PASSWORD").toString();
  }
  int empservRows(const std::string& user) {
    db::Table t(company(), "EMPSERV");
    t.open();
    int n = 0;
    for (t.first(); !t.eof(); t.next()) n += t.field("USERID").asString() == user;
    return n;
  }
  // One press of "&Login" with the boxes, and the close check when the press lets it close.
  LoginPress press(const std::string& user, const std::string& password,
                   const std::string& period = "201503") {
    boxes_.user = user;
    boxes_.password = password;
    boxes_.period = period;
    LoginPress p = check_->loginPressed(boxes_);
    if (p == LoginPress::Close) {
      LoginFocus focus;
      if (!check_->closeQuery(boxes_, focus)) p = LoginPress::Stay;
    }
    return p;
  }

  std::unique_ptr<TempBase> base_ = std::make_unique<TempBase>();
  test::RecordingUi ui_;
  std::unique_ptr<LoginLock> busyHolder_;
  std::unique_ptr<db::Table> coSetup_;
  std::unique_ptr<LoginCheck> check_;
  LoginBoxes boxes_;
  DateTime today_ = DateTime::fromYmd(2015, 4, 9);
  int64_t now_ = 1'428'537'600;  // the failed-login count's clock
  std::vector<std::string> notices_;
};

TEST_F(LoginCheckTest, TableOfLogins) {
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    const char* period;
    bool succeeds;
    const char* message;  // "" for none
    SuperUser superUser = SuperUser::Hashed;
  };
  const Case cases[] = {
      {"hashed, right password", "CLERK", "demo", "201503", true, ""},
      {"hashed, wrong password", "CLERK", "nope", "201503", false, "Invalid Pasword !"},
      {"hashed, password case", "CLERK", "DEMO", "201503", false, "Invalid Pasword !"},
      {"hashed, empty password", "CLERK", "", "201503", false, "Invalid Pasword !"},
      {"legacy clear value, right", "LEGACY", "old12", "201503", true, ""},
      {"legacy clear value, wrong", "LEGACY", "old1", "201503", false, "Invalid Pasword !"},
      // A user without a stored password is never let in, with an empty password least of all.
      {"empty stored password", "EMPTY", "", "201503", false,
       "User EMPTY has no password yet. Have one set with kalvo-passwd."},
      {"empty stored password, any", "EMPTY", "x", "201503", false,
       "User EMPTY has no password yet. Have one set with kalvo-passwd."},
      {"no stored password", "NOPWD", "", "201503", false,
       "User NOPWD has no password yet. Have one set with kalvo-passwd."},
      {"locked user", "BUSY", "demo", "201503", false, "User already logged in!"},
      {"expired user", "OLD", "demo", "201503", false, "Password already expired !"},
      {"administrator", "VOBLIX", "adm1n", "201503", true, ""},
      {"administrator wrong", "VOBLIX", "admin", "201503", false, "Invalid Password !"},
      {"super-user configured", "GLORBINK", "s3cret", "201503", true, ""},
      {"super-user configured, wrong", "GLORBINK", "x", "201503", false, ""},
      {"super-user not configured", "GLORBINK", "s3cret", "201503", false, "Invalid ID !",
       SuperUser::None},
      {"super-user not configured, empty password", "GLORBINK", "", "201503", false, "Invalid ID !",
       SuperUser::None},
      // A setting that is no hash opens nothing: the settings file must hold the hash.
      {"super-user set in the clear", "GLORBINK", "s3cret", "201503", false, "Invalid ID !",
       SuperUser::Clear},
      {"unknown id", "NOBODY", "demo", "201503", false, "Invalid ID !"},
      {"month 13", "CLERK", "demo", "201513", false, "Invalid Period !"},
      {"month 00", "VOBLIX", "adm1n", "201500", false, "Invalid Period !"},
      {"not digits", "CLERK", "demo", "2015AB", false, "Invalid Period !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base_ = std::make_unique<TempBase>();  // a fresh company and dialog for each case
    open(c.superUser);
    const LoginPress p = press(c.user, c.password, c.period);
    EXPECT_EQ(check_->succeeded(), c.succeeds);
    EXPECT_EQ(p == LoginPress::Close, c.succeeds);
    const std::vector<std::string> messages = ui_.texts("message");
    if (*c.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], c.message);
    } else {
      EXPECT_TRUE(messages.empty());
    }
    // No message shows what was typed or what is stored.
    for (const std::string& m : messages) {
      if (*c.password) {
        EXPECT_EQ(m.find(c.password), std::string::npos) << m;
      }
      EXPECT_EQ(m.find('$'), std::string::npos) << m;
    }
    // Even with the dialog's own close check (the super-user unknown there as well).
    if (!c.succeeds && std::string(c.user) == kSuperUserId) {
      boxes_.password = c.password;
      LoginFocus focus;
      EXPECT_FALSE(check_->closeQuery(boxes_, focus));
    }
    if (c.succeeds) {
      EXPECT_EQ(check_->userId(), c.user);
      EXPECT_EQ(empservRows(c.user), 3);
    }
  }
  // Closing the dialog checks the same way, and nothing stores a hash of the empty password.
  for (const char* user : {"EMPTY", "NOPWD"}) {
    SCOPED_TRACE(user);
    ui_.clear();
    boxes_ = {user, "", "201503", "E"};
    LoginFocus focus;
    EXPECT_FALSE(check_->closeQuery(boxes_, focus));
    EXPECT_EQ(ui_.texts("message").size(), 1u);
    EXPECT_EQ(passField(user, "PASSWORD"), "");
    EXPECT_EQ(passField(user, "LOCK"), "F");
  }
}

// One login per user: an ID typed with trailing blanks is the same user, held by the same lock,
// and no stale login is reported.
TEST_F(LoginCheckTest, TrailingBlanksNameTheSameLogin) {
  test::RecordingUi otherUi;
  LoginCheck other(company(), *coSetup_, otherUi, "");
  LoginBoxes first;
  other.formShow(first, {}, today_);
  first.user = "CLERK";
  first.password = "demo";
  first.period = "201503";
  LoginFocus focus;
  ASSERT_TRUE(other.closeQuery(first, focus));
  for (const char* typed : {"CLERK ", "CLERK   "}) {
    SCOPED_TRACE(std::string("'") + typed + "'");
    ui_.clear();
    EXPECT_EQ(press(typed, "demo"), LoginPress::Stay);
    EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{"User already logged in!"});
  }
  EXPECT_TRUE(notices_.empty());
  other.releaseLock();
  EXPECT_EQ(press("CLERK ", "demo"), LoginPress::Close);
  EXPECT_EQ(check_->userId(), "CLERK");
  EXPECT_TRUE(notices_.empty());
}

// Three wrong passwords in a row refuse the user for 15 minutes, however they were tried: in new
// dialogs (a restarted program), by closing the dialog, with the built-in administrator.
TEST_F(LoginCheckTest, ThreeWrongPasswordsInARowRefuseTheUserFor15Minutes) {
  const std::string locked =
      "User CLERK is refused after 3 wrong passwords in a row. Try again in 15 minutes.";
  struct Way {
    const char* name;
    std::function<void(const std::string& user, const std::string& password)> attempt;
  };
  const Way ways[] = {
      {"a new dialog each time",
       [&](const std::string& user, const std::string& password) {
         newDialog();
         press(user, password);
       }},
      {"closing the dialog",
       [&](const std::string& user, const std::string& password) {
         boxes_ = {user, password, "201503", "E"};
         LoginFocus focus;
         check_->closeQuery(boxes_, focus);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    base_ = std::make_unique<TempBase>();
    open();
    for (int i = 0; i < 3; ++i) way.attempt("CLERK", "wrong" + std::to_string(i));
    ui_.clear();
    way.attempt("CLERK", "demo");
    EXPECT_FALSE(check_->succeeded());
    EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{locked});
    EXPECT_EQ(passField("CLERK", "LOCK"), "F");
    // Another user is not affected.
    newDialog();
    EXPECT_EQ(press("LEGACY", "old12"), LoginPress::Close);
    check_->releaseLock();
    // The refusal ends 15 minutes after the last wrong password.
    now_ += 15 * 60 - 61;
    newDialog();
    ui_.clear();
    EXPECT_EQ(press("CLERK", "demo"), LoginPress::Stay);
    EXPECT_EQ(ui_.texts("message"),
              std::vector<std::string>{"User CLERK is refused after 3 wrong passwords in a row. "
                                       "Try again in 2 minutes."});
    now_ += 61;
    EXPECT_EQ(press("CLERK", "demo"), LoginPress::Close);
    check_->releaseLock();
    // The login cleared the count: two more wrong ones do not refuse the user.
    newDialog();
    press("CLERK", "x");
    press("CLERK", "y");
    newDialog();
    EXPECT_EQ(press("CLERK", "demo"), LoginPress::Close);
    check_->releaseLock();
  }
  // The built-in administrator is counted as well.
  for (int i = 0; i < 3; ++i) {
    newDialog();
    press(kAdministratorId, "guess");
  }
  newDialog();
  ui_.clear();
  EXPECT_EQ(press(kAdministratorId, "adm1n"), LoginPress::Stay);
  EXPECT_EQ(ui_.texts("message"),
            std::vector<std::string>{std::string("User ") + kAdministratorId +
                                     " is refused after 3 wrong passwords in a row. Try again "
                                     "in 15 minutes."});
}

// The cycle is checked where the period is, against the import's list and with its message.
TEST_F(LoginCheckTest, UnknownCycleIsRefusedAtLogin) {
  for (const std::string cycle : {"e", "X", "", "EE"}) {
    SCOPED_TRACE(cycle);
    ui_.clear();
    boxes_ = {"CLERK", "demo", "201503", cycle};
    LoginFocus focus;
    EXPECT_FALSE(check_->closeQuery(boxes_, focus));
    EXPECT_EQ(focus, LoginFocus::Cycle);
    EXPECT_EQ(ui_.texts("message"),
              std::vector<std::string>{"The pay cycle '" + cycle +
                                       "' is not a known cycle (M, E, S, B, C, D or 1 to 5)."});
  }
  EXPECT_FALSE(check_->succeeded());
  EXPECT_EQ(passField("CLERK", "LOCK"), "F");
  boxes_.cycle = "M";
  EXPECT_EQ(press("CLERK", "demo"), LoginPress::Close);
  EXPECT_EQ(passField("CLERK", "CYCLE"), "M");
}

TEST_F(LoginCheckTest, SuccessStampsAndLocksThePassRowOnly) {
  ASSERT_EQ(press("CLERK", "demo", "201412"), LoginPress::Close);
  EXPECT_EQ(passField("CLERK", "LOCK"), "T");
  EXPECT_EQ(passField("CLERK", "PERIOD"), "201412");
  EXPECT_EQ(passField("CLERK", "CYCLE"), "E");  // formShow's cycle
  EXPECT_GT(test::lookupValue(company(), "PASS", "ID", "CLERK", "ACCESS_DATE").toDate().serial(),
            DateTime::fromYmd(2015, 2, 1).serial());
  // The existing EMPSERV row is kept as it was.
  EXPECT_EQ(test::lookupValue(company(), "EMPSERV", "USERID", "CLERK", "GRADE").toString(), "G1");
  check_->releaseLock();
  EXPECT_EQ(passField("CLERK", "LOCK"), "F");
  EXPECT_EQ(passField("BUSY", "LOCK"), "T");
}

// A password written in the clear by an older tool lets its user in once more and is then kept
// only as its hash, which the next login checks.
TEST_F(LoginCheckTest, LegacyClearPasswordIsReplacedByItsHashAtLogin) {
  ASSERT_EQ(press("LEGACY", "old12"), LoginPress::Close);
  const std::string stored = passField("LEGACY", "PASSWORD");
  EXPECT_TRUE(isPasswordHash(stored));
  EXPECT_TRUE(passwordHashFits("old12", stored));
  EXPECT_EQ(passField("LEGACY", "LOCK"), "T");                // the login's own stamp is kept
  EXPECT_EQ(passField("CLERK", "PASSWORD"), hashOf("demo"));  // other rows untouched
  check_->releaseLock();
  newDialog();
  EXPECT_EQ(press("LEGACY", "old1"), LoginPress::Stay);
  EXPECT_EQ(press("LEGACY", "old12"), LoginPress::Close);
  EXPECT_EQ(passField("LEGACY", "PASSWORD"), stored);  // a sound hash is not made again
}

// A refused login changes nothing stored, even when the password was right.
TEST_F(LoginCheckTest, RefusedLoginKeepsTheLegacyValue) {
  db::Query expire(company(), "UPDATE PASS SET EXPIRED_DATE = :D WHERE ID = 'LEGACY'");
  expire.setParam("D", DateTime::fromYmd(2015, 1, 1));
  expire.execute();
  EXPECT_EQ(press("LEGACY", "old12"), LoginPress::Stay);
  EXPECT_EQ(passField("LEGACY", "PASSWORD"), "old12");
}

// The administrator's password in the clear is replaced in every year's row that holds it;
// another year's different value is left alone.
TEST_F(LoginCheckTest, AdministratorClearPasswordIsReplacedInEveryYearHoldingIt) {
  db::Query clear(company(), "UPDATE PAYPARA1 SET ADMIN_PASSWORD = 'adm1n'");
  clear.execute();
  test::insertRow(company(), "PAYPARA1", {"YEAR", "ADMIN_PASSWORD"}, {"2014", "adm1n"});
  test::insertRow(company(), "PAYPARA1", {"YEAR", "ADMIN_PASSWORD"}, {"2016", "other"});
  ASSERT_EQ(press("VOBLIX", "adm1n"), LoginPress::Close);
  for (const char* year : {"2014", "2015"}) {
    SCOPED_TRACE(year);
    EXPECT_TRUE(passwordHashFits("adm1n", adminPassword(year)));
  }
  EXPECT_EQ(adminPassword("2016"), "other");
  EXPECT_NE(adminPassword("2014"), adminPassword("2015"));  // each its own salt
  newDialog();
  EXPECT_EQ(press("VOBLIX", "adm1n"), LoginPress::Close);
}

// A database whose password column is still 12 characters wide keeps the clear value rather
// than a cut hash that would lock the user out for good.
TEST_F(LoginCheckTest, NarrowPasswordColumnKeepsTheClearValue) {
  db::TableDef narrow = *db::findTableDef("PASS");
  for (db::ColumnDef& col : narrow.columns) {
    if (col.name == "PASSWORD") col.width = 12;
  }
  check_.reset();
  company().dropTable("PASS");
  company().clearSchemaCache();
  db::createTable(company(), narrow);
  test::insertRow(company(), "PASS", {"ID", "PASSWORD", "LOCK"}, {"LEGACY", "old12", "F"});
  newDialog();
  ASSERT_EQ(press("LEGACY", "old12"), LoginPress::Close);
  EXPECT_EQ(passField("LEGACY", "PASSWORD"), "old12");
  EXPECT_EQ(passField("LEGACY", "LOCK"), "T");
}

// A company that never set an administrator password does not let the built-in administrator in
// with an empty one.
TEST_F(LoginCheckTest, BuiltInAdministratorNeedsAPasswordSet) {
  db::Query clear(company(), "UPDATE PAYPARA1 SET ADMIN_PASSWORD = :PWD");
  clear.setParam("PWD", "");
  clear.execute();
  EXPECT_NE(press("VOBLIX", ""), LoginPress::Close);
  EXPECT_FALSE(check_->succeeded());
  EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{"Invalid Password !"});
}

TEST_F(LoginCheckTest, BuiltInAdministratorWritesNoPassRow) {
  ASSERT_EQ(press("VOBLIX", "adm1n"), LoginPress::Close);
  EXPECT_EQ(test::countRows(company(), "PASS"), 7);
  check_->releaseLock();
  EXPECT_EQ(passField("BUSY", "LOCK"), "T");
}

TEST_F(LoginCheckTest, ClosingAnotherDialogNeverReleasesSomeoneElsesLock) {
  // The user box still shows BUSY from an earlier attempt when the dialog opens again.
  boxes_.user = "BUSY";
  check_->formShow(boxes_, {"", "201503", "2015", "E", "201503", "E"}, today_);
  LoginFocus focus;
  boxes_.password = "wrong";
  EXPECT_FALSE(check_->closeQuery(boxes_, focus));
  EXPECT_EQ(passField("BUSY", "LOCK"), "T");
  EXPECT_EQ(focus, LoginFocus::Password);
}

// The opening ID comes back without the password typed for the other user, so that the next
// press checks nothing typed for someone else against it, and counts nothing against it.
TEST_F(LoginCheckTest, LockedUserGetsTheOpeningIdBackWithAnEmptyPassword) {
  check_->formShow(boxes_, {"", "201503", "2015", "E", "201503", "E"}, today_);  // VOBLIX
  boxes_.user = "BUSY";
  boxes_.password = "demo";
  LoginFocus focus;
  EXPECT_FALSE(check_->closeQuery(boxes_, focus));
  EXPECT_EQ(boxes_.user, kAdministratorId);
  EXPECT_EQ(boxes_.password, "");
  EXPECT_EQ(focus, LoginFocus::User);
  EXPECT_EQ(check_->loginPressed(boxes_), LoginPress::Stay);
  EXPECT_EQ(failures(kAdministratorId), 0);
}

// One typed password counts once: "&Login" and then the close box check it twice. The count
// goes on with the next password typed, and an empty one is never counted.
TEST_F(LoginCheckTest, AWrongPasswordCountsOncePerPasswordTyped) {
  LoginFocus focus = LoginFocus::None;
  EXPECT_EQ(press("CLERK", "wrong"), LoginPress::Stay);
  boxes_ = {"CLERK", "wrong", "201503", "E"};
  EXPECT_FALSE(check_->closeQuery(boxes_, focus));
  EXPECT_EQ(focus, LoginFocus::Password);
  EXPECT_EQ(failures("CLERK"), 1);
  EXPECT_EQ(press("CLERK", ""), LoginPress::Stay);
  EXPECT_EQ(failures("CLERK"), 1);
  newDialog();
  EXPECT_EQ(press("CLERK", "wrong"), LoginPress::Stay);  // typed again in a new showing
  EXPECT_EQ(failures("CLERK"), 2);
  newDialog();
  EXPECT_EQ(press("CLERK", "demo"), LoginPress::Close);
  EXPECT_EQ(failures("CLERK"), 0);
  check_->releaseLock();
  // The box to retype: the user box after an unknown ID, else the password box.
  ui_.clear();
  boxes_ = {"NOBODY", "x", "201503", "E"};
  EXPECT_EQ(check_->loginPressed(boxes_, &focus), LoginPress::Stay);
  EXPECT_EQ(focus, LoginFocus::User);
  boxes_.user = "CLERK";
  EXPECT_EQ(check_->loginPressed(boxes_, &focus), LoginPress::Stay);
  EXPECT_EQ(focus, LoginFocus::Password);
}

TEST_F(LoginCheckTest, ThirdWrongPasswordEndsTheLogin) {
  EXPECT_EQ(press("CLERK", "a"), LoginPress::Stay);
  EXPECT_EQ(press("NOBODY", "b"), LoginPress::Stay);
  EXPECT_EQ(press("CLERK", "c"), LoginPress::Fail);
  EXPECT_FALSE(check_->succeeded());
  EXPECT_EQ(passField("CLERK", "LOCK"), "F");
  // The next showing starts counting again.
  check_->formShow(boxes_, {"", "201503", "2015", "E", "201503", "E"}, today_);
  EXPECT_EQ(check_->attempts(), 1);
  EXPECT_EQ(press("CLERK", "a"), LoginPress::Stay);
}

TEST_F(LoginCheckTest, FormShowNeverShowsAStoredPassword) {
  boxes_.user = "CLERK";
  boxes_.password = "left over";
  boxes_.period = "201411";
  check_->formShow(boxes_, {"CLERK", "201411", "2014", "M", "201411", "M"}, today_);
  EXPECT_EQ(boxes_.password, "");
  EXPECT_EQ(boxes_.period, "201411");
  EXPECT_EQ(boxes_.cycle, "M");
  LoginBoxes blank;
  blank.period = "";
  check_->formShow(blank, {}, today_);
  EXPECT_EQ(blank.period, "201504");
  EXPECT_EQ(blank.cycle, "E");
  EXPECT_EQ(blank.user, "VOBLIX");
}

TEST_F(LoginCheckTest, TypingAUserLoadsTheLastPeriod) {
  boxes_.user = "CLERK";
  check_->userChanged(boxes_, today_);
  EXPECT_EQ(boxes_.period, "201503");
  EXPECT_EQ(boxes_.cycle, "M");
  boxes_.user = "FRESH";
  check_->userChanged(boxes_, today_);
  EXPECT_EQ(boxes_.period, "201501");
  EXPECT_EQ(boxes_.cycle, "E");
  boxes_.user = "CLER";  // not a user yet: the boxes stay
  check_->userChanged(boxes_, today_);
  EXPECT_EQ(boxes_.period, "201501");
}

TEST(LoginPeriod, SpinningRollsTheYear) {
  struct Case {
    const char* period;
    const char* next;
    const char* previous;
  };
  const Case cases[] = {
      {"201501", "201502", "201412"}, {"201412", "201501", "201411"},
      {"201506", "201507", "201505"}, {"20AB01", "20AB01", "20AB01"},
      {"201513", "201513", "201513"}, {"2015", "2015", "2015"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    EXPECT_EQ(nextPeriod(c.period), c.next);
    EXPECT_EQ(previousPeriod(c.period), c.previous);
  }
  test::RecordingUi ui;
  EXPECT_TRUE(isValidPeriod("201512"));
  EXPECT_FALSE(isValidPeriod("201500"));
}

}  // namespace
}  // namespace kalvo::app
