// SDF, the MSO contribution and the fund wages.
#include "engine/statutory/sdf_funds.h"

#include <cmath>

#include "engine/count_pay_trx.h"
#include "engine/round_util.h"
#include "engine/stored_value.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// The MSO contribution's rounding to whole dollars: up when OEA_IRA is "1", half up otherwise; a
// negative value is rounded on its magnitude and keeps its sign.
Amount MsoRounding(const std::string& oeaIra, double value) {
  // The sign is reapplied after rounding, so -12.30 rounds the same way as 12.30 and stays
  // negative.
  const double magnitude = std::fabs(value);
  const double rounded = oeaIra == "1" ? RoundUpWhole(magnitude) : RoundHalfUp(magnitude);
  return Amount::fromDouble(value < 0 ? -rounded : rounded);
}

// One percent of an amount, unrounded.
double OnePercent(Amount amount) { return amount.toDouble() / 100.0; }

// Whether this employee's own EMPMISC row exempts the employee from SDF. Without a row for the
// employee there is no exemption (the table is never left on another employee's row to read).
bool ExemptFromSdf(TCountPayTrxObject& run) {
  db::Table& misc = Required(run.AdsTableEmpMisc, "employee extras (EMPMISC)");
  // Seeks by employee code only; on a miss the table's current row is not read.
  if (!misc.findKey({run.emp.EmpCode})) return false;
  if (misc.field("CHAR1").asString() == "NOSDF") return true;
  // NO_SDF is optional; without the column only CHAR1 can exempt.
  const db::Field* noSdf = misc.findField("NO_SDF");
  return noSdf != nullptr && noSdf->asString() == "T";
}

}  // namespace

Amount MonthlySdf(const std::string& period, Amount sdfWage, const SdfParameters& parameters) {
  const Amount zero;
  Amount sdf;
  // Periods are "YYYYMM" text. With a ceiling of 4500 and rate 0.25, a wage of 5000 pays 0 before
  // 200810 and 4500 × 0.25 / 100 = 11.25 from 200810.
  if (period < "200810") {
    if (sdfWage > zero && sdfWage <= parameters.wageCeiling && parameters.rate > zero) {
      sdf = RoundCents(sdfWage.toDouble() * parameters.rate.toDouble() / 100.0);
    }
  } else if (sdfWage > zero && parameters.rate > zero) {
    const Amount wage = sdfWage > parameters.wageCeiling ? parameters.wageCeiling : sdfWage;
    sdf = RoundCents(wage.toDouble() * parameters.rate.toDouble() / 100.0);
  }
  // A zero SDF stays zero. Only a positive one below the minimum is raised, e.g. 0.75 to a minimum
  // of 2.00.
  if (sdf > zero && sdf < parameters.minimum) sdf = parameters.minimum;
  return sdf;
}

Amount ComputeSdf(TCountPayTrxObject& run) {
  // An exempt employee returns before the MSO step and the voluntary items, so those run fields
  // keep their earlier values.
  if (ExemptFromSdf(run)) return Amount();
  ComputeMsoContribution(run);
  // Accumulates into VoluntaryFundItems, so each call adds the other cycles' amounts again.
  run.emp.VoluntaryFundItems += OtherCyclesVoluntaryAmount(run);
  // "PENSION" gets its MSO and voluntary items but no SDF.
  if (run.employeeText("FUND_LEVY") == "PENSION") return Amount();

  Amount sdfWage;
  // With a CPF total wage, SDF is charged on it plus the other cycles' CPF wage and voluntary
  // items.
  if (!run.emp.CpfTotalWage.isZero()) {
    sdfWage = run.emp.CpfTotalWage + run.emp.OtherCyclesCpfWage + run.emp.VoluntaryFundItems;
  }
  // A PR approved this period, or no CPF basis, falls back to the wages taken before the statutory
  // block. These include the other cycles' NSP OT and shift sums.
  if (run.emp.PrApprovedInPeriod || sdfWage.isZero()) {
    sdfWage = run.emp.OtherCyclesNspOtSum + run.emp.OtherCyclesNspShiftSum +
              run.emp.OwBeforeStatutory + run.emp.AwBeforeStatutory + run.emp.VoluntaryFundItems;
  }
  const Amount sdf =
      MonthlySdf(run.PayPeriod, sdfWage, {run.SdfWageCeiling, run.SdfRate, run.SdfMinimum});
  // The other cycles' SDF headers are subtracted, so a later cycle may hold a negative correction.
  return RoundCents(sdf - OtherCyclesHeaderSum(run, &OtherCycleHeader::sdf));
}

