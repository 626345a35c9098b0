// Ui: the one way the core reaches the user (message box, question, progress, report preview).
#pragma once

#include <string>
#include <vector>

namespace kalvo::report {
class Document;
}

namespace kalvo::engine {

// Implemented by the windows (Qt) and, in tests, by RecordingUi.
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

// A Ui that records everything it is asked, for tests. askYesNo answers `yesAnswer`.
class RecordingUi : public Ui {
 public:
  struct Event {
    std::string kind;  // "message", "ask", "progress", "step", "close", "report"
    std::string text;  // message text, progress text, or the report's title
    int steps = 0;
  };

  void message(const std::string& text) override;
  bool askYesNo(const std::string& text) override;
  void showProgress(int steps, const std::string& text) override;
  bool stepProgress() override;
  void closeProgress() override;
  void showReport(const report::Document& document) override;

  // Texts of the events of one kind, in order.
  std::vector<std::string> texts(const std::string& kind) const;
  int count(const std::string& kind) const;
  void clear() { events.clear(); }

  std::vector<Event> events;
  bool yesAnswer = false;
  bool terminateAnswer = false;  // what stepProgress reports as a terminate request
  // Reports handed to showReport, as their pages' texts joined, one string per report.
  std::vector<std::string> reportTexts;
};

}  // namespace kalvo::engine
