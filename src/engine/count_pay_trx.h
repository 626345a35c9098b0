// TCountPayTrxObject: the engine's state for one import run: its run-wide part and the employee's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/login_values.h"
#include "engine/modes.h"
#include "engine/run_cache.h"
#include "engine/ui.h"
#include "platform/base/amount.h"
#include "platform/base/date_time.h"
#include "platform/db/value.h"

namespace kalvo::db {
class Connection;
class Dataset;
class Query;
class Table;
}  // namespace kalvo::db

namespace kalvo::engine {

class FormulaEvaluator;  // the formula host's interface (formula_evaluator.h)

// Rate-formula codes: the one-character codes that name how a monthly salary becomes a daily
// rate (EMPLOYEE.DAYRATE_FMLR_CODE, NPLRATE_FMLR_CODE or a company code).
inline constexpr std::string_view kRateByWorkDays = "1";
inline constexpr std::string_view kHourlyRateByWeek = "2";
inline constexpr std::string_view kRateDiv26 = "3";
inline constexpr std::string_view kRateDiv22 = "4";
inline constexpr std::string_view kRateByMonthDays = "5";
inline constexpr std::string_view kRateDiv14 = "7";
inline constexpr std::string_view kRateDiv24 = "0";
inline constexpr std::string_view kRateDiv30 = "8";
inline constexpr std::string_view kRateDiv16 = "9";
inline constexpr std::string_view kRateByYearHours = "6";
inline constexpr std::string_view kRateByRatio = "A";
// The codes in the order the rate routines try them.
inline constexpr std::array<std::string_view, 11> kRateFormulaCodes = {
    kRateByWorkDays, kHourlyRateByWeek, kRateDiv26, kRateDiv22,       kRateByMonthDays, kRateDiv14,
    kRateDiv24,      kRateDiv30,        kRateDiv16, kRateByYearHours, kRateByRatio};

// Throws the error of a dataset that the pay run does not have open: "The pay run has no <what>
// open." (`what` names the dataset and its table, e.g. "pay headers (P_HTRX)").
[[noreturn]] void ThrowNotOpen(std::string_view what);

// `dataset`, or the error of ThrowNotOpen when it is null. Rule modules reach the run's other
// datasets through it: Required(run.TableFWL, "foreign-worker levies (FW_LEVY)").
template <typename T>
T& Required(T* dataset, std::string_view what) {
  if (dataset == nullptr) ThrowNotOpen(what);
  return *dataset;
}

// The run context's fields, in groups by when they are set and reset. The fields carry the names
// the payroll rules use for them and are public because the rules read and write them; a new run
// context holds each group's defaults. A rule module adds its fields to the group of their life
// (with a default) and resets them with that group.
//
// As an interpreter keeps its global state apart from one thread's, the run keeps two parts:
// - the run-wide part, read as `run.X`: the datasets (RunDatasets), the settings (RunSettings),
//   what carries from one employee to the next (CarriedValues), and the run's kept reads in one
//   RunCache under one rule (TCountPayTrxObject::cache). Nothing in it ends with an employee;
// - the per-employee part, read as `run.emp.X`: one member `run.emp` (EmployeeState) holding the
//   employee's number and the groups of its computation, all of which end with the employee. A
//   load starts the groups afresh with one assignment and a kept load puts them back with one
//   assignment.

// The data module's datasets the rules work on, handed over by TPayMod::AssignRunDatasets (owned
// by the data module; never replaced by the engine).
struct RunDatasets {
  db::Query* TableEmployee = nullptr;           // EMPLOYEE x EMPSERV query, the current employee
  db::Table* TableEmployeeHTRX = nullptr;       // P_HTRX by PERIOD;CYCLE;EMPCODE, the pay header
  db::Table* DataSource6 = nullptr;             // master of the linked detail tables (the header)
  db::Table* TablePayTrxAllowance = nullptr;    // P_DTRXAW, detail: the employee's pay items
  db::Table* TablePayTrxAllowance1 = nullptr;   // P_DTRXAW by EMPCODE;PERIOD;ALLW_DED_CODE
  db::Table* TablePayTrxNPLday = nullptr;       // P_DTRXND, detail
  db::Table* TablePayTrxNPLhour = nullptr;      // P_DTRXNH, detail
  db::Table* TablePayTrxAbsent = nullptr;       // P_DTRXAS, detail
  db::Table* TablePayTrxRD = nullptr;           // P_DTRXRD, detail
  db::Table* TablePayTrxNPLday1 = nullptr;      // P_DTRXND by EMPCODE;PERIOD;CYCLE;type
  db::Table* TablePayTrxNPLhour1 = nullptr;     // P_DTRXNH by EMPCODE;PERIOD;CYCLE;type
  db::Table* TablePayTrxAbsent1 = nullptr;      // P_DTRXAS by EMPCODE;PERIOD;CYCLE;type
  db::Table* TablePayTrxOT = nullptr;           // P_DTRXOT, detail: overtime lines
  db::Table* OTTable = nullptr;                 // P_DTRXOT by EMPCODE;PERIOD;CYCLE;OTTYPE
  db::Table* TablePayTrxShf = nullptr;          // P_DTRXSF, detail: shift lines
  db::Table* TableSHF = nullptr;                // P_DTRXSF, second cursor
  db::Table* wwTableLV = nullptr;               // P_DTRXLV: day- and hour-rated allowance lines
  db::Table* TableEmployeeHTRX1 = nullptr;      // P_HTRX by EMPCODE;PERIOD;CYCLE;PAYDAY
  db::Table* TableCompanySetup = nullptr;       // PAYPARA1 by YEAR, on the run's year
  db::Table* TableCompanyOTsetup = nullptr;     // PPARA_OT, linked to the year
  db::Table* TableCompanyShfsetup = nullptr;    // PPARA_SF, linked to the year
  db::Table* TableCompanyDailySetup = nullptr;  // PPARA_DR, linked to the year
  db::Table* wwTableProrate = nullptr;          // PPARA_PR by PRORATE_CODE
  db::Query* wwTableAllowance = nullptr;        // ALLOWNCE of the year: pay-code setup, formulas
  db::Table* TableAdvance = nullptr;            // ADVANCE by ALLW_DED_CODE
  db::Table* TableEmpAllowance = nullptr;       // EMP_ALW: recurring allowances
  db::Table* TabletrxPros = nullptr;            // EMP_PROS by EMP_CODE;PAY_EFFECTIVE_DATE
  db::Table* AdsTableEmpMisc = nullptr;         // EMPMISC by EMP_NO
  db::Table* TableEmpCalender = nullptr;        // EMP_CLD by EMP_NO;DATE: work calendar
  db::Table* TablePayGrpPeriod = nullptr;       // PGRP_TRX by PAY_GROUP;PERIOD
  db::Table* TableLVtrx = nullptr;              // LEAV_TRX: leave transactions
  db::Table* AdsTableYrcode = nullptr;          // YRCODE by YRCODE;CODE (may be closed)
  db::Table* TableOTCeling = nullptr;           // OTCEILING by CODE
  db::Table* AdsTableBank = nullptr;            // EMP_BNK by EMP_CODE: payment split
  db::Table* TableYtdEmpl = nullptr;            // YTDEMPL by EMPCODE;PERIOD;CYCLE
  db::Table* TableYtdEmpl1 = nullptr;           // YTDEMPL, second cursor
  db::Table* TableCPF = nullptr;                // CPF (name switched by period)
  db::Table* TableCPFMAX = nullptr;             // CPFMAX by EMPCODE;YEAR
  db::Table* Tablecfund = nullptr;              // CFUND
  db::Table* TableFWL = nullptr;                // FW_LEVY
  db::Table* TableNPVP = nullptr;               // NPVP; also the scratch table (name switched)
  db::Table* Tablecycle = nullptr;              // CYCLE by Period;Cycle
  db::Table* AdsQueryMVP = nullptr;             // MVPTRX (a table despite its name)
  db::Table* BonusTable = nullptr;              // BOTABLE: union code
  db::Table* TablePeriodHeaders = nullptr;      // P_HTRX, detail on EMPCODE;PERIOD
  db::Table* TablePeriodPayItems = nullptr;     // P_DTRXAW, detail on EMPCODE;PERIOD
  db::Query* AdsQueryExrate = nullptr;          // EXRATE: exchange rates
  db::Table* TableMedical = nullptr;            // MEDICAL by EMPCODE;PERIOD_TO_TRANSFER;CYCLE;...
  db::Query* AdsQueryClaim = nullptr;           // the claims step's sums of MEDICAL
  db::Table* AdsQueryLog = nullptr;  // the login user's ERRORLOG rows (see WriteErrorLog)
};

// Set by the import and the run start, once a run (the first load sets FirstPayPeriod, and every
// load pins PayPeriod to it). No group reset touches them.
struct RunSettings {
  std::string PayPeriod;       // "YYYYMM"; the load puts it back to FirstPayPeriod when it changed
  std::string PayCycle;        // the run's cycle
  int16_t DbYear = 0;          // the login year as a number
  std::string FirstPayPeriod;  // the period seen by the run's first employee load
  Amount SdfWageCeiling;       // SDF wage ceiling, rate in percent and minimum (LoadSdfParameters)
  Amount SdfRate;
  Amount SdfMinimum;
  bool ProrateFixedAllowances = false;  // fixed allowances are prorated (import setting)
  // The formula host of the run (formula/); nullptr when none is registered, and then formula
  // items are zeroed and stay 0.00. Not owned.
  FormulaEvaluator* FormulaHost = nullptr;
};

// What a load sets for the employee only under a company option, so that it carries from one
// employee's load to the next otherwise: no load resets it, and it lives with the run.
struct CarriedValues {
  // Set by SalaryByMode for the current salary only while PAYPARA1.MVC is set, so it is kept from
  // one employee to the next otherwise.
  Amount AccumulatedNvc;

