// ImportLog: what one import run writes to its log window (lines and the two position labels).
#pragma once

#include <string>
#include <vector>

namespace kalvo::app {

// Implemented by the import log window (app/gui) and, in tests, by RecordingImportLog. The run
// opens it once, adds one line per event and ends a completed run with "Process Complete !".
class ImportLog {
 public:
  virtual ~ImportLog() = default;

  // Shows the log window (not modally) at the start of a run.
  virtual void open() {}
  // Appends one line to the log memo.
  virtual void addLine(const std::string& text) = 0;
  // The label of the workbook being read ("File Name : ...").
  virtual void setFileLabel(const std::string& text) = 0;
  // The label of the worksheet and row being posted ("WorkSheet[1] : ...     Line No : 7").
  virtual void setSheetLabel(const std::string& text) = 0;
};

// An ImportLog that keeps what it was given, for tests.
class RecordingImportLog : public ImportLog {
 public:
  void open() override { ++opened; }
  void addLine(const std::string& text) override { lines.push_back(text); }
  void setFileLabel(const std::string& text) override { fileLabel = text; }
  void setSheetLabel(const std::string& text) override { sheetLabel = text; }

  int opened = 0;
  std::vector<std::string> lines;
  std::string fileLabel;
  std::string sheetLabel;
};

}  // namespace kalvo::app
