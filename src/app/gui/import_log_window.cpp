// ImportLogWindow: the "Payroll Initialization" window.
#include "app/gui/import_log_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/window_conventions.h"

namespace kalvo::app::gui {

namespace {

// How far a later log window stands from the one before, at least (the desktop's caption
// height, where it has one).
constexpr int kCascadeStep = 28;

QList<ImportLogWindow*>& registry() {
  static QList<ImportLogWindow*> windows;
  return windows;
}
}  // namespace

ImportLogWindow::ImportLogWindow()
    : memo_(new QPlainTextEdit(this)), label1_(new QLabel(this)), label2_(new QLabel(this)) {
  setWindowTitle("Payroll Initialization");
  // A log window is a companion of the import: closing it hides it (it stays until the program
  // ends) and never counts as closing the program's last window, which would end the program
  // while the company window is hidden behind the import window.
  setAttribute(Qt::WA_QuitOnClose, false);
  memo_->setObjectName("Memo1");
  memo_->setReadOnly(true);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setPlainText("Memo1");
  label1_->setObjectName("Label1");
  label2_->setObjectName("Label2");
  auto* close = new QPushButton("Close", this);
  close->setObjectName("BitBtn1");
  auto* labels = new QVBoxLayout;
  labels->addWidget(label1_);
  labels->addWidget(label2_);
  auto* bottom = new QHBoxLayout;
  bottom->addLayout(labels, 1);
  bottom->addWidget(close, 0, Qt::AlignRight | Qt::AlignBottom);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo_, 1);
  layout->addLayout(bottom);
  resize(560, 420);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  registry().append(this);
}

ImportLogWindow::~ImportLogWindow() { registry().removeAll(this); }

// The first log window on screen stands beside its import window (centred without one), so
// that neither hides the other, moving the import window aside when only that makes room; a later
// run's stands a caption's height below and right of the newest one still shown, so that it never
// hides an earlier run's log, and back at the screen's corner when that would leave the screen.
void ImportLogWindow::open() {
  ImportLogWindow* newest = nullptr;
  for (ImportLogWindow* w : registry()) {
    if (w != this && w->isVisible()) newest = w;
  }
  const bool beside = !newest && companion_ && companion_->isVisible();
  QScreen* screen = newest ? newest->screen() : beside ? companion_->screen() : screenFor(this);
  if (screen) {
    const QRect available = screen->availableGeometry();
    if (newest) {
      QRect frame = newest->frameGeometry();
      const int step = std::max(frame.height() - newest->height(), kCascadeStep);
      frame.translate(step, step);
      move(available.contains(frame) ? frame.topLeft() : available.topLeft());
    } else if (beside) {
      const SideBySide at = besideWithin(companion_->frameGeometry(), frameSizeOf(this), available);
      if (at.companion != companion_->frameGeometry().topLeft()) companion_->move(at.companion);
      move(at.window);
    } else {
      move(centredWithin(frameGeometry().size() + QSize(0, kCascadeStep), available));
    }
  }
  opened_ = true;
  show();
}

// Esc closes the window, as its close button does.
void ImportLogWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ImportLogWindow::addLine(const std::string& text) {
  memo_->appendPlainText(QString::fromStdString(text));
  // The newest line stays in view while a run writes.
  QScrollBar* bar = memo_->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void ImportLogWindow::setFileLabel(const std::string& text) {
  label2_->setText(QString::fromStdString(text));
}

void ImportLogWindow::setSheetLabel(const std::string& text) {
  label1_->setText(QString::fromStdString(text));
}

QStringList ImportLogWindow::lines() const { return memo_->toPlainText().split('\n'); }
QString ImportLogWindow::fileLabel() const { return label2_->text(); }
QString ImportLogWindow::sheetLabel() const { return label1_->text(); }

QList<ImportLogWindow*> ImportLogWindow::openWindows() { return registry(); }

void ImportLogWindow::closeAll() {
  const QList<ImportLogWindow*> windows = registry();
  for (ImportLogWindow* w : windows) delete w;
}

}  // namespace kalvo::app::gui
