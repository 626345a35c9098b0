// AppSettings: reading the site's secrets from the settings files.
#include "app/app_settings.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "app/ini_file.h"

namespace kalvo::app {

namespace {

// Assigns only when the key is present, so a missing key leaves the field as it was (empty for a
// fresh AppSettings).
void readInto(const IniFile& ini, const char* section, const char* key, std::string& value) {
  if (ini.has(section, key)) value = ini.value(section, key);
}

// Whether a libpq key/value string sets "user".
bool keyValueNamesUser(const std::string& conninfo) {
  size_t pos = 0;
  while ((pos = conninfo.find("user", pos)) != std::string::npos) {
    // A match counts only at the start of the string or after whitespace, so "dbuser=x" is
    // skipped. Spaces between the keyword and '=' are allowed, so "host=h user = me" matches.
    const bool startsWord = pos == 0 || std::isspace(static_cast<unsigned char>(conninfo[pos - 1]));
    size_t after = pos + 4;
    while (after < conninfo.size() && conninfo[after] == ' ') ++after;
    if (startsWord && after < conninfo.size() && conninfo[after] == '=') return true;
    // Advancing past this occurrence keeps the next find from returning the same position again.
    pos += 4;
  }
  return false;
}

// A value quoted for a key/value connection string.
std::string quoted(const std::string& value) {
  // Wraps the value in single quotes and backslash-escapes quotes and backslashes, so O'Neil
  // becomes 'O\'Neil'. Spaces or '=' in a password then stay inside one value.
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string percentEncoded(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    // Unreserved characters pass through, and every other byte becomes '%' plus its two hex
    // nibbles; '@' (0x40) gives "%40". A user or password therefore cannot break the URI's
    // authority apart.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

AppSettings readAppSettings(const std::string& exeFolder, const BaseSettings& base) {
  AppSettings s;
  std::string folder = exeFolder;
  // Adds a '/' only when missing, so "bin" and "bin/" both give "bin/KALVO.ini".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string kalvoIni = folder + "KALVO.ini";
  const IniFile kalvo = IniFile::load(kalvoIni);
  readInto(kalvo, "SECURITY", "SUPERUSER_PASSWORD", s.superUserPasswordHash);
  // A hash that anyone but the file's owner could have written opens nothing.
  struct stat st;
  // Runs only when a hash was read; if stat fails, the hash is kept. A mode such as 0664
  // (group-writable) clears it, while 0640 keeps it.
  if (!s.superUserPasswordHash.empty() && ::stat(kalvoIni.c_str(), &st) == 0 &&
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    s.superUserPasswordHash.clear();
    std::fprintf(stderr,
                 "kalvo: %s may be written by others than its owner, so its super-user password "
                 "is ignored; let only its owner write it (chmod 640).\n",
                 kalvoIni.c_str());
  }
  // Read from base.baseFolder, which a KALVO.ini [PATH] DIR may have moved away from exeFolder.
  const IniFile database = IniFile::load(base.baseFolder + "DATABASE.ini");
  readInto(database, "SERVER", "USER", s.databaseUser);
  readInto(database, "SERVER", "PASSWORD", s.databasePassword);
  return s;
}

std::string withLogin(const std::string& target, const AppSettings& settings) {
  const bool hasUser = !settings.databaseUser.empty();
  const bool hasPassword = !settings.databasePassword.empty();
  // Embedded "sqlite:" targets, and a site with neither user nor password, get the target back
  // unchanged.
  if (target.rfind("sqlite:", 0) == 0 || (!hasUser && !hasPassword)) return target;
  for (const char* scheme : {"postgresql://", "postgres://"}) {
    if (target.rfind(scheme, 0) != 0) continue;
    const size_t authority = std::string(scheme).size();
    // The authority runs from the scheme to the first '/' or '?'. An '@' there, or "user=" in the
    // query, means the URI already names a login, and it is returned unchanged.
    const size_t end = target.find_first_of("/?", authority);
    const std::string host =
        target.substr(authority, end == std::string::npos ? std::string::npos : end - authority);
    const size_t query = target.find('?');
    if (host.find('@') != std::string::npos ||
        (query != std::string::npos && target.find("user=", query) != std::string::npos)) {
      return target;
    }
    if (!hasUser) {
      // Only a password: libpq takes it as a parameter, the user being its own default.
      return target + (query == std::string::npos ? "?" : "&") +
             "password=" + percentEncoded(settings.databasePassword);
    }
    std::string login = percentEncoded(settings.databaseUser);
    if (hasPassword) login += ":" + percentEncoded(settings.databasePassword);
    return target.substr(0, authority) + login + "@" + target.substr(authority);
  }
  // Anything else is taken as a key/value string. When it already sets user, nothing is added, not
  // even the password.
  if (keyValueNamesUser(target)) return target;
  std::string out = target;
  if (hasUser) out += " user=" + quoted(settings.databaseUser);
  if (hasPassword) out += " password=" + quoted(settings.databasePassword);
  return out;
}

}  // namespace kalvo::app
