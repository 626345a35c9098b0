// Helpers of the window tests.
#include "gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "demo_company.h"

namespace kalvo::app::gui::testing {

namespace {

// The application object of the window tests, on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The windows keep per-user settings (the last import folder): the tests keep theirs in a
    // folder of their own, never in the user's.
    configFolder_ = std::make_unique<test::TempFolder>("kalvo-config");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configFolder_->path()));
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    app_.reset();
    configFolder_.reset();
  }

 private:
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<test::TempFolder> configFolder_;
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

DemoBase::DemoBase() : folder_(tmp_.path() + "/") {
  demo::DemoOptions options;
  options.base = folder_;
  options.force = true;
  demo::writeDemoBase(options);
}

std::string pdfText(const std::string& path) {
  const std::string command = "pdftotext -layout '" + path + "' - 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string text;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) text.append(buf.data(), n);
  return text;
}

}  // namespace kalvo::app::gui::testing
