// The import log window: closing it while the company window is hidden (a logged-in user's
// work) hides it and never ends the program; the memo follows the lines as they arrive.
#include "app/gui/import_log_window.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "gui/gui_test_support.h"

namespace kalvo::app::gui {
namespace {

TEST(ImportLogWindow, CloseHidesTheWindowAndNeverEndsTheProgram) {
  // The program's event loop runs (the application only decides to quit inside it), with the
  // company window hidden as it is while the user works in the import window.
  QWidget companyWindow;
  QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
  ImportLogWindow* first = nullptr;
  ImportLogWindow* second = nullptr;
  QTimer::singleShot(0, [&] {
    companyWindow.show();
    companyWindow.hide();
    first = new ImportLogWindow;
    first->open();
    second = new ImportLogWindow;
    second->open();
    if (auto* close = first->findChild<QPushButton*>("BitBtn1")) {
      QTest::mouseClick(close, Qt::LeftButton);
    }
    second->close();  // the title bar's close box
    QCoreApplication::processEvents();
    QCoreApplication::exit(0);
  });
  QApplication::exec();

  EXPECT_EQ(lastClosed.count(), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->isVisible());
  EXPECT_FALSE(second->isVisible());
  // Both stay until the program ends.
  EXPECT_EQ(ImportLogWindow::openWindows(), QList<ImportLogWindow*>({first, second}));
  ImportLogWindow::closeAll();
  EXPECT_TRUE(ImportLogWindow::openWindows().isEmpty());
}

// A second run's log window stands clear of the first's, on the screen; Esc closes a log
// window as its button does.
TEST(ImportLogWindow, ALaterWindowCascadesAndEscapeClosesIt) {
  ImportLogWindow first;
  first.open();
  ImportLogWindow second;
  second.open();
  const QPoint step = second.frameGeometry().topLeft() - first.frameGeometry().topLeft();
  EXPECT_GT(step.x(), 0);
  EXPECT_GT(step.y(), 0);
  EXPECT_TRUE(second.screen()->availableGeometry().contains(second.frameGeometry()));
  QTest::keyClick(second.findChild<QPlainTextEdit*>("Memo1"), Qt::Key_Escape);
  EXPECT_FALSE(second.isVisible());
  EXPECT_TRUE(first.isVisible());
}

// A run's log opens beside its import window, not over it.
TEST(ImportLogWindow, OpensBesideItsImportWindow) {
  QWidget importWindow;
  importWindow.setGeometry(10, 10, 200, 200);
  importWindow.show();
  ImportLogWindow log;
  log.placeBeside(&importWindow);
  log.open();
  EXPECT_FALSE(log.frameGeometry().intersects(importWindow.frameGeometry()));
  EXPECT_TRUE(log.screen()->availableGeometry().contains(log.frameGeometry()));
}

TEST(ImportLogWindow, MemoKeepsTheLastLineInView) {
  ImportLogWindow log;
  log.resize(500, 300);
  log.open();
  auto* memo = log.findChild<QPlainTextEdit*>("Memo1");
  ASSERT_NE(memo, nullptr);
  for (int i = 0; i < 200; ++i) {
    log.addLine("[E" + std::to_string(i) + "] processed ");
    if (i == 100) {
      // The user looks back at an earlier line; new lines bring the view back to the end.
      memo->verticalScrollBar()->setValue(0);
    }
  }
  QCoreApplication::processEvents();
  QScrollBar* bar = memo->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
}

}  // namespace
}  // namespace kalvo::app::gui
