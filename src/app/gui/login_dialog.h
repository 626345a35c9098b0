// LoginDialog: the modal "Login" dialog (user ID, password, pay period and cycle).
#pragma once

#include <QDialog>
#include <memory>

#include "app/login_check.h"
#include "engine/login_values.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kalvo::engine {
class Ui;
}

namespace kalvo::app {
class CompanySession;
}

namespace kalvo::app::gui {

class LoginDialog : public QDialog {
  Q_OBJECT

 public:
  LoginDialog(engine::Ui& ui, QString exeFolder, QWidget* parent = nullptr);
  ~LoginDialog() override;

  // RunLogin: shows the dialog modally on the company's database; afterwards the login's
  // period and cycle go to `hidden` (the import window's boxes) whatever the outcome. Returns
  // whether the login succeeded. Throws kalvo::Error when the login's tables cannot be opened.
  bool runLogin(CompanySession& session, engine::LoginValues& hidden,
                const std::string& superUserPasswordHash);

  // The successful login's values for the import window.
  engine::LoginValues loginValues() const;
  // The printer that the successful login's user asks for ("" for none).
  std::string loginPrinter() const { return check_ ? check_->printerName() : std::string(); }
  // Releases the lock that the successful login set on its own user.
  void releaseLock();
  // Drops the login checks of the last company, before its connection closes.
  void forgetSession() { check_.reset(); }

  QLineEdit* userBox() const { return user_; }
  QLineEdit* passwordBox() const { return password_; }
  QLineEdit* periodBox() const { return period_; }
  QComboBox* cycleBox() const { return cycle_; }
  QPushButton* loginButton() const { return login_; }
  QPushButton* logoutButton() const { return logout_; }
  QToolButton* spinUp() const { return up_; }
  QToolButton* spinDown() const { return down_; }

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void readBoxes();
  void showBoxes();
  void loginClicked();
  void logoutClicked();
  void attemptClose();
  void focusBox(LoginFocus focus);
  void spin(bool up);

  engine::Ui& ui_;
  QString exeFolder_;
  std::unique_ptr<LoginCheck> check_;
  LoginBoxes boxes_;
  bool logoutFlag_ = false;
  bool success_ = false;
  bool closing_ = false;
  QLineEdit* user_;
  QLineEdit* password_;
  QLineEdit* period_;
  QToolButton* up_;
  QToolButton* down_;
  QComboBox* cycle_;
  QPushButton* login_;
  QPushButton* logout_;
};

}  // namespace kalvo::app::gui
