// kalvo-demo: writes a demo base folder for trying the import.
//   kalvo-demo [--base DIR] [--employees N] [--server URL] [--force]
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "demo_company.h"
#include "demo_setup.h"
#include "platform/base/error.h"

namespace {

// Parses the command line into DemoOptions and runs writeDemoBase once. It then prints where the
// company list, the DEMO company and the workbooks were written, and how long that took. Usage
// errors exit with 2, a failure while writing with 1 (message plus any detail), and success or
// --help with 0.
int usage(const char* message) {
  if (message) std::cerr << "kalvo-demo: " << message << "\n";
  std::cerr << "usage: kalvo-demo [--base DIR] [--employees N] [--server URL] [--force]\n"
               "  --base DIR       base folder to write (default ./demo/)\n"
               "  --employees N    employees of the demo company (default 30)\n"
               "  --server URL     put the databases on this PostgreSQL server\n"
               "                   (a libpq connection string)\n"
               "  --force          write over an earlier demo in the base folder\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  kalvo::demo::DemoOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // next consumes the following argument by advancing i, so the loop never sees a value as an
    // option. When no argument is left, it returns null and i stays put.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--base") {
      const char* v = next();
      if (!v) return usage("--base needs a folder");
      options.base = v;
    } else if (arg == "--employees") {
      const char* v = next();
      char* end = nullptr;
      // The end-pointer check rejects trailing characters such as "30x". An empty value parses to
      // 0 and fails the range check.
      const long n = v ? std::strtol(v, &end, 10) : 0;
      if (!v || *end || n < 1 || n > 99999) return usage("--employees needs a number 1-99999");
      options.employees = static_cast<int>(n);
    } else if (arg == "--server") {
      const char* v = next();
      // An empty connection string is refused like a missing one.
      if (!v || !*v) return usage("--server needs a connection string");
      options.server = v;
    } else if (arg == "--force") {
      options.force = true;
    } else if (arg == "--help" || arg == "-h") {
      // The help text goes to standard error like every usage message, but the exit code is 0, not
      // usage's 2.
      usage(nullptr);
      return 0;
    } else {
      return usage(("unknown option " + arg).c_str());
    }
  }
  try {
    // The timing covers only writeDemoBase, not argument parsing.
    const auto start = std::chrono::steady_clock::now();
    const kalvo::demo::DemoSummary s = kalvo::demo::writeDemoBase(options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "Demo base folder: " << s.baseFolder << "\n"
              << "Company list:     " << s.companyListTarget << "\n"
              << "Company DEMO:     " << s.companyTarget << " (" << s.employees
              << " employees, pay headers for " << kalvo::demo::kDemoPeriod << ")\n"
              << "Workbooks:        " << s.importFolder << " (" << s.workbooks.size() << " files)\n"
              << "Users:            ADMIN, CLERK (demo password \"" << kalvo::demo::kDemoPassword
              << "\")\n"
              << "Written in " << seconds << " s\n";
  } catch (const kalvo::Error& e) {
    // kalvo::Error is handled first so its detail line can be printed; any other standard
    // exception reports only its message.
    std::cerr << "kalvo-demo: " << e.what() << "\n";
    if (!e.detail().empty()) std::cerr << "  (" << e.detail() << ")\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "kalvo-demo: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
