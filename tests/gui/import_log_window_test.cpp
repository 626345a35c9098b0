// The import log window: closing it while the company window is hidden (a logged-in user's
// work) hides it and never ends the program; the memo follows the lines as they arrive.
#include "app/gui/import_log_window.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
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
