// LoginDialog: the "Login" dialog; every check is LoginCheck's.
#include "app/gui/login_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "app/company_session.h"
#include "app/gui/slot_guard.h"
#include "app/gui/splash_window.h"
#include "app/gui/window_conventions.h"
#include "engine/ui.h"

namespace kalvo::app::gui {

// Builds the boxes and buttons; no login check exists yet, so every slot below does nothing until
// runLogin creates check_.
LoginDialog::LoginDialog(engine::Ui& ui, QString exeFolder, QWidget* parent)
    : QDialog(parent),
      ui_(ui),
      exeFolder_(std::move(exeFolder)),
      user_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      period_(new QLineEdit(this)),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)),
      cycle_(new QComboBox(this)),
      login_(new QPushButton("&Login", this)),
      logout_(new QPushButton("Logout", this)) {
  setWindowTitle("Login");
  setModal(true);
  user_->setObjectName("EditUser");
  user_->setMaxLength(12);
  user_->setText(kAdministratorId);
  password_->setObjectName("EditPwd");
  password_->setMaxLength(12);
  password_->setEchoMode(QLineEdit::Password);
  period_->setObjectName("EditPeriod");
  // The mask admits only digits, six positions, so the period box holds a year and month as typed,
  // and spin replaces the whole text.
  period_->setInputMask("999999");
  // The filters route clicks and keys of these boxes through eventFilter before the boxes handle
  // them.
  period_->installEventFilter(this);
  user_->installEventFilter(this);
  password_->installEventFilter(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  // The spin arrows are for the mouse; the keyboard spins with Page Up and Page Down in the
  // period box, so Tab passes them by.
  up_->setFocusPolicy(Qt::NoFocus);
  down_->setFocusPolicy(Qt::NoFocus);
  cycle_->setObjectName("EditCycle");
  cycle_->setEditable(true);
  cycle_->addItems({"E", "M"});
  cycle_->installEventFilter(this);
  // Wide enough to show the cycle and its drop-down arrow.
  cycle_->setMinimumContentsLength(2);
  cycle_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Login is the default button, so Enter in a plain box presses it; with autoDefault off, no
  // button that takes the focus becomes the default in its place.
  login_->setDefault(true);
  login_->setAutoDefault(false);
  logout_->setAutoDefault(false);
  // Two buttons sharing Alt+L would each only take the focus, so Alt+L presses "&Login" and
  // Logout, whose caption marks no letter, keeps Esc.
  auto* changePassword = new QPushButton("Change Password", this);
  changePassword->setAutoDefault(false);

  auto* periodRow = new QHBoxLayout;
  periodRow->addWidget(period_);
  auto* spinColumn = new QVBoxLayout;
  spinColumn->setSpacing(0);
  spinColumn->addWidget(up_);
  spinColumn->addWidget(down_);
  periodRow->addLayout(spinColumn);
  periodRow->addWidget(new QLabel("/", this));
  periodRow->addWidget(cycle_);
  auto* form = new QFormLayout;
  form->addRow("User ID", user_);
  form->addRow("Password", password_);
  form->addRow("Period", periodRow);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(login_);
  buttons->addWidget(logout_);
  buttons->addWidget(changePassword);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  useDialogFrame(this);

  // textEdited fires only on typing, never on setText, so the upper-casing does not re-enter this
  // slot; the cursor is put back because setText moves it to the end.
  connect(user_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const int cursor = user_->cursorPosition();
    user_->setText(text.toUpper());
    user_->setCursorPosition(cursor);
    guarded(ui_, [this] {
      if (!check_) return;
      readBoxes();
      check_->userChanged(boxes_, DateTime::now());
      showBoxes();
    });
  });
  // editingFinished also fires when the box loses focus as the dialog closes or hides; closing_
  // and isVisible keep periodExit from running then.
  connect(period_, &QLineEdit::editingFinished, this, [this] {
    if (closing_ || !check_ || !isVisible()) return;
    guarded(ui_, [this] { check_->periodExit(period_->text().toStdString()); });
  });
  connect(up_, &QToolButton::clicked, this, [this] { spin(true); });
  connect(down_, &QToolButton::clicked, this, [this] { spin(false); });
  connect(login_, &QPushButton::clicked, this, [this] { loginClicked(); });
  connect(logout_, &QPushButton::clicked, this, [this] { logoutClicked(); });
}

LoginDialog::~LoginDialog() = default;

bool LoginDialog::runLogin(CompanySession& session, engine::LoginValues& hidden,
                           const std::string& superUserPasswordHash) {
  check_ = std::make_unique<LoginCheck>(session.connection(), session.coSetup(), ui_,
                                        superUserPasswordHash);
  // The splash pointer is static, shared by every call; processEvents lets the splash paint before
  // the blocking work that follows.
  check_->setSplash([this](bool shown) {
    static SplashWindow* splash = nullptr;
    if (shown) {
      splash = new SplashWindow(exeFolder_);
      splash->show();
      QCoreApplication::processEvents();
    } else {
      delete splash;
      splash = nullptr;
    }
  });
  // The flags are reset because one dialog is reused for each login.
  logoutFlag_ = false;
  success_ = false;
  closing_ = false;
  readBoxes();
  // formShow may rewrite boxes_ and hidden, so showBoxes copies boxes_ back into the widgets.
  check_->formShow(boxes_, hidden, DateTime::now());
  showBoxes();
  user_->setFocus();
  exec();
  // exec has returned through done(); the boxes are read again so hidden gets the final period and
  // cycle, whether or not the login succeeded.
  readBoxes();
  hidden.editPeriod = boxes_.period;
  hidden.editCycle = boxes_.cycle;
  return success_;
}