  bool operator==(const CarriedValues&) const = default;
};

// The per-employee groups, which EmployeeState gathers into the run's member `emp`.

// The employee's values that LoadEmployee loads: the load's reset puts them back to these
// defaults, then the load sets them from the employee's records.
struct EmployeeValues {
  // Period and calendar
  DateTime PeriodStart;  // dates of the employee's pay-group period
  DateTime PeriodEnd;
  DateTime PeriodMid;
  int32_t PeriodYear = 0;  // from PayPeriod
  int32_t PeriodMonth = 0;
  std::string PrevPayPeriod;
  Amount WorkDaysFirstHalf;  // working days
  Amount WorkDaysSecondHalf;
  Amount WorkDaysPrevPeriod;
  // Settings
  Amount HoursPerYear;  // EMPLOYEE.HRS_WORK_PERYEAR
  Amount DaysPerWeek;   // EMPLOYEE.DAY_WORK_PERWEEK
  Amount DailyHours;    // hours per day of the employee's pay type (PPARA_DR)
  // Always 12; a default as well as set by the load, so that no rate divides by 0 before a load.
  int32_t MonthsPerYear = 12;
  int32_t RatioBase = 0;  // base of rate formula "A" (EMPLOYEE.FUND_INITIAL, default 12)
  Amount RatioFactor;     // factor of rate formula "A" (YRCODE value)
  bool MonthlyRated = false;
  bool SemiMonthly = false;
  bool HourlyRated = false;
  bool DailyRated = false;
  // Local currency to the employee's pay currency: 1.0 for every employee.
  double ExchangeRate = 1.0;
  std::string FundLevy;  // the employee's fund and levy class
  // Salaries and rates
  Amount CurrentSalary;    // salary by mode Current ("NEW")
  Amount LastMonthSalary;  // salary by mode LastMonth ("LMTH")
  Amount OtBaseSalary;     // the OT base salary
  Amount DailyRate;        // rounded to cents
  Amount HourlyRate;       // rounded to cents
  Amount PrevNplDayRate;   // rates of the previous period's computed lines
  Amount PrevAbsentRate;
  Amount PrevNplHourRate;
  Amount PrevPeriodOtWage;         // OT wage of the previous period
  bool OtOnCurrentSalary = false;  // no recent salary change: OT rate takes CurrentSalary
  Amount BasicUnits;               // days or hours of basic pay in the cycle
  // The OT wage of the period's mid-month row, read by the employee's first overtime rate and
  // kept for the others: the computation writes no wage summary but its own cycle's.
  bool MidMonthOtWageRead = false;
  Amount MidMonthOtWage;
  // Side values of the current salary record (SalaryByMode)
  DateTime IncrementProgressionDate;
  DateTime IncrementEffectiveDate;
  DateTime ContractStartDate;
  DateTime ContractEndDate;
  Amount ContractStartSalary;
  Amount ContractEndSalary;
  std::string StampDepartment;  // organisation stamps for the pay header, "NONE" after a load
  std::string StampCostCentre;
  std::string StampCompany;
  std::string StampCategory;
  bool MvpIndicator = false;  // benefit-scheme indicators of the current salary record
  bool Mvp2000Indicator = false;
  // Counts and amounts of the employee's steps
  Amount NplDayCount;          // FREQUENCY of the "NPL Day-C" lines
  Amount AbsentDayCount;       // FREQUENCY of the "Absent-C" lines
  Amount BenefitSchemeAmount;  // benefit-scheme base
  int16_t OtAdjustMode = 0;    // 0 after load; 1 or 2 once "@$OTADJU" is resolved (2: formula)
  Amount OtAdjustAmount;       // amount of the "@$OTADJU" formula from the recompute pass
  // Time items, overtime and shifts: the totals of the first pass (the recompute pass does not
  // price shifts and rest days again), the overtime ceiling with the rows it cut, and the values
  // of the last overtime rate
  Amount RestDayTotal;    // rest-day amounts
  Amount ShiftTotal;      // shift amounts
  Amount OtHoursCeiling;  // PAYPARA1.OT_HRS_CEILING
  // Overtime rows whose hours the ceiling cut, in the order cut: OT type and hours removed. The
  // first CappedOtCount entries count (a row of OT type 0 is an entry like any other).
  static constexpr int kMaxCappedOtRows = 16;
  std::array<Amount, kMaxCappedOtRows> CappedOtTypes{};
  std::array<Amount, kMaxCappedOtRows> CappedOtHours{};
  int CappedOtCount = 0;
  Amount OtWageExtras;         // the OT base amounts of the allowance pass
  double OtMonthlyBase = 0.0;  // overtime base of a monthly-rated employee
  Amount OtWagePerHour;        // (mid-month OT wage + OtWageExtras) x 12 / HoursPerYear
  // Problems of the employee's pricing already logged (one log row each).
  std::vector<std::string> ReportedProblems;
  bool ShiftMonthsCapLogged = false;  // the shift average's months beyond six have been logged

