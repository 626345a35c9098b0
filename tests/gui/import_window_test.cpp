// The import window as a clerk meets it: where its folder box starts, and Tab through its boxes
// in the order of the layout; the message boxes' icons and width; the progress window's frame;
// the login's cycle box.
#include "app/gui/import_window.h"

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "app/company_session.h"
#include "app/gui/login_dialog.h"
#include "app/gui/progress_window.h"
#include "app/gui/qt_ui.h"
#include "app/gui/slot_guard.h"
#include "gui/gui_test_support.h"
#include "platform/base/error.h"
#include "support/recording_ui.h"

namespace kalvo::app::gui {
namespace {

using testing::DemoBase;
using testing::whenModal;

engine::LoginValues loginOf(const std::string& user, const std::string& period = "201503") {
  return {user, period, period.substr(0, 4), "E", period, "E"};
}

class ImportWindowTest : public ::testing::Test {
 protected:
  ImportWindowTest()
      : directory_(readBaseSettings(base_.folder()), AppSettings{}),
        session_(directory_.openCompany("DEMO")) {}

  std::unique_ptr<ImportWindow> window(const std::string& user,
                                       const std::string& period = "201503") {
    return windowOn(*session_, base_, user, period);
  }
  std::unique_ptr<ImportWindow> windowOn(CompanySession& session, const DemoBase& base,
                                         const std::string& user, const std::string& period) {
    auto w = std::make_unique<ImportWindow>(session, ui_, loginOf(user, period),
                                            QString::fromStdString(base.folder()));
    w->prepare();
    return w;
  }

