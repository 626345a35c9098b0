// LoginAttempts: failed logins counted per user in the company database, so that the rule of
// three attempts holds whatever program or dialog checks a password, and across restarts.
#pragma once

#include <cstdint>
#include <string>

namespace kalvo::db {
class Connection;
}

namespace kalvo::app {

// The failed logins of each user, in the company's table LOGIN_FAILURES (user ID, failures in a
// row, time of the last one). The table is made at the first failure when the database lacks it,
// so databases made before it keep working. The connection must outlive the object.
class LoginAttempts {
 public:
  // Failures in a row after which a user is refused, and for how long (seconds).
  static constexpr int kMaxFailures = 3;
  static constexpr int64_t kLockSeconds = 15 * 60;

  explicit LoginAttempts(db::Connection& company) : conn_(company) {}

  // The seconds for which `userId` is still refused at `now` (seconds since 1970); 0 when the
  // user may try a password. Throws kalvo::DbError when the table cannot be read.
  int64_t secondsLocked(const std::string& userId, int64_t now);
  // Counts a wrong password of `userId` at `now`. A count that had reached the limit (its
  // lock over, or no check would have been made) starts again at one.
  void failed(const std::string& userId, int64_t now);
  // Forgets the user's failures (a successful login, a password set anew).
  void clear(const std::string& userId);

  // The message for a user refused for `seconds` more.
  static std::string lockedMessage(const std::string& userId, int64_t seconds);

 private:
  bool tableExists();
  db::Connection& conn_;
};

}  // namespace kalvo::app