  bool operator==(const EmployeeValues&) const = default;
};

// Step values that the load sets for the employee and later steps set again before they read
// them: reset with the employee's values.
struct EmployeeStepValues {
  int32_t RateDecimals = 0;            // decimals of rates: 2 or 6 (SetRateFormat, each load)
  std::string RateFormat;              // "0.00" or "0.000000"
  bool ReportMissingCalendar = false;  // WorkingDays logs a missing work calendar
  bool AddToFundWages = false;         // postings add their amounts to the wage sums
  Amount RateSalary;                   // the monthly salary that the rate formulas divide
  // Set by the driver and the steps for the steps after them: the driver clears PendingMessage
  // before the load as well (a failed load leaves nothing of the employee before), sets
  // HasFormulaItems and CurrentPayCode, and each day-rate step sets ComputedDayRate.
  std::string PendingMessage;    // a CPF message logged at the end of the employee
  std::string CurrentPayCode;    // ALLW_DED_CODE of the pay item being processed
  bool HasFormulaItems = false;  // the employee has formula-based pay items
  double ComputedDayRate = 0.0;  // the last no-pay-leave or absence day rate, unrounded

  bool operator==(const EmployeeStepValues&) const = default;
};

// What the allowance pass adds to the no-pay-leave base, the daily rate and the overtime rate
// base; reset by the load and kept from the first pass into the recompute pass.
struct RateAdditions {
  Amount NplBaseAmount;        // addition to the no-pay-leave base
  Amount RateAllowanceAmount;  // addition to the daily rate (the group extra)
  Amount OtBaseAdjustAmount;   // overtime adjustment + IS_OT pay items
  Amount OtBaseShiftAmount;    // shift lines flagged IS_OT
  Amount OtBaseRestDayAmount;  // rest-day lines while PAYPARA1.RESTDAY_OT is "T"
  // Group shift pay of the months of the shift average (ShiftAverage), the latest month first.
  std::array<Amount, 6> GroupShiftMonths{};

