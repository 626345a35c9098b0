// Setting passwords: the user table, the company parameters and the settings file.
#include "password_setting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/ini_file.h"
#include "app/login_attempts.h"
#include "app/login_check.h"
#include "app/password_hash.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"

namespace kalvo::passwd {

namespace {

namespace fs = std::filesystem;

// Refuses a column that would cut the hash (a user could then never log in again).
void checkWidth(db::Table& table, const char* column, const std::string& hash) {
  const db::Field& field = table.field(column);
  if (!app::holdsHash(field, hash)) {
    throw Error("The column " + std::string(column) + " of " + table.tableName() + " holds " +
                std::to_string(field.width()) +
                " characters, too few for a password hash; widen it to 128 characters first.");
  }
}

}  // namespace

void checkNewPassword(std::string_view password) {
  if (password.empty()) throw Error("A password cannot be empty.");
  if (password.size() > app::kMaxPasswordLength) {
    throw Error("A password has at most " + std::to_string(app::kMaxPasswordLength) +
                " characters (the login takes no more).");
  }
}

void setUserPassword(db::Connection& company, const std::string& userId,
                     std::string_view password) {
  checkNewPassword(password);
  std::string id = userId;  // as the login's user box has it: upper case
  for (char& c : id) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  db::Transaction tx(company);
  db::Table pass(company, "PASS");
  pass.setIndex("ID");
  pass.open();
  if (id.empty() || !pass.findKey({db::Value(id)})) {
    throw Error("The user " + id + " is not in the company's user table PASS.");
  }
  const std::string hash = app::hashPassword(password);
  checkWidth(pass, "PASSWORD", hash);
  pass.edit();
  pass.field("PASSWORD").setString(hash);
  pass.post();
  // A password set anew ends a refusal after wrong passwords.
  app::LoginAttempts(company).clear(pass.field("ID").asString());
  tx.commit();
}

int setAdministratorPassword(db::Connection& company, std::string_view password) {
  checkNewPassword(password);
  db::Transaction tx(company);
  db::Table para(company, "PAYPARA1");
  para.setIndex("YEAR");
  para.open();
  int rows = 0;
  for (para.first(); !para.eof(); para.next()) {
    const std::string hash = app::hashPassword(password);
    checkWidth(para, "ADMIN_PASSWORD", hash);
    para.edit();
    para.field("ADMIN_PASSWORD").setString(hash);
    para.post();
    ++rows;
  }
  if (rows == 0) {
    throw Error(
        "The company has no company parameters (PAYPARA1): there is no administrator password to "
        "set.");
  }
  app::LoginAttempts(company).clear(app::kAdministratorId);
  tx.commit();
  return rows;
}

void setSuperUserPassword(const std::string& iniPath, std::string_view password) {
  checkNewPassword(password);
  std::string text;
  std::error_code ec;
  const bool existed = fs::exists(iniPath, ec);
  if (existed) {
    std::ifstream in(iniPath, std::ios::binary);
    if (!in) throw Error("Cannot read the settings file " + iniPath + ".");
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  const std::string updated =
      app::withIniValue(text, "SECURITY", "SUPERUSER_PASSWORD", app::hashPassword(password));
  // Written beside the file and renamed over it: a failure never leaves half a settings file.
  // It holds the super-user's hash: only its owner writes it, and others than the owner's group
  // do not read it (an existing file keeps stricter permissions).
  mode_t mode = S_IRUSR | S_IWUSR | S_IRGRP;
  struct stat st;
  if (existed && ::stat(iniPath.c_str(), &st) == 0) mode &= st.st_mode;
  const std::string temp = iniPath + ".new";
  fs::remove(temp, ec);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  bool written = fd >= 0 && ::fchmod(fd, mode) == 0;
  for (size_t done = 0; written && done < updated.size();) {
    const ssize_t n = ::write(fd, updated.data() + done, updated.size() - done);
    written = n > 0;
    done += written ? static_cast<size_t>(n) : 0;
  }
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) {
    fs::remove(temp, ec);
    throw Error("Cannot write the settings file " + iniPath + ".");
  }
  if (std::rename(temp.c_str(), iniPath.c_str()) != 0) {
    fs::remove(temp, ec);
    throw Error("Cannot write the settings file " + iniPath + ".");
  }
}

}  // namespace kalvo::passwd
