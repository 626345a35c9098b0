// The login dialog's widgets: three failed presses, the next showing, the period spin buttons
// and keys, and a period that is no month.
#include "app/gui/login_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/company_session.h"
#include "app/login_lock.h"
#include "gui/gui_test_support.h"
#include "platform/db/query.h"
#include "support/recording_ui.h"

namespace kalvo::app::gui {
namespace {

using testing::DemoBase;
using testing::whenModal;

// The widget with the keyboard focus, once the dialog is the active window: a modal dialog is
// shown before the desktop (or the offscreen platform, under load) makes it active. Null when it
// never becomes active.
QWidget* focusIn(QWidget* dialog) {
  if (!QTest::qWaitForWindowActive(dialog)) return nullptr;
  if (!QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; })) return nullptr;
  return QApplication::focusWidget();
}

class LoginDialogTest : public ::testing::Test {
 protected:
  LoginDialogTest()
      : directory_(readBaseSettings(base_.folder()), AppSettings{}),
        session_(directory_.openCompany("DEMO")),
        dialog_(ui_, {}) {}

  DemoBase base_;
  CompanyDirectory directory_;
  std::unique_ptr<CompanySession> session_;
  test::RecordingUi ui_;
  LoginDialog dialog_;
  engine::LoginValues hidden_;
};

TEST_F(LoginDialogTest, ThirdFailedPressEndsTheLoginAndTheNextShowingStartsAgain) {
  whenModal<LoginDialog>([](LoginDialog* d) {
    d->userBox()->clear();
    QTest::keyClicks(d->userBox(), "CLERK");
    // Two wrong passwords and an unknown ID: three failed presses, but not yet three wrong
    // passwords of CLERK in a row, which would refuse CLERK for 15 minutes.
    for (int i = 0; i < 3; ++i) {
      if (i == 2) d->userBox()->setText("NOBODY");
      d->passwordBox()->setText("wrong");
      QTest::mouseClick(d->loginButton(), Qt::LeftButton);
    }
  });
  EXPECT_FALSE(dialog_.runLogin(*session_, hidden_, ""));
  EXPECT_EQ(ui_.texts("message"),
            (std::vector<std::string>{"Invalid Pasword !", "Invalid Pasword !", "Invalid ID !"}));
  EXPECT_EQ(hidden_.editPeriod, "201503");

  ui_.clear();
  QString userShown, passwordShown;
  whenModal<LoginDialog>([&](LoginDialog* d) {
    userShown = d->userBox()->text();
    passwordShown = d->passwordBox()->text();
    d->userBox()->setText("CLERK");
    QTest::keyClicks(d->passwordBox(), "demo");
    QTest::mouseClick(d->loginButton(), Qt::LeftButton);
  });
  EXPECT_TRUE(dialog_.runLogin(*session_, hidden_, ""));
  EXPECT_EQ(userShown, "NOBODY");  // the boxes keep the last entries
  EXPECT_EQ(passwordShown, "");
  EXPECT_TRUE(ui_.texts("message").empty());
  EXPECT_EQ(dialog_.loginValues().loginUserId, "CLERK");
  EXPECT_EQ(dialog_.loginValues().payYear, "2015");
  dialog_.releaseLock();
}

TEST_F(LoginDialogTest, PeriodSpinsAndAPeriodThatIsNoMonthIsRefused) {
  QStringList periods;
  bool stillOpen = false;
  whenModal<LoginDialog>([&](LoginDialog* d) {
    d->periodBox()->setText("201501");
    d->periodBox()->setFocus();
    QTest::keyClick(d->periodBox(), Qt::Key_PageDown);
    periods << d->periodBox()->text();
    QTest::mouseClick(d->spinUp(), Qt::LeftButton);
    periods << d->periodBox()->text();
    QTest::mouseClick(d->spinDown(), Qt::LeftButton);
    QTest::mouseClick(d->spinDown(), Qt::LeftButton);
    periods << d->periodBox()->text();
    d->periodBox()->setText("201513");
    d->passwordBox()->setText("demo");  // the administrator's password in the demo
    QTest::mouseClick(d->loginButton(), Qt::LeftButton);
    stillOpen = d->isVisible();
    QTest::mouseClick(d->logoutButton(), Qt::LeftButton);
  });
  EXPECT_FALSE(dialog_.runLogin(*session_, hidden_, ""));
  EXPECT_EQ(periods, QStringList({"201412", "201501", "201411"}));
  EXPECT_TRUE(stillOpen);
  const std::vector<std::string> messages = ui_.texts("message");
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Invalid Period !");
}

TEST_F(LoginDialogTest, AClickInTheUserOrPasswordBoxSelectsItsText) {
  QString userSelected, passwordSelected;
  whenModal<LoginDialog>([&](LoginDialog* d) {
    d->passwordBox()->setText("secret");
    d->userBox()->deselect();
    QTest::mouseClick(d->userBox(), Qt::LeftButton, {}, QPoint(2, 2));
    userSelected = d->userBox()->selectedText();
    QTest::mouseClick(d->passwordBox(), Qt::LeftButton, {}, QPoint(2, 2));
    passwordSelected = d->passwordBox()->selectedText();
    QTest::mouseClick(d->logoutButton(), Qt::LeftButton);
  });
  EXPECT_FALSE(dialog_.runLogin(*session_, hidden_, ""));
  EXPECT_EQ(userSelected, "VOBLIX");
  EXPECT_EQ(passwordSelected, "secret");
}

