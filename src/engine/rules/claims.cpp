// Claims: the approved claims of the period and cycle as pay items, overtime and days.
#include "engine/rules/claims.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string>

#include "engine/count_pay_trx.h"
#include "engine/round_util.h"
#include "engine/rules/rule_support.h"
#include "engine/str_util.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// Claims of this code never become pay items: ApplyClaims posts the sum held for the code before
// it and moves on.
const char kGiroCode[] = "$CLMGIRO";
// NO of the pay items that the claims step creates: temporary rows and day allowances.
const int64_t kTemporaryItem = -88;
const int64_t kDayAllowanceItem = -200;
// Claims name overtime types 1 to 4. Type t is kept at index t - 1 of OtTypeMap.
const int kOtTypes = 4;

db::Table& claimsTable(TCountPayTrxObject& run) {
  return Required(run.TableMedical, "claims (MEDICAL)");
}
db::Query& claimQuery(TCountPayTrxObject& run) {
  return Required(run.AdsQueryClaim, "claim sums (MEDICAL)");
}

// True while the claims table stands on a row of this employee, the run's cycle and the run's
// transfer period. It is false at end of table, so it ends the walk in ApplyClaims at the first
// row with another key.
bool claimOfRun(TCountPayTrxObject& run, db::Table& claims, const std::string& employeeCode) {
  return !claims.eof() && claims.field("EMPCODE").asString() == employeeCode &&
         claims.field("CYCLE").asString() == run.PayCycle &&
         claims.field("PERIOD_TO_TRANSFER").asString() == run.PayPeriod;
}

enum class ClaimKind { Amount, OtOrDays, Skipped };

// A claims table with neither an OTTYPE1 nor a DAYALLOW column makes every claim an amount claim.
// Otherwise a claim with a DAYALLOW code or a nonzero OTTYPE or OTTYPE1 is an overtime or day
// claim. Any other claim is an amount claim when it has a pay code and is skipped when it has
// none.
ClaimKind classify(db::Table& claims) {
  const bool hasSecondPair = claims.findField("OTTYPE1") != nullptr;
  const bool hasDayAllow = claims.findField("DAYALLOW") != nullptr;
  if (!hasSecondPair && !hasDayAllow) return ClaimKind::Amount;
  const bool otOrDays = !claims.field("DAYALLOW").asString().empty() ||
                        claims.field("OTTYPE").asInt() != 0 ||
                        (hasSecondPair && claims.field("OTTYPE1").asInt() != 0);
  if (otOrDays) return ClaimKind::OtOrDays;
  return claims.field("ALLW_DED_CODE").asString().empty() ? ClaimKind::Skipped : ClaimKind::Amount;
}

// A claim is marked once: a claim taken by an earlier run keeps its mark untouched.
void markTransferred(db::Table& claims) {
  if (claims.field("TRANSFER_TO_PAYROLL").asBool()) return;
  claims.edit();
  claims.field("TRANSFER_TO_PAYROLL").setBool(true);
  claims.post();
}

// The "C" rate of each overtime type 1 to 4 and the "L" type with the same rate.
struct OtTypeMap {
  // OT_RATE of each "C" overtime type, indexed by type - 1. The entry is empty when the year has
  // no such row.
  std::array<std::string, kOtTypes> rate;
  // OTTYPE of the "L" row whose rate matches rate[i]. The entry is empty when no matching "L" row
  // was read.
  std::array<std::string, kOtTypes> lastSalaryType;
};

