// Where the company list and a company's payroll database live.
#include "app/company_location.h"

#include "app/ini_file.h"
#include "platform/base/error.h"

namespace kalvo::app {

namespace {

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

BaseSettings readBaseSettings(const std::string& exeFolder) {
  BaseSettings s;
  // KALVO.ini is read from exeFolder; a non-empty DIR then moves the base folder. DATABASE.ini is
  // read afterwards, so it comes from the final base folder.
  s.baseFolder = withSlash(exeFolder);
  const IniFile kalvo = IniFile::load(s.baseFolder + "KALVO.ini");
  s.dictionary = kalvo.value("PATH", "DICTIONARY");
  const std::string dir = kalvo.value("PATH", "DIR");
  if (!dir.empty()) s.baseFolder = withSlash(dir);
  s.serverUrl = IniFile::load(s.baseFolder + "DATABASE.ini").value("SERVER", "URL");
  return s;
}

std::string companyListTarget(const BaseSettings& settings) {
  if (settings.onServer()) return withDatabase(settings.serverUrl, kServerCompanyListDatabase);
  return "sqlite:" + settings.baseFolder + "mcompany.db";
}

void checkCompanyCode(std::string_view code) {
  // An empty or all-space code has no non-space character, so find_first_not_of returns npos.
  if (code.find_first_not_of(' ') == std::string_view::npos) {
    throw Error("Invalid Blank Code !");
  }
  if (code.find('/') != std::string_view::npos || code.find('\\') != std::string_view::npos ||
      code.find("..") != std::string_view::npos || code.find('\0') != std::string_view::npos) {
    // The message cuts the code at its first NUL. With no NUL, find returns npos and substr keeps
    // the whole code.
    throw Error("The company code \"" + std::string(code.substr(0, code.find('\0'))) +
                "\" is not valid: a company code may not contain \"/\", \"\\\" or \"..\".");
  }
}

std::string defaultImportFolder(const std::string& baseFolder, std::string_view code,
                                const std::string& period) {
  checkCompanyCode(code);
  return baseFolder + "IMPORT/" + std::string(code) + "/" + period;
}

CompanyTarget companyTarget(const BaseSettings& settings, std::string_view code) {
  checkCompanyCode(code);
  CompanyTarget t;
  t.dataDictionary = settings.dataDictionary();
  if (settings.onServer()) {
    t.target = withDatabase(settings.serverUrl, serverDatabaseName(code));
    return t;
  }
  const std::string c(code);
  t.folder = settings.baseFolder + "COMPANY/" + c + "/";
  // In the data-dictionary layout the file is named after the code, so code AB gives
  // COMPANY/AB/AB.ADD; otherwise each company's file is payroll.db.
  t.target = "sqlite:" + t.folder + (t.dataDictionary ? c + ".ADD" : std::string("payroll.db"));
  return t;
}

std::string serverDatabaseName(std::string_view code) {
  std::string name = "kalvo_";
  for (char c : code) {
    // ASCII upper case is lowered by hand, and each non-alphanumeric byte becomes '_', so the
    // result does not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    name += isAlnum(c) ? c : '_';
  }
  return name;
}

std::string withDatabase(const std::string& serverUrl, std::string_view database) {
  const std::string db(database);
  for (const char* scheme : {"postgresql://", "postgres://"}) {
    if (serverUrl.rfind(scheme, 0) != 0) continue;
    const size_t authority = std::string(scheme).size();
    const size_t query = serverUrl.find('?', authority);
    const size_t slash = serverUrl.find('/', authority);
    const size_t end = query == std::string::npos ? serverUrl.size() : query;
    const size_t pathStart = (slash == std::string::npos || slash > end) ? end : slash;
    return serverUrl.substr(0, pathStart) + "/" + db + serverUrl.substr(end);
  }
  // Key/value form: libpq takes the last of repeated keywords.
  std::string out = serverUrl;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Trailing spaces are trimmed so that one space separates the appended keyword. An empty string
  // gives just "dbname=<db>".
  return out + (out.empty() ? "" : " ") + "dbname=" + db;
}

}  // namespace kalvo::app
