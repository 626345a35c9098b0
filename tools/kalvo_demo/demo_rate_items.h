// The demo company's day- and hour-rated pay items ("%" at the salary rate, "&" at the group
// rate) with the days and hours the payroll users entered for them.
#pragma once

#include <string>
#include <vector>

#include "demo_staff.h"

namespace kalvo::db {
class Connection;
}

namespace kalvo::demo {

// The day-rated pay codes (ALLOWNCE rows of every demo year come with the other pay codes).
inline constexpr const char* kLeavePayCode = "%LEAVE";    // leave encashment, salary rate
inline constexpr const char* kReliefPayCode = "&RELIEF";  // relief duty, group rate

// Writes the end-of-month pay items of the two codes (amount 0.00, priced by the computation)
// and their P_DTRXLV lines of days, hours and salary basis "C": in every thirty employees, the
// 8th (monthly) gets relief duty of 2 days and 3 hours, the 20th (daily) 1 day and 4 hours of
// leave encashment and the 29th (monthly, paid twice a month) 1.5 days of it. Only employees with
// pay headers of `period` get them. The caller holds the transaction.
void writeRateItems(db::Connection& conn, const std::vector<StaffMember>& staff,
                    const std::string& period);

}  // namespace kalvo::demo
