// Where the company list and the company databases live: the settings files, the company path
// in both layouts, server database names and refused company codes.
#include "app/company_location.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/ini_file.h"
#include "platform/base/error.h"
#include "support/temp_folder.h"

namespace kalvo::app {
namespace {

// Keeps the folder's path with a trailing '/', so a file name can be appended directly; write
// opens in binary so "\r\n" line ends reach the file as written.
struct TempFolder {
  test::TempFolder folder{"kalvo-location"};
  std::string path = folder.path() + "/";
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path + name, std::ios::binary) << text;
  }
};

TEST(IniFile, NamesMatchWithoutCaseAndValuesStayAsWritten) {
  // The text mixes "\r\n" and "\n" line ends, holds a ';' comment line, and has sections differing
  // only in case; lookups ignore case in section and key, drop the spaces around '=', split at the
  // first '=' only, and keep the value's case and inner spaces.
  const IniFile ini = IniFile::parse(
      "; settings\r\n[Path]\r\nDictionary = yes\r\ndir=/data/Base/\r\n[SERVER]\nURL=host=x "
      "dbname=y\n[other]\nDICTIONARY=YES\n");
  EXPECT_EQ(ini.value("PATH", "DICTIONARY"), "yes");
  EXPECT_EQ(ini.value("path", "DIR"), "/data/Base/");
  EXPECT_EQ(ini.value("server", "url"), "host=x dbname=y");
  // A missing key or section gives empty text, and has reports false.
  EXPECT_EQ(ini.value("PATH", "MISSING"), "");
  EXPECT_EQ(ini.value("NOSECTION", "DIR"), "");
  EXPECT_FALSE(ini.has("PATH", "MISSING"));
  // A file that cannot be read yields an IniFile that is not loaded instead of throwing.
  EXPECT_FALSE(IniFile::load("/nonexistent/KALVO.ini").loaded());
}

TEST(CompanyLocation, EmbeddedTargetsFollowTheDictionarySetting) {
  struct Case {
    const char* dictionary;
    const char* target;
    bool dictionaryConnection;
  };
  // Only the exact text "YES" selects the ACME.ADD dictionary file with a dictionary connection;
  // any other value, lower-case "yes" included, uses payroll.db in the company folder.
  const Case cases[] = {
      {"YES", "sqlite:/b/COMPANY/ACME/ACME.ADD", true},
      {"yes", "sqlite:/b/COMPANY/ACME/payroll.db", false},  // only exactly "YES"
      {"", "sqlite:/b/COMPANY/ACME/payroll.db", false},
      {"NO", "sqlite:/b/COMPANY/ACME/payroll.db", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dictionary);
    BaseSettings s;
    s.baseFolder = "/b/";
    s.dictionary = c.dictionary;
    const CompanyTarget t = companyTarget(s, "ACME");
    EXPECT_EQ(t.target, c.target);
    EXPECT_EQ(t.dataDictionary, c.dictionaryConnection);
    EXPECT_EQ(t.folder, "/b/COMPANY/ACME/");
    // The company list stays mcompany.db in the base folder whatever the dictionary setting.
    EXPECT_EQ(companyListTarget(s), "sqlite:/b/mcompany.db");
  }
}

TEST(CompanyLocation, ServerDatabasesAreNamedFromTheCode) {
  BaseSettings s;
  s.baseFolder = "/b/";
  s.serverUrl = "host=127.0.0.1 port=5432 user=pay dbname=postgres";
  // " dbname=..." is appended to the server's string, so it wins over the earlier dbname=postgres.
  EXPECT_EQ(companyListTarget(s), s.serverUrl + " dbname=kalvo_mcompany");
  const CompanyTarget t = companyTarget(s, "#Old-Co 2");
  // "#Old-Co 2" gives kalvo_ followed by _old_co_2: lower case, with '#', '-' and the space each
  // turned into '_'; no folder is used on a server.
  EXPECT_EQ(t.target, s.serverUrl + " dbname=kalvo__old_co_2");
  EXPECT_EQ(t.folder, "");
  EXPECT_EQ(serverDatabaseName("DEMO"), "kalvo_demo");

  struct Uri {
    const char* url;
    const char* expected;
  };
  const Uri uris[] = {
      {"postgresql://u@h:5432/postgres", "postgresql://u@h:5432/kalvo_demo"},
      {"postgresql://h", "postgresql://h/kalvo_demo"},
      {"postgres://h/db?sslmode=require", "postgres://h/kalvo_demo?sslmode=require"},
      {"postgresql://h?sslmode=disable", "postgresql://h/kalvo_demo?sslmode=disable"},
  };
  // In URI form the database replaces the path, or is added when there is none, and any query
  // string is kept after it.
  for (const Uri& u : uris) EXPECT_EQ(withDatabase(u.url, "kalvo_demo"), u.expected) << u.url;
}

TEST(CompanyLocation, CodesThatLeaveTheCompanyFolderAreRefused) {
  BaseSettings s;
  s.baseFolder = "/b/";
  // Parent references, either slash, an embedded NUL, empty and blank codes are each refused.
  const std::vector<std::string> refused = {"../X", "A/B", "A\\B", "..", std::string("A\0B", 3),
                                            "",     "  "};
  for (const std::string& code : refused) {
    SCOPED_TRACE(code);
    EXPECT_THROW(companyTarget(s, code), Error);
  }
  // A dot alone is accepted; only codes such as ".." or "../X" are refused.
  EXPECT_NO_THROW(companyTarget(s, "#OLD.1"));
  try {
    checkCompanyCode("../../etc");
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("not valid"), std::string::npos);
  }
}

TEST(CompanyLocation, DirReplacesTheBaseFolderAndDatabaseIniIsReadThere) {
  TempFolder exe;
  TempFolder other;
  // DIR is written without a trailing slash; baseFolder must come back with one.
  const std::string otherNoSlash = other.path.substr(0, other.path.size() - 1);
  exe.write("KALVO.ini", "[PATH]\r\nDICTIONARY=YES\r\nDIR=" + otherNoSlash + "\r\n");
  // The DATABASE.ini beside KALVO.ini is ignored; the one in the DIR folder is read, with section
  // and key in any case.
  exe.write("DATABASE.ini", "[SERVER]\r\nURL=host=ignored\r\n");
  other.write("DATABASE.ini", "[server]\r\nurl=host=db.example dbname=x\r\n");
  const BaseSettings s = readBaseSettings(exe.path);
  EXPECT_EQ(s.baseFolder, other.path);
  EXPECT_EQ(s.dictionary, "YES");
  EXPECT_EQ(s.serverUrl, "host=db.example dbname=x");

  TempFolder bare;  // no settings files at all
  // A folder passed without a trailing slash still becomes a baseFolder with one; no settings
  // files mean an empty dictionary and no server.
  const BaseSettings b = readBaseSettings(bare.path.substr(0, bare.path.size() - 1));
  EXPECT_EQ(b.baseFolder, bare.path);
  EXPECT_EQ(b.dictionary, "");
  EXPECT_FALSE(b.onServer());
}

}  // namespace
}  // namespace kalvo::app
