// Ui: the one way the core reaches the user (message box, question, progress, report preview).
#pragma once

#include <string>

namespace kalvo::report {
class Document;
}

namespace kalvo::engine {

// Implemented by the windows (Qt) and, in the suites, by a recording stand-in.
class Ui {
 public:
  virtual ~Ui() = default;

  // A modal message box with one OK button.
  virtual void message(const std::string& text) = 0;
  // A modal Yes/No question; true for Yes.
  virtual bool askYesNo(const std::string& text) = 0;

  // The progress window: show a text over a bar of `steps` steps, step it (processing pending
  // window events; false when the user asked to terminate), close it.
  virtual void showProgress(int steps, const std::string& text) = 0;
  virtual bool stepProgress() = 0;
  virtual void closeProgress() = 0;

  // Lets the windows stay responsive during a long loop (after each posted spreadsheet row).
  virtual void processEvents() {}

  // Shows a laid-out report in a modal print preview from which the user may print.
  virtual void showReport(const report::Document& document) = 0;
};

}  // namespace kalvo::engine
