// kalvo: the program entry; creates the company window and runs the event loop.
//
// Usage: kalvo [--base DIR]
// The base folder (KALVO.ini, the company list, COMPANY/) is the executable's folder, replaced
// by KALVO.ini's [PATH] DIR when that is set. --base DIR takes the place of the executable's
// folder, so a base folder elsewhere (the demo's ./demo/) can be used without copying the
// program into it.
#include <QApplication>
#include <QDir>
#include <QStringList>

#include "app/app_settings.h"
#include "app/company_location.h"
#include "app/company_session.h"
#include "app/gui/company_window.h"
#include "app/gui/qt_ui.h"
#include "app/gui/window_conventions.h"
#include "platform/base/error.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The program ends when the company window closes, and only then: while a user works, the
  // company window is hidden and the log windows, message boxes and previews come and go.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(kalvo::app::kApplicationTitle);
  // One icon for every window of the program.
  QApplication::setWindowIcon(kalvo::app::gui::programIcon());
  const QString exeFolder = QCoreApplication::applicationDirPath();
  QString startFolder = exeFolder;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--base" && i + 1 < args.size()) {
      startFolder = QDir(args[++i]).absolutePath();
    } else if (args[i].startsWith("--base=")) {
      startFolder = QDir(args[i].mid(7)).absolutePath();
    }
  }
  kalvo::app::gui::QtUi ui;
  try {
    const std::string folder = startFolder.toStdString();
    const kalvo::app::BaseSettings base = kalvo::app::readBaseSettings(folder);
    const kalvo::app::AppSettings settings = kalvo::app::readAppSettings(folder, base);
    kalvo::app::gui::CompanyWindow window(ui, exeFolder, base, settings);
    QObject::connect(&window, &kalvo::app::gui::CompanyWindow::closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return QApplication::exec();
  } catch (const kalvo::Error& e) {
    ui.error(e.what());
  } catch (const std::exception& e) {
    ui.error(std::string("The program could not start: ") + e.what());
  }
  return 1;
}
