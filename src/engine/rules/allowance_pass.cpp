// The allowance pass: flag sums of pay items, shift, rest-day and overtime lines, the overtime
// adjustment and the line amounts.
#include "engine/rules/allowance_pass.h"

#include <memory>

#include "engine/count_pay_trx.h"
#include "engine/rules/rule_support.h"

namespace kalvo::engine {

using rules::addByFundFlag;
using rules::FundSource;
using rules::isSet;

namespace {

const char kOtAdjustCode[] = "@$OTADJU";

db::Query& allowanceSetup(TCountPayTrxObject& run) {
  return Required(run.wwTableAllowance, "pay codes (ALLOWNCE)");
}

// Positions the pay-code setup on the code's row; false when the year has none.
bool findPayCode(TCountPayTrxObject& run, const std::string& code) {
  return allowanceSetup(run).locate({"ALLOW_CODE"}, {code});
}

// The current month as a month number (year x 12 + month).
int currentMonth(const TCountPayTrxObject& run) {
  return run.emp.PeriodYear * 12 + run.emp.PeriodMonth;
}

int monthOf(DateTime d) { return d.year() * 12 + d.month(); }

// Whether the EMP_ALW row on which `rows` stands is in effect in month `current`: from the month
// of EFFDATE to the month of ENDDATE (open-ended when empty), or, without EFFDATE, from
// START_YEAR/START_MTH to END_YEAR/END_MTH, always when both month numbers are 0.
bool recurringInEffect(db::Table& rows, int current) {
  const DateTime effective = rows.field("EFFDATE").asDate();
  if (!effective.isEmpty()) {
    const DateTime end = rows.field("ENDDATE").asDate();
    const int last = end.isEmpty() ? 2999 * 12 + 12 : monthOf(end);
    return monthOf(effective) <= current && current <= last;
  }
  const int64_t first = rows.field("START_YEAR").asInt() * 12 + rows.field("START_MTH").asInt();
  const int64_t last = rows.field("END_YEAR").asInt() * 12 + rows.field("END_MTH").asInt();
  if (first == 0 && last == 0) return true;
  return first <= current && current <= last;
}

// Walks the employee's EMP_ALW rows of `code` in index order; `visit` returns false to stop.
template <typename Visit>
void walkRecurring(TCountPayTrxObject& run, const std::string& code, Visit&& visit) {
  db::Table& rows = run.recurringAllowances();
  if (!rows.findNearest({run.emp.EmpCode, code})) return;
  for (; !rows.eof(); rows.next()) {
    if (rows.field("EMP_NO").asString() != run.emp.EmpCode ||
        rows.field("ALLOW_CODE").asString() != code) {
      break;
    }
    if (!visit(rows)) break;
  }
}

// The pay-code setup's columns that decide a pay item's share of the sums, looked up once for
// the items counted while the setup stays open (its fields stand for the row it is on), and the
// company's options for them, read when first needed.
class PayCodeFlags {
 public:
  PayCodeFlags(TCountPayTrxObject& run, db::Dataset& setup)
      : absent(setup.field("IS_ABSENT")),
        prorate(setup.field("IS_PRORATE")),
        pcb(setup.field("IS_PCB")),
        fund(setup.field("IS_FUND")),
        voluntary(setup.field("IS_VOL")),
        npl(setup.field("IS_NPL")),
        grp(setup.field("IS_GRP")),
        ot(setup.field("IS_OT")),
        run_(run) {}

  const db::Field &absent, &prorate, &pcb, &fund, &voluntary, &npl, &grp, &ot;

  bool fixNpl() { return option(fixNpl_, "IS_FIX_NPL"); }
  bool fixGrp() { return option(fixGrp_, "IS_FIX_GRP"); }

 private:
  bool option(int& kept, const char* column) {
    if (kept < 0) kept = run_.companyOption(column) == "T" ? 1 : 0;
    return kept == 1;
  }

