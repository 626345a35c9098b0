// Union dues and self-help fund deductions.
#pragma once

#include <string>

#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// The self-help fund code whose brackets are looked up for `code` in the period ("YYYYMM"):
// "MOSQ" is "MOSQ2" after 200902, "MOSQ1" after 200506, else "MOSQ"; other codes are themselves.
std::string FundBracketCode(const std::string& code, const std::string& period);

// The contribution (positive) of the fund code for the wage in UnionWage: the rate of the
// code's bracket that holds the wage (0 without one), then the employee's own EMP_ALW amount
// for the code (months 0): added under PAYPARA1.ADDFUND "T", else taken when larger. From
// 201501 the brackets are those of CFUND_NEW.
Amount CommunityFundAmount(TCountPayTrxObject& run, const std::string& code);

// The sum of the code's pay items in the period's other cycles (rows with NO -1 left out); the
// amounts are stored negative, so the sum lowers what this cycle charges.
Amount FundAmountOfOtherCycles(TCountPayTrxObject& run, const std::string& code);

// The union lines of a union member (EMPLOYEE.NK_NO "T"): "UNION" on the union wage and the
// second line (BOTABLE.UNIONCODE, NO -1) on UnionWageFundItems.
void ComputeUnionDues(TCountPayTrxObject& run);

// The union dues, then the two self-help fund deductions (EMPLOYEE.RFUND_CODE1 and 2) of the
// cycle as negative pay items, each the month's amount net of the other cycles'. A line that
// exists is always rewritten; a missing one is made only for an amount due. Cycles "S" and "B"
// deduct no funds when their CYCLE row says so, or when the period has no CYCLE row for them
// (logged). Returns the last fund amount computed.
Amount ComputeFundDeductions(TCountPayTrxObject& run);

}  // namespace kalvo::engine
