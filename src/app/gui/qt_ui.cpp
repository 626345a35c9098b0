// QtUi: the core's Ui on real widgets.
#include "app/gui/qt_ui.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "app/gui/progress_window.h"
#include "app/gui/report_preview.h"
#include "app/gui/window_conventions.h"

namespace kalvo::app::gui {

QtUi::QtUi() = default;
QtUi::~QtUi() = default;

namespace {

// The window a message box stands over: the active one while it is on screen. A window just
// hidden (the progress window at the end of a run) can still count as active, and a box over
// it stood at the screen's corner without a frame: the modal window under it serves then.
QWidget* boxParent() {
  for (QWidget* w : {QApplication::activeWindow(), QApplication::activeModalWidget()}) {
    if (w && w->isVisible()) return w;
  }
  return nullptr;
}

// A message box with the application's title over the active window, wide enough for the
// whole title (the box sizes itself to its text, and a short text cut the title).
QMessageBox::StandardButton showBox(QMessageBox::Icon icon, const std::string& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) {
  const QString title = QCoreApplication::applicationName();
  QMessageBox box(icon, title, QString::fromStdString(text), buttons, boxParent());
  box.setDefaultButton(defaultButton);
  useDialogFrame(&box);
  QFont titleFont = box.font();
  titleFont.setBold(true);
  // The title bar's icon and buttons take about as much as eight average characters.
  const QFontMetrics metrics(titleFont);
  const int width = metrics.horizontalAdvance(title) + 8 * metrics.averageCharWidth() + 48;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

// Every message of the core is a refusal or a warning ("Invalid Password!", "Directory not
// exist !"): the warning icon.
void QtUi::message(const std::string& text) {
  showBox(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtUi::error(const std::string& text) {
  showBox(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtUi::askYesNo(const std::string& text) {
  return showBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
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