// Reads only the PPARA_OT rows of the pay period's year, its first four characters. Row order
// matters: an "L" row is matched against the "C" rates read so far, and it takes the first type
// with an equal rate. Example: "C" type "2" at rate "1.5", then "L" type "L2" at rate "1.5", gives
// lastSalaryType[1] = "L2".
OtTypeMap readOtTypes(TCountPayTrxObject& run) {
  OtTypeMap map;
  db::Table& setup = Required(run.TableCompanyOTsetup, "overtime setup (PPARA_OT)");
  const std::string year = run.PayPeriod.substr(0, 4);
  for (setup.first(); !setup.eof(); setup.next()) {
    if (setup.field("YEAR").asString() != year) continue;
    const std::string type = setup.field("OTTYPE").asString();
    const std::string status = setup.field("OT_STATUS").asString();
    const std::string rate = setup.field("OT_RATE").asString();
    if (status == "C") {
      if (type.size() == 1 && type[0] >= '1' && type[0] <= '4') map.rate[type[0] - '1'] = rate;
    } else if (status == "L") {
      for (int i = 0; i < kOtTypes; ++i) {
        if (!map.rate[i].empty() && map.rate[i] == rate) {
          map.lastSalaryType[i] = type;
          break;
        }
      }
    }
  }
  return map;
}

// A claim dated before the employee's increment date belongs to the last salary. Without an
// increment date, no claim does.
bool beforeSalaryChange(TCountPayTrxObject& run, DateTime claimDate) {
  return !run.emp.IncrementEffectiveDate.isEmpty() && claimDate < run.emp.IncrementEffectiveDate;
}

