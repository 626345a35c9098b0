// Schema catalogue: every table the system names, joined from the table groups once.
#include <string>
#include <vector>

#include "platform/db/catalogue_internal.h"

namespace kalvo::db {

namespace catalogue_detail {

void appendNumbered(std::vector<ColumnDef>& columns, const std::string& prefix, int first, int last,
                    ColumnType type, int width, const std::string& suffix, int digits) {
  for (int n = first; n <= last; ++n) {
    std::string number = std::to_string(n);
    if (static_cast<int>(number.size()) < digits) {
      number.insert(0, static_cast<size_t>(digits) - number.size(), '0');
    }
    columns.push_back({prefix + number + suffix, type, type == ColumnType::String ? width : 0});
  }
}

std::vector<ColumnDef> payTrxKey() {
  return {stringCol("PERIOD", 6), stringCol("CYCLE", 1), stringCol("EMPCODE", 12)};
}

}  // namespace catalogue_detail

const std::vector<TableDef>& catalogue() {
  // Built on first use; a function-local static is initialised once, also across threads.
  static const std::vector<TableDef> tables = [] {
    std::vector<TableDef> all;
    catalogue_detail::appendPayTables(all);
    catalogue_detail::appendSetupTables(all);
    catalogue_detail::appendWorkingTables(all);
    return all;
  }();
  return tables;
}

}  // namespace kalvo::db
