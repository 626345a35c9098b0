// ProgressWindow: the "Progress Bar" window.
#include "app/gui/progress_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

namespace kalvo::app::gui {

ProgressWindow::ProgressWindow(std::function<bool(const std::string&)> ask, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ask_(std::move(ask)),
      text_(new QLabel(this)),
      bar_(new QProgressBar(this)) {
  setWindowTitle("Progress Bar");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(bar_);
  setMinimumWidth(360);
  bar_->setRange(0, 1);
  bar_->setValue(0);
}

void ProgressWindow::showProgress(int steps, const std::string& text) {
  setWindowTitle("Progress Bar");
  steps_ = steps;
  show();
  text_->setText(QString::fromStdString(text));
  text_->repaint();
}

void ProgressWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the range is set here; the position stays where the last step left it.
  const int value = bar_->value();
  bar_->setRange(0, steps_);
  bar_->setValue(std::min(std::max(value, 0), steps_));
}

bool ProgressWindow::stepProgress() {
  cancel_ = false;
  QCoreApplication::processEvents();
  bar_->setValue(std::min(bar_->value() + 1, bar_->maximum()));
  return !cancel_;
}

void ProgressWindow::closeProgress() { hide(); }

int ProgressWindow::value() const { return bar_->value(); }
int ProgressWindow::maximum() const { return bar_->maximum(); }
QString ProgressWindow::text() const { return text_->text(); }

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (ask_ && ask_("Terminate processing ?")) cancel_ = true;
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace kalvo::app::gui
