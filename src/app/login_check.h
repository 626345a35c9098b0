// LoginCheck: the checks of the login dialog (user table PASS, the two built-in identities,
// lock, expiry, three attempts, the pay period) and the user's employee list at login.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/login_attempts.h"
#include "app/login_lock.h"
#include "engine/login_values.h"
#include "engine/ui.h"
#include "platform/base/date_time.h"
#include "platform/db/table.h"

namespace kalvo::app {

// The built-in administrator (checked against the company parameters' administrator password)
// and the special super-user (checked against the super-user password hash of the settings;
// without one that ID is refused like any unknown ID).
inline constexpr const char* kAdministratorId = "VOBLIX";
inline constexpr const char* kSuperUserId = "GLORBINK";

// The texts of the login dialog's boxes.
struct LoginBoxes {
  std::string user = kAdministratorId;
  std::string password;
  std::string period;  // "YYYYMM"
  std::string cycle;   // "E", "M" or as typed
};

// What a press of "&Login" leads to.
enum class LoginPress {
  Stay,   // refused with its message; the dialog stays open
  Close,  // the password fits: the dialog tries to close, which runs closeQuery()
  Fail    // the third refused press: the login has failed and the dialog closes
};

// Which box a refused close puts the focus on.
enum class LoginFocus { None, User, Password, Period, Cycle };

// Periods "YYYYMM": the next and the previous month (the year rolls at December and January).
// A text that is not six digits with a month 1..12 comes back unchanged.
std::string nextPeriod(const std::string& period);
std::string previousPeriod(const std::string& period);
// Whether the text is six digits whose last two form a month from 1 to 12.
bool isValidPeriod(const std::string& period);
// The current month as "YYYYMM".
std::string periodOf(DateTime day);

// The login checks of one login dialog on a company database. Messages go to the Ui. The
// tables and the company-parameter cursor must outlive the object.
class LoginCheck {
 public:
  // `coSetup` is the company-parameter cursor (PAYPARA1 by year at its first row) whose
  // ADMIN_PASSWORD checks the built-in administrator. `superUserPasswordHash` is the settings'
  // hash for the special super-user ("" or a value that is no hash: no super-user).
  // Stored passwords are checked by their hashes; one still kept in the clear is compared as it
  // is and replaced by its hash at the login that it lets in.
  LoginCheck(db::Connection& company, db::Table& coSetup, engine::Ui& ui,
             std::string superUserPasswordHash);
  LoginCheck(const LoginCheck&) = delete;
  LoginCheck& operator=(const LoginCheck&) = delete;

  // FormShow: opens the login's tables; cycle "E", empty password, attempt count 1; a blank
  // period becomes the current month, otherwise period and cycle come from `previous` (the
  // import window's hidden boxes of the last attempt). Never puts a stored password in a box.
  void formShow(LoginBoxes& boxes, const engine::LoginValues& previous, DateTime today);

  // EditUserChange: a user of PASS brings the period and cycle of the last login (January of
  // the current year and "E" when the stored period is blank).
  void userChanged(LoginBoxes& boxes, DateTime today);

  // EditPeriodExit: shows "Invalid Period !" and returns false when the month is not 1 to 12.
  bool periodExit(const std::string& period);

  // BitBtn1Click: the first check of the user and password; counts the attempt. A wrong
  // password checked here or in closeQuery() counts in the company's failed-login count
  // (LoginAttempts): after three in a row the user is refused for 15 minutes, with a message,
  // without the password being checked. A password counts once however many checks read it (the
  // same user and password checked again in this showing of the dialog is not counted again),
  // and an empty one, which fits no user, is not counted. A PASS user whose stored password is
  // empty is refused. On a refusal `focus`, when given, names the box to retype (the user box
  // for an unknown ID, else the password box).
  LoginPress loginPressed(const LoginBoxes& boxes, LoginFocus* focus = nullptr);

  // FormCloseQuery when the dialog closes other than by "&Logout": true when the login
  // succeeds (the dialog may close). On a refusal the message is shown and `focus` names the box
  // to focus. A user already logged in puts the ID shown at opening back into the user box and
  // empties the password box: the password typed for one user is never checked for another
  // that nobody typed. On success the PASS row is stamped and locked, the
  // user's printer is noted and the user's employee list is completed.
  bool closeQuery(LoginBoxes& boxes, LoginFocus& focus);

  // FillUserServiceRows: makes sure that EMPSERV holds a row (EMP_NO, user) for every employee.
  void fillUserServiceRows(const std::string& userId);

  // Releases the lock that this login set (PASS.LOCK back to "F" and its login lock), when it
  // set one. Another user's lock is never touched.
  void releaseLock();

  bool succeeded() const { return succeeded_; }
  // The user ID of the successful login.
  const std::string& userId() const { return userId_; }
  // The printer that the user's PASS row names ("" when the row asks for none).
  const std::string& printerName() const { return printerName_; }
  int attempts() const { return attempts_; }

  // Called with true before the employee list is filled at login and with false after it (the
  // windows show the splash meanwhile).
  void setSplash(std::function<void(bool shown)> splash) { splash_ = std::move(splash); }
  // Where the login notes what it did on its own (a stale login taken over); standard error
  // unless set.
  void setNotice(std::function<void(const std::string&)> notice) { notice_ = std::move(notice); }
  // The clock of the failed-login count (seconds since 1970); the system's unless set.
  void setClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

 private:
  // What checking a password of a known user came to.
  enum class Verdict { Fits, Wrong, NoPassword, Locked };
  // Checks `password` of `id` with `passwordFits` unless the user is refused for now; a wrong
  // one is counted, unless it is empty or the last one counted in this showing.
  Verdict verify(const std::string& id, const std::string& password,
                 const std::function<bool()>& passwordFits);
  // verify() for the current PASS row; NoPassword when it stores none.
  Verdict verifyPassUser(const std::string& password);
  // Shows the message of a refusal that is not a wrong password; true when it was one.
  bool refused(Verdict verdict, const std::string& id);
  static std::string noPasswordMessage(const std::string& id);
  bool findUser(const std::string& id);
  // Takes the login lock of the PASS user `id` (the current PASS row). False when a live
  // program holds it: the user is logged in. A LOCK "T" that no live program holds was left by
  // a program that ended without logging out; it is taken over, with a notice.
  bool takeLoginLock(const std::string& id);
  // Whether the password is the built-in administrator's (never when none is set).
  bool administratorAccepts(const std::string& password);
  // Whether the site set a super-user password, and whether `password` is it.
  bool superUserSet() const;
  bool superUserAccepts(const std::string& password) const;
  // After the administrator's login: the administrator password of each year's row that still
  // holds it in the clear becomes its hash.
  void renewAdministratorHash(const std::string& password);

  db::Connection& conn_;
  db::Table& coSetup_;
  engine::Ui& ui_;
  std::string superUserPasswordHash_;
  db::Table pass_;
  db::Table employee_;
  db::Table empserv_;
  int attempts_ = 1;
  bool succeeded_ = false;
  std::string userId_;
  std::string printerName_;
  std::string lockedId_;  // the PASS user whose lock this login set
  std::string idAtOpen_;  // the user box's text when the dialog showed
  // The user and password of the last wrong password counted in this showing of the dialog.
  std::string countedId_;
  std::string countedPassword_;
  std::function<void(bool)> splash_;
  std::function<void(const std::string&)> notice_;
  LoginAttempts attemptsDb_;
  std::function<int64_t()> clock_;
  std::unique_ptr<LoginLock> loginLock_;  // held from a PASS user's login to releaseLock()
};

}  // namespace kalvo::app
