// ProgressWindow: the "Progress Bar" window, a text over a bar of steps; Esc asks whether to
// terminate.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPoint>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;

namespace kalvo::app::gui {

class ProgressWindow : public QDialog {
  Q_OBJECT

 public:
  // `ask` puts the Yes/No question (the Ui's askYesNo, so tests can answer it).
  explicit ProgressWindow(std::function<bool(const std::string&)> ask, QWidget* parent = nullptr);

  // ShowProgress: caption "Progress Bar", the text; not modal. The bar takes `steps` as its
  // maximum when the window becomes visible and keeps its position: the opening of the tables
  // shows several texts over one bar of ten, and the bar stays where it was between imports.
  void showProgress(int steps, const std::string& text);
  // StepProgress: processes pending events, steps the bar; false when the user asked to
  // terminate meanwhile.
  bool stepProgress();
  // CloseProgress: hides the window, once it has been shown for kLeastShownMs.
  void closeProgress();

  static constexpr int kLeastShownMs = 500;

  int value() const;
  int maximum() const;
  QString text() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<bool(const std::string&)> ask_;
  QLabel* caption_;
  QLabel* text_;
  QProgressBar* bar_;
  bool cancel_ = false;
  int steps_ = 0;           // the count of the last showProgress
  QPoint dragFrom_;         // where the caption was grabbed, from the window's corner
  QElapsedTimer shownFor_;  // since the window was last shown
};

}  // namespace kalvo::app::gui
