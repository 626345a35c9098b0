// The suites' shorthand for amounts and dates written in a test.
#pragma once

#include "platform/base/amount.h"
#include "platform/base/date_time.h"

namespace kalvo::test {

// An amount as written, "2600.50" or "-12".
inline Amount money(const char* text) { return Amount::parse(text); }
// Midnight of a calendar day.
inline DateTime ymd(int y, int m, int d) { return DateTime::fromYmd(y, m, d); }

}  // namespace kalvo::test
