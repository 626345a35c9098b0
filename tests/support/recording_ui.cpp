// RecordingUi: the Ui of the suites; it records every request instead of showing it.
#include "support/recording_ui.h"

#include "platform/report/document.h"

namespace kalvo::test {

void RecordingUi::message(const std::string& text) { events.push_back({"message", text, 0}); }

// Records the question and answers with yesAnswer, so a test sets yesAnswer before the code under
// test asks.
bool RecordingUi::askYesNo(const std::string& text) {
  events.push_back({"ask", text, 0});
  return yesAnswer;
}

void RecordingUi::showProgress(int steps, const std::string& text) {
  events.push_back({"progress", text, steps});
}

// Returns the negation of terminateAnswer: true to go on, false to report a terminate request.
bool RecordingUi::stepProgress() {
  events.push_back({"step", {}, 0});
  return !terminateAnswer;
}

void RecordingUi::closeProgress() { events.push_back({"close", {}, 0}); }

// The event holds only the title; the report's whole plain text goes to reportTexts, one entry per
// report.
void RecordingUi::showReport(const report::Document& document) {
  events.push_back({"report", document.title(), 0});
  reportTexts.push_back(document.plainText());
}

std::vector<std::string> RecordingUi::texts(const std::string& kind) const {
  std::vector<std::string> out;
  for (const Event& e : events) {
    if (e.kind == kind) out.push_back(e.text);
  }
  return out;
}

// Counts events whose kind matches exactly; an unknown kind gives 0.
int RecordingUi::count(const std::string& kind) const {
  int n = 0;
  for (const Event& e : events) n += e.kind == kind ? 1 : 0;
  return n;
}

}  // namespace kalvo::test