// Runs the claim query and moves it to the employee's first row; false when there is none.
bool openClaimSums(TCountPayTrxObject& run, db::Query& query, const std::string& selectLine,
                   const std::string& conditionLine, const std::string& groupLine,
                   const std::string& orderLine) {
  // The query text is rebuilt on every call because the overtime sums and the day sums select and
  // group differently. The rows are ordered by EMPCODE, so the employee's rows follow the located
  // row.
  query.close();
  query.clearSql();
  query.addLine(selectLine);
  query.addLine("FROM MEDICAL ");
  query.addLine(" WHERE PERIOD_TO_TRANSFER=:PERIOD ");
  query.addLine(" AND CYCLE=:CYCLE AND CLAIM_APPROVED=TRUE ");
  query.addLine(conditionLine);
  query.addLine(groupLine);
  query.addLine(orderLine);
  query.setParam("PERIOD", run.PayPeriod);
  query.setParam("CYCLE", run.PayCycle);
  query.open();
  return query.locate({"EMPCODE"}, {run.emp.EmpCode}, true);
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

bool sameEmployee(db::Query& query, const std::string& employeeCode) {
  return !query.eof() && equalIgnoringCase(query.field("EMPCODE").asString(), employeeCode);
}

// The second pair reads OTTYPE1 and HRFREQ1 and selects OTTYPE1 under the name OTTYPE, so the loop
// reads the same field names for both pairs. Hours are summed per claim date and type.
void addOvertimeClaims(TCountPayTrxObject& run, const OtTypeMap& types, bool secondPair) {
  db::Query& query = claimQuery(run);
  const std::string type = secondPair ? "OTTYPE1" : "OTTYPE";
  const std::string hours = secondPair ? "HRFREQ1" : "HRFREQ";
  const std::string select = secondPair ? "OTTYPE1 AS OTTYPE" : "OTTYPE";
  if (!openClaimSums(
          run, query, "SELECT EMPCODE, " + select + ", MEDICAL_DATE, SUM(" + hours + ") AS OTHRS ",
          " AND " + type + " <> 0 and " + hours + " <> 0 ",
          "GROUP BY EMPCODE,MEDICAL_DATE," + type + " ", "ORDER BY EMPCODE,MEDICAL_DATE ")) {
    return;
  }
  db::Table& overtime = Required(run.TablePayTrxOT, "overtime lines (P_DTRXOT)");
  for (; sameEmployee(query, run.emp.EmpCode); query.next()) {
    const int64_t claimed = query.field("OTTYPE").asInt();
    if (claimed <= 0) continue;
    if (claimed > kOtTypes) {
      run.WriteErrorLog("Employee# " + run.emp.EmpCode + " claim of overtime type " +
                        std::to_string(claimed) +
                        " is not taken: claims know the overtime types 1 to 4.");
      continue;
    }
    std::string otType = std::to_string(claimed);
    if (beforeSalaryChange(run, query.field("MEDICAL_DATE").asDate())) {
      // Before the salary change, the hours go to the "L" type with the same rate as the claimed
      // type.
      otType = types.lastSalaryType[static_cast<size_t>(claimed - 1)];
    }
    // Hours only add to an existing overtime line of the type. No line is created, so hours
    // without a line are dropped.
    if (!overtime.findKey({run.PayPeriod, run.PayCycle, run.emp.EmpCode, otType})) continue;
    overtime.edit();
    // ApplyClaimOtAndDays sets OTHRS to 0 before this runs, so the total is rebuilt from the
    // claims and not added onto the hours of a previous run.
    overtime.field("OTHRS").setDouble(overtime.field("OTHRS").asDouble() +
                                      query.field("OTHRS").asDouble());
    overtime.post();
  }
}

// Removes the temporary claim items and the day-allowance items with their day rows.
void removeClaimItems(TCountPayTrxObject& run) {
  db::Table& items = run.payItems();
  db::Table& lines = run.rateLines();
  items.first();
  // The loop advances only past kept rows. A removed row is not followed by next().
  while (!items.eof()) {
    const int64_t no = items.field("NO").asInt();
    if (items.field("NO").isNull() || (no != kTemporaryItem && no != kDayAllowanceItem)) {
      items.next();
      continue;
    }
    if (no == kDayAllowanceItem) {
      const std::string code = items.field("ALLW_DED_CODE").asString();
      // A day-allowance item also removes the rate line of its code.
      if (lines.findKey({run.PayPeriod, run.PayCycle, run.emp.EmpCode, code})) lines.remove();
    }
    items.remove();
  }
}

void addDayClaims(TCountPayTrxObject& run) {
  db::Query& query = claimQuery(run);
  if (!openClaimSums(run, query, "SELECT EMPCODE, MEDICAL_DATE, DAYALLOW, SUM(DAYFREQ) AS DAYFREQ ",
                     " AND (NOT DAYALLOW IS NULL) and DAYFREQ <> 0 ",
                     "GROUP BY EMPCODE,DAYALLOW,MEDICAL_DATE ", "ORDER BY EMPCODE ")) {
    return;
  }
  db::Table& lines = run.rateLines();
  db::Table& items = run.payItems();
  // The day rows are rebuilt from the claims, so a second run does not add the days twice.
  std::set<std::string> rebuilt;
  for (; sameEmployee(query, run.emp.EmpCode); query.next()) {
    const std::string dayAllow = query.field("DAYALLOW").asString();
    const double days = query.field("DAYFREQ").asDouble();
    if (dayAllow.empty() || days == 0) continue;
    const bool lastSalary = beforeSalaryChange(run, query.field("MEDICAL_DATE").asDate());
    // Days claimed before the salary change go to a separate code with the suffix "_L", and its
    // rate line is typed "L".
    const std::string code = lastSalary ? dayAllow + "_L" : dayAllow;
    if (rules::editOrAppendRateLine(run, code))
      lines.field("TYPE").setString(lastSalary ? "L" : "C");
    // The first group of a code in this run replaces the line's DAY; later groups add to it.
    // Example: groups of 1.5 and 2 days of one code give 1.5, then 3.5.
    const double before = rebuilt.insert(code).second ? 0.0 : lines.field("DAY").asDouble();
    lines.field("DAY").setDouble(before + days);
    lines.post();

    if (!items.findKey({run.PayPeriod, run.PayCycle, run.emp.EmpCode, code})) {
      rules::appendPayItem(run, code);
      // The marker NO lets removeClaimItems find this item on the next run.
      items.field("NO").setInt(kDayAllowanceItem);
      items.post();
    }
  }
}

}  // namespace

// An existing item takes the rounded amount, even 0. A missing item is created only for a nonzero
// amount. Example: 12.3450 is stored as 12.35.
void PostClaimRow(TCountPayTrxObject& run, const std::string& code, Amount amount) {
  db::Table& items = run.payItems();
  if (items.findKey({run.PayPeriod, run.PayCycle, run.emp.EmpCode, code})) {
    items.edit();
  } else if (amount.isZero()) {
    return;
  } else {
    rules::appendPayItem(run, code);
  }
  items.field("AMOUNT").setAmount(RoundCents(amount));
  items.post();
}

