// QtUi: the core's Ui on real widgets (message boxes, the progress window, the report preview).
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "engine/ui.h"

class QWidget;

namespace kalvo::app::gui {

class ProgressWindow;

class QtUi : public engine::Ui {
 public:
  QtUi();
  ~QtUi() override;

  // Message boxes with the application's title, over the active window: the core's messages
  // with the warning icon, failures that stopped an action (error) with the critical icon.
  void message(const std::string& text) override;
  void error(const std::string& text);
  bool askYesNo(const std::string& text) override;

  // The one progress window, created at first use and kept for the program's life.
  void showProgress(int steps, const std::string& text) override;
  bool stepProgress() override;
  void closeProgress() override;

  void processEvents() override;

  // The modal print preview of the report.
  void showReport(const report::Document& document) override;

  ProgressWindow* progressWindow() { return progress_.get(); }

 private:
  std::unique_ptr<ProgressWindow> progress_;
};

}  // namespace kalvo::app::gui
