// kalvo-passwd: sets a payroll user's, the built-in administrator's or the special super-user's
// password, stored as its hash, so that a site needs no SQL for it.
//   kalvo-passwd [--base DIR] --company CODE --user ID
//   kalvo-passwd [--base DIR] --company CODE --administrator
//   kalvo-passwd [--base DIR] --super-user
// The password is asked for twice without being shown; with standard input not a terminal, one
// line of it is the password.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "app/app_settings.h"
#include "app/company_location.h"
#include "app/company_session.h"
#include "password_prompt.h"
#include "password_setting.h"
#include "platform/base/error.h"

namespace {

// Sets one password per run. It checks that exactly one of --user, --administrator and
// --super-user is given, and that --company comes with the first two but not with --super-user.
// For the super-user it writes KALVO.ini directly, without opening any company. Otherwise it reads
// the base and application settings, opens the company through CompanyDirectory, and sets the
// password over that session's connection. Usage errors exit with 2, failures with 1 and success
// with 0.
int usage(const char* message) {
  if (message) std::cerr << "kalvo-passwd: " << message << "\n";
  std::cerr
      << "usage: kalvo-passwd [--base DIR] --company CODE --user ID\n"
         "       kalvo-passwd [--base DIR] --company CODE --administrator\n"
         "       kalvo-passwd [--base DIR] --super-user\n"
         "  --base DIR         the program's folder (KALVO.ini; default: this tool's folder)\n"
         "  --company CODE     the company of the company list\n"
         "  --user ID          set the password of this payroll user (table PASS)\n"
         "  --administrator    set the built-in administrator's password (every year)\n"
         "  --super-user       set the super-user's password in KALVO.ini [SECURITY]\n"
         "The password is asked for twice and not shown; when standard input is not a\n"
         "terminal, its first line is the password.\n";
  return 2;
}

// /proc/self/exe is a Linux link to the running executable; the error_code overload does not
// throw, and "." is used when the link cannot be read.
std::string ownFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder, company, user;
  bool administrator = false, superUser = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--base" || arg == "--company" || arg == "--user") {
      const char* v = next();
      // One branch serves the three value options, and the nested conditional picks which string
      // receives the value. An empty value is refused, and a repeated option overwrites the
      // earlier one.
      if (!v || !*v) return usage((arg + " needs a value").c_str());
      (arg == "--base" ? folder : arg == "--company" ? company : user) = v;
    } else if (arg == "--administrator") {
      administrator = true;
    } else if (arg == "--super-user") {
      superUser = true;
    } else if (arg == "--help" || arg == "-h") {
      usage(nullptr);
      return 0;
    } else {
      return usage(("unknown option " + arg).c_str());
    }
  }
  // The bools count as 0 or 1. For example, --user X --administrator sums to 2 and is refused, and
  // giving none sums to 0.
  if ((user.empty() ? 0 : 1) + administrator + superUser != 1) {
    return usage("choose one of --user, --administrator and --super-user");
  }
  // The inequality covers both rules at once: the super-user needs an empty company, and the other
  // two need a non-empty one.
  if (superUser != company.empty()) {
    return usage(superUser ? "--super-user takes no company" : "--company is needed");
  }
  if (folder.empty()) folder = ownFolder();
  // The trailing slash lets file names such as KALVO.ini be appended directly.
  if (folder.back() != '/') folder += '/';
  try {
    if (superUser) {
      const std::string password = kalvo::passwd::readNewPassword(STDIN_FILENO, STDERR_FILENO);
      kalvo::passwd::setSuperUserPassword(folder + "KALVO.ini", password);
      std::cout << "The super-user's password is set in " << folder << "KALVO.ini.\n";
      return 0;
    }
    const kalvo::app::BaseSettings base = kalvo::app::readBaseSettings(folder);
    kalvo::app::CompanyDirectory directory(base, kalvo::app::readAppSettings(folder, base));
    // The company is opened before the prompt, so a wrong company code or a settings failure stops
    // the tool before anyone types a password.
    std::unique_ptr<kalvo::app::CompanySession> session = directory.openCompany(company);
    const std::string password = kalvo::passwd::readNewPassword(STDIN_FILENO, STDERR_FILENO);
    if (administrator) {
      // The returned count is the number of years set, and the message uses it to choose between
      // "year" and "years".
      const int rows = kalvo::passwd::setAdministratorPassword(session->connection(), password);
      std::cout << "The administrator's password of company " << company << " is set (" << rows
                << " year" << (rows == 1 ? "" : "s") << ").\n";
    } else {
      kalvo::passwd::setUserPassword(session->connection(), user, password);
      std::cout << "The password of user " << user << " of company " << company << " is set.\n";
    }
  } catch (const kalvo::Error& e) {
    std::cerr << "kalvo-passwd: " << e.what() << "\n";
    if (!e.detail().empty()) std::cerr << "  (" << e.detail() << ")\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "kalvo-passwd: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
