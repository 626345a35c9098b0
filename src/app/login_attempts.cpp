// LoginAttempts: the failed-login counts of the company database.
#include "app/login_attempts.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/schema.h"

namespace kalvo::app {

namespace {

constexpr const char* kTable = "LOGIN_FAILURES";

// One statement that both engines take as it stands.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS LOGIN_FAILURES (USERID VARCHAR(128) NOT NULL PRIMARY KEY, "
    "FAILURES INTEGER NOT NULL, LAST_FAILURE BIGINT NOT NULL)";

}  // namespace

// On a miss, the check is repeated after clearing the connection's schema cache before the table
// is reported as absent.
bool LoginAttempts::tableExists() {
  if (conn_.tableExists(kTable)) return true;
  // Another program may have made it since this connection looked.
  conn_.clearSchemaCache();
  return conn_.tableExists(kTable);
}

// Returns 0 when the table is missing, the user has no row, or the count is below kMaxFailures.
// Otherwise the lock ends kLockSeconds after the last failure: with LAST_FAILURE 1000 and now
// 1300, 1000 + 900 - 1300 = 600 seconds remain.
int64_t LoginAttempts::secondsLocked(const std::string& userId, int64_t now) {
  if (!tableExists()) return 0;
  db::Query q(conn_, "SELECT FAILURES, LAST_FAILURE FROM LOGIN_FAILURES WHERE USERID = :USERID");
  q.setParam("USERID", userId);
  q.open();
  if (q.eof() || q.field("FAILURES").asInt() < kMaxFailures) return 0;
  const int64_t left = q.field("LAST_FAILURE").asInt() + kLockSeconds - now;
  return left > 0 ? left : 0;
}

void LoginAttempts::failed(const std::string& userId, int64_t now) {
  // The table and its change trigger are created only here, on the first failure.
  if (!tableExists()) {
    conn_.executeDdl(kCreate);
    db::addChangeTrigger(conn_, kTable);
  }
  // A user's first failure inserts a count of 1. Each later failure adds one, until a count of 3
  // or more restarts at 1. The sequence is 1, 2, 3, then 1 again.
  db::Query q(conn_,
              "INSERT INTO LOGIN_FAILURES (USERID, FAILURES, LAST_FAILURE) VALUES (:USERID, 1, "
              ":NOW) ON CONFLICT (USERID) DO UPDATE SET FAILURES = CASE WHEN "
              "LOGIN_FAILURES.FAILURES >= 3 THEN 1 ELSE LOGIN_FAILURES.FAILURES + 1 END, "
              "LAST_FAILURE = EXCLUDED.LAST_FAILURE");
  static_assert(kMaxFailures == 3, "the statement above restarts the count at three");
  q.setParam("USERID", userId);
  q.setParam("NOW", now);
  q.execute();
}

void LoginAttempts::clear(const std::string& userId) {
  // Without the table there is nothing to forget, and it is not created here.
  if (!tableExists()) return;
  db::Query q(conn_, "DELETE FROM LOGIN_FAILURES WHERE USERID = :USERID");
  q.setParam("USERID", userId);
  q.execute();
}

std::string LoginAttempts::lockedMessage(const std::string& userId, int64_t seconds) {
  // Rounds up, so 600 seconds gives 10 minutes and 61 seconds gives 2 minutes.
  const int64_t minutes = (seconds + 59) / 60;
  return "User " + userId + " is refused after " + std::to_string(kMaxFailures) +
         " wrong passwords in a row. Try again in " + std::to_string(minutes) + " minute" +
         (minutes == 1 ? "" : "s") + ".";
}

}  // namespace kalvo::app
