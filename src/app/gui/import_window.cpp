// ImportWindow: the import window; each button is one call of the import core.
#include "app/gui/import_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/company_location.h"
#include "app/company_session.h"
#include "app/gui/import_log_window.h"
#include "app/gui/slot_guard.h"
#include "app/transfer_reports.h"
#include "engine/ui.h"

namespace kalvo::app::gui {

namespace {

// The column boxes: object name, caption and the member of ImportColumns they fill.
struct ColumnBox {
  const char* objectName;
  const char* caption;
  std::string ImportColumns::*column;
};

const ColumnBox kColumnBoxes[] = {
    {"MaskEdit1", "Emp No :", &ImportColumns::empNo},
    {"MaskEdit8", "Emp Name :", &ImportColumns::empName},
    {"MaskEdit6", "OT #1.5 : ", &ImportColumns::ot15},
    {"MaskEdit7", "OT #2.0 : ", &ImportColumns::ot20},
    {"MaskEdit2", "Pay Day :", &ImportColumns::payDay},
    {"MaskEdit3", "Day Shift : ", &ImportColumns::dayShift},
    {"MaskEdit4", "Night Shift : ", &ImportColumns::nightShift},
    {"MaskEdit5", "Permanent Shift : ", &ImportColumns::permShift},
    {"MaskEdit10", "Holiday : ", &ImportColumns::holiday},
    {"MaskEdit11", "Other Shift : ", &ImportColumns::otherShift},
    {"medtDD", "Deduction", &ImportColumns::deduction},
};

// Where the user's last import folder is kept: the user's own settings of the program, one
// entry per base folder, company and user ID (each percent-encoded, so that no value can reach
// another entry), holding the folder and the login period it was chosen for. Two installations
// on one desktop (an embedded demo and a server) share company codes and user IDs but never a
// base folder.
QString folderKey(const QString& baseFolder, const std::string& company, const std::string& user) {
  const QFileInfo base(baseFolder);
  QString where = base.canonicalFilePath();
  if (where.isEmpty()) where = QDir::cleanPath(base.absoluteFilePath());
  auto encoded = [](const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
  };
  return "ImportFolder/" + encoded(where) + "/" + encoded(QString::fromStdString(company)) + "/" +
         encoded(QString::fromStdString(user));
}

QSettings userSettings() { return QSettings("Kalvo", "kalvo"); }

// The folder chooser's list: the files of a folder as the file system shows them, greyed and
// not selectable, so that only a folder can be chosen.
class FilesGreyed : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files && index.isValid() && !files->isDir(mapToSource(index))) {
      flags &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    return flags;
  }
};

}  // namespace

