// kalvo-passwd: a user's, the administrator's and the super-user's password set as hashes that
// the login then accepts; refusals that change nothing; the settings file kept as it was; the
// command itself with piped input and at a terminal without echo.
#include "password_setting.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/app_settings.h"
#include "app/company_session.h"
#include "app/ini_file.h"
#include "app/login_check.h"
#include "app/password_hash.h"
#include "demo_company.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/schema.h"
#include "platform/db/table.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"

namespace kalvo::passwd {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; if the file cannot be opened, nothing is copied and the result is
// an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The demo base folder (a few employees) in a temporary folder, and the company DEMO opened as
// the program opens it.
class PasswordSettingTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh demo base with three employees and DEMO already open, so the
  // demo passwords ("demo" for CLERK and ADMIN, and for the administrator) hold at the start of
  // every test.
  PasswordSettingTest() {
    demo::DemoOptions options;
    options.base = base_;
    options.employees = 3;
    demo::writeDemoBase(options);
    open();
  }
  // The session is dropped before the directory that opened it, never the other way round.
  ~PasswordSettingTest() override {
    session_.reset();
    directory_.reset();
  }
  // Resetting the session first closes the old connection before the settings are read again;
  // rereading KALVO.ini is what makes a newly set super-user hash reach the login.
  void open() {
    session_.reset();
    const app::BaseSettings base = app::readBaseSettings(base_);
    directory_ = std::make_unique<app::CompanyDirectory>(base, app::readAppSettings(base_, base));
    session_ = directory_->openCompany("DEMO");
  }
  db::Connection& company() { return session_->connection(); }
  // Looks up the row whose `key` column equals `value` and returns `column` as text; a missing row
  // gives "(no row)", so it cannot be mistaken for an empty stored value.
  std::string stored(const char* table, const char* key, const char* value, const char* column) {
    db::Table t(company(), table);
    t.open();
    if (!t.locate({key}, {db::Value(value)}, false)) return "(no row)";
    return t.field(column).asString();
  }
  // Whether the login (both of its checks) lets `user` in with `password`.
  bool logsIn(const std::string& user, const std::string& password) {
    // Runs the same steps as the login form, with a fixed date so that every call sees the same
    // day.
    test::RecordingUi ui;
    app::LoginCheck check(company(), session_->coSetup(), ui,
                          directory_->settings().superUserPasswordHash);
    app::LoginBoxes boxes;
    check.formShow(boxes, {}, DateTime::fromYmd(2015, 3, 9));
    boxes.user = user;
    boxes.password = password;
    app::LoginFocus focus;
    // Both checks must pass: the button has to close the form, and the close query has to accept
    // the boxes.
    const bool in =
        check.loginPressed(boxes) == app::LoginPress::Close && check.closeQuery(boxes, focus);
    // Releasing the login lock lets the next call take it again; without this, a second login in
    // the same test could be refused for that reason alone.
    check.releaseLock();
    return in;
  }
  // Runs kalvo-passwd with `input` as its standard input; returns its exit status, and its
  // output in `output`.
  int runTool(const std::string& args, const std::string& input, std::string& output) {
    // The input goes through a file so the tool reads it as piped standard input; standard error
    // is sent to the same output file, so `output` holds messages from both streams.
    const std::string in = dir_ + "/in", out = dir_ + "/out";
    std::ofstream(in, std::ios::binary) << input;
    const int status = std::system(
        (std::string(KALVO_PASSWD_TOOL) + " " + args + " <" + in + " >" + out + " 2>&1").c_str());
    output = readFile(out);
    // A tool ended by a signal gives -1, which no expected status in these tests matches.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Members are initialised in declaration order, so the temporary folder exists before dir_ and
  // base_ take its path.
  test::TempFolder tmp_{"kalvo-passwdtest"};
  std::string dir_ = tmp_.path(), base_ = dir_ + "/base/";
  std::unique_ptr<app::CompanyDirectory> directory_;
  std::unique_ptr<app::CompanySession> session_;
};

TEST_F(PasswordSettingTest, UserAndAdministratorPasswordsAreStoredAsHashesTheLoginAccepts) {
  ASSERT_TRUE(logsIn("CLERK", "demo"));
  setUserPassword(company(), "clerk", "N3w-pass");  // typed as the login box would upper-case
  // The stored value must be a hash, not the password typed.
  const std::string hash = stored("PASS", "ID", "CLERK", "PASSWORD");
  EXPECT_TRUE(app::isPasswordHash(hash));
  EXPECT_TRUE(logsIn("CLERK", "N3w-pass"));
  // Once the new password is set, the old one is refused.
  EXPECT_FALSE(logsIn("CLERK", "demo"));
  EXPECT_TRUE(logsIn("ADMIN", "demo"));  // the other user keeps hers

  // The result counts the PAYPARA1 rows that were changed, and the loop below checks two years.
  EXPECT_EQ(setAdministratorPassword(company(), "Adm-9"), 2);
  for (const char* year : {"2014", "2015"}) {
    SCOPED_TRACE(year);
    EXPECT_TRUE(app::passwordHashFits("Adm-9", stored("PAYPARA1", "YEAR", year, "ADMIN_PASSWORD")));
  }
  // The administrator logs in as VOBLIX with the password set above.
  EXPECT_TRUE(logsIn("VOBLIX", "Adm-9"));
  EXPECT_FALSE(logsIn("VOBLIX", "demo"));
}

// A user refused after three wrong passwords, and the administrator, may log in again as soon as
// a password is set anew.
TEST_F(PasswordSettingTest, SettingAPasswordEndsARefusalAfterWrongOnes) {
  for (const char* user : {"CLERK", "VOBLIX"}) {
    SCOPED_TRACE(user);
    // Three wrong guesses start the refusal, and after that even the right password is refused.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(logsIn(user, "guess"));
    EXPECT_FALSE(logsIn(user, std::string(user) == "CLERK" ? "demo" : "Adm-9"));
  }
  setUserPassword(company(), "CLERK", "N3w-pass");
  EXPECT_EQ(setAdministratorPassword(company(), "Adm-9"), 2);
  EXPECT_TRUE(logsIn("CLERK", "N3w-pass"));
  EXPECT_TRUE(logsIn("VOBLIX", "Adm-9"));
}

TEST_F(PasswordSettingTest, RefusalsChangeNothing) {
  const std::string before = stored("PASS", "ID", "CLERK", "PASSWORD");
  struct Case {
    const char* name;
    const char* user;  // nullptr: the administrator
    const char* password;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "CLERK", "", "A password cannot be empty."},
      {"longer than the login takes", "CLERK", "thirteen-char",
       "A password has at most 12 characters (the login takes no more)."},
      {"unknown user", "NOBODY", "pw", "The user NOBODY is not in the company's user table PASS."},
      {"administrator, empty", nullptr, "", "A password cannot be empty."},
  };
  // A case that throws no Error reaches ADD_FAILURE; a case that throws must give exactly its
  // message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      if (c.user) {
        setUserPassword(company(), c.user, c.password);
      } else {
        setAdministratorPassword(company(), c.password);
      }
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // None of the refused calls changed the clerk's stored password.
  EXPECT_EQ(stored("PASS", "ID", "CLERK", "PASSWORD"), before);

  // With PAYPARA1 empty there is no row to take the administrator password, and the call throws
  // instead of returning 0.
  db::Query none(company(), "DELETE FROM PAYPARA1");
  none.execute();
  EXPECT_THROW(setAdministratorPassword(company(), "pw"), Error);
}