// Order matters: every overtime line's hours go to 0 first, so the claims alone give the hours.
// Then the first pair is added, the second pair too when the table has OTTYPE1, and the claim
// items are removed before the day claims rebuild them.
void ApplyClaimOtAndDays(TCountPayTrxObject& run, bool secondPair) {
  const OtTypeMap types = readOtTypes(run);
  db::Table& overtime = Required(run.TablePayTrxOT, "overtime lines (P_DTRXOT)");
  for (overtime.first(); !overtime.eof(); overtime.next()) {
    overtime.edit();
    overtime.field("OTHRS").setDouble(0.0);
    overtime.post();
  }
  addOvertimeClaims(run, types, false);
  if (secondPair) addOvertimeClaims(run, types, true);
  removeClaimItems(run);
  addDayClaims(run);
}

void ApplyClaims(TCountPayTrxObject& run) {
  // Cycle "B" takes no claims.
  if (run.PayCycle == "B") return;
  db::Table& claims = claimsTable(run);
  // The key and claimOfRun both use the code without trailing blanks.
  const std::string employeeCode = BlankTrimRight(run.emp.EmpCode);
  const bool secondPair = claims.findField("OTTYPE1") != nullptr;
  bool otOrDays = false;
  if (claims.findNearest({employeeCode, run.PayPeriod, run.PayCycle}) &&
      claimOfRun(run, claims, employeeCode)) {
    // current starts as the first row's code, so a first amount claim of that code is summed
    // without a post before it. If no amount claim of that code follows, it is posted with 0,
    // which clears an existing item and creates none.
    std::string current = claims.field("ALLW_DED_CODE").asString();
    Amount amount;
    bool held = false;  // amount claims of the current code are summed in `amount`
    while (claimOfRun(run, claims, employeeCode)) {
      // Unapproved claims are neither counted nor marked.
      if (!claims.field("CLAIM_APPROVED").asBool()) {
        claims.next();
        continue;
      }
      const std::string code = claims.field("ALLW_DED_CODE").asString();
      if (code == kGiroCode) {
        // Left to the payment run. The claims summed so far go to their own code, so that their
        // amount is not carried onto the next code, which takes over as the current code.
        if (held) PostClaimRow(run, current, amount);
        amount = Amount();
        claims.next();
        if (claimOfRun(run, claims, employeeCode)) {
          current = claims.field("ALLW_DED_CODE").asString();
        } else if (held) {
          current.clear();  // posted: nothing is left to post after the walk
        }
        held = false;
        continue;
      }
      const ClaimKind kind = classify(claims);
      if (kind == ClaimKind::OtOrDays) {
        otOrDays = true;
        markTransferred(claims);
      } else if (kind == ClaimKind::Amount) {
        // Amount claims of one code are summed while they follow each other. Example: A allowance
        // 50, A deduction 20, B allowance 10 post A as 30 at the change to B, then B as 10 after
        // the walk.
        if (code != current) {
          PostClaimRow(run, current, amount);
          current = code;
          amount = Amount();
        }
        // An allowance adds the employer's amount, and a deduction takes off the employee's
        // amount.
        amount += claims.field("IS_ALLOWANCE").asBool()
                      ? claims.field("EMPLOYER_AMOUNT").asAmount()
                      : -claims.field("EMPLOYEE_AMOUNT").asAmount();
        held = true;
        markTransferred(claims);
      }
      claims.next();
    }
    // current is empty only after a "$CLMGIRO" claim has ended the walk having already posted the
    // held sum.
    if (!current.empty()) PostClaimRow(run, current, amount);
  }
  // Overtime and day claims are only marked during the walk. They are applied here, once, after
  // all amount claims are posted.
  if (otOrDays) ApplyClaimOtAndDays(run, secondPair);
}

}  // namespace kalvo::engine
