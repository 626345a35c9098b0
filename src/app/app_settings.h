// AppSettings: the values the program once had built in (database login, table password, the
// super-user's password), now settings whose defaults are those values.
#pragma once

#include <string>

#include "app/company_location.h"

namespace kalvo::app {

// Secrets of the program. None of them is ever logged or shown; they are read from the settings
// files and fall back to the values the program has always used.
struct AppSettings {
  // DATABASE.ini [SERVER] USER and PASSWORD: the database login used on a server when its URL
  // names no user. An embedded database has no login.
  std::string databaseUser = "OHGINYKJ2";
  std::string databasePassword = "QAMWORFLENT";
  // KALVO.ini [SECURITY] TABLE_PASSWORD: the table encryption password of free tables.
  std::string tablePassword = "PQUNZ7485";
  // KALVO.ini [SECURITY] SUPERUSER_PASSWORD: the password of the special super-user login.
  std::string superUserPassword = "7346kqwz51";
};

// Reads the settings: KALVO.ini in `exeFolder` and DATABASE.ini in the base folder. A missing
// file or key keeps the default.
AppSettings readAppSettings(const std::string& exeFolder, const BaseSettings& base);

// The database target to open: an embedded target ("sqlite:...") as it stands; a server's
// libpq connection string with the settings' user and password added when it names no user.
std::string withLogin(const std::string& target, const AppSettings& settings);

}  // namespace kalvo::app
