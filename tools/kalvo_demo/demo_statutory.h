// The demo company's levy and self-help fund tables. The foreign-worker levy rates (FW_LEVY) and
// the fund and union brackets (CFUND, CFUND_NEW) are illustrative figures made up for the demo,
// not published rates; the SDF parameters of PAYPARA1 are the published ones.
#pragma once

#include <string>
#include <vector>

#include "platform/base/amount.h"

namespace kalvo::db {
class Connection;
}

namespace kalvo::demo {

// One wage bracket of a fund code and its monthly contribution.
struct FundBracket {
  const char* code;
  Amount from, to;  // inclusive
  Amount contribution;
};

// The illustrative brackets of CFUND and CFUND_NEW ("MOSQ2" is the mosque fund's code from 2009).
const std::vector<FundBracket>& demoFundBrackets();

// The illustrative levy of a whole month and per day for the levy class "CLASS2" in 2015's first
// and second half-year.
struct LevyRate {
  const char* part;
  Amount daily, monthly;
};
const std::vector<LevyRate>& demoLevyRates();

// Writes FW_LEVY (2014 and 2015), CFUND and CFUND_NEW. The caller holds the transaction.
void writeLevyAndFundTables(db::Connection& conn);

}  // namespace kalvo::demo