// A database whose password column is still 12 wide would keep a cut hash, and the user could
// never log in again: the tool refuses instead.
TEST_F(PasswordSettingTest, NarrowPasswordColumnIsRefused) {
  // Builds a copy of the PASS definition with a PASSWORD column only 12 wide. The schema cache is
  // cleared after the drop so that the connection reads the new width instead of the old one.
  db::TableDef narrow = *db::findTableDef("PASS");
  for (db::ColumnDef& col : narrow.columns) {
    if (col.name == "PASSWORD") col.width = 12;
  }
  company().dropTable("PASS");
  company().clearSchemaCache();
  db::createTable(company(), narrow);
  db::Query add(company(), "INSERT INTO PASS (ID, PASSWORD, LOCK) VALUES ('CLERK', 'demo', 'F')");
  add.execute();
  try {
    setUserPassword(company(), "CLERK", "N3w-pass");
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "The column PASSWORD of PASS holds 12 characters, too few for a password hash; "
                 "widen it to 128 characters first.");
  }
  // The plain "demo" written above is still there, so the refusal left the row untouched.
  EXPECT_EQ(stored("PASS", "ID", "CLERK", "PASSWORD"), "demo");
}

TEST(IniValue, SetsTheKeyAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"empty file", "", "[SECURITY]\nSUPERUSER_PASSWORD=H\n"},
      {"no such section, CR LF kept", "[PATH]\r\nDIR=\r\n",
       "[PATH]\r\nDIR=\r\n\r\n[SECURITY]\r\nSUPERUSER_PASSWORD=H\r\n"},
      {"replaced in any letter case, blanks and all", "[Security]\n superuser_password = old \n",
       "[Security]\nSUPERUSER_PASSWORD=H\n"},
      {"added at the end of its section",
       "[SECURITY]\nOTHER=1\n\n[PATH]\nSUPERUSER_PASSWORD=keep\n",
       "[SECURITY]\nOTHER=1\nSUPERUSER_PASSWORD=H\n\n[PATH]\nSUPERUSER_PASSWORD=keep\n"},
      {"a comment is no entry", "[SECURITY]\n;SUPERUSER_PASSWORD=x\n",
       "[SECURITY]\n;SUPERUSER_PASSWORD=x\nSUPERUSER_PASSWORD=H\n"},
      {"every entry replaced, so none of the old is read first",
       "[SECURITY]\nSUPERUSER_PASSWORD=a\n[SECURITY]\nSUPERUSER_PASSWORD=b\n",
       "[SECURITY]\nSUPERUSER_PASSWORD=H\n[SECURITY]\nSUPERUSER_PASSWORD=H\n"},
  };
  // withIniValue works on text only. It keeps the file's own line ends, CR LF included, and
  // matches section and key in any letter case and with blanks around them. It appends a missing
  // key at the end of its section, before the blank line, and adds a missing section after a blank
  // line. Lines starting with ';' do not count as entries. An empty file comes out with LF ends.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::withIniValue(c.text, "SECURITY", "SUPERUSER_PASSWORD", "H"), c.expected);
  }
}