  bool operator==(const RateAdditions&) const = default;
};

// The wage sums of one pass over the employee: zero after the load (ResetWageSums), and started
// from the pay header's basic pay at the start of each pass (StartWageSums).
struct WageSums {
  Amount BasicPay;            // P_HTRX.basic of the pay header
  Amount CpfTotalWage;        // basic plus IS_FUND "O" and "A" items
  Amount CpfOrdinaryWage;     // basic plus IS_FUND "O" items
  Amount CpfAdditionalWage;   // IS_FUND "A" items
  Amount OrdinaryWageExtras;  // IS_FUND "O" items other than basic
  Amount NonFundWage;         // items whose IS_FUND is neither "O" nor "A"
  Amount MsoWage;             // basic plus items flagged IS_SOCSO "T"
  Amount UnionWageExtras;     // union-wage additions of the allowance flags pass
  Amount UnionWageFundItems;  // IS_PRORATE pay items whose NO is -1
  Amount GrossWageItems;      // pay items of IS_GROSS "A"; the pass zeroes it, the totals fill it
  Amount VoluntaryFundItems;  // IS_FUND "N" and IS_VOL "T" items
  Amount OtAmountTotal;       // OT amounts posted
  // Back pay posted per back-pay code in this pass, so that allowances sharing a code add up.
  std::map<std::string, Amount> BackPayPosted;

