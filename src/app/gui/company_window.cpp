// CompanyWindow: the company list and the road to the import window.
#include "app/gui/company_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>

#include "app/company_session.h"
#include "app/gui/import_log_window.h"
#include "app/gui/import_window.h"
#include "app/gui/login_dialog.h"
#include "app/gui/report_preview.h"
#include "app/gui/slot_guard.h"
#include "app/gui/window_conventions.h"
#include "engine/ui.h"

namespace kalvo::app::gui {

CompanyWindow::CompanyWindow(engine::Ui& ui, QString exeFolder, BaseSettings base,
                             AppSettings settings, QWidget* parent)
    : QWidget(parent),
      ui_(ui),
      exeFolder_(std::move(exeFolder)),
      directory_(std::make_unique<CompanyDirectory>(std::move(base), std::move(settings))),
      grid_(new QTableWidget(0, 3, this)),
      code_(new QLineEdit(this)),
      total_(new QLabel(this)),
      ok_(new QPushButton("&OK", this)),
      exit_(new QPushButton("Exit", this)) {
  setWindowTitle(kApplicationTitle);
  grid_->setObjectName("wwDBGrid1");
  grid_->setHorizontalHeaderLabels({"Code", "Company Name", "Staff No"});
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->verticalHeader()->hide();
  const int charWidth = grid_->fontMetrics().horizontalAdvance('0');
  grid_->setColumnWidth(0, 11 * charWidth + 8);
  grid_->setColumnWidth(1, 39 * charWidth + 8);
  grid_->setColumnWidth(2, 7 * charWidth + 8);
  code_->setObjectName("EditCompany");
  code_->setEnabled(false);
  total_->setObjectName("Panel1");
  total_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  total_->setMinimumWidth(80);

  auto* side = new QGroupBox("Company Code", this);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->addWidget(code_);
  sideLayout->addStretch(1);
  auto* totalRow = new QHBoxLayout;
  totalRow->addWidget(new QLabel("Total Staff", this));
  totalRow->addWidget(total_);
  totalRow->addStretch(1);
  totalRow->addWidget(ok_);
  totalRow->addWidget(exit_);
  auto* top = new QHBoxLayout;
  top->addWidget(grid_, 1);
  top->addWidget(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(totalRow);
  resize(760, 420);
  // Centred on its screen: a desktop left to place it (a second instance beside the first) may
  // put part of it off the screen.
  centreOnScreen(this);

  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    const QTableWidgetItem* item = row >= 0 ? grid_->item(row, 0) : nullptr;
    code_->setText(item ? item->text() : QString());
  });
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { openCurrentCompany(); });
  grid_->installEventFilter(this);
  connect(ok_, &QPushButton::clicked, this, [this] { openCurrentCompany(); });
  connect(exit_, &QPushButton::clicked, this, &QWidget::close);
  refreshList();
}

CompanyWindow::~CompanyWindow() {
  import_.reset();
  login_.reset();
  session_.reset();
}

void CompanyWindow::refreshList() {
  guarded(ui_, [this] {
    const QString current = code_->text();
    const std::vector<CompanyRow> rows = directory_->companies();
    grid_->setRowCount(static_cast<int>(rows.size()));
    int64_t total = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const int r = static_cast<int>(i);
      grid_->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(rows[i].code)));
      grid_->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(rows[i].name)));
      auto* staff = new QTableWidgetItem(QString::number(rows[i].totalStaff));
      staff->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid_->setItem(r, 2, staff);
      if (rows[i].code.empty() || rows[i].code[0] != '#') total += rows[i].totalStaff;
    }
    total_->setText(QString::number(total));
    // The list starts on the first company counted in the staff total (companies marked "#"
    // are old ones, listed first by their code).
    if (current.isEmpty() || !selectCompany(current)) {
      int start = 0;
      while (start < static_cast<int>(rows.size()) &&
             (rows[static_cast<size_t>(start)].code.empty() ||
              rows[static_cast<size_t>(start)].code[0] == '#')) {
        ++start;
      }
      if (start == static_cast<int>(rows.size())) start = 0;
      if (!rows.empty()) grid_->setCurrentCell(start, 0);
    }
  });
}

bool CompanyWindow::selectCompany(const QString& code) {
  for (int r = 0; r < grid_->rowCount(); ++r) {
    if (grid_->item(r, 0) && grid_->item(r, 0)->text() == code) {
      grid_->setCurrentCell(r, 0);
      return true;
    }
  }
  return false;
}

// Enter in the list opens the company, as "&OK" does.
bool CompanyWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      openCurrentCompany();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CompanyWindow::openCurrentCompany() {
  // However the choice ends (a message, a failed login, the end of the user's work), the window
  // is the active one again and the list has the focus, so that keys go on choosing companies
  // rather than reach the buttons. A desktop need not hand the focus back to the window a
  // closed dialog came from.
  struct FocusBack {
    QTableWidget* grid;
    ~FocusBack() {
      QWidget* window = grid->window();
      if (window->isVisible()) {
        window->raise();
        window->activateWindow();
      }
      grid->setFocus();
    }
  } focusBack{grid_};
  const int row = grid_->currentRow();
  if (row < 0 || !grid_->item(row, 0)) return;
  const std::string code = grid_->item(row, 0)->text().toStdString();
  bool loggedIn = false;
  guarded(ui_, [&] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
      import_.reset();
      if (login_) login_->forgetSession();  // its tables live on the connection that closes
      session_.reset();
      session_ = directory_->openCompany(code);
    } catch (...) {
      QApplication::restoreOverrideCursor();
      throw;
    }
    if (!login_) login_ = std::make_unique<LoginDialog>(ui_, exeFolder_, this);
    QApplication::restoreOverrideCursor();
    loggedIn = login_->runLogin(*session_, hidden_, directory_->settings().superUserPasswordHash);
  });
  if (!loggedIn) {
    show();
    return;
  }
  bool counted = false;
  std::optional<QPoint> where;
  guarded(ui_, [&] {
    const std::string printer = login_->loginPrinter();
    if (!printer.empty()) chooseCurrentPrinter(printer);
    where = geometry().topLeft();
    hide();
    directory_->countLogin(code);
    counted = true;
    import_ =
        std::make_unique<ImportWindow>(*session_, ui_, login_->loginValues(),
                                       QString::fromStdString(directory_->base().baseFolder), this);
    import_->setWindowModality(Qt::WindowModal);
    import_->prepare();
    import_->exec();
  });
  if (counted) endWork();
  // Back where it was. A window shown again is placed anew by the desktop unless it asks for its
  // place, and a move to where Qt thinks it still stands would ask for nothing.
  if (where) {
    if (QWindow* window = windowHandle()) {
      window->setPosition(*where);
    } else {
      move(*where);
    }
  }
  show();
  refreshList();
}

// After the import window closes: the company name and the login count go back to the list,
// the user's lock is released and the login and import windows are freed.
void CompanyWindow::endWork() {
  guarded(ui_, [this] { directory_->endLogin(*session_); });
  guarded(ui_, [this] { login_->releaseLock(); });
  import_.reset();
  login_.reset();
  hidden_ = engine::LoginValues();
}

void CompanyWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  grid_->setFocus();
}

void CompanyWindow::closeEvent(QCloseEvent* event) {
  import_.reset();
  login_.reset();
  session_.reset();
  directory_->cleanUpOnExit();
  ImportLogWindow::closeAll();
  event->accept();
  emit closed();
}

}  // namespace kalvo::app::gui
