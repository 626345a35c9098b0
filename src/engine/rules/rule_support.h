// Small helpers shared by the pay-rule modules: flags, rate rounding, one-time log rows and the
// wage bases by fund flag.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/count_pay_trx.h"
#include "engine/round_util.h"
#include "engine/str_util.h"
#include "platform/base/amount.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine::rules {

// A one-character flag of a dataset's current row is "T".
inline bool isSet(const db::Field& flag) { return FieldTextIs(flag, "T"); }
inline bool isSet(db::Dataset& row, const char* column) { return isSet(row.field(column)); }

// x rounded with RoundDec to `decimals` and kept as an amount (four decimals, nearest).
inline Amount roundedRate(int decimals, double x) {
  return Amount::fromDouble(RoundDec(decimals, x));
}

// Whether the field holds exactly `value` (a null field holds nothing).
inline bool holds(const db::Field& field, const db::Value& value) {
  return !field.isNull() && field.value() == value;
}

// Sets the field unless it holds `value` already (the dataset is in edit or insert state), so
// that posting a row whose values stand writes nothing.
inline void assign(db::Field& field, const db::Value& value) {
  if (!holds(field, value)) field.setValue(value);
}

// Leaves the dataset in browse state after a failed change, so no half-written row is posted later.
inline void cancelPending(db::Dataset& d) {
  if (d.isEditing()) d.cancel();
}

// Puts the run's rate-line cursor (P_DTRXLV) on the employee's line of `code` in the run's period
// and cycle, in edit state, or on a new line with those keys; true when the line is new.
inline bool editOrAppendRateLine(TCountPayTrxObject& run, const std::string& code) {
  db::Table& lines = run.rateLines();
  if (lines.findKey({run.PayPeriod, run.PayCycle, run.emp.EmpCode, code})) {
    lines.edit();
    return false;
  }
  lines.append();
  lines.field("PERIOD").setString(run.PayPeriod);
  lines.field("CYCLE").setString(run.PayCycle);
  lines.field("EMPCODE").setString(run.emp.EmpCode);
  lines.field("ALLW_DED_CODE").setString(code);
  return true;
}

// Appends a pay item (P_DTRXAW) of `code` to the run's pay-item cursor, keyed by the employee,
// the run's period and cycle; the row stays in insert state for its values.
inline void appendPayItem(TCountPayTrxObject& run, const std::string& code) {
  db::Table& items = run.payItems();
  items.append();
  items.field("PERIOD").setString(run.PayPeriod);
  items.field("CYCLE").setString(run.PayCycle);
  items.field("EMPCODE").setString(run.emp.EmpCode);
  items.field("ALLW_DED_CODE").setString(code);
}

// Puts the run's pay-item cursor on the employee's item of `code` (and of row `no` when given) in
// the run's period and cycle, in edit state, or on a new item with those keys.
inline void editOrAppendPayItem(TCountPayTrxObject& run, const std::string& code,
                                std::optional<int64_t> no = std::nullopt) {
  db::Table& items = run.payItems();
  const bool found = no ? items.findKey({run.PayPeriod, run.PayCycle, run.emp.EmpCode, code, *no})
                        : items.findKey({run.PayPeriod, run.PayCycle, run.emp.EmpCode, code});
  if (found) {
    items.edit();
    return;
  }
  appendPayItem(run, code);
  if (no) items.field("NO").setInt(*no);
}

// Logs `message` unless this employee's computation has logged it already.
inline void logOnce(TCountPayTrxObject& run, const std::string& message) {
  for (const std::string& m : run.emp.ReportedProblems) {
    if (m == message) return;
  }
  run.emp.ReportedProblems.push_back(message);
  run.WriteErrorLog(message);
}

// The overtime types and shift statuses of `year` (PPARA_OT and PPARA_SF rows, in their index
// order), read the plain way: one walk of each table.
inline TimeSetup readTimeSetup(TCountPayTrxObject& run, const std::string& year) {
  TimeSetup setup;
  db::Table& ot = Required(run.TableCompanyOTsetup, "overtime setup (PPARA_OT)");
  for (ot.first(); !ot.eof(); ot.next()) {
    if (ot.field("YEAR").asString() != year) continue;
    OtTypeSetup t;
    t.type = ot.field("OTTYPE").asString();
    t.desc = ot.field("OT_DESC").asString();
    t.status = ot.field("OT_STATUS").asString();
    t.fund = ot.field("IS_FUND").asString();
    t.factor = ot.field("OT_RATE").asDouble();
    t.minimum = ot.field("SDF_MIN").asAmount();
    t.isNpl = isSet(ot, "IS_NPL");
    t.isGrp = isSet(ot, "IS_GRP");
    t.isSocso = isSet(ot, "IS_SOCSO");
    setup.otTypes.push_back(std::move(t));
  }
  db::Table& shifts = Required(run.TableCompanyShfsetup, "shift setup (PPARA_SF)");
  for (shifts.first(); !shifts.eof(); shifts.next()) {
    if (shifts.field("YEAR").asString() != year) continue;
    ShiftStatusSetup s;
    s.status = shifts.field("SHIFT_STATUS").asInt();
    s.desc = shifts.field("SHIFT_DESC").asString();
    s.fund = shifts.field("IS_FUND").asString();
    s.hasRate = !shifts.field("RATE").isNull();
    s.rate = shifts.field("RATE").asDouble();
    s.isOt = isSet(shifts, "IS_OT");
    s.isSocso = isSet(shifts, "IS_SOCSO");
    s.isNpl = isSet(shifts, "IS_NPL");
    setup.shiftStatuses.push_back(std::move(s));
  }
  return setup;
}

// The overtime types and shift statuses of the login year (readTimeSetup), kept in the run's
// cache under its rule: read on first use in the run and again after another user may have
// changed them. A step holds what it gets while it walks it.
inline std::shared_ptr<const TimeSetup> timeSetup(TCountPayTrxObject& run) {
  const std::string& year = run.login().payYear;
  db::Table& ot = Required(run.TableCompanyOTsetup, "overtime setup (PPARA_OT)");
  RunCache& cache = run.cache(ot.connection());
  if (const auto* setup = cache.timeSetup.find(year)) {
    if (cache.checking())
      cache.check("overtime and shift setup", year, **setup, readTimeSetup(run, year));
    return *setup;
  }
  auto setup = std::make_shared<const TimeSetup>(readTimeSetup(run, year));
  cache.timeSetup.keep(year) = setup;
  return setup;
}

// What a line's amount adds to the provident-fund wage bases by its fund flag (IS_FUND): "O" the
// ordinary wage, "A" the additional wage, anything else the non-fund wage (overtime: nothing).
enum class FundSource { Line, Overtime };
inline void addByFundFlag(TCountPayTrxObject& run, const std::string& fund, Amount amount,
                          FundSource source) {
  if (fund == "O") {
    run.emp.CpfTotalWage += amount;
    run.emp.CpfOrdinaryWage += amount;
    run.emp.OrdinaryWageExtras += amount;
  } else if (fund == "A") {
    run.emp.CpfAdditionalWage += amount;
    run.emp.CpfTotalWage += amount;
  } else if (source != FundSource::Overtime) {
    run.emp.NonFundWage += amount;
  }
}

}  // namespace kalvo::engine::rules