  void ResetWageSums() { *this = WageSums(); }
  // The start of a pass: every sum 0, BasicPay the header's basic pay, and the wages that
  // include basic pay (MsoWage, CpfTotalWage, CpfOrdinaryWage) start from it.
  void StartWageSums(Amount basicPay) {
    ResetWageSums();
    BasicPay = MsoWage = CpfTotalWage = CpfOrdinaryWage = basicPay;
  }

  bool operator==(const WageSums&) const = default;
};

// CPF and levy working values of the employee; reset by the load.
struct CpfValues {
  Amount CpfEmployeeAmount;  // CPF contributions (the employee's is negative), whole dollars
  Amount CpfEmployerAmount;
  Amount PriorMonthsAwPaid;         // AW of earlier months priced by the CPF step
  bool PrApprovedInPeriod = false;  // PR approval falls in the pay period (levy step)
  double PrRatio = 1.0;             // PR proration of the CPF wage
  bool PrProrated = false;          // the PR proration ran
  Amount PrStartMonthWage;          // the month's wage at a PR start (levy step, fund wage)
  Amount MsoAddWage;                // the cycle's additional MSO wage and contribution
  Amount MsoAdd;
  Amount UnionWage;  // the wage the fund brackets are looked up with
  // Scheme and age (SelectCpfScheme, CpfCategoryForPeriod)
  std::string CpfScheme;  // the CPF_CAT key of the rate tables ("S" for "CLASS1", "PR1", ...)
  int32_t CpfBand = 0;    // band (bracket before 200707) of the loaded rates: 0 none, 1 to 5
  Amount AgeYears;        // age and years since PR approval, two decimals
  Amount PrYears;
  // The rates of the loaded band: fractions from 200707; before, total and employee rate in
  // percent
  Amount CpfEmployerRate;
  Amount CpfEmployeeRate;
  Amount CpfEmployerMaxWage;  // S5_MAXWAGE_ER / _EE (MAX_CPF1_4 / MAX_CPF2_4 before 200707)
  Amount CpfEmployeeMaxWage;
  Amount CpfBandMinusEmployee;  // the band's MINUS and ADD amounts
  Amount CpfBandMinusEmployer;
  Amount CpfBandAddEmployee;
  Amount CpfBandAddEmployer;
  Amount CpfFractor1;  // graduation of bracket 3 (before 200707)
  Amount CpfFractor2;
  Amount CpfFractor1A;
  Amount CpfFractor2A;
  Amount CpfBandAmount1;
  Amount CpfBandAmount2;
  Amount VoluntaryEmployerFund;  // ER_VOLNTRY_FUND, EE_VOLNTRY_FUND (percentages)
  Amount VoluntaryEmployeeFund;
  double VariableEmployerRate = 0.0;                // S5_ER_OW as read
  Amount CpfMultiplier = Amount::fromUnits(1);      // 0.5 under the half-month rule
  Amount CpfWageMultiplier = Amount::fromUnits(1);  // 2.0 under the half-month rule
  double CpfEmployeeCeiling = 0.0;                  // top-band wage ceilings, whole dollars
  double CpfEmployerCeiling = 0.0;
  bool CpfGraduatedOnFullWage = false;  // bands 1-4 priced on the full wage, scaled back to
  Amount CpfCappedWage;                 // the capped wage
  // Wages and ceilings (ComputeCpfWages and the yearly AW ceiling)
  Amount CpfAwSubject;               // the AW subject to CPF after the ceilings
  bool AwCeilingApplied = false;     // the yearly AW room limits CpfAwSubject
  std::string AwBaseYearFlag = "F";  // "Y": the room rests on last year's OW
  bool AwAdjusted2011 = false;
  Amount YtdCappedOw;  // the year's earlier months: OW (capped by month), AW, AW that bore CPF
  Amount YtdAw;
  Amount YtdAwPaid;
  Amount YtdMsoWage;
  Amount YtdMsoAdd;
  Amount CpfMaxAwSpare;
  Amount CpfMaxWork;   // the CPF wage just before pricing
  Amount CpfMaxValue;  // CPFMAX as posted
  Amount ProjectedOwBalance;
  std::string CpfEmploymentStatus;
  Amount AwEmployeeCpf;  // AW and OW shares of the contributions
  Amount AwEmployerCpf;
  Amount OwEmployeeCpf;
  Amount OwEmployerCpf;
  // What the period's other cycles hold in their wage summaries (SumOtherCycleCpfWages)
  std::string CycleBFlag;    // flag of the period's "B" cycle row
  Amount OtherCyclesOwWage;  // ORI_OWWAGE, ORI_AWWAGE: OW and AW before the ceilings
  Amount OtherCyclesAwWage;
  Amount OtherCyclesCpfOwWage;  // CPFOWWAGE, CPFAWWAGE: OW and AW after the ceilings
  Amount OtherCyclesCpfAwWage;
  Amount OtherCyclesCpfWage;
  Amount OtherCyclesEmployeeCpf;  // negative, as stored
  Amount OtherCyclesEmployerCpf;
  Amount OtherCyclesAwPaid;
  Amount OtherCyclesGrossWage;
  Amount OtherCyclesMsoWage;
  Amount OtherCyclesMso;
  Amount OtherCyclesMsoAdd;
  Amount OtherCyclesMsoAddWage;
  Amount OtherCyclesUnionWage;
  Amount OtherCyclesNspOt;  // NSPOT, NSPSHIFT: their non-zero values, and their sums
  Amount OtherCyclesNspShift;
  Amount OtherCyclesNspOtSum;
  Amount OtherCyclesNspShiftSum;
  Amount PeriodOtherCyclesAwPaid;  // ACTUAL_AW_PAID of the period's other cycles

