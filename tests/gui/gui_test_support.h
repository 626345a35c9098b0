// Helpers of the window tests: the QApplication, a demo base folder, and driving modal windows.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "support/temp_folder.h"

namespace kalvo::app::gui::testing {

// A demo base folder (kalvo-demo's) in a temporary directory, removed afterwards.
class DemoBase {
 public:
  DemoBase();
  DemoBase(const DemoBase&) = delete;
  DemoBase& operator=(const DemoBase&) = delete;

  // Ends with '/'.
  const std::string& folder() const { return folder_; }
  std::string companyDatabase() const { return folder_ + "COMPANY/DEMO/payroll.db"; }
  std::string importFolder() const { return folder_ + "IMPORT/DEMO/201503"; }

 private:
  test::TempFolder tmp_{"kalvo-gui"};
  std::string folder_;
};

// Runs `action` on the first modal widget of type T as soon as one is active (checked every
// few milliseconds from the event loop, for up to 20 seconds). Use before the call that opens
// the modal window.
template <typename T>
void whenModal(std::function<void(T*)> action) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, action] {
    if (T* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      delete clock;
      action(w);
      // A window the action should have ended but did not (keys lost on a loaded machine) is
      // closed after a while, so that the test fails instead of waiting for ever.
      QTimer::singleShot(20000, w, [w] {
        if (w->isVisible()) w->close();
      });
    } else if (clock->elapsed() > 20000) {
      timer->stop();
      timer->deleteLater();
      delete clock;
      if (QWidget* stuck = QApplication::activeModalWidget()) stuck->close();
    }
  });
  timer->start();
}

// The text of a PDF file as pdftotext gives it ("" when it cannot be read).
std::string pdfText(const std::string& path);

}  // namespace kalvo::app::gui::testing
