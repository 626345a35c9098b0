// Report painting: preview, printing and PDF of a laid-out report.
#include "app/gui/report_preview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsView>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QToolBar>

#include "app/gui/slot_guard.h"
#include "platform/base/error.h"
#include "platform/report/document.h"
#include "platform/report/text_metrics.h"

namespace kalvo::app::gui {

namespace {

QString g_printerName;  // the program's current printer; "" for the system default

const char* const kPdfFolderKey = "Reports/PdfFolder";

QColor colourOf(report::Colour c) {
  switch (c) {
    case report::Colour::Navy:
      return QColor(0, 0, 128);
    case report::Colour::Grey:
      return QColor(128, 128, 128);
    case report::Colour::Black:
      break;
  }
  return QColor(Qt::black);
}

QPageLayout layoutOf(const report::Document& document) {
  const double w = document.pageWidthMm();
  const double h = document.pageHeightMm();
  const bool landscape = w > h;
  const QPageSize size(QSizeF(landscape ? h : w, landscape ? w : h), QPageSize::Millimeter,
                       QString(), QPageSize::FuzzyMatch);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Paints one text where the layout put it. The layout measured it in Arial's widths; a font
// that prints wider (a substitute where Arial and its metric twins are missing) is narrowed to
// that width, so that no text runs into its neighbour on screen or paper.
void paintText(QPainter& painter, const report::PageItem& item, double dotsPerMm) {
  const QString text = QString::fromStdString(item.text);
  const double height = (item.heightMm > 0 ? item.heightMm : item.font.lineHeightMm()) * dotsPerMm;
  const double boxWidth = item.widthMm * dotsPerMm;
  const double measured = report::textWidthMm(item.text, item.font) * dotsPerMm;
  const double printed = QFontMetricsF(painter.font(), painter.device()).horizontalAdvance(text);
  double scale = item.scaleX;
  if (printed * scale > measured * item.scaleX + 0.1 * dotsPerMm && printed > 0) {
    scale = measured * item.scaleX / printed;
  }
  // The text is drawn from an anchor on its box's edge (or centre) in a frame narrowed by
  // `scale`, so that it keeps its alignment.
  double anchor = item.leftMm * dotsPerMm;
  int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
  const double frame = boxWidth / scale;
  double frameLeft = 0;
  switch (item.align) {
    case report::Align::Left:
      flags |= Qt::AlignLeft;
      break;
    case report::Align::Centre:
      anchor += boxWidth / 2;
      frameLeft = -frame / 2;
      flags |= Qt::AlignHCenter;
      break;
    case report::Align::Right:
      anchor += boxWidth;
      frameLeft = -frame;
      flags |= Qt::AlignRight;
      break;
  }
  painter.save();
  painter.translate(anchor, item.topMm * dotsPerMm);
  painter.scale(scale, 1);
  painter.drawText(QRectF(frameLeft, 0, frame, height), flags, text);
  painter.restore();
}

// Keeps the top of page 1 in view while a preview opens. The pages' view starts at the middle
// of its pages and keeps its middle when it is maximised and zoomed; so until the user first
// scrolls, clicks or types in the preview, every change of the view's range or zoom brings it
// back to the top left.
class FirstPageTop : public QObject {
 public:
  FirstPageTop(QWidget& dialog, QPrintPreviewWidget& pages) : QObject(&dialog), dialog_(dialog) {
    view_ = pages.findChild<QGraphicsView*>();
    if (!view_) return;
    qApp->installEventFilter(this);
    connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { toTop(); });
    connect(view_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { toTop(); });
    connect(&pages, &QPrintPreviewWidget::previewChanged, this, [this] { toTop(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::Wheel:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == &dialog_) {
          qApp->removeEventFilter(this);
          view_ = nullptr;
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void toTop() {
    if (!view_) return;
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->minimum());
    view_->horizontalScrollBar()->setValue(view_->horizontalScrollBar()->minimum());
  }

  QWidget& dialog_;
  QPointer<QGraphicsView> view_;
};

}  // namespace

namespace {

void paintItems(QPainter& painter, const report::DocumentPage& page, double dotsPerMm) {
  painter.save();
  for (const report::PageItem& item : page.items) {
    const QColor colour = colourOf(item.colour);
    if (item.kind == report::PageItem::Kind::Rule) {
      QPen pen(colour);
      pen.setWidthF(std::max(item.thicknessMm * dotsPerMm, 1.0));
      painter.setPen(pen);
      const double y = item.topMm * dotsPerMm;
      painter.drawLine(QPointF(item.leftMm * dotsPerMm, y),
                       QPointF((item.leftMm + item.widthMm) * dotsPerMm, y));
      continue;
    }
    QFont font(QString::fromStdString(item.font.family));
    font.setPointSizeF(item.font.sizePt);
    font.setBold(item.font.bold);
    font.setItalic(item.font.italic);
    painter.setFont(font);
    painter.setPen(colour);
    paintText(painter, item, dotsPerMm);
  }
  painter.restore();
}

// Paints every page on a device whose pages were set up from the document, laying them out one
// after another.
void paintAll(const report::Document& document, QPainter& painter, QPagedPaintDevice& device,
              double dotsPerMm) {
  document.forEachPage([&](int index, const report::DocumentPage& page) {
    if (index > 0) device.newPage();
    paintItems(painter, page, dotsPerMm);
  });
}

}  // namespace

void paintPage(QPainter& painter, const report::Document& document, int index, double dotsPerMm) {
  paintItems(painter, document.page(index), dotsPerMm);
}

void printDocument(const report::Document& document, QPrinter& printer) {
  printer.setFullPage(true);
  printer.setPageLayout(layoutOf(document));
  printer.setDocName(QString::fromStdString(document.title()));
  QPainter painter;
  if (!painter.begin(&printer)) {
    throw Error("The report \"" + document.title() + "\" could not be printed: the printer " +
                "did not start.");
  }
  paintAll(document, painter, printer, printer.resolution() / 25.4);
  painter.end();
}

void savePdf(const report::Document& document, const QString& path) {
  QPdfWriter writer(path);
  writer.setResolution(300);
  writer.setTitle(QString::fromStdString(document.title()));
  writer.setCreator("Kalvo");
  writer.setPageLayout(layoutOf(document));
  QPainter painter;
  if (!painter.begin(&writer)) {
    throw Error("The report could not be saved as \"" + path.toStdString() +
                "\": the file cannot be written.");
  }
  paintAll(document, painter, writer, writer.resolution() / 25.4);
  painter.end();
}

void showPreview(const report::Document& document, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  if (!g_printerName.isEmpty()) printer.setPrinterName(g_printerName);
  printer.setFullPage(true);
  printer.setPageLayout(layoutOf(document));
  QPrintPreviewDialog preview(&printer, parent);
  preview.setWindowTitle(QString::fromStdString(document.title()));
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&document](QPrinter* target) {
                     QPainter painter;
                     target->setFullPage(true);
                     if (!painter.begin(target)) return;
                     paintAll(document, painter, *target, target->resolution() / 25.4);
                     painter.end();
                   });
  if (QToolBar* bar = preview.findChild<QToolBar*>()) {
    QAction* save = bar->addAction("Save as PDF");
    QObject::connect(save, &QAction::triggered, &preview, [&document, &preview] {
      const QString path = QFileDialog::getSaveFileName(
          &preview, "Save as PDF", pdfStartPath(document.title()), "PDF files (*.pdf)");
      if (path.isEmpty()) return;
      try {
        savePdf(document, path);
        rememberPdfFolder(path);
      } catch (const Error& e) {
        QMessageBox::warning(&preview, preview.windowTitle(), QString::fromStdString(e.what()));
      }
    });
  }
  // Maximised, zoomed to the page width, at the top of page 1; sized to the screen as well,
  // for desktops that ignore maximising.
  if (QScreen* screen = preview.screen()) preview.resize(screen->availableGeometry().size());
  preview.setWindowState(Qt::WindowMaximized);
  if (auto* pages = preview.findChild<QPrintPreviewWidget*>()) {
    new FirstPageTop(preview, *pages);
    // Through the toolbar's own action, so that its buttons show the zoom in force.
    QAction* fitWidth = nullptr;
    for (QAction* action : preview.findChildren<QAction*>()) {
      if (action->text() == "Fit width") fitWidth = action;
    }
    if (fitWidth) {
      fitWidth->trigger();
    } else {
      pages->setZoomMode(QPrintPreviewWidget::FitToWidth);
    }
  }
  preview.exec();
}

// The folder of the last PDF saved is kept in the user's own settings of the program.
QString pdfStartPath(const std::string& title) {
  QString folder = QSettings("Kalvo", "kalvo").value(kPdfFolderKey).toString();
  if (folder.isEmpty() || !QDir(folder).exists()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir(folder).exists()) folder = QDir::homePath();
  }
  return QDir(folder).filePath(QString::fromStdString(title) + ".pdf");
}

void rememberPdfFolder(const QString& path) {
  QSettings("Kalvo", "kalvo").setValue(kPdfFolderKey, QFileInfo(path).absolutePath());
}

bool chooseCurrentPrinter(const std::string& name) {
  const QString wanted = QString::fromStdString(name);
  for (const QString& installed : QPrinterInfo::availablePrinterNames()) {
    if (installed == wanted) {
      g_printerName = installed;
      return true;
    }
  }
  return false;
}

QString currentPrinterName() { return g_printerName; }

}  // namespace kalvo::app::gui
