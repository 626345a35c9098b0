// ImportLogWindow: the "Payroll Initialization" window that collects the lines of one run.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/import_log.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kalvo::app::gui {

// Opened by each run, not modally and without owner, beside the import window and clear of the
// earlier runs' windows still on screen; it stays until the user closes it (its button, or Esc),
// which hides it. Every log window lives until the program ends (closeAll).
class ImportLogWindow : public QWidget, public ImportLog {
  Q_OBJECT

 public:
  ImportLogWindow();
  ~ImportLogWindow() override;

  // The window that the log opens beside (the import window of its run), when no earlier
  // run's log is on screen.
  void placeBeside(QWidget* companion) { companion_ = companion; }
  void open() override;
  void addLine(const std::string& text) override;
  void setFileLabel(const std::string& text) override;
  void setSheetLabel(const std::string& text) override;

  // Whether a run has opened (shown) the window.
  bool opened() const { return opened_; }
  // The memo's lines, the first being "Memo1".
  QStringList lines() const;
  QString fileLabel() const;
  QString sheetLabel() const;

  // The log windows of the program's runs (shown or hidden), oldest first.
  static QList<ImportLogWindow*> openWindows();
  // Frees every log window still open (at the program's end).
  static void closeAll();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPlainTextEdit* memo_;
  QLabel* label1_;
  QLabel* label2_;
  bool opened_ = false;
  QPointer<QWidget> companion_;
};

}  // namespace kalvo::app::gui
