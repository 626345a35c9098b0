// No message about a connection shows any part of its password, also when libpq cannot read the
// connection string and quotes pieces of it.
#include "platform/db/conninfo_redact.h"

#include <gtest/gtest.h>

#include "platform/db/connection.h"
#include "platform/db/db_error.h"

namespace kalvo::db {
namespace {

TEST(ConninfoRedact, NoPartOfThePasswordInAFailedConnectionsMessage) {
  // Port 1 on the loopback refuses at once; the strings that libpq cannot read fail earlier.
  const char* const targets[] = {
      "postgresql://kalvo:S3CRET%zzPW@127.0.0.1:1/kalvo",
      "postgresql://kalvo:S3CRET%25zzPW@127.0.0.1:1/kalvo",
      "postgresql://127.0.0.1:1/kalvo?user=kalvo&password=S3CRET%zzPW",
      "postgresql://kalvo:S3CRET@zzPW@127.0.0.1:1/kalvo",
      "host=127.0.0.1 port=1 user=kalvo password=S3CRET zzPW",
      "host=127.0.0.1 port=1 user=kalvo password = 'S3CRET zzPW'",
      "host=127.0.0.1 port=1 user=kalvo password='S3CRET zzPW",
      "host=127.0.0.1 port=1 password=S3CRETzzPW hots=x",
  };
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    try {
      Connection::open(target);
      ADD_FAILURE() << "opened";
    } catch (const Error& e) {
      const std::string text = std::string(e.what()) + " | " + e.detail();
      for (const char* piece : {"S3CR", "CRET", "zzPW", "%zz", "ET@z"}) {
        EXPECT_EQ(text.find(piece), std::string::npos) << piece << " in: " << text;
      }
    }
  }
}

TEST(ConninfoRedact, KeepsWhatIsNotThePassword) {
  EXPECT_EQ(redactConnectionMessage("host=db port=1 password=S3CRET",
                                    "connection to server at \"db\" failed: S3CRET"),
            "connection to server at \"db\" failed: ********");
  // libpq cannot read this string: a quoted option name outside the password stays.
  EXPECT_EQ(
      redactConnectionMessage("hots=db password=S3CRET", "invalid connection option \"hots\""),
      "invalid connection option \"hots\"");
  EXPECT_EQ(redactConnectionMessage("host=db password=ab cd", "missing \"=\" after \"cd\""),
            "missing \"=\" after \"...\"");
}

}  // namespace
}  // namespace kalvo::db