ImportWindow::ImportWindow(CompanySession& session, engine::Ui& ui, engine::LoginValues login,
                           QString baseFolder, QWidget* parent)
    : QDialog(parent),
      session_(session),
      ui_(ui),
      login_(std::move(login)),
      baseFolder_(std::move(baseFolder)),
      run_(session.connection(), ui, login_),
      folder_(new QLineEdit(this)),
      periodPicker_(new QDateEdit(this)),
      cycle_(new QComboBox(this)),
      rowLimit_(new QLineEdit("500", this)),
      summary_(new QRadioButton("Summary", this)),
      details_(new QRadioButton("Details", this)),
      exception_(new QRadioButton("Exception Report", this)),
      clearCache_(new QPushButton("Clear Cache", this)),
      preview_(new QPushButton("&Preview", this)),
      import_(new QPushButton("&Import", this)),
      close_(new QPushButton("Close", this)),
      browse_(new QPushButton("...", this)) {
  // Which login the window serves, in its caption and above the folder box, so that a clerk
  // with two of them open tells them apart.
  const QString who =
      QString("%1 - %2 - %3 %4")
          .arg(QString::fromStdString(session_.code()), QString::fromStdString(login_.loginUserId),
               QString::fromStdString(login_.payPeriod), QString::fromStdString(login_.payCycle));
  setWindowTitle("VESQUA Record - " + who);
  auto* loginLine = new QLabel(this);
  loginLine->setObjectName("LoginLine");
  loginLine->setTextFormat(Qt::RichText);
  {
    std::string name;
    guarded(ui_, [&] { name = session_.companyName(); });
    QString company = QString::fromStdString(session_.code());
    if (!name.empty()) company += " (" + QString::fromStdString(name) + ")";
    loginLine->setText(QString("Company : <b>%1</b> &nbsp; User : <b>%2</b> &nbsp; Period : "
                               "<b>%3</b> &nbsp; Cycle : <b>%4</b>")
                           .arg(company.toHtmlEscaped(),
                                QString::fromStdString(login_.loginUserId).toHtmlEscaped(),
                                QString::fromStdString(login_.payPeriod).toHtmlEscaped(),
                                QString::fromStdString(login_.payCycle).toHtmlEscaped()));
  }
  folder_->setObjectName("Edit1");
  periodPicker_->setObjectName("wwDBDateTimePicker1");
  periodPicker_->setDisplayFormat("yyyyMM");
  periodPicker_->setEnabled(false);
  cycle_->setObjectName("ComboBox1");
  cycle_->addItems({"E", "M"});
  cycle_->setEditable(true);
  cycle_->setEnabled(false);
  rowLimit_->setObjectName("MaskEdit9");
  details_->setChecked(true);
  for (QPushButton* b : {clearCache_, preview_, import_, close_, browse_}) b->setAutoDefault(false);

  auto* grid = new QGridLayout;
  int row = 0;
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(browse_);
  grid->addWidget(new QLabel("Source File :", this), row, 0);
  grid->addLayout(folderRow, row++, 1, 1, 3);
  grid->addWidget(new QLabel("Import to Period :", this), row, 0);
  grid->addWidget(periodPicker_, row, 1);
  grid->addWidget(new QLabel("Cycle :", this), row, 2);
  grid->addWidget(cycle_, row++, 3);
  grid->addWidget(new QLabel("Line No :", this), row, 0);
  grid->addWidget(rowLimit_, row++, 1);
  const ImportColumns defaults;
  int i = 0;
  for (const ColumnBox& box : kColumnBoxes) {
    auto* edit = new QLineEdit(QString::fromStdString(defaults.*box.column), this);
    edit->setObjectName(box.objectName);
    columns_.append(edit);
    const int r = row + i / 2;
    const int c = (i % 2) * 2;
    grid->addWidget(new QLabel(box.caption, this), r, c);
    grid->addWidget(edit, r, c + 1);
    ++i;
  }
  row += (i + 1) / 2;
  auto* reports = new QHBoxLayout;
  reports->addWidget(new QLabel("Report :", this));
  reports->addWidget(summary_);
  reports->addWidget(details_);
  reports->addWidget(exception_);
  reports->addStretch(1);
  grid->addLayout(reports, row++, 0, 1, 4);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {clearCache_, preview_, import_, close_}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(loginLine);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // Tab follows the layout: folder, its chooser, row limit, the column boxes row by row, the
  // report choice, then the buttons from left to right.
  QList<QWidget*> order = {folder_, browse_, rowLimit_};
  for (QLineEdit* e : columns_) order.append(e);
  order.append({summary_, details_, exception_, clearCache_, preview_, import_, close_});
  for (qsizetype k = 1; k < order.size(); ++k) setTabOrder(order[k - 1], order[k]);

  connect(import_, &QPushButton::clicked, this, [this] { importClicked(); });
  connect(preview_, &QPushButton::clicked, this, [this] { previewClicked(); });
  connect(clearCache_, &QPushButton::clicked, this, [this] { clearCacheClicked(); });
  connect(close_, &QPushButton::clicked, this, [this] { reject(); });
  connect(browse_, &QPushButton::clicked, this, [this] { chooseFolder(); });
}

ImportWindow::~ImportWindow() = default;

void ImportWindow::prepare() {
  const std::string& period = login_.editPeriod;
  if (period.size() >= 6) {
    periodPicker_->setDate(
        QDate(std::stoi(period.substr(0, 4)), std::stoi(period.substr(4, 2)), 1));
  }
  cycle_->setEditText(QString::fromStdString(login_.payCycle));
  folder_->setText(startFolder());
  guarded(ui_, [this] { run_.prepare(); });
}

