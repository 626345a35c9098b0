// LoginLock: a login held by a file lock or a server session lock.
#include "app/login_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"

namespace kalvo::app {
namespace {

// The user ID as a file name part: letters, digits, '_' and '-' as they are, every other byte
// as %XX, so that no ID can name another folder or file.
std::string fileNamePart(const std::string& id) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : id) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// An advisory lock on a lock file. flock belongs to the open file, so a second open of the same
// file, in this program or another, cannot take it while the first holds it, and the kernel
// drops it when the file's last descriptor closes: at release, or when the program ends.
class FileLoginLock : public LoginLock {
 public:
  FileLoginLock(std::string path, std::string userId)
      : path_(std::move(path)), userId_(std::move(userId)) {}
  ~FileLoginLock() override { release(); }

  bool tryTake() override {
    if (fd_ >= 0) return true;
    // Users of the company share the folder: a file another user made may be read-only to us,
    // and a lock needs no more than reading. The file is the owner's and the group's to read and
    // write (0660), whatever the umask; others get no access.
    constexpr mode_t kMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP;
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kMode);
    if (fd < 0 && errno == EACCES) fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) != kMode) {
      ::fchmod(fd, kMode);  // the umask took bits of a file this user made (now or earlier)
    }
    if (fd < 0) {
      throw Error("The login of user " + userId_ + " cannot be recorded: the lock file " + path_ +
                      " cannot be opened.",
                  std::strerror(errno));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) return false;
      throw Error("The login of user " + userId_ + " cannot be recorded: the lock file " + path_ +
                      " cannot be locked.",
                  std::strerror(err));
    }
    fd_ = fd;
    return true;
  }

  void release() noexcept override {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the only descriptor drops the lock
    fd_ = -1;
  }

  bool held() const override { return fd_ >= 0; }

 private:
  std::string path_;
  std::string userId_;
  int fd_ = -1;
};

// Login locks on a server: the first key marks the lock as a login lock of this system, the
// second is a hash of the user ID. Two IDs with the same hash share a lock: a rare user is then
// refused while the other is logged in, as if still logged in.
constexpr int32_t kLoginLockClass = 0x4B4C4F47;  // "KLOG"

int32_t userKey(const std::string& id) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : id) h = (h ^ c) * 16777619u;
  return static_cast<int32_t>(h);
}

// A session-level advisory lock: the server drops it when the session ends, also when the
// program dies and its connection breaks.
class ServerLoginLock : public LoginLock {
 public:
  ServerLoginLock(db::Connection& conn, const std::string& userId)
      : conn_(conn), key_(userKey(userId)) {}
  ~ServerLoginLock() override { release(); }

  bool tryTake() override {
    if (held_) return true;
    held_ = call("pg_try_advisory_lock");
    return held_;
  }

  void release() noexcept override {
    if (!held_) return;
    held_ = false;
    try {
      call("pg_advisory_unlock");
    } catch (...) {
      // A broken connection has dropped the lock with its session.
    }
  }

  bool held() const override { return held_; }

 private:
  // Calls the server's advisory-lock function `function` (a fixed name, never from outside)
  // on this lock's keys; true when it answers true.
  bool call(const std::string& function) {
    db::Query q(conn_, "SELECT CASE WHEN " + function +
                           "(CAST(:CLASS AS integer), CAST(:KEY AS integer)) THEN 1 ELSE 0 END "
                           "AS DONE");
    q.setParam("CLASS", static_cast<int64_t>(kLoginLockClass));
    q.setParam("KEY", static_cast<int64_t>(key_));
    q.open();
    return !q.eof() && q.field("DONE").asInt() == 1;
  }

  db::Connection& conn_;
  int32_t key_;
  bool held_ = false;
};

}  // namespace

std::unique_ptr<LoginLock> openLoginLock(db::Connection& company, const std::string& userId) {
  if (company.dialect() == db::Dialect::Postgres) {
    return std::make_unique<ServerLoginLock>(company, userId);
  }
  // An embedded database's display name is "sqlite:" and its file's path.
  std::string file = company.displayName();
  if (file.rfind("sqlite:", 0) == 0) file.erase(0, 7);
  const size_t slash = file.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
  return std::make_unique<FileLoginLock>(folder + "LOGIN_" + fileNamePart(userId) + ".LCK", userId);
}

}  // namespace kalvo::app