  bool operator==(const CpfValues&) const = default;
};

// What the catch-up of earlier months' AW (ContributeOnPriorMonthsAw) produces; reset by the load.
// The catch-up prices each earlier month with that month's rates and puts the CPF values back at
// its end with one assignment of CpfValues, which leaves these alone.
struct CpfCatchUpValues {
  Amount CpfMaxShortfall;         // earlier months' AW without CPF taken into CPF now
  Amount PriorMonthsEmployeeCpf;  // contributions priced for earlier months
  Amount PriorMonthsEmployerCpf;

  bool operator==(const CpfCatchUpValues&) const = default;
};

// Working values of the gross-to-net totals: each ComputeTotals sets them again before it reads
// them; reset by the load. OwBeforeStatutory and AwBeforeStatutory are read by the wage summary
// and the fund wages, GrossWage by the wage summary.
struct TotalsValues {
  Amount NplAmount;          // AMOUNT of the header's no-pay-leave-by-day lines
  Amount LatenessAmount;     // AMOUNT of its no-pay-leave-by-hour lines
  Amount AbsentAmount;       // AMOUNT of its absence lines
  Amount NplAbsentAmount;    // the three together (normally negative)
  Amount NplAbsentDays;      // FREQUENCY of the by-day and absence lines
  Amount OwBeforeStatutory;  // CpfOrdinaryWage and CpfAdditionalWage before the statutory block
  Amount AwBeforeStatutory;
  Amount PrProratedOw;  // work values of the PR proration of the CPF wage (also the CPF wages')
  Amount PrRecordedWage;
  // Sums of the pay-item classification (0 at its start) and the last gross wage.
  Amount AllowanceTotal;       // positive amounts
  Amount DeductionTotal;       // negative amounts
  Amount BonusTotal;           // positive amounts of codes beginning "BONU" (any case)
  Amount GrossAdjustment;      // what the gross wage leaves out ("$", "NPL", "ABS", "@$" items)
  Amount GrossWageDeductions;  // amounts of pay codes flagged IS_GROSS "D"
  Amount GrossWage;            // the gross wage of the last ComputeGrossWage

