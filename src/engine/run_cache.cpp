// RunCache: the rule that drops what the run keeps.
#include "engine/run_cache.h"

#include "platform/db/connection.h"

namespace kalvo::engine {

RunCache& RunCache::on(const db::Connection& conn) {
  if (conn_ != &conn || conn.changedOutsideSince(mark_)) {
    clear();
    conn_ = &conn;
    mark_ = conn.outsideMark();
  }
  return *this;
}

void RunCache::clear() {
  otherCycleHeaders.drop();
  otherCyclePayItems.drop();
  otherWageSummaries.drop();
  companyOptions.drop();
  calendar.drop();
  fundBrackets.drop();
  timeSetup.drop();
  keptLoad = nullptr;
}

}  // namespace kalvo::engine
