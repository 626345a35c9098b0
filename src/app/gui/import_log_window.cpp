// ImportLogWindow: the "Payroll Initialization" window.
#include "app/gui/import_log_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kalvo::app::gui {

namespace {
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

void ImportLogWindow::open() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  opened_ = true;
  show();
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
