// CompanyWindow: the program's first window: the company list with the staff total, and the
// road from a chosen company through the login to the import window.
#pragma once

#include <QWidget>
#include <memory>

#include "app/app_settings.h"
#include "app/company_location.h"
#include "engine/login_values.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kalvo::engine {
class Ui;
}

namespace kalvo::app {
class CompanyDirectory;
class CompanySession;
}  // namespace kalvo::app

namespace kalvo::app::gui {

class ImportWindow;
class LoginDialog;

class CompanyWindow : public QWidget {
  Q_OBJECT

 public:
  // Opens the company list of the base folder. Throws kalvo::Error when it cannot be opened.
  CompanyWindow(engine::Ui& ui, QString exeFolder, BaseSettings base, AppSettings settings,
                QWidget* parent = nullptr);
  ~CompanyWindow() override;

  // "&OK" and a double click: opens the current row's company, runs the login and, on success,
  // shows the import window modally until the user closes it.
  void openCurrentCompany();
  // Reads the list again and shows it with the staff total.
  void refreshList();
  // Selects the list row of `code`; false when the list has none.
  bool selectCompany(const QString& code);

  QTableWidget* companyTable() const { return grid_; }
  QLabel* totalStaffPanel() const { return total_; }
  QLineEdit* companyCodeBox() const { return code_; }
  // The login dialog and the import window while they exist (tests drive them).
  LoginDialog* loginDialog() const { return login_.get(); }
  ImportWindow* importWindow() const { return import_.get(); }

 signals:
  // The window has closed: the program ends.
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void endWork();

  engine::Ui& ui_;
  QString exeFolder_;
  std::unique_ptr<CompanyDirectory> directory_;
  std::unique_ptr<CompanySession> session_;
  std::unique_ptr<LoginDialog> login_;
  std::unique_ptr<ImportWindow> import_;
  engine::LoginValues hidden_;  // the import window's hidden period and cycle boxes
  QTableWidget* grid_;
  QLineEdit* code_;
  QLabel* total_;
  QPushButton* ok_;
  QPushButton* exit_;
};

}  // namespace kalvo::app::gui
