// QtUi: the core's Ui on real widgets.
#include "app/gui/qt_ui.h"

#include <QApplication>
#include <QMessageBox>

#include "app/gui/progress_window.h"
#include "app/gui/report_preview.h"

namespace kalvo::app::gui {

QtUi::QtUi() = default;
QtUi::~QtUi() = default;

void QtUi::message(const std::string& text) {
  QMessageBox::information(QApplication::activeWindow(), QCoreApplication::applicationName(),
                           QString::fromStdString(text));
}

bool QtUi::askYesNo(const std::string& text) {
  return QMessageBox::question(QApplication::activeWindow(), QCoreApplication::applicationName(),
                               QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void QtUi::showProgress(int steps, const std::string& text) {
  if (!progress_) {
    progress_ = std::make_unique<ProgressWindow>(
        [this](const std::string& question) { return askYesNo(question); });
  }
  progress_->showProgress(steps, text);
}

bool QtUi::stepProgress() { return progress_ ? progress_->stepProgress() : true; }

void QtUi::closeProgress() {
  if (progress_) progress_->closeProgress();
}

void QtUi::processEvents() { QCoreApplication::processEvents(); }

void QtUi::showReport(const report::Document& document) {
  showPreview(document, QApplication::activeWindow());
}

}  // namespace kalvo::app::gui
