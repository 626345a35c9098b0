// The cursor suites' fixture, instantiated once for all of them: on SQLite, and on PostgreSQL when
// KALVO_TEST_PG names a server.
#include "db/cursor_support.h"

namespace kalvo::db::testing {

INSTANTIATE_TEST_SUITE_P(Engines, CursorReuseTest, kEngines, engineName);

}  // namespace kalvo::db::testing
