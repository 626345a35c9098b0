// AppSettings: the secrets that a site sets (database login, the super-user's password hash);
// the program has none built in.
#pragma once

#include <string>

#include "app/company_location.h"

namespace kalvo::app {

// Secrets of the site. None of them is ever logged or shown, and none has a built-in value:
// what they open stays shut until the site sets them.
struct AppSettings {
  // DATABASE.ini [SERVER] USER and PASSWORD: the database login used on a server when its URL
  // names no user. Empty: libpq's own means (PGUSER, PGPASSWORD, the password file). An
  // embedded database has no login.
  std::string databaseUser;
  std::string databasePassword;
  // KALVO.ini [SECURITY] SUPERUSER_PASSWORD: the password hash (see password_hash.h) of the
  // special super-user login. Empty, or a value that is no hash: there is no super-user. Left
  // empty, with a note on standard error, when others than the file's owner may write the file.
  std::string superUserPasswordHash;
};

// Reads the settings: KALVO.ini in `exeFolder` and DATABASE.ini in the base folder. A missing
// file or key leaves the value empty.
AppSettings readAppSettings(const std::string& exeFolder, const BaseSettings& base);

// The database target to open: an embedded target ("sqlite:...") as it stands; a server's
// libpq connection string with the settings' user and password (each when set) added when it
// names no user.
std::string withLogin(const std::string& target, const AppSettings& settings);

}  // namespace kalvo::app