  bool operator==(const TotalsValues&) const = default;
};

// Every group that a load starts afresh.
struct EmployeeGroups : EmployeeValues,
                        EmployeeStepValues,
                        RateAdditions,
                        WageSums,
                        CpfValues,
                        CpfCatchUpValues,
                        TotalsValues {};

// The employee being computed: set by the import (or the caller of the driver) before the load,
// which reads it.
struct EmployeeIdentity {
  std::string EmpCode;  // EMPLOYEE.EMP_NO of the employee being computed

  bool operator==(const EmployeeIdentity&) const = default;
};

// The per-employee part of the run (run.emp): the employee's number and the groups of its
// computation, whose fields the rules read and write as `run.emp.X`. A load starts it with
// StartEmployee (one assignment of EmployeeGroups; the number stays); a kept load
// (KeptEmployeeLoad) copies it whole and puts it back whole.
struct EmployeeState : EmployeeIdentity, EmployeeGroups {
  void StartEmployee() { static_cast<EmployeeGroups&>(*this) = EmployeeGroups(); }
};

// One instance per import run; there is no global one. Every engine routine takes the run it works
// on as its first parameter (or is a method of it), and the formula host keeps a reference to the
// run it evaluates for. Its run-wide fields are those of the run-wide groups; the per-employee
// ones are in `emp`.
class TCountPayTrxObject : public RunDatasets, public RunSettings, public CarriedValues {
 public:
  // `ui` and `login` must outlive the run context.
  TCountPayTrxObject(Ui& ui, const LoginValues& login);
  TCountPayTrxObject(const TCountPayTrxObject&) = delete;
  TCountPayTrxObject& operator=(const TCountPayTrxObject&) = delete;

  // The employee being computed: its values, rate additions, wage sums, CPF and totals values.
  EmployeeState emp;

  // The start of an employee's load: `emp` starts afresh (EmployeeState::StartEmployee) and the
  // run's cache forgets what it kept of the employee before.
  void ResetForEmployee();

  // Logs one problem of the run: a row (USERID, MSG) appended to AdsQueryLog, or, while no log
  // table is set, a message box. Database failures while appending propagate.
  void WriteErrorLog(const std::string& message);

  // RateDecimals and RateFormat from PAYPARA1.CODE5 of TableCompanySetup: 6 and "0.000000" when
  // it is exactly "6", else 2 and "0.00".
  void SetRateFormat();

  // Run start: the SDF ceiling, rate and minimum from the PAYPARA1 row on which
  // TableCompanySetup stands (or its neighbour, by period), and the check that the row is the
  // login year's. Reports only through message boxes; the run goes on after each. Throws
  // kalvo::Error when the row it stood on is removed while it reads a neighbour.
  void LoadSdfParameters();

  // Disable suspends change notification on the seven linked pay-transaction tables; Enable moves
  // each to its first row and resumes (counted: one resume undoes one suspend).
  void ToggleTrxControls(TrxControls mode);

  // Calls `visit` on each of the employee's rows of the run's period in the other cycles: pay
  // headers (P_HTRX) or pay items (P_DTRXAW), in the order of the by-employee cursors. When the
  // pay header stands on the employee's row of the period, its details on EMPCODE;PERIOD show
  // exactly those rows; otherwise the by-employee cursor is sought there.
  enum class PeriodRows { Headers, PayItems };
  void ForOtherCyclesOfPeriod(PeriodRows rows, const std::function<void(db::Table&)>& visit);

  // The employee's pay headers and pay items of the period's other cycles, in the order of
  // ForOtherCyclesOfPeriod. Read once per employee, period and cycle: the computation writes
  // only its own cycle's rows. Kept in the run's cache (RunCache) until the next employee is
  // loaded; ResetForEmployee forgets them.
  const std::vector<OtherCycleHeader>& OtherCycleHeaders();
  const std::vector<OtherCyclePayItem>& OtherCyclePayItems();

  // Whether the employee has YTDEMPL rows besides the one of the run's period and cycle (the row
  // this computation writes, and the only one it writes). Sought once per employee, period and
  // cycle on TableYtdEmpl, which it moves: an employee without earlier wage summaries is not
  // sought again by every step that reads them. Kept in the run's cache; ResetForEmployee
  // forgets it.
  bool HasOtherWageSummaries();

