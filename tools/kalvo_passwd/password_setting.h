// Setting passwords without SQL: a payroll user's, the built-in administrator's and the special
// super-user's, each stored as its hash.
#pragma once

#include <string>
#include <string_view>

namespace kalvo::db {
class Connection;
}

namespace kalvo::passwd {

// Throws kalvo::Error when `password` cannot be a login password: empty, or longer than the
// login's password box takes.
void checkNewPassword(std::string_view password);

// Stores the hash of `password` as the password of the user `userId` of the company's user
// table PASS and clears the user's count of failed logins. Throws kalvo::Error (nothing changed)
// when the password is not valid, the user is not in PASS, or the PASSWORD column is too narrow for
// a hash.
void setUserPassword(db::Connection& company, const std::string& userId, std::string_view password);

// Stores the hash of `password` as the built-in administrator's password in every row of the
// company parameters PAYPARA1 and clears the administrator's count of failed logins. Throws
// kalvo::Error (nothing changed) when the password is not valid, the company has no parameter row,
// or the column is too narrow. Returns the rows set.
int setAdministratorPassword(db::Connection& company, std::string_view password);

// Writes the hash of `password` as [SECURITY] SUPERUSER_PASSWORD into the settings file
// `iniPath` (made when missing), keeping every other line as it was; the file is replaced in
// one step; it is readable by its owner and group only and writable by its owner only (0640),
// or keeps stricter permissions that it had. Throws kalvo::Error when it cannot be written.
void setSuperUserPassword(const std::string& iniPath, std::string_view password);

}  // namespace kalvo::passwd
