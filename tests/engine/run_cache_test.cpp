// The run's cache: what it keeps stands until another connection may have changed the database,
// and nothing stays on a connection that keeps no reads.
#include "engine/run_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "support/temp_company.h"

namespace kalvo::engine {
namespace {

// A kept answer looked at again after each kind of change, on a connection that keeps its reads
// and on a plain one.
TEST(RunCacheTest, KeptUntilAnotherConnectionMayHaveChangedTheDatabase) {
  enum class Change { None, OwnWrite, OtherUsersWrite, OtherConnectionAsked };
  struct Case {
    const char* name;
    bool cachedConnection;
    Change change;
    bool kept;
  };
  const Case cases[] = {
      {"nothing changed", true, Change::None, true},
      {"this connection's own write", true, Change::OwnWrite, true},
      {"another user's commit", true, Change::OtherUsersWrite, false},
      {"asked on another connection", true, Change::OtherConnectionAsked, false},
      {"plain connection, nothing changed", false, Change::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempCompany company;
    db::OpenOptions options;
    options.cached = c.cachedConnection;
    auto conn = db::Connection::open(company.target(), false, options);
    auto otherUser = db::Connection::open(company.target());
    const auto write = [](db::Connection& on) {
      db::Transaction t(on);
      db::Query(on, "INSERT INTO CFUND (CAT, CODE) VALUES ('UNION', 'X')").execute();
      t.commit();
    };
    RunCache cache;
    {
      db::Transaction t(*conn);
      cache.on(*conn).fundBrackets.keep("CFUND")["UNION"].push_back({});
      t.commit();
    }
    const db::Connection* askedOn = conn.get();
    if (c.change == Change::OwnWrite) write(*conn);
    if (c.change == Change::OtherUsersWrite) write(*otherUser);
    if (c.change == Change::OtherConnectionAsked) askedOn = otherUser.get();
    // The next computation's transaction looks at the database.
    db::Transaction t(*conn);
    EXPECT_EQ(cache.on(*askedOn).fundBrackets.find("CFUND") != nullptr, c.kept);
  }
}

}  // namespace
}  // namespace kalvo::engine