  DemoBase base_;
  CompanyDirectory directory_;
  std::unique_ptr<CompanySession> session_;
  test::RecordingUi ui_;
};

// The folder box starts at the company's IMPORT/<code>/<period>. The folder a user last
// imported from is offered instead only to the same user of the same company, in the same base
// folder and for the same period: another company of the same base folder (whose employee
// numbers may well be the same), another installation with the same company code and user, or
// the next month, must not be handed those workbooks. The window tells whose login it serves.
TEST_F(ImportWindowTest, FolderBoxOffersTheLastFolderOnlyForTheSameCompanyBaseAndPeriod) {
  const QString chosen = QString::fromStdString(base_.folder()) + "IMPORT";
  {
    std::unique_ptr<ImportWindow> w = window("CLERK");
    EXPECT_EQ(w->folderBox()->text(), QString::fromStdString(base_.importFolder()));
    EXPECT_TRUE(w->windowTitle().startsWith("VESQUA Record")) << w->windowTitle().toStdString();
    EXPECT_TRUE(w->windowTitle().contains("DEMO - CLERK - 201503 E"));
    const QString line = w->findChild<QLabel*>("LoginLine")->text();
    for (const char* part : {"DEMO", "CLERK", "201503", "Cycle : <b>E</b>"}) {
      EXPECT_TRUE(line.contains(part)) << part << " in " << line.toStdString();
    }
    w->folderBox()->setText(chosen);
    w->rowLimitBox()->setText("0");
    QTest::mouseClick(w->importButton(), Qt::LeftButton);
  }
  DemoBase other;
  CompanyDirectory otherDirectory(readBaseSettings(other.folder()), AppSettings{});
  std::unique_ptr<CompanySession> otherSession = otherDirectory.openCompany("DEMO");
  std::unique_ptr<CompanySession> oldCompany = directory_.openCompany("#OLDCO");
  const QString here = QString::fromStdString(base_.folder());
  const QString there = QString::fromStdString(other.folder());
  struct Case {
    const char* name;
    CompanySession& session;
    const DemoBase& base;
    std::string user;
    std::string period;
    QString expected;
  };
  const Case cases[] = {
      {"same base, company, user and period", *session_, base_, "CLERK", "201503", chosen},
      {"another user", *session_, base_, "ADMIN", "201503", here + "IMPORT/DEMO/201503"},
      {"the next period", *session_, base_, "CLERK", "201504", here + "IMPORT/DEMO/201504"},
      {"another company", *oldCompany, base_, "CLERK", "201503", here + "IMPORT/#OLDCO/201503"},
      {"another base folder", *otherSession, other, "CLERK", "201503",
       there + "IMPORT/DEMO/201503"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windowOn(c.session, c.base, c.user, c.period)->folderBox()->text(), c.expected);
  }
}

// The folder chooser shows a folder's workbooks greyed: they cannot be chosen, folders can.
TEST_F(ImportWindowTest, FolderChooserShowsWorkbooksGreyed) {
  std::unique_ptr<ImportWindow> w = window("CLERK");
  bool workbookEnabled = true;
  bool folderEnabled = false;
  int workbooks = 0;
  whenModal<QFileDialog>([&](QFileDialog* dialog) {
    auto* files = dialog->findChild<QFileSystemModel*>();
    QAbstractProxyModel* shown = dialog->proxyModel();
    if (files && shown) {
      const QString path = QString::fromStdString(base_.importFolder());
      const bool listed = QTest::qWaitFor([&] { return files->rowCount(files->index(path)) >= 2; });
      const QModelIndex folder = files->index(path);
      for (int r = 0; listed && r < files->rowCount(folder); ++r) {
        const QModelIndex file = shown->mapFromSource(files->index(r, 0, folder));
        if (!file.data().toString().endsWith(".xls")) continue;
        ++workbooks;
        workbookEnabled = workbookEnabled && (shown->flags(file) & Qt::ItemIsEnabled);
      }
      folderEnabled = shown->flags(shown->mapFromSource(folder)) & Qt::ItemIsEnabled;
    }
    dialog->reject();
  });
  QTest::mouseClick(w->browseButton(), Qt::LeftButton);
  EXPECT_EQ(workbooks, 2);
  EXPECT_FALSE(workbookEnabled);
  EXPECT_TRUE(folderEnabled);
}

// Tab goes through the boxes as they stand on the window: folder, chooser, row limit, the
// column boxes row by row, the report choice, the buttons from left to right.
TEST_F(ImportWindowTest, TabFollowsTheLayout) {
  std::unique_ptr<ImportWindow> w = window("CLERK");
  w->show();
  QStringList order;
  QWidget* start = w->folderBox();
  QWidget* at = start;
  do {
    if (at->isEnabled() && at->isVisibleTo(w.get()) && (at->focusPolicy() & Qt::TabFocus)) {
      const auto* button = qobject_cast<QAbstractButton*>(at);
      order << (button ? button->text() : at->objectName());
    }
    at = at->nextInFocusChain();
  } while (at != start && order.size() < 40);
  EXPECT_EQ(
      order,
      QStringList(
          {"Edit1",      "...",       "MaskEdit9", "MaskEdit1", "MaskEdit8",        "MaskEdit6",
           "MaskEdit7",  "MaskEdit2", "MaskEdit3", "MaskEdit4", "MaskEdit5",        "MaskEdit10",
           "MaskEdit11", "medtDD",    "Summary",   "Details",   "Exception Report", "Clear Cache",
           "&Preview",   "&Import",   "Close"}));
}

// The core's messages are warnings, a failure that stopped an action an error; each box is wide
// enough for the whole application title.
TEST(MessageBoxes, WarningsErrorsAndTheWholeTitle) {
  QCoreApplication::setApplicationName("VESQUA Version 9.7.20 26/12/2014");
  QtUi ui;
  struct Seen {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int width = 0;
    int titleWidth = 0;
  };
  auto look = [](Seen& seen) {
    whenModal<QMessageBox>([&seen](QMessageBox* box) {
      seen.icon = box->icon();
      seen.width = box->sizeHint().width();
      QFont bold = box->font();
      bold.setBold(true);
      seen.titleWidth = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
      box->accept();
    });
  };
  Seen warning, failure;
  look(warning);
  ui.message("Invalid ID !");
  look(failure);
  guarded(ui, [] { throw Error("The company database could not be opened."); });
  EXPECT_EQ(warning.icon, QMessageBox::Warning);
  EXPECT_EQ(failure.icon, QMessageBox::Critical);
  EXPECT_GT(warning.width, warning.titleWidth);
  EXPECT_GT(warning.titleWidth, 100);
  QCoreApplication::setApplicationName("gui_tests");
}

// The progress window stays up a moment to be read, however soon the work is done: a look
// shortly after it showed finds it still there.
TEST(ProgressWindowTime, StaysUpAMomentOnceShown) {
  ProgressWindow window([](const std::string&) { return false; });
  bool looked = false;
  bool shownThen = false;
  window.showProgress(2, "Opening tables");
  QTimer::singleShot(ProgressWindow::kLeastShownMs / 10, [&] {
    looked = true;
    shownThen = window.isVisible();
  });
  window.stepProgress();
  window.closeProgress();
  EXPECT_TRUE(looked);
  EXPECT_TRUE(shownThen);
  EXPECT_FALSE(window.isVisible());
}

// The progress window shows its caption but none of the minimise, maximise and close boxes,
// which several window managers add to any framed window: it draws its own caption and border.
TEST(ProgressWindowFrame, CaptionWithoutWindowBoxes) {
  ProgressWindow window([](const std::string&) { return false; });
  window.showProgress(9, "Opening tables");
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window.windowTitle(), "Progress Bar");
  auto* caption = window.findChild<QLabel*>("Caption");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Progress Bar");
  EXPECT_TRUE(caption->isVisible());
  // The caption moves the window.
  const QPoint before = window.pos();
  QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(10, 5));
  QMouseEvent drag(QEvent::MouseMove, QPointF(40, 25), caption->mapToGlobal(QPointF(40, 25)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(caption, &drag);
  QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(40, 25));
  EXPECT_EQ(window.pos(), before + QPoint(30, 20));
  window.closeProgress();
}

// The login's cycle box shows its cycle with room to spare beside the drop-down arrow.
TEST(LoginDialogLayout, CycleBoxIsWideEnoughForItsText) {
  test::RecordingUi ui;
  LoginDialog dialog(ui, {});
  dialog.show();
  QComboBox* cycle = dialog.cycleBox();
  const int text = cycle->fontMetrics().horizontalAdvance("MM");
  EXPECT_GE(cycle->width(), text + 16);
  EXPECT_GE(cycle->lineEdit()->width(), cycle->fontMetrics().horizontalAdvance("M"));
}

}  // namespace
}  // namespace kalvo::app::gui
