// Painting reports: the transfer audit report printed to PDF (through the printer and through
// the PDF writer) holds its title, worksheet groups and sums; the progress window.
#include "app/gui/report_preview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/gui/progress_window.h"
#include "app/transfer_reports.h"
#include "gui/gui_test_support.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/report/layout_check.h"

namespace kalvo::app::gui {
namespace {

using testing::DemoBase;

void addAuditRow(db::Connection& conn, const char* emp, const char* name, const char* sheet,
                 const char* payDays, const char* ot15) {
  db::Table t(conn, "P_HIST3");
  t.open();
  t.append();
  t.field("EMP_CODE").setString(emp);
  t.field("EMP_NAME").setString(name);
  t.field("COL_DESC13").setString(sheet);
  t.field("COL_VAL1").setAmount(Amount::parse(payDays));
  t.field("COL_VAL5").setAmount(Amount::parse(ot15));
  t.post();
}

TEST(ReportPreview, AuditReportPrintsToPdfWithTitleGroupsAndSums) {
  DemoBase base;
  auto conn = db::Connection::open("sqlite:" + base.companyDatabase());
  ClearHistory(*conn);
  addAuditRow(*conn, "E00001", "Alpha Tan", "Week One", "10.50", "2.00");
  addAuditRow(*conn, "E00002", "Bravo Lim", "Week One", "2.25", "1.25");
  addAuditRow(*conn, "E00003", "Carol Ng", "Week Two", "3", "0");
  const report::Document doc =
      LayOutTransferReport(*conn, TransferReport::Details, DateTime::fromYmd(2015, 3, 31));

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString printed = dir.filePath("printed.pdf");
  const QString written = dir.filePath("written.pdf");
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    printDocument(doc, printer);
  }
  savePdf(doc, written);
  for (const QString& path : {printed, written}) {
    SCOPED_TRACE(path.toStdString());
    const std::string text = testing::pdfText(path.toStdString());
    for (const char* expected : {"Transfer Audit Report", "WorkSheet :", "Week One", "Week Two",
                                 "Alpha Tan", "E00003", "12.75", "3.25", "15.75", "31/03/2015"}) {
      EXPECT_NE(text.find(expected), std::string::npos) << expected << " missing in:\n" << text;
    }
  }
}

// The painter keeps each text inside the width the layout measured, also where the font that
// prints it is wider than Arial (here DejaVu Sans, about a tenth wider): no text runs into its
// neighbour on screen or paper.
TEST(ReportPreview, PaintedTextsStayInsideTheirMeasuredWidth) {
  constexpr double kDotsPerMm = 12;
  for (const report::Align align : {report::Align::Left, report::Align::Right}) {
    report::PageItem item;
    item.text = "DEDUCTION 1 DAY RATE";
    item.font = report::Font{"DejaVu Sans", 10, true, false};
    item.leftMm = 20;
    item.topMm = 10;
    item.widthMm = 40;
    item.heightMm = 5;
    item.align = align;
    const report::Document doc("Widths", 100, 30, {}, {report::DocumentPage{{item}}});
    QImage image(100 * kDotsPerMm, 30 * kDotsPerMm, QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(kDotsPerMm * 1000));
    image.setDotsPerMeterY(static_cast<int>(kDotsPerMm * 1000));
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      paintPage(painter, doc, 0, kDotsPerMm);
    }
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) < 128) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    ASSERT_GE(right, 0) << "nothing painted";
    const report::TextExtent measured = report::textExtent(item);
    EXPECT_GE(left / kDotsPerMm, measured.left - 0.2);
    EXPECT_LE((right + 1) / kDotsPerMm, measured.right + 0.2);
    // The text is narrowed, not cut: it still spans most of its measured width.
    EXPECT_GT((right + 1 - left) / kDotsPerMm, 0.9 * (measured.right - measured.left));
  }
}

