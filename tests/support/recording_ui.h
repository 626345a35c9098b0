// RecordingUi: the engine's Ui for the suites and benchmarks; it records every request instead of
// showing it.
#pragma once

#include <string>
#include <vector>

#include "engine/ui.h"

namespace kalvo::test {

// A Ui that records everything it is asked. askYesNo answers `yesAnswer`.
class RecordingUi : public engine::Ui {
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

}  // namespace kalvo::test
