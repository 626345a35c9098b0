// ImportWindow: the "VESQUA Record" window of a logged-in user: folder, columns, row limit,
// report choice, and the Import / Preview / Clear Cache / Close buttons.
#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>

#include "app/gui/import_log_window.h"
#include "app/import_run.h"
#include "engine/login_values.h"

class QComboBox;
class QDateEdit;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kalvo::engine {
class Ui;
}

namespace kalvo::app {
class CompanySession;
}

namespace kalvo::app::gui {

class ImportWindow : public QDialog {
  Q_OBJECT

 public:
  // The login's values are kept for the window's life. `baseFolder` holds IMPORT/<code>/<period>,
  // where the folder box starts unless the user imported from another folder for the same
  // company and period in the same base folder.
  ImportWindow(CompanySession& session, engine::Ui& ui, engine::LoginValues login,
               QString baseFolder, QWidget* parent = nullptr);
  ~ImportWindow() override;

  // FormShow: shows the login's period and cycle and makes sure of the staging rows.
  void prepare();

  // The window's settings for a run, from its boxes.
  ImportSettings settings() const;
  TransferReport chosenReport() const;
  bool running() const { return running_; }

  QLineEdit* folderBox() const { return folder_; }
  QLineEdit* rowLimitBox() const { return rowLimit_; }
  QLineEdit* columnBox(const QString& objectName) const;
  QRadioButton* summaryButton() const { return summary_; }
  QRadioButton* detailsButton() const { return details_; }
  QRadioButton* exceptionButton() const { return exception_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* previewButton() const { return preview_; }
  QPushButton* clearCacheButton() const { return clearCache_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* browseButton() const { return browse_; }
  QDateEdit* periodPicker() const { return periodPicker_; }
  QComboBox* cycleBox() const { return cycle_; }
  // The log window of the latest run (null before the first run or once closed).
  ImportLogWindow* lastLog() const { return lastLog_.data(); }

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void importClicked();
  void previewClicked();
  void clearCacheClicked();
  void chooseFolder();
  // The folder chooser, starting in `start` (owned by this window until deleted).
  QFileDialog* folderDialog(const QString& start);
  void setRunning(bool running);
  QString startFolder() const;
  // Keeps the folder box's folder (when it exists) as this user's folder for the login period.
  void rememberFolder() const;

  CompanySession& session_;
  engine::Ui& ui_;
  engine::LoginValues login_;
  QString baseFolder_;
  ImportRun run_;
  bool running_ = false;
  QLineEdit* folder_;
  QDateEdit* periodPicker_;
  QComboBox* cycle_;
  QLineEdit* rowLimit_;
  QRadioButton* summary_;
  QRadioButton* details_;
  QRadioButton* exception_;
  QPushButton* clearCache_;
  QPushButton* preview_;
  QPushButton* import_;
  QPushButton* close_;
  QPushButton* browse_;
  QList<QLineEdit*> columns_;
  QPointer<ImportLogWindow> lastLog_;
};

}  // namespace kalvo::app::gui