// The preview opens zoomed to the page width at the top of page 1 (title, date and page number
// in view), also when the window is resized as it is maximised; once the user scrolls, the view
// stays where the user put it.
TEST(ReportPreview, OpensAtTheTopOfPageOneFittedToTheWidth) {
  std::vector<report::DocumentPage> pages(3);
  for (size_t i = 0; i < pages.size(); ++i) {
    report::PageItem title;
    title.text = "Transfer Audit Report page " + std::to_string(i + 1);
    title.leftMm = 10;
    title.topMm = 10;
    title.widthMm = 150;
    pages[i].items.push_back(title);
  }
  const report::Document doc("Transfer Audit Report", 210, 297, {}, pages);
  QPrintPreviewWidget::ZoomMode zoom = QPrintPreviewWidget::CustomZoom;
  int currentPage = 0;
  bool topInView = false;
  bool fitWidthChecked = false;
  int afterScroll = -1;
  int afterResize = -2;
  testing::whenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
    QTest::qWait(100);
    preview->resize(900, 700);  // the window manager's maximising arrives late
    QTest::qWait(100);
    auto* widget = preview->findChild<QPrintPreviewWidget*>();
    auto* view = widget ? widget->findChild<QGraphicsView*>() : nullptr;
    if (view) {
      zoom = widget->zoomMode();
      for (QAction* action : preview->findChildren<QAction*>()) {
        if (action->text() == "Fit width") fitWidthChecked = action->isChecked();
      }
      currentPage = widget->currentPage();
      const QRectF scene = view->scene()->itemsBoundingRect();
      const QPoint top = view->mapFromScene(scene.topLeft());
      topInView = top.y() >= 0 && top.y() < view->viewport()->height();
      QTest::keyClick(view->viewport(), Qt::Key_PageDown);
      afterScroll = view->verticalScrollBar()->value();
      preview->resize(800, 600);
      QTest::qWait(100);
      afterResize = view->verticalScrollBar()->value();
    }
    preview->close();
  });
  showPreview(doc, nullptr);
  EXPECT_EQ(zoom, QPrintPreviewWidget::FitToWidth);
  EXPECT_TRUE(fitWidthChecked);
  EXPECT_EQ(currentPage, 1);
  EXPECT_TRUE(topInView);
  EXPECT_GT(afterScroll, 0);
  EXPECT_GT(afterResize, 0);
}

TEST(ReportPreview, UnwritablePdfIsAnErrorNamingTheFile) {
  const report::Document doc("Empty", 210, 297, {}, {report::DocumentPage{}});
  try {
    savePdf(doc, "/nonexistent-folder/x.pdf");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/x.pdf"), std::string::npos);
  }
}

TEST(ProgressWindow, StepsAndEscapeAsksToTerminate) {
  std::vector<std::string> asked;
  bool answer = true;
  ProgressWindow window([&](const std::string& q) {
    asked.push_back(q);
    return answer;
  });
  window.showProgress(9, "Opening tables");
  EXPECT_EQ(window.windowTitle(), "Progress Bar");
  EXPECT_EQ(window.maximum(), 9);
  EXPECT_TRUE(window.stepProgress());
  EXPECT_EQ(window.value(), 1);
  // Esc waits in the event queue until the next step processes it; Yes ends the processing.
  QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
  EXPECT_FALSE(window.stepProgress());
  EXPECT_EQ(asked, std::vector<std::string>{"Terminate processing ?"});
  answer = false;
  QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
  EXPECT_TRUE(window.stepProgress());
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(window.value(), 3);
  window.closeProgress();
  EXPECT_FALSE(window.isVisible());
}

// The opening of the tables shows a new text before most steps: the bar keeps climbing over
// them, and a later import starts where the last one left it.
TEST(ProgressWindow, NewTextsKeepTheBarPosition) {
  ProgressWindow window([](const std::string&) { return false; });
  window.showProgress(10, "Open file...,Please wait !");
  window.stepProgress();
  window.showProgress(10, "Open file : BonusTable Please wait !");
  window.stepProgress();
  window.showProgress(10, "Open file : TableSHF Please wait !");
  EXPECT_EQ(window.text(), "Open file : TableSHF Please wait !");
  EXPECT_EQ(window.value(), 2);
  EXPECT_EQ(window.maximum(), 10);
  window.closeProgress();
  window.showProgress(10, "Open file...,Please wait !");
  EXPECT_EQ(window.value(), 2);
  window.stepProgress();
  EXPECT_EQ(window.value(), 3);
}

// "Save as PDF" starts in the user's documents folder (the home folder without one), then in
// the folder last saved to while it exists: never in the program's working folder.
TEST(ReportPreview, SaveAsPdfStartsInTheFolderLastSavedTo) {
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!QDir(documents).exists()) documents = QDir::homePath();
  EXPECT_EQ(pdfStartPath("Transfer Audit Report"),
            QDir(documents).filePath("Transfer Audit Report.pdf"));
  QTemporaryDir saved;
  rememberPdfFolder(saved.filePath("audit.pdf"));
  EXPECT_EQ(pdfStartPath("CHECKING LISTING"), saved.filePath("CHECKING LISTING.pdf"));
  const QString gone = saved.path();
  saved.remove();
  EXPECT_EQ(pdfStartPath("CHECKING LISTING"), QDir(documents).filePath("CHECKING LISTING.pdf"));
  EXPECT_NE(gone, documents);
}

}  // namespace
}  // namespace kalvo::app::gui
