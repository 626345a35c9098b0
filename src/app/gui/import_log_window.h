// ImportLogWindow: the "Payroll Initialization" window that collects the lines of one run.
#pragma once

#include <QWidget>

#include "app/import_log.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kalvo::app::gui {

// Opened by each run, not modally and without owner; it stays until the user closes it, and
// closing frees it. Earlier log windows stay on screen.
class ImportLogWindow : public QWidget, public ImportLog {
  Q_OBJECT

 public:
  ImportLogWindow();
  ~ImportLogWindow() override;

  void open() override;
  void addLine(const std::string& text) override;
  void setFileLabel(const std::string& text) override;
  void setSheetLabel(const std::string& text) override;

  // The memo's lines, the first being "Memo1".
  QStringList lines() const;
  QString fileLabel() const;
  QString sheetLabel() const;

  // The log windows still open, oldest first.
  static QList<ImportLogWindow*> openWindows();
  // Frees every log window still open (at the program's end).
  static void closeAll();

 private:
  QPlainTextEdit* memo_;
  QLabel* label1_;
  QLabel* label2_;
};

}  // namespace kalvo::app::gui