  // The amount with the percentage of the EMP_PROS row on which TabletrxPros stands: a yearly
  // salary (SALTYPE "Y") becomes a twelfth of it times PERCENT/100; otherwise a PERCENT below 100
  // applies and 100 or more leaves the amount unchanged. An empty PERCENT counts as 100.
  Amount SalaryByType(Amount amount);

  Ui& ui() { return ui_; }
  const LoginValues& login() const { return login_; }
  // The run's kept reads, after RunCache's rule for reads on `conn` (the connection of the table
  // the caller reads).
  RunCache& cache(const db::Connection& conn) { return cache_.on(conn); }
  // While kept (from KeepCalendarRows to ForgetCalendarRows: the computation of an employee,
  // which writes no calendar), the working-day counts keep the calendar rows they read
  // (RunCache::calendar) for the computation's other counts; ForgetCalendarRows drops them.
  void KeepCalendarRows() { cache_.keep.calendarRows = true; }
  void ForgetCalendarRows() {
    cache_.keep.calendarRows = false;
    cache_.calendar.drop();
  }
  bool CalendarRowsKept() const { return cache_.keep.calendarRows; }
  // Forgets `load` when it is the kept load (KeptEmployeeLoad's end).
  void ForgetKeptLoad(const KeptEmployeeLoad* load) noexcept {
    if (cache_.keptLoad == load) cache_.keptLoad = nullptr;
  }

  // --- Accessors of the datasets the rules read most, and of their current rows. Each throws
  // the error of ThrowNotOpen, naming the dataset, when the data module has not handed it over.
  db::Query& employee();             // TableEmployee: the employee being computed
  db::Table& payHeader();            // TableEmployeeHTRX
  db::Table& payHeaderByEmployee();  // TableEmployeeHTRX1
  db::Table& payItems();             // TablePayTrxAllowance
  db::Table& rateLines();            // wwTableLV
  db::Table& companySetup();         // TableCompanySetup
  db::Table& dailySetup();           // TableCompanyDailySetup
  db::Table& salaryHistory();        // TabletrxPros
  db::Table& payGroupPeriods();      // TablePayGrpPeriod
  db::Table& workCalendar();         // TableEmpCalender
  db::Table& recurringAllowances();  // TableEmpAllowance
  // A column of the current employee, as text.
  std::string employeeText(std::string_view column);
  // Whether TableCompanySetup stands on the row of the pay period's year.
  bool onCompanyYear();
  // A company option of the pay period's year (a column of PAYPARA1), as text or as a number;
  // empty or 0 when the company parameters do not stand on that year, so that no other year's
  // option is ever taken. Throws the error of ThrowNotOpen without the company parameters.
  std::string companyOption(std::string_view column);
  double companyNumber(std::string_view column);
  // While kept (from KeepCompanyOptions to ForgetCompanyOptions), companyOption and
  // companyNumber answer a column from what they read of it before: the computation of an
  // employee asks for the same options many times, and nothing moves the company parameters
  // while it runs. What was read stays in the run's cache for the next computation as long as the
  // parameters stand on the same row for the same period; a step that writes the company row
  // calls CompanyOptionsChanged.
  void KeepCompanyOptions();
  void ForgetCompanyOptions();
  void CompanyOptionsChanged();

 private:
  // Loads SDF_MAX, SDF and SDF_MIN of the row on which TableCompanySetup stands.
  void loadSdfRow();
  // Whether the current company row's YEAR text is the login year; shows `message` when not.
  bool checkDatabaseYear(const std::string& message);

  // What OtherCycleHeaders, OtherCyclePayItems, HasOtherWageSummaries, companyOption and
  // companyNumber answer, read the plain way.
  std::vector<OtherCycleHeader> readOtherCycleHeaders();
  std::vector<OtherCyclePayItem> readOtherCyclePayItems();
  bool readOtherWageSummaries();
  std::string readCompanyOption(std::string_view column);
  double readCompanyNumber(std::string_view column);

  Ui& ui_;
  const LoginValues& login_;
  // The run's kept reads (RunCache) and their switches: what is kept of the employee, the
  // company options, the calendar rows, the fund brackets, the year's overtime and shift setup
  // and the kept load.
  RunCache cache_;
};

}  // namespace kalvo::engine
