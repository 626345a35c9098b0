// LoginLock: a user's login in a company held by something that dies with the program that
// holds it, beside the PASS.LOCK flag that other programs read.
#pragma once

#include <memory>
#include <string>

namespace kalvo::db {
class Connection;
}

namespace kalvo::app {

// One user's login lock in one company database. While a program holds it, no other program
// can take it; it is released by release(), by the object's destruction, and, whatever way the
// program ends (killed, crashed, power cut), by the operating system or the database server.
class LoginLock {
 public:
  virtual ~LoginLock() = default;
  // Takes the lock; false when another live program (or another LoginLock of this program)
  // holds it. Throws kalvo::Error when the lock cannot be tried at all.
  [[nodiscard]] virtual bool tryTake() = 0;
  // Lets the lock go (nothing when it is not held).
  virtual void release() noexcept = 0;
  virtual bool held() const = 0;
};

// The login lock of `userId` in the company database `company`:
// - an embedded database: an advisory lock (flock) on the file "LOGIN_<user>.LCK" beside the
//   database file (the company folder), characters other than letters, digits, '_' and '-' of
//   the user ID written as %XX. The files stay in the folder; only their locks come and go.
// - a server: a session-level advisory lock of the company connection, keyed by the user ID;
//   it lives as long as the connection (which must outlive the lock).
std::unique_ptr<LoginLock> openLoginLock(db::Connection& company, const std::string& userId);

}  // namespace kalvo::app