engine::LoginValues LoginDialog::loginValues() const {
  engine::LoginValues v;
  v.loginUserId = boxes_.user;
  v.editPeriod = boxes_.period;
  v.editCycle = boxes_.cycle;
  v.payPeriod = boxes_.period;
  // The year is the period's first four characters, e.g. "202406" gives "2024"; a shorter period
  // gives all it has.
  v.payYear = boxes_.period.substr(0, 4);
  v.payCycle = boxes_.cycle;
  return v;
}

void LoginDialog::releaseLock() {
  // Does nothing before the first runLogin or after forgetSession.
  if (check_) check_->releaseLock();
}

void LoginDialog::readBoxes() {
  boxes_.user = user_->text().toStdString();
  boxes_.password = password_->text().toStdString();
  boxes_.period = period_->text().toStdString();
  boxes_.cycle = cycle_->currentText().toStdString();
}

void LoginDialog::showBoxes() {
  user_->setText(QString::fromStdString(boxes_.user));
  password_->setText(QString::fromStdString(boxes_.password));
  period_->setText(QString::fromStdString(boxes_.period));
  cycle_->setEditText(QString::fromStdString(boxes_.cycle));
}

void LoginDialog::spin(bool up) {
  const std::string p = period_->text().toStdString();
  period_->setText(QString::fromStdString(up ? nextPeriod(p) : previousPeriod(p)));
}

void LoginDialog::loginClicked() {
  if (!check_) return;
  guarded(ui_, [this] {
    readBoxes();
    LoginFocus focus = LoginFocus::Password;
    // focus stays Password unless loginPressed sets another box to retype.
    switch (check_->loginPressed(boxes_, &focus)) {
      case LoginPress::Stay:
        focusBox(focus);
        break;
      case LoginPress::Close:
        attemptClose();
        break;
      case LoginPress::Fail:
        // Setting logoutFlag_ makes attemptClose reject at once instead of running closeQuery.
        logoutFlag_ = true;
        attemptClose();
        break;
    }
  });
}

void LoginDialog::logoutClicked() {
  logoutFlag_ = true;
  attemptClose();
}

// FormCloseQuery: Logout (or the third failure) closes at once; any other close is a login.
void LoginDialog::attemptClose() {
  // Logout, a failed login or a missing check rejects without any check.
  if (logoutFlag_ || !check_) {
    closing_ = true;
    done(QDialog::Rejected);
    return;
  }
  readBoxes();
  LoginFocus focus = LoginFocus::None;
  bool ok = false;
  // closing_ is set while closeQuery runs, so a period box losing focus to a message box does not
  // also run periodExit; it is cleared when the close is refused.
  closing_ = true;
  guarded(ui_, [&] { ok = check_->closeQuery(boxes_, focus); });
  closing_ = false;
  if (ok) {
    success_ = true;
    closing_ = true;
    done(QDialog::Accepted);
    return;
  }
  // closeQuery may change boxes_, so the widgets are refreshed before the focus goes to the box to
  // retype.
  showBoxes();
  focusBox(focus);
}

// After a refusal the box to retype has the focus with its whole text selected, so that what
// is typed next replaces the text rather than joins it.
void LoginDialog::focusBox(LoginFocus focus) {
  QLineEdit* box = nullptr;
  switch (focus) {
    case LoginFocus::User:
      box = user_;
      break;
    case LoginFocus::Password:
      box = password_;
      break;
    case LoginFocus::Period:
      box = period_;
      break;
    case LoginFocus::Cycle:
      // The cycle box's text sits in its line edit, which the editable combo box has; it is
      // checked before use.
      cycle_->setFocus();
      if (cycle_->lineEdit()) cycle_->lineEdit()->selectAll();
      return;
    case LoginFocus::None:
      return;
  }
  // Only the User, Password and Period cases reach here, and each of them sets box.
  box->setFocus();
  box->selectAll();
}

// Esc presses "&Logout".
void LoginDialog::reject() { logoutClicked(); }

// The close is ignored so that only done() in attemptClose ends the dialog; a refused close leaves
// it open.
void LoginDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  attemptClose();
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
  // A click in the user or password box selects the box's whole text, ready to be typed over.
  if ((watched == user_ || watched == password_) && event->type() == QEvent::MouseButtonRelease) {
    static_cast<QLineEdit*>(watched)->selectAll();
  }
  // Enter in the cycle box, the last box, logs in as "&Login" does (the box would keep it).
  if (watched == cycle_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      loginClicked();
      // Returning true consumes the key so the combo box does not act on Enter itself.
      return true;
    }
  }
  if (watched == period_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_PageUp:
        spin(true);
        return true;
      case Qt::Key_PageDown:
        spin(false);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Enter in the period box moves to the cycle box instead of pressing the default Login
        // button.
        focusNextChild();
        return true;
      default:
        break;
    }
  }
  // Every other event goes on to its box as usual.
  return QDialog::eventFilter(watched, event);
}

}  // namespace kalvo::app::gui
