// The demo company's day- and hour-rated pay items.
#include "demo_rate_items.h"

#include "platform/base/amount.h"
#include "row_writer.h"

namespace kalvo::demo {

// Writes, for each employee with a pay header whose index modulo 30 is 7, 19 or 28, one P_DTRXAW
// item (count 1, amount 0.00) and one P_DTRXLV line of days, hours and basis "C". Line IDs start
// at 1 on every call and run across all employees in staff order. With 60 staff, indices 7, 19,
// 28, 37, 49 and 58 get items, and their line IDs are 1 to 6.
void writeRateItems(db::Connection& conn, const std::vector<StaffMember>& staff,
                    const std::string& period) {
  struct RateItem {
    size_t position;  // in every thirty employees
    const char* code;
    double days, hours;
  };
  static const RateItem kItems[] = {
      {7, kReliefPayCode, 2, 3}, {19, kLeavePayCode, 1, 4}, {28, kLeavePayCode, 1.5, 0}};
  RowWriter items(conn, "P_DTRXAW",
                  {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "NO", "AMOUNT"});
  RowWriter lines(conn, "P_DTRXLV",
                  {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "ID", "DAY", "HOUR", "TYPE"});
  int64_t id = 0;
  for (size_t n = 0; n < staff.size(); ++n) {
    const StaffMember& s = staff[n];
    if (!s.hasHeader) continue;
    for (const RateItem& r : kItems) {
      if (n % 30 != r.position) continue;
      items.add({period, "E", s.code, r.code, 1, Amount()});
      lines.add({period, "E", s.code, r.code, ++id, r.days, r.hours, "C"});
    }
  }
}

}  // namespace kalvo::demo
