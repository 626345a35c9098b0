// ProgressWindow: the "Progress Bar" window.
#include "app/gui/progress_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace kalvo::app::gui {

// The window has a caption and a border but no minimise, maximise or close box. Window managers
// differ in what they make of a request for a title without boxes (several show the boxes
// anyway), so the window draws its own border and caption, and the caption moves the window.
ProgressWindow::ProgressWindow(std::function<bool(const std::string&)> ask, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      ask_(std::move(ask)),
      caption_(new QLabel("Progress Bar", this)),
      text_(new QLabel(this)),
      bar_(new QProgressBar(this)) {
  setWindowTitle("Progress Bar");
  caption_->setObjectName("Caption");
  caption_->setAutoFillBackground(true);
  caption_->setBackgroundRole(QPalette::Highlight);
  caption_->setForegroundRole(QPalette::HighlightedText);
  caption_->setAlignment(Qt::AlignCenter);
  caption_->setContentsMargins(6, 3, 6, 3);
  QFont bold = caption_->font();
  bold.setBold(true);
  caption_->setFont(bold);
  caption_->installEventFilter(this);
  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  frame->setLineWidth(2);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(10, 8, 10, 10);
  body->addWidget(text_);
  body->addWidget(bar_);
  auto* inner = new QVBoxLayout(frame);
  inner->setContentsMargins(2, 2, 2, 2);
  inner->setSpacing(0);
  inner->addWidget(caption_);
  inner->addLayout(body);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  setMinimumWidth(360);
  bar_->setRange(0, 1);
  bar_->setValue(0);
}

bool ProgressWindow::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::MouseButtonPress;
  if (watched == caption_ && (press || event->type() == QEvent::MouseMove)) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (press && mouse->button() == Qt::LeftButton) {
      dragFrom_ = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
      return true;
    }
    if (!press && (mouse->buttons() & Qt::LeftButton)) {
      move(mouse->globalPosition().toPoint() - dragFrom_);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ProgressWindow::showProgress(int steps, const std::string& text) {
  setWindowTitle("Progress Bar");
  steps_ = steps;
  if (!isVisible()) shownFor_.start();
  show();
  text_->setText(QString::fromStdString(text));
  text_->repaint();
}

void ProgressWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the screen (a window without a frame is not placed by the desktop).
  if (QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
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

// A window that came and went within a moment would flash by unread (the tables of a small
// embedded database open in a few milliseconds): it stays up for kLeastShownMs once shown, the
// windows staying responsive meanwhile.
void ProgressWindow::closeProgress() {
  if (isVisible() && shownFor_.isValid()) {
    const qint64 left = kLeastShownMs - shownFor_.elapsed();
    if (left > 0) {
      QEventLoop wait;
      QTimer::singleShot(static_cast<int>(left), &wait, &QEventLoop::quit);
      wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
  }
  shownFor_.invalidate();
  hide();
}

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