void ComputeMsoContribution(TCountPayTrxObject& run) {
  // The additional-wage parts start at 0 each call; only fund class "A" sets them.
  run.emp.MsoAddWage = run.emp.MsoAdd = Amount();
  Amount contribution;
  const std::string oeaIra = run.companyOption("OEA_IRA");
  const std::string fundClass = run.employeeText("FUND_CLASS");
  // Only OEA_IRA "1"/"2" with FUND_CLASS "T"/"A" contribute; otherwise MsoWage is cleared and
  // ANLV_BAL gets 0.
  if ((oeaIra != "1" && oeaIra != "2") || (fundClass != "T" && fundClass != "A")) {
    run.emp.MsoWage = Amount();
  } else {
    // One percent of this and the other cycles' MSO wage, e.g. 2345.00 gives 23.45 before
    // whole-dollar rounding.
    const double share = OnePercent(run.emp.MsoWage + run.emp.OtherCyclesMsoWage);
    if (share > 0) contribution = MsoRounding(oeaIra, share);
    const Amount monthlyCap = Amount::fromDouble(run.companyNumber("MSOMAX"));
    if (contribution > monthlyCap) contribution = monthlyCap;
    // Once capped, the other cycles' ordinary contribution is taken off, which is their total less
    // their additional part.
    contribution -= run.emp.OtherCyclesMso - run.emp.OtherCyclesMsoAdd;

    if (fundClass == "A" && !run.emp.CpfAdditionalWage.isZero()) {
      const Amount yearlyAddCap = Amount::fromDouble(run.companyNumber("MSOADDMAX"));
      // The yearly additional cap is in contribution dollars; at 1% the wage limit is 100 times
      // it, so 50 gives 5000.
      const Amount limit = Amount::fromDouble(yearlyAddCap.toDouble() * 100.0);
      const Amount used = run.emp.YtdMsoWage + run.emp.OtherCyclesMsoAddWage;
      double add = 0;
      // All of the AW counts when it fits under the limit. Otherwise only the remaining room does:
      // used 4000 and AW 1500 under a 5000 limit gives MsoAddWage 1000 and add 10.
      if (used + run.emp.CpfAdditionalWage <= limit) {
        run.emp.MsoAddWage = run.emp.CpfAdditionalWage;
        add = OnePercent(run.emp.CpfAdditionalWage);
      } else if (limit - used > Amount()) {
        run.emp.MsoAddWage = limit - used;
        add = OnePercent(run.emp.MsoAddWage);
      }
      run.emp.MsoAdd = MsoRounding(oeaIra, add);
      const Amount excess =
          run.emp.YtdMsoAdd + run.emp.MsoAdd + run.emp.OtherCyclesMsoAdd - yearlyAddCap;
      if (!run.emp.MsoAdd.isZero() && excess > Amount()) run.emp.MsoAdd -= excess;
      contribution += run.emp.MsoAdd;
    }
  }
  db::Field& balance = run.payHeader().field("ANLV_BAL");
  // A negative contribution is stored as 0.
  SetAsText(balance, contribution >= Amount() ? contribution : Amount());
}

Amount OtherCyclesVoluntaryAmount(TCountPayTrxObject& run) {
  db::Query& payCodes = Required(run.wwTableAllowance, "pay codes (ALLOWNCE)");
  Amount total;
  for (const OtherCyclePayItem& item : run.OtherCyclePayItems()) {
    // Pay items whose code is not found in ALLOWNCE are skipped.
    if (!payCodes.locate({"ALLOW_CODE"}, {item.code})) continue;
    if (payCodes.field("IS_FUND").asString() == "N" && payCodes.field("IS_VOL").asString() == "T") {
      total += item.amount;
    }
  }
  return total;
}

Amount OtherCyclesHeaderSum(TCountPayTrxObject& run, Amount OtherCycleHeader::*column) {
  Amount total;
  // The member pointer selects which header column is summed; no headers give 0.
  for (const OtherCycleHeader& header : run.OtherCycleHeaders()) total += header.*column;
  return total;
}

}  // namespace kalvo::engine
