// The modes and kinds that select what an engine routine does. The payroll rules name them by
// short texts; each enumerator's comment gives its text.
#pragma once

namespace kalvo::engine {

// ToggleTrxControls: suspend ("DISABLE") or resume (any other text) change notification on the
// linked pay-transaction tables.
enum class TrxControls { Disable, Enable };

// RunAllowancePass: the normal pass (no mode), or the overtime pass ("OTNPL") that prices the
// overtime lines and adds them to the no-pay-leave base and the group extra.
enum class AllowancePassMode { Normal, OtNpl };

// AllowanceDailyRate: the daily rate of a "%" item (no kind), or the group rate of an "&" item
// ("GRP") with the group extra.
enum class AllowanceRateKind { Single, Group };

// SalaryByMode: the salary in effect at a date the mode names.
enum class SalaryMode {
  Current,        // "NEW": at the mid date (cycle "M") or the period's end
  BeforeChange,   // "OLD": before the first change that takes effect in the period
  LastMonth,      // "LMTH": at the end of the previous pay-group period
  TwoMonthsBack,  // "L2MTH": the old salary the day before the previous period
  LastYear,       // "LAST": at the end of the previous year
};

// RateFormulaCode and DailyRateForBasic: which of the employee's rate-formula codes applies.
enum class RateCodeKind {
  Daily,       // "DAILY": DAYRATE_FMLR_CODE
  NoPayLeave,  // any other kind: NPLRATE_FMLR_CODE
};

// HourlyRateByPayType: the hourly rate of the salary alone ("BASIC"), or with the no-pay-leave
// base added (any other kind; the no-pay-leave-by-hour rules pass "BASNPL").
enum class HourlyRateKind { Basic, WithNplBase };

// OtWageOfPeriod: the OT wage of the whole period (no mode), or of its mid-month row ("M").
enum class OtWageMode { Period, MidMonth };

// CpfLimitByPeriod: the statutory limit of a period.
enum class CpfLimitKind {
  OwLimitGov,  // "OWLIMITGOV": the monthly OW ceiling of the employer side
  OwLimit,     // "OWLIMIT": the monthly OW ceiling
  OwAw,        // "OWAW": the yearly OW-plus-AW total
  Ow,          // "OW": the yearly OW above which the AW room is a percentage of it
  Percent,     // "PERCENT": that percentage
};

// CpfNewTopBandWage: the top-band wage of the employee ("E") or of the employer (any other).
enum class CpfSide { Employee, Employer };

}  // namespace kalvo::engine