  TCountPayTrxObject& run_;
  int fixNpl_ = -1;  // -1 until read
  int fixGrp_ = -1;
};

// One pay item's share of the sums, `sign` times, by the flags of the setup row found for it.
void countPayItem(TCountPayTrxObject& run, PayCodeFlags& flags, const std::string& code,
                  bool unionCodeLine, Amount amount, int sign) {
  const Amount signedAmount = sign < 0 ? -amount : amount;
  if (isSet(flags.prorate)) {
    (unionCodeLine ? run.emp.UnionWageFundItems : run.emp.UnionWageExtras) += signedAmount;
  }
  if (run.emp.AddToFundWages) {
    if (isSet(flags.pcb)) run.emp.MsoWage += signedAmount;
    const std::string fund = flags.fund.asString();
    // A pay item reaches the additional and non-fund wages only when positive; the test looks
    // at the item's own amount, also when its share is taken back.
    if (fund == "O" || amount > Amount()) {
      addByFundFlag(run, fund, signedAmount, FundSource::Line);
    }
    if (fund == "N" && isSet(flags.voluntary)) run.emp.VoluntaryFundItems += signedAmount;
  }
  const bool fixNpl = flags.fixNpl();
  const bool fixGrp = flags.fixGrp();
  if (isSet(flags.npl)) {
    const Amount base = fixNpl ? UnproratedAllowanceAmount(run, code, amount) : amount;
    run.emp.NplBaseAmount += sign < 0 ? -base : base;
  }
  if (isSet(flags.grp)) {
    const Amount base = fixGrp ? UnproratedAllowanceAmount(run, code, amount) : amount;
    run.emp.RateAllowanceAmount += sign < 0 ? -base : base;
  }
}

// Writes a line's recomputed amount into `column`, a field of `lines`; a line that holds it
// already is not written again.
void setLineAmount(db::Table& lines, db::Field& column, Amount amount) {
  if (rules::holds(column, amount)) return;
  try {
    lines.edit();
    column.setAmount(amount);
    lines.post();
  } catch (...) {
    rules::cancelPending(lines);
    throw;
  }
}

bool isUnionCodeLine(db::Dataset& item) {
  const db::Field& no = item.field("NO");
  return !no.isNull() && no.asInt() == -1;
}

}  // namespace

void RunAllowancePass(TCountPayTrxObject& run, AllowancePassMode mode) {
  if (mode == AllowancePassMode::OtNpl) {
    PostOvertimeAmounts(run);
    return;
  }
  run.emp.NplBaseAmount = Amount();
  run.emp.RateAllowanceAmount = Amount();
  const Amount otItems = ApplyAllowanceFlags(run);
  run.emp.OtBaseAdjustAmount = OtAdjustmentAmount(run) + otItems;
  run.emp.OtBaseShiftAmount = PostShiftAmounts(run);
  run.emp.OtBaseRestDayAmount = PostRestDayAmounts(run);
}

Amount ApplyAllowanceFlags(TCountPayTrxObject& run) {
  run.emp.UnionWageExtras = Amount();
  run.emp.UnionWageFundItems = Amount();
  run.emp.GrossWageItems = Amount();
  Amount otItems;
  std::string lastOtCode;
  const bool fixedOt = FixedOtFlag(run) == "T";

  db::Table& items = run.payItems();
  db::Query& setup = allowanceSetup(run);
  PayCodeFlags flags(run, setup);
  // The items stay open while they are walked: their fields stand for the current row.
  const db::Field& codeField = items.field("ALLW_DED_CODE");
  const db::Field& amountField = items.field("AMOUNT");
  for (items.first(); !items.eof(); items.next()) {
    const std::string code = codeField.asString();
    if (!findPayCode(run, code)) continue;
    if (FieldTextIs(flags.absent, "X")) continue;
    const Amount amount = amountField.asAmount();
    countPayItem(run, flags, code, isUnionCodeLine(items), amount, 1);
    if (!isSet(flags.ot)) continue;
    if (!fixedOt) {
      otItems += amount;
    } else if (code != lastOtCode) {
      // A code with several rows counts its recurring amount once.
      lastOtCode = code;
      otItems += UnproratedAllowanceAmount(run, code, amount);
    }
  }
  if (run.PayCycle == "S") AddOtherCycleNplAllowances(run);
  return otItems;
}

void AddPayItemToSums(TCountPayTrxObject& run, const std::string& code, bool unionCodeLine,
                      Amount amount, int sign) {
  if (!findPayCode(run, code)) return;
  db::Query& setup = allowanceSetup(run);
  PayCodeFlags flags(run, setup);
  if (FieldTextIs(flags.absent, "X")) return;
  countPayItem(run, flags, code, unionCodeLine, amount, sign);
}

void AddOtherCycleNplAllowances(TCountPayTrxObject& run) {
  db::Table& others = Required(run.TablePayTrxAllowance1, "pay items by employee (P_DTRXAW)");
  db::Query& setup = allowanceSetup(run);
  if (!others.findNearest({run.emp.EmpCode, run.PayPeriod})) return;
  for (; !others.eof(); others.next()) {
    if (others.field("EMPCODE").asString() != run.emp.EmpCode ||
        others.field("PERIOD").asString() != run.PayPeriod) {
      break;
    }
    const std::string cycle = others.field("CYCLE").asString();
    if (cycle != "E" && cycle != "M") continue;
    const std::string code = others.field("ALLW_DED_CODE").asString();
    if (!findPayCode(run, code) || !isSet(setup, "IS_NPL")) continue;
    run.emp.NplBaseAmount +=
        UnproratedAllowanceAmount(run, code, others.field("AMOUNT").asAmount());
  }
}

std::string FixedOtFlag(TCountPayTrxObject& run) {
  // An older company table has no IS_FIX_OT column.
  if (run.companySetup().findField("IS_FIX_OT") == nullptr) return "F";
  return run.companyOption("IS_FIX_OT") == "T" ? "T" : "F";
}

Amount UnproratedAllowanceAmount(TCountPayTrxObject& run, const std::string& code, Amount amount) {
  if (!Required(run.wwTableProrate, "proration setup (PPARA_PR)").findKey({code})) return amount;
  const int current = currentMonth(run);
  Amount recurring;
  walkRecurring(run, code, [&](db::Table& rows) {
    if (recurringInEffect(rows, current)) recurring = rows.field("AMT").asAmount();
    return true;
  });
  if (!recurring.isZero()) return recurring;
  db::Dataset& emp = run.employee();
  if (emp.field("SERVICE_CODE").asString() == code) return emp.field("TOTAL_SERVAMT").asAmount();
  return amount;
}

Amount OtAdjustmentAmount(TCountPayTrxObject& run) {
  run.emp.OtAdjustMode = 0;
  Amount result;
  const int64_t current = currentMonth(run);
  walkRecurring(run, kOtAdjustCode, [&](db::Table& row) {
    const int64_t startMonth = row.field("START_MTH").asInt();
    const int64_t startYear = row.field("START_YEAR").asInt();
    const int64_t endMonth = row.field("END_MTH").asInt();
    const int64_t endYear = row.field("END_YEAR").asInt();
    const bool always = startMonth == 0 && startYear == 0 && endMonth == 0 && endYear == 0;
    if (!always &&
        !(startYear * 12 + startMonth <= current && current <= endYear * 12 + endMonth)) {
      return true;  // not in effect: the next row decides
    }
    const std::string monthly = row.field("IS_PAY_MONTHLY").asString();
    if ((monthly == "T" && run.PayCycle == "E") || (monthly == "F" && run.PayCycle == "M")) {
      result = ResolveOtAdjustMode(run);
    }
    return false;
  });
  return result;
}

Amount ResolveOtAdjustMode(TCountPayTrxObject& run) {
  const bool formula = findPayCode(run, kOtAdjustCode) &&
                       !allowanceSetup(run).field("FORMULA_CODE").asString().empty();
  run.emp.OtAdjustMode = formula ? 2 : 1;
  if (formula) return run.emp.OtAdjustAmount;
  return run.recurringAllowances().field("AMT").asAmount();
}

Amount PostShiftAmounts(TCountPayTrxObject& run) {
  db::Table& lines = Required(run.TablePayTrxShf, "shift lines (P_DTRXSF)");
  Amount otPart;
  // The lines stay open while they are walked: their fields stand for the current row.
  const db::Field& rate = lines.field("SHIFT_RATE");
  const db::Field& count = lines.field("SHIFT_NO");
  db::Field& amountField = lines.field("SHIFTAMT");
  const db::Field& status = lines.field("SHIFT_STATUS");
  std::shared_ptr<const TimeSetup> timeSetup;  // read at the first line
  for (lines.first(); !lines.eof(); lines.next()) {
    const Amount amount = RoundCents(rate.asDouble() * count.asDouble());
    setLineAmount(lines, amountField, amount);
    if (!timeSetup) timeSetup = rules::timeSetup(run);
    const ShiftStatusSetup* setup = timeSetup->shiftStatus(status.asInt());
    if (setup == nullptr) continue;
    if (setup->isOt) otPart += amount;
    if (run.emp.AddToFundWages) {
      if (setup->isSocso) run.emp.MsoWage += amount;
      addByFundFlag(run, setup->fund, amount, FundSource::Line);
    }
    if (setup->isNpl) run.emp.NplBaseAmount += amount;
  }
  return otPart;
}

Amount PostRestDayAmounts(TCountPayTrxObject& run) {
  db::Table& lines = Required(run.TablePayTrxRD, "rest-day lines (P_DTRXRD)");
  const bool toOt = run.companyOption("RESTDAY_OT") == "T";
  const bool toMso = run.companyOption("IS_PREMIUM_GRP") == "T";
  const bool toNpl = run.companyOption("RESTDAY_NPL") == "T";
  const std::string fund = run.companyOption("RESTDAY_FUND");
  Amount otPart;
  // The lines stay open while they are walked: their fields stand for the current row.
  const db::Field& rate = lines.field("RATE");
  const db::Field& frequency = lines.field("FREQUENCY");
  db::Field& amountField = lines.field("AMOUNT");
  for (lines.first(); !lines.eof(); lines.next()) {
    const Amount amount = RoundCents(rate.asAmount().toDouble() * frequency.asDouble());
    setLineAmount(lines, amountField, amount);
    if (toOt) otPart += amount;
    if (run.emp.AddToFundWages) {
      if (toMso) run.emp.MsoWage += amount;
      addByFundFlag(run, fund, amount, FundSource::Line);
    }
    if (toNpl) run.emp.NplBaseAmount += amount;
  }
  return otPart;
}

void PostOvertimeAmounts(TCountPayTrxObject& run) {
  db::Table& lines = Required(run.TablePayTrxOT, "overtime lines (P_DTRXOT)");
  // Linking again leaves the lines on their first row.
  lines.setMaster(run.DataSource6 != nullptr ? run.DataSource6 : &run.payHeader(),
                  "PERIOD;CYCLE;EMPCODE");
  const db::Field& rate = lines.field("OTRATE");
  const db::Field& hours = lines.field("OTHRS");
  db::Field& amountField = lines.field("OTAMT");
  const db::Field& type = lines.field("OTTYPE");
  std::shared_ptr<const TimeSetup> timeSetup;  // read at the first line
  for (; !lines.eof(); lines.next()) {
    const Amount amount = RoundCents(rate.asAmount().toDouble() * hours.asDouble());
    setLineAmount(lines, amountField, amount);
    if (!timeSetup) timeSetup = rules::timeSetup(run);
    const OtTypeSetup* setup = timeSetup->otType(type.asString());
    if (setup == nullptr) continue;
    if (setup->isNpl) run.emp.NplBaseAmount += amount;
    if (setup->isGrp) run.emp.RateAllowanceAmount += amount;
  }
}

}  // namespace kalvo::engine
