// LoginCheck: the login dialog's checks and the user's employee list at login.
#include "app/login_check.h"

#include <cstdio>
#include <ctime>

#include "app/import_run.h"
#include "app/password_hash.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"

namespace kalvo::app {

namespace {

bool allDigits(const std::string& s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string makePeriod(int year, int month) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d", year, month);
  return buf;
}

// After a login that the stored password `column` of the current row fitted: a value kept in
// the clear (or by a method no longer sound) is replaced by a new hash of the password. A column
// too narrow for a hash keeps what it holds, and a failure here leaves the login as it is: the
// next login tries again.
void renewStoredHash(db::Table& table, const char* column, const std::string& password) {
  try {
    if (!needsNewHash(table.field(column).asString())) return;
    const std::string hash = hashPassword(password);
    if (!holdsHash(table.field(column), hash)) return;
    table.edit();
    table.field(column).setString(hash);
    table.post();
  } catch (const std::exception&) {
    if (table.state() == db::DatasetState::Edit) table.cancel();
  }
}

// A probe that the table exists (the login opens it as it shows; its failure reaches the user).
void probe(db::Connection& conn, const char* table) {
  db::Table t(conn, table);
  t.open();
}

}  // namespace

bool isValidPeriod(const std::string& period) {
  if (period.size() != 6 || !allDigits(period)) return false;
  const int month = std::stoi(period.substr(4, 2));
  return month >= 1 && month <= 12;
}

std::string nextPeriod(const std::string& period) {
  if (!isValidPeriod(period)) return period;
  const int year = std::stoi(period.substr(0, 4));
  const int month = std::stoi(period.substr(4, 2));
  return month == 12 ? makePeriod(year + 1, 1) : makePeriod(year, month + 1);
}

std::string previousPeriod(const std::string& period) {
  if (!isValidPeriod(period)) return period;
  const int year = std::stoi(period.substr(0, 4));
  const int month = std::stoi(period.substr(4, 2));
  if (month == 1) return year > 0 ? makePeriod(year - 1, 12) : period;
  return makePeriod(year, month - 1);
}

std::string periodOf(DateTime day) { return makePeriod(day.year(), day.month()); }

LoginCheck::LoginCheck(db::Connection& company, db::Table& coSetup, engine::Ui& ui,
                       std::string superUserPasswordHash)
    : conn_(company),
      coSetup_(coSetup),
      ui_(ui),
      superUserPasswordHash_(std::move(superUserPasswordHash)),
      pass_(company, "PASS"),
      employee_(company, "EMPLOYEE"),
      empserv_(company, "EMPSERV"),
      attemptsDb_(company),
      clock_([] { return static_cast<int64_t>(std::time(nullptr)); }) {
  pass_.setIndex("ID");
  employee_.setIndex("EMP_NO");
  empserv_.setIndex("EMP_NO;USERID");
}

void LoginCheck::formShow(LoginBoxes& boxes, const engine::LoginValues& previous, DateTime today) {
  probe(conn_, "PGRP_TRX");
  probe(conn_, "CYCLE");
  probe(conn_, "PQUERY");
  empserv_.open();
  employee_.open();
  pass_.open();
  boxes.cycle = "E";
  boxes.password.clear();
  idAtOpen_ = boxes.user;
  if (boxes.period.find_first_not_of(' ') == std::string::npos) {
    boxes.period = periodOf(today);
  } else {
    boxes.period = previous.editPeriod;
    boxes.cycle = previous.editCycle;
  }
  attempts_ = 1;
  succeeded_ = false;
  countedId_.clear();
  countedPassword_.clear();
  if (lockedId_.empty()) loginLock_.reset();
}

bool LoginCheck::findUser(const std::string& id) {
  if (id.empty()) return false;
  if (!pass_.isOpen()) pass_.open();
  if (!pass_.findKey({db::Value(id)})) return false;
  pass_.refresh();
  return true;
}

void LoginCheck::userChanged(LoginBoxes& boxes, DateTime today) {
  if (!findUser(boxes.user)) return;
  boxes.period = pass_.field("PERIOD").asString();
  boxes.cycle = pass_.field("CYCLE").asString();
  if (boxes.period.find_first_not_of(' ') == std::string::npos) {
    boxes.period = std::to_string(today.year()) + "01";
    boxes.cycle = "E";
  }
}

bool LoginCheck::periodExit(const std::string& period) {
  if (isValidPeriod(period)) return true;
  ui_.message("Invalid Period !");
  return false;
}

bool LoginCheck::administratorAccepts(const std::string& password) {
  // Without a company-parameter row, or with no administrator password set, there is nothing to
  // check against: the built-in administrator is refused rather than let in without a password.
  coSetup_.first();
  if (coSetup_.eof()) return false;
  const std::string stored = coSetup_.field("ADMIN_PASSWORD").asString();
  return !stored.empty() && storedPasswordFits(password, stored);
}

void LoginCheck::renewAdministratorHash(const std::string& password) {
  // Every year's row that keeps this password in the clear, not only the one checked.
  bool checked = true;  // the first row is the one the password was checked against
  for (coSetup_.first(); !coSetup_.eof(); coSetup_.next(), checked = false) {
    if (checked || coSetup_.field("ADMIN_PASSWORD").asString() == password) {
      renewStoredHash(coSetup_, "ADMIN_PASSWORD", password);
    }
  }
  coSetup_.first();
}

bool LoginCheck::superUserSet() const { return isPasswordHash(superUserPasswordHash_); }

bool LoginCheck::superUserAccepts(const std::string& password) const {
  return passwordHashFits(password, superUserPasswordHash_);
}

LoginCheck::Verdict LoginCheck::verify(const std::string& id, const std::string& password,
                                       const std::function<bool()>& passwordFits) {
  const int64_t now = clock_();
  if (attemptsDb_.secondsLocked(id, now) > 0) return Verdict::Locked;
  if (passwordFits()) return Verdict::Fits;
  // A guess counts once: "&Login" and then the close box check the same typed password twice.
  // An empty password fits nobody, so it tells nothing, and it is what stands in the box after
  // the dialog itself changed the user box.
  const bool counted = id == countedId_ && password == countedPassword_;
  if (!password.empty() && !counted) {
    attemptsDb_.failed(id, now);
    countedId_ = id;
    countedPassword_ = password;
  }
  return Verdict::Wrong;
}

bool LoginCheck::refused(Verdict verdict, const std::string& id) {
  if (verdict == Verdict::Locked) {
    ui_.message(LoginAttempts::lockedMessage(id, attemptsDb_.secondsLocked(id, clock_())));
  } else if (verdict == Verdict::NoPassword) {
    ui_.message(noPasswordMessage(id));
  }
  return verdict == Verdict::Locked || verdict == Verdict::NoPassword;
}

LoginCheck::Verdict LoginCheck::verifyPassUser(const std::string& password) {
  const std::string id = pass_.field("ID").asString();
  const std::string stored = pass_.field("PASSWORD").asString();
  // An empty stored password is no password: it would let an empty one in.
  if (stored.empty()) return Verdict::NoPassword;
  return verify(id, password, [&] { return storedPasswordFits(password, stored); });
}

std::string LoginCheck::noPasswordMessage(const std::string& id) {
  return "User " + id + " has no password yet. Have one set with kalvo-passwd.";
}

LoginPress LoginCheck::loginPressed(const LoginBoxes& boxes, LoginFocus* focus) {
  bool fits = false;
  if (focus) *focus = LoginFocus::Password;
  if (findUser(boxes.user)) {
    const Verdict v = verifyPassUser(boxes.password);
    fits = v == Verdict::Fits;
    if (!fits && !refused(v, pass_.field("ID").asString())) ui_.message("Invalid Pasword !");
  } else if (boxes.user == kAdministratorId) {
    const Verdict v = verify(kAdministratorId, boxes.password,
                             [&] { return administratorAccepts(boxes.password); });
    fits = v == Verdict::Fits;
    if (!fits && !refused(v, kAdministratorId)) ui_.message("Invalid Password !");
  } else if (boxes.user == kSuperUserId && superUserSet()) {
    const Verdict v =
        verify(kSuperUserId, boxes.password, [&] { return superUserAccepts(boxes.password); });
    fits = v == Verdict::Fits;
    refused(v, kSuperUserId);
  } else {
    ui_.message("Invalid ID !");
    if (focus) *focus = LoginFocus::User;
  }
  if (fits) return LoginPress::Close;
  const bool third = attempts_ >= 3;
  ++attempts_;
  return third ? LoginPress::Fail : LoginPress::Stay;
}

bool LoginCheck::closeQuery(LoginBoxes& boxes, LoginFocus& focus) {
  focus = LoginFocus::None;
  // The import reads the period as a month: a login with any other period would post into a
  // period that does not exist.
  if (!isValidPeriod(boxes.period)) {
    ui_.message("Invalid Period !");
    focus = LoginFocus::Period;
    return false;
  }
  // The same for the cycle, with the list and message of the import that will use it.
  try {
    CheckPayCycle(boxes.cycle);
  } catch (const Error& e) {
    ui_.message(e.what());
    focus = LoginFocus::Cycle;
    return false;
  }
  const bool inPass = findUser(boxes.user);
  bool builtIn = false;
  if (!inPass &&
      ((boxes.user == kSuperUserId && superUserSet()) || boxes.user == kAdministratorId)) {
    const std::string id = boxes.user;
    const Verdict v = verify(id, boxes.password, [&] {
      return id == kSuperUserId ? superUserAccepts(boxes.password)
                                : administratorAccepts(boxes.password);
    });
    if (refused(v, id)) {
      focus = LoginFocus::Password;
      return false;
    }
    builtIn = v == Verdict::Fits;
  }
  if (builtIn) {
    userId_ = boxes.user;
    printerName_.clear();
    attemptsDb_.clear(userId_);
    if (boxes.user == kAdministratorId) renewAdministratorHash(boxes.password);
  } else {
    if (!inPass) {
      ui_.message("Unauthorized user");
      focus = LoginFocus::User;
      return false;
    }
    // The user as PASS holds it: the ID that the password was checked for names the login's
    // lock and its failure count, whatever blanks the box added.
    const std::string id = pass_.field("ID").asString();
    const DateTime expired = pass_.field("EXPIRED_DATE").asDate();
    if (!expired.isEmpty() && expired < pass_.field("ACCESS_DATE").asDate()) {
      ui_.message("Password already expired !");
      return false;
    }
    const Verdict v = verifyPassUser(boxes.password);
    if (refused(v, id)) {
      focus = LoginFocus::Password;
      return false;
    }
    if (v != Verdict::Fits) {
      ui_.message("Invalid Password!");
      focus = LoginFocus::Password;
      return false;
    }
    if (!takeLoginLock(id)) {
      ui_.message("User already logged in!");
      boxes.user = idAtOpen_;
      boxes.password.clear();
      focus = LoginFocus::User;
      return false;
    }
    userId_ = id;
    printerName_ = pass_.field("PRINTER").asString().empty()
                       ? std::string()
                       : pass_.field("PRINTERNAME").asString();
    pass_.edit();
    pass_.field("PERIOD").setString(boxes.period);
    pass_.field("CYCLE").setString(boxes.cycle);
    pass_.field("LOCK").setString("T");
    pass_.field("ACCESS_DATE").setDate(DateTime::now());
    pass_.post();
    lockedId_ = userId_;
    attemptsDb_.clear(userId_);
    renewStoredHash(pass_, "PASSWORD", boxes.password);
  }
  if (splash_) splash_(true);
  try {
    fillUserServiceRows(userId_);
  } catch (...) {
    if (splash_) splash_(false);
    // The login did not complete: the user must not stay marked as logged in.
    try {
      releaseLock();
    } catch (...) {
    }
    throw;
  }
  if (splash_) splash_(false);
  succeeded_ = true;
  return true;
}

void LoginCheck::fillUserServiceRows(const std::string& userId) {
  if (!employee_.isOpen()) employee_.open();
  if (!empserv_.isOpen()) empserv_.open();
  db::Transaction tx(conn_);
  for (employee_.first(); !employee_.eof(); employee_.next()) {
    const std::string empNo = employee_.field("EMP_NO").asString();
    // A row that exists already holds these two values.
    if (empserv_.findKey({db::Value(empNo), db::Value(userId)})) continue;
    empserv_.append();
    empserv_.field("EMP_NO").setString(empNo);
    empserv_.field("USERID").setString(userId);
    empserv_.post();
  }
  tx.commit();
}

void LoginCheck::releaseLock() {
  if (lockedId_.empty()) {
    if (loginLock_) loginLock_->release();  // a login that did not complete
    return;
  }
  const std::string id = lockedId_;
  lockedId_.clear();
  // The flag goes back before the lock is let go, so that a program that takes the lock next
  // never sees this login's "T".
  struct LetGo {
    std::unique_ptr<LoginLock>& lock;
    ~LetGo() {
      if (lock) lock->release();
    }
  } letGo{loginLock_};
  if (!findUser(id)) return;
  pass_.edit();
  pass_.field("LOCK").setString("F");
  pass_.post();
}

bool LoginCheck::takeLoginLock(const std::string& id) {
  // A lock of an attempt that failed after taking it is this program's own: let it go first.
  if (lockedId_.empty()) loginLock_.reset();
  std::unique_ptr<LoginLock> lock = openLoginLock(conn_, id);
  if (!lock->tryTake()) return false;
  if (pass_.field("LOCK").asString() == "T") {
    const std::string note = "The login of user " + id +
                             " was still marked although no program held it (the program " +
                             "ended without logging out); the stale login was cleared.";
    if (notice_) {
      notice_(note);
    } else {
      std::fprintf(stderr, "kalvo: %s\n", note.c_str());
    }
  }
  loginLock_ = std::move(lock);
  return true;
}

}  // namespace kalvo::app
