// What the benchmarks share: a Ui that answers nothing, elapsed and CPU time, peak memory.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/ui.h"

namespace kalvo::bench {

using Clock = std::chrono::steady_clock;

// A Ui that answers nothing, keeps no reports and prints its first few messages.
class QuietUi : public engine::Ui {
 public:
  void message(const std::string& text) override {
    if (shown++ < 5) std::fprintf(stderr, "message: %s\n", text.c_str());
  }
  bool askYesNo(const std::string&) override { return false; }
  void showProgress(int, const std::string&) override {}
  bool stepProgress() override { return true; }
  void closeProgress() override {}
  void showReport(const report::Document&) override {}
  int shown = 0;
};

inline double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

inline double secondsSince(Clock::time_point start) { return seconds(start, Clock::now()); }

// User and system CPU time of this process so far, in seconds.
inline double cpuNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return sec(usage.ru_utime) + sec(usage.ru_stime);
}

// The most memory this process has held, in KiB.
inline long peakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace kalvo::bench