TEST_F(PasswordSettingTest, SuperUserPasswordGoesIntoTheSettingsAsAHash) {
  // GLORBINK is refused before any super-user password exists.
  EXPECT_FALSE(logsIn("GLORBINK", "Su-7"));  // the demo sets none
  const std::string ini = base_ + "KALVO.ini";
  ::chmod(ini.c_str(), S_IRUSR | S_IWUSR);
  setSuperUserPassword(ini, "Su-7");
  const std::string text = readFile(ini);
  EXPECT_EQ(text.find("Su-7"), std::string::npos);
  // rfind with position 0 tests whether the text starts with the given lines: the file still
  // begins with its [PATH] section and its CR LF line ends.
  EXPECT_EQ(text.rfind("[PATH]\r\nDICTIONARY=\r\nDIR=\r\n", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Reopening rereads KALVO.ini, so the directory's settings now carry the new hash.
  open();
  EXPECT_TRUE(app::isPasswordHash(directory_->settings().superUserPasswordHash));
  EXPECT_TRUE(logsIn("GLORBINK", "Su-7"));
  EXPECT_FALSE(logsIn("GLORBINK", "demo"));
}

TEST_F(PasswordSettingTest, CommandReadsAPipedPasswordAndNeverPrintsIt) {
  std::string out;
  EXPECT_EQ(runTool("--base " + base_ + " --company DEMO --user CLERK", "Pipe-4\n", out), 0) << out;
  EXPECT_EQ(out, "The password of user CLERK of company DEMO is set.\n");
  EXPECT_TRUE(logsIn("CLERK", "Pipe-4"));
  // Refused: the message, a failing status, nothing changed.
  EXPECT_EQ(runTool("--base " + base_ + " --company DEMO --user CLERK", "\n", out), 1);
  EXPECT_EQ(out, "kalvo-passwd: A password cannot be empty.\n");
  // An unknown company fails, and the password read from the pipe must not appear in what the tool
  // prints.
  EXPECT_EQ(runTool("--base " + base_ + " --company NOPE --administrator", "Pipe-4\n", out), 1);
  EXPECT_EQ(out.find("Pipe-4"), std::string::npos) << out;
  // Mixing --super-user with --company gives status 2, which is different from the 1 given for a
  // refused password.
  EXPECT_EQ(runTool("--base " + base_ + " --super-user --company DEMO", "", out), 2);
  // After the refusals, CLERK still has the password set through the pipe.
  EXPECT_TRUE(logsIn("CLERK", "Pipe-4"));
}

// Runs kalvo-passwd on a pseudo-terminal, answering each prompt; returns the exit status and
// everything the terminal showed in `shown`.
int runAtTerminal(const std::vector<std::string>& args, const std::vector<std::string>& answers,
                  std::string& shown) {
  int master = -1;
  // forkpty gives the child a new pseudo-terminal as its controlling terminal and as its standard
  // streams; the parent reads and writes the other end through `master`.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KALVO_PASSWD_TOOL));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // If exec fails, _exit ends the child at once with 127, without running the parent's exit
    // handlers or test framework a second time.
    _exit(127);
  }
  shown.clear();
  size_t answered = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // Answer a prompt once it has been shown in full.
    const size_t prompts = (shown.find("New password: ") != std::string::npos ? 1 : 0) +
                           (shown.find("Again: ") != std::string::npos ? 1 : 0);
    // `shown` only grows, so each prompt is counted once from the moment it appears; `answered`
    // makes sure each answer is sent only once and no more answers are sent than were given.
    if (answered < prompts && answered < answers.size()) {
      const std::string line = answers[answered++] + "\n";
      if (write(master, line.data(), line.size()) < 0) break;
    }
    pollfd p{master, POLLIN, 0};
    // The one-second poll timeout lets the 30-second deadline be checked even when the program
    // prints nothing.
    if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 1000) < 0) break;
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    char buf[256];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // the program ended (EIO once the terminal's last user is gone)
    shown.append(buf, static_cast<size_t>(n));
  }
  // Closing the master end before waitpid makes sure the child is reaped after it ends.
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PasswordSettingTest, CommandAsksTwiceAtATerminalWithoutEcho) {
  const std::vector<std::string> args = {"--base", base_, "--company", "DEMO", "--user", "CLERK"};
  std::string shown;
  // Two different answers give status 1 and the differ message. Neither typed text appears in
  // `shown`, because the terminal does not echo, and CLERK keeps "demo".
  EXPECT_EQ(runAtTerminal(args, {"Tty-5", "Tty-6"}, shown), 1) << shown;
  EXPECT_NE(shown.find("The two passwords differ; nothing was changed."), std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("Tty-"), std::string::npos) << shown;
  EXPECT_TRUE(logsIn("CLERK", "demo"));

  // Two equal answers succeed. Both prompts were shown, the password was never echoed, and CLERK
  // now logs in with it.
  EXPECT_EQ(runAtTerminal(args, {"Tty-5", "Tty-5"}, shown), 0) << shown;
  EXPECT_NE(shown.find("New password: "), std::string::npos);
  EXPECT_NE(shown.find("Again: "), std::string::npos);
  EXPECT_EQ(shown.find("Tty-5"), std::string::npos) << shown;
  EXPECT_TRUE(logsIn("CLERK", "Tty-5"));
}

}  // namespace
}  // namespace kalvo::passwd
