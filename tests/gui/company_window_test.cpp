// The company window on the demo base: the list, the version check, and a whole session
// (login, import from the import window, log window, report, logout).
#include "app/gui/company_window.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "app/gui/import_log_window.h"
#include "app/gui/import_window.h"
#include "app/gui/login_dialog.h"
#include "app/gui/window_conventions.h"
#include "gui/gui_test_support.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "support/recording_ui.h"

namespace kalvo::app::gui {
namespace {

using testing::DemoBase;
using testing::whenModal;

// A recording Ui that also lets a test look at the windows while a run processes events.
struct ProbeUi : test::RecordingUi {
  std::function<void()> onEvents;
  void processEvents() override {
    if (onEvents) onEvents();
  }
};

db::Value fieldOf(const std::string& target, const char* table, const char* key,
                  const char* keyValue, const char* column) {
  auto conn = db::Connection::open(target);
  db::Table t(*conn, table);
  t.open();
  if (!t.locate({key}, {db::Value(keyValue)})) return {};
  return t.field(column).value();
}

// Where a window stands: centred on its screen's free area, its top-left corner kept in the area
// when it is larger.
TEST(WindowPlacement, CentredWithinTheFreeArea) {
  const QRect area(0, 30, 1280, 770);
  struct Case {
    const char* name;
    QSize frame;
    QPoint centred;
  };
  const Case cases[] = {
      {"fits", QSize(400, 300), QPoint(440, 265)},
      {"as wide as the area", QSize(1280, 452), QPoint(0, 189)},
      {"larger than the area", QSize(1400, 900), QPoint(0, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(centredWithin(c.frame, area), c.centred);
  }
}

// Where a window stands beside another: right of it, else left of it, else both moved to stand
// side by side in the middle, else at the area's edge on the side with more room; level with
// the other's top, inside the area.
TEST(WindowPlacement, BesideAnotherWithinTheFreeArea) {
  const QRect area(0, 30, 1280, 770);
  const QSize log(560, 450);
  struct Case {
    const char* name;
    QRect companion;
    QPoint companionAt;
    QPoint windowAt;
  };
  const Case cases[] = {
      {"room on the right", QRect(100, 100, 500, 400), QPoint(100, 100), QPoint(600, 100)},
      {"room on the left only", QRect(700, 100, 500, 400), QPoint(700, 100), QPoint(140, 100)},
      {"room for both, moved apart", QRect(300, 100, 600, 400), QPoint(60, 100), QPoint(660, 100)},
      {"no room for both", QRect(100, 100, 900, 400), QPoint(100, 100), QPoint(720, 100)},
      {"low on the screen", QRect(100, 600, 500, 190), QPoint(100, 600), QPoint(600, 350)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SideBySide at = besideWithin(c.companion, log, area);
    EXPECT_EQ(at.companion, c.companionAt);
    EXPECT_EQ(at.window, c.windowAt);
  }
}

// The company window opens centred on its screen, whole; every window has the program's icon
// to show (given to the application by main).
TEST(CompanyWindow, OpensWholeOnItsScreen) {
  DemoBase base;
  test::RecordingUi ui;
  CompanyWindow window(ui, QString::fromStdString(base.folder()), readBaseSettings(base.folder()),
                       AppSettings{});
  window.show();
  const QRect available = window.screen()->availableGeometry();
  EXPECT_TRUE(available.contains(window.frameGeometry()));
  EXPECT_LT(std::abs(window.frameGeometry().center().x() - available.center().x()), 40);
  const QIcon icon = programIcon();
  EXPECT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
  EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
}

TEST(CompanyWindow, ListsTheDemoCompaniesAndTheStaffTotalWithoutHashCodes) {
  DemoBase base;
  test::RecordingUi ui;
  CompanyWindow window(ui, {}, readBaseSettings(base.folder()), AppSettings{});
  QTableWidget* grid = window.companyTable();
  ASSERT_EQ(grid->rowCount(), 4);
  QStringList codes;
  for (int r = 0; r < grid->rowCount(); ++r) codes << grid->item(r, 0)->text();
  EXPECT_EQ(codes, QStringList({"#OLDCO", "DEMO", "KESTREL", "LUMEN"}));
  EXPECT_EQ(grid->item(1, 2)->text(), "30");
  // 30 + 12 + 8; the 5 of "#OLDCO" stay out.
  EXPECT_EQ(window.totalStaffPanel()->text(), "50");
  EXPECT_EQ(window.windowTitle(), "VESQUA Version 9.7.20 26/12/2014");
  // The list starts on the first company counted in the total.
  EXPECT_EQ(grid->currentRow(), 1);
  EXPECT_EQ(window.companyCodeBox()->text(), "DEMO");
  ASSERT_TRUE(window.selectCompany("DEMO"));
  EXPECT_EQ(window.companyCodeBox()->text(), "DEMO");
  EXPECT_TRUE(ui.events.empty());
}

TEST(CompanyWindow, AnotherDatabaseVersionShowsTheMessageAndNoLogin) {
  DemoBase base;
  {
    auto conn = db::Connection::open("sqlite:" + base.companyDatabase());
    db::Query update(*conn, "UPDATE PAYPARA SET VERSION = :V");
    update.setParam("V", Amount::parse("9.21"));
    update.execute();
  }
  test::RecordingUi ui;
  CompanyWindow window(ui, {}, readBaseSettings(base.folder()), AppSettings{});
  ASSERT_TRUE(window.selectCompany("DEMO"));
  window.openCurrentCompany();
  EXPECT_EQ(ui.texts("message"),
            std::vector<std::string>{"Current database Version is 9.21.\n Please run latest "
                                     "Vesquanew application.\nThank you."});
  EXPECT_EQ(window.loginDialog(), nullptr);
  EXPECT_EQ(window.importWindow(), nullptr);
}

TEST(CompanyWindow, CompanyWithoutDatabaseReportsAndStays) {
  DemoBase base;
  std::filesystem::remove_all(base.folder() + "COMPANY/KESTREL");
  test::RecordingUi ui;
  CompanyWindow window(ui, {}, readBaseSettings(base.folder()), AppSettings{});
  ASSERT_TRUE(window.selectCompany("KESTREL"));
  window.openCurrentCompany();
  ASSERT_EQ(ui.count("message"), 1);
  EXPECT_EQ(window.loginDialog(), nullptr);
}

// Enter in the list does what "&OK" does; after a refused choice or a failed login the list has
// the focus again in the active window (not a button, where the arrow keys and Enter would reach
// "Exit").
TEST(CompanyWindow, EnterOpensTheCompanyAndTheListKeepsTheFocus) {
  DemoBase base;
  std::filesystem::remove_all(base.folder() + "COMPANY/KESTREL");
  test::RecordingUi ui;
  CompanyWindow window(ui, {}, readBaseSettings(base.folder()), AppSettings{});
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTableWidget* grid = window.companyTable();
  ASSERT_TRUE(window.selectCompany("KESTREL"));
  QPushButton* ok = nullptr;
  for (QPushButton* b : window.findChildren<QPushButton*>()) {
    if (b->text() == "&OK") ok = b;
  }
  ASSERT_NE(ok, nullptr);
  ok->setFocus();
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(ui.count("message"), 1);
  EXPECT_EQ(window.focusWidget(), grid);

  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(ui.count("message"), 2);  // Enter tried KESTREL again
  EXPECT_EQ(window.focusWidget(), grid);

  // On DEMO, Enter brings up the login.
  ASSERT_TRUE(window.selectCompany("DEMO"));
  bool loginShown = false;
  whenModal<LoginDialog>([&](LoginDialog* login) {
    loginShown = true;
    QTest::mouseClick(login->logoutButton(), Qt::LeftButton);
  });
  QTest::keyClick(grid, Qt::Key_Enter);
  EXPECT_TRUE(loginShown);
  EXPECT_EQ(window.focusWidget(), grid);
  // The window is the active one again, so that the next Enter reaches the list.
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  // The focus comes back as the closed login's events are handled, which a loaded machine may
  // not have done yet when the window is already active.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid; }, 5000));
  EXPECT_EQ(QApplication::focusWidget(), grid);
}

TEST(CompanyWindow, LoginImportFromTheImportWindowAndLogout) {
  DemoBase base;
  ProbeUi ui;
  CompanyWindow window(ui, {}, readBaseSettings(base.folder()), AppSettings{});
  ASSERT_TRUE(window.selectCompany("DEMO"));
  const std::string list = "sqlite:" + base.folder() + "mcompany.db";
  const std::string company = "sqlite:" + base.companyDatabase();

  QString periodShown;
  QString passwordShown = "not read";
  whenModal<LoginDialog>([&](LoginDialog* login) {
    passwordShown = login->passwordBox()->text();
    login->userBox()->clear();
    QTest::keyClicks(login->userBox(), "clerk");  // typed letters become capitals
    QTest::keyClicks(login->passwordBox(), "demo");
    periodShown = login->periodBox()->text();
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
  });

  QStringList logLines;
  bool importEnabledDuringRun = true;
  int64_t openLoginsDuringWork = -1;
  std::string lockDuringWork;
  QString periodPicker;
  whenModal<ImportWindow>([&](ImportWindow* imports) {
    openLoginsDuringWork =
        fieldOf(list, "MCOMPANY", "COMPANY_CODE", "DEMO", "PAYROLL_ACCESS_NO").toInt();
    lockDuringWork = fieldOf(company, "PASS", "ID", "CLERK", "LOCK").toString();
    periodPicker = imports->periodPicker()->text();
    EXPECT_EQ(imports->rowLimitBox()->text(), "500");
    EXPECT_EQ(imports->columnBox("MaskEdit1")->text(), "D");
    EXPECT_EQ(imports->columnBox("medtDD")->text(), "BM");
    EXPECT_TRUE(imports->detailsButton()->isChecked());
    imports->folderBox()->setText(QString::fromStdString(base.importFolder()));
    ui.onEvents = [&] {
      importEnabledDuringRun = importEnabledDuringRun && imports->importButton()->isEnabled() &&
                               imports->closeButton()->isEnabled();
    };
    QTest::mouseClick(imports->importButton(), Qt::LeftButton);
    ui.onEvents = nullptr;
    EXPECT_TRUE(imports->importButton()->isEnabled());
    if (ImportLogWindow* log = imports->lastLog()) {
      logLines = log->lines();
      EXPECT_TRUE(log->isVisible());
      EXPECT_TRUE(log->fileLabel().startsWith("File Name : "));
    }
    QTest::mouseClick(imports->closeButton(), Qt::LeftButton);
  });

  window.openCurrentCompany();

  EXPECT_EQ(passwordShown, "");
  EXPECT_EQ(periodShown, "201503");
  EXPECT_EQ(periodPicker, "201503");
  EXPECT_EQ(openLoginsDuringWork, 1);
  EXPECT_EQ(lockDuringWork, "T");
  EXPECT_FALSE(importEnabledDuringRun);
  ASSERT_GE(logLines.size(), 4);
  EXPECT_EQ(logLines.front(), "Memo1");
  EXPECT_TRUE(
      logLines[1].startsWith("Opening file :" + QString::fromStdString(base.importFolder())))
      << logLines[1].toStdString();
  EXPECT_TRUE(logLines.filter(QRegularExpression("^\\[E\\d+\\] processed $")).size() > 0);
  EXPECT_EQ(logLines.back(), "Process Complete !");
  const std::vector<std::string> reports = ui.texts("report");
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "Transfer Audit Report");
  // The session has ended: login uncounted, name written back, the user's lock released.
  EXPECT_EQ(fieldOf(list, "MCOMPANY", "COMPANY_CODE", "DEMO", "PAYROLL_ACCESS_NO").toInt(), 0);
  EXPECT_EQ(fieldOf(list, "MCOMPANY", "COMPANY_CODE", "DEMO", "COMPANY_NAME").toString(),
            "Demo Trading Pte Ltd");
  EXPECT_EQ(fieldOf(company, "PASS", "ID", "CLERK", "LOCK").toString(), "F");
  EXPECT_EQ(window.loginDialog(), nullptr);
  EXPECT_EQ(window.importWindow(), nullptr);
  EXPECT_TRUE(window.isVisible());
  ImportLogWindow::closeAll();
}

}  // namespace
}  // namespace kalvo::app::gui