// The keyboard as a clerk uses it: Tab passes the spin arrows by, Alt+L logs in (Logout's
// caption marks no letter; Esc presses it), Enter in the period box goes on to the cycle box and
// Enter there logs in. The dialog offers no minimise or maximise box.
TEST_F(LoginDialogTest, KeysLogInAndTheFrameHasNoMinimiseOrMaximise) {
  QStringList tabStops;
  QWidget* afterPeriod = nullptr;
  Qt::WindowFlags flags;
  whenModal<LoginDialog>([&](LoginDialog* d) {
    flags = d->windowFlags();
    d->userBox()->setFocus();
    for (int i = 0; i < 4; ++i) {
      QWidget* focus = focusIn(d);
      if (!focus) break;
      tabStops << focus->objectName();
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    d->passwordBox()->setText("demo");
    d->periodBox()->setFocus();
    QTest::keyClick(d->periodBox(), Qt::Key_Return);
    afterPeriod = focusIn(d);
    QTest::keyClick(afterPeriod ? afterPeriod : d->cycleBox(), Qt::Key_Return);
  });
  EXPECT_TRUE(dialog_.runLogin(*session_, hidden_, ""));
  EXPECT_EQ(tabStops, QStringList({"EditUser", "EditPwd", "EditPeriod", "EditCycle"}));
  EXPECT_EQ(afterPeriod, dialog_.cycleBox());
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_EQ(dialog_.logoutButton()->text(), "Logout");  // Alt+L is Login's alone

  whenModal<LoginDialog>([](LoginDialog* d) {
    d->passwordBox()->setText("demo");
    QTest::keyClick(d->passwordBox(), Qt::Key_L, Qt::AltModifier);
  });
  EXPECT_TRUE(dialog_.runLogin(*session_, hidden_, ""));
}

// After a refusal the password box is ready to be typed over: wholly selected after a wrong
// password, so that "demo" typed next is "demo" and not "wrongdemo"; emptied when the dialog
// puts the ID shown at opening back, so that nothing typed for the clerk is tried, or counted,
// for the built-in administrator that nobody typed.
TEST_F(LoginDialogTest, AfterARefusalThePasswordBoxIsTypedOverAndNeverTriedForAnotherId) {
  std::unique_ptr<LoginLock> clerkElsewhere = openLoginLock(session_->connection(), "CLERK");
  QString selectedAfterWrong, focusAfterWrong, userAfterBusy, passwordAfterBusy;
  whenModal<LoginDialog>([&](LoginDialog* d) {
    d->userBox()->selectAll();
    QTest::keyClicks(d->userBox(), "CLERK");
    QTest::keyClicks(d->passwordBox(), "wrong");
    QTest::keyClick(d->passwordBox(), Qt::Key_Return);
    QWidget* focus = focusIn(d);
    focusAfterWrong = focus ? focus->objectName() : QString();
    selectedAfterWrong = d->passwordBox()->selectedText();
    // Typed over: the right password, while another program holds CLERK's login.
    ASSERT_TRUE(clerkElsewhere->tryTake());
    QTest::keyClicks(d->passwordBox(), "demo");
    QTest::keyClick(d->passwordBox(), Qt::Key_Return);
    userAfterBusy = d->userBox()->text();
    passwordAfterBusy = d->passwordBox()->text();
    QTest::keyClick(focusIn(d) ? QApplication::focusWidget() : d->userBox(), Qt::Key_Return);
    QTest::mouseClick(d->logoutButton(), Qt::LeftButton);
  });
  EXPECT_FALSE(dialog_.runLogin(*session_, hidden_, ""));
  EXPECT_EQ(focusAfterWrong, "EditPwd");
  EXPECT_EQ(selectedAfterWrong, "wrong");
  EXPECT_EQ(userAfterBusy, kAdministratorId);
  EXPECT_EQ(passwordAfterBusy, "");
  EXPECT_EQ(ui_.texts("message"),
            (std::vector<std::string>{"Invalid Pasword !", "User already logged in!",
                                      "Invalid Password !"}));
  // One wrong password of CLERK counted, none of the administrator.
  db::Query failures(session_->connection(), "SELECT USERID, FAILURES FROM LOGIN_FAILURES");
  failures.open();
  std::vector<std::string> counted;
  for (; !failures.eof(); failures.next()) {
    counted.push_back(failures.field("USERID").asString() + " " +
                      std::to_string(failures.field("FAILURES").asInt()));
  }
  EXPECT_EQ(counted, std::vector<std::string>{"CLERK 1"});
}

TEST_F(LoginDialogTest, EscapeLogsOut) {
  whenModal<LoginDialog>([](LoginDialog* d) {
    d->passwordBox()->setText("demo");
    QTest::keyClick(d, Qt::Key_Escape);
  });
  EXPECT_FALSE(dialog_.runLogin(*session_, hidden_, ""));
  EXPECT_TRUE(ui_.texts("message").empty());
}

}  // namespace
}  // namespace kalvo::app::gui