// The folder this user last imported from for this company in this base folder, when it was
// for the login's period and still exists; else the company's IMPORT/<code>/<period>. A folder
// of another period would post that period's attendance into this one, and one of another
// company that company's attendance into this one.
QString ImportWindow::startFolder() const {
  const QString key = folderKey(baseFolder_, session_.code(), login_.loginUserId);
  QSettings settings = userSettings();
  const QString last = settings.value(key + "/Folder").toString();
  const QString period = settings.value(key + "/Period").toString();
  if (!last.isEmpty() && period == QString::fromStdString(login_.payPeriod) &&
      QDir(last).exists()) {
    return last;
  }
  std::string base = QDir(baseFolder_).absolutePath().toStdString();
  if (base.empty() || base.back() != '/') base += '/';
  return QDir::toNativeSeparators(
      QString::fromStdString(defaultImportFolder(base, session_.code(), login_.payPeriod)));
}

void ImportWindow::rememberFolder() const {
  if (!QDir(folder_->text()).exists()) return;
  const QString key = folderKey(baseFolder_, session_.code(), login_.loginUserId);
  QSettings settings = userSettings();
  settings.setValue(key + "/Folder", folder_->text());
  settings.setValue(key + "/Period", QString::fromStdString(login_.payPeriod));
}

QLineEdit* ImportWindow::columnBox(const QString& objectName) const {
  for (QLineEdit* e : columns_) {
    if (e->objectName() == objectName) return e;
  }
  return nullptr;
}

TransferReport ImportWindow::chosenReport() const {
  if (summary_->isChecked()) return TransferReport::Summary;
  if (exception_->isChecked()) return TransferReport::Exception;
  return TransferReport::Details;
}

ImportSettings ImportWindow::settings() const {
  ImportSettings s;
  s.folder = folder_->text().toStdString();
  s.rowLimit = rowLimit_->text().toStdString();
  s.report = chosenReport();
  int i = 0;
  for (const ColumnBox& box : kColumnBoxes) {
    s.columns.*box.column = columns_[i++]->text().toStdString();
  }
  return s;
}

void ImportWindow::setRunning(bool running) {
  running_ = running;
  for (QPushButton* b : {clearCache_, preview_, import_, close_, browse_}) b->setEnabled(!running);
}

void ImportWindow::importClicked() {
  if (running_) return;
  setRunning(true);
  rememberFolder();
  // The log window outlives this window; it stays until the program ends.
  QPointer<ImportLogWindow> log = new ImportLogWindow;
  log->placeBeside(this);
  guarded(ui_, [&] {
    const ImportSettings s = settings();
    run_.run(s, *log);
  });
  // A run that never opened its log window (empty folder box, refused settings) leaves none.
  if (log && !log->opened()) delete log.data();
  if (log) lastLog_ = log;
  setRunning(false);
  // The run's message boxes and report preview gave this window the focus back, and a desktop
  // raises the window it focuses: the log comes back on top, its last lines in view.
  if (log && log->isVisible()) log->raise();
}

void ImportWindow::previewClicked() {
  guarded(ui_, [this] { PreviewTransferReport(session_.connection(), ui_, chosenReport()); });
}

void ImportWindow::clearCacheClicked() {
  guarded(ui_, [this] { ClearCache(session_.connection(), ui_); });
}

void ImportWindow::chooseFolder() {
  QString start = folder_->text();
  if (!QDir(start).exists()) start = baseFolder_;
  QFileDialog* dialog = folderDialog(start);
  if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
    folder_->setText(QDir::toNativeSeparators(dialog->selectedFiles().constFirst()));
  }
  delete dialog;
}

// The folder chooser lists each folder's workbooks too, greyed, so that the user sees which
// folder holds them; only a folder can be chosen. (The program's own dialog: a desktop's
// dialog might list folders only.)
QFileDialog* ImportWindow::folderDialog(const QString& start) {
  auto* dialog = new QFileDialog(this, "Source File :", start);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, false);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setNameFilter("Workbooks (*.[xX][lL][sS])");
  dialog->setProxyModel(new FilesGreyed(dialog));
  return dialog;
}

// Close (and Esc) end the window, except while a run is under way.
void ImportWindow::reject() {
  if (running_) return;
  QDialog::reject();
}

void ImportWindow::closeEvent(QCloseEvent* event) {
  if (running_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace kalvo::app::gui
