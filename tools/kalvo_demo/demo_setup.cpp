// The demo company's setup tables.
#include "demo_setup.h"

#include "app/password_hash.h"
#include "demo_calendar.h"
#include "demo_cpf.h"
#include "demo_statutory.h"
#include "platform/base/amount.h"
#include "platform/db/connection.h"
#include "row_writer.h"

namespace kalvo::demo {

namespace {

using db::Value;

// Fills the demo company's setup tables for 2014 and 2015, one RowWriter per table, where each add
// call supplies one row whose values follow the writer's column list by position. writeSetup runs
// the private writers in a fixed order, then the CPF rates and the levy and fund tables, all
// inside the caller's transaction. kYears drives every per-year table. kPayCodes feeds both the
// ALLOWNCE rows and demoPayCodes, so the two lists cannot drift apart.
const int kYears[] = {2014, 2015};

// One entry per pay code, written once for each year in kYears. The bool fields become "T"/"F"
// through flag(). group keeps its default false unless an initializer gives an eleventh value, as
// ALW1 does.
struct PayCodeDef {
  const char* code;
  const char* desc;
  const char* isGross;  // "A" allowance, "D" deduction
  const char* isFund;   // "O" ordinary wage, "A" additional wage, "N" none
  const char* formulaCode;
  const char* formula;  // pay-item references between "<" and ">"
  const char* backAllow;
  bool npl;            // prorated for no-pay leave
  bool ot;             // part of the overtime base
  bool prorate;        // part of the union wage
  bool group = false;  // part of the group wage (IS_GRP): the group rates and the "&" items
};

// IS_GROSS_RATEPAY "3" everywhere: day rates divide by 26. The transport allowance is the one
// group allowance. Deductions are negative: the uniform deduction is what the canteen deduction
// leaves of 100.00 (the two come to 100.00 together).
const PayCodeDef kPayCodes[] = {
    {"ALW1", "Transport Allowance", "A", "O", "", "", "BACKPAY", true, true, true, true},
    {"ALW2", "Meal Allowance", "A", "O", "", "", "BACKPAY", true, false, true},
    {"FALW", "Site Allowance", "A", "O", "F001", "<ALW1>*2", "", false, false, false},
    {"DED1", "Canteen Deduction", "D", "N", "", "", "", false, false, false},
    {"FDED", "Uniform Deduction", "D", "N", "F002", "-100-<DED1>", "", false, false, false},
    {"ADVN", "Salary Advance", "D", "N", "", "", "", false, false, false},
    {"UT", "Undertime", "D", "O", "", "", "", false, false, false},
    {"UNION", "Union Dues", "D", "N", "", "", "", false, false, false},
    {"ADJU", "Audit Adjustment", "A", "O", "", "", "", false, false, false},
    {"BACKPAY", "Back Pay", "A", "A", "", "", "", false, false, false},
    {"AWS", "Annual Wage Supplement", "A", "A", "", "", "", false, false, false},
    {"@$OTADJU", "OT Adjustment", "A", "O", "", "", "", false, false, false},
    {"CDAC", "CDAC Fund", "D", "N", "", "", "", false, false, false},
    {"MOSQ", "Mosque Fund", "D", "N", "", "", "", false, false, false},
    {"SINDA", "SINDA Fund", "D", "N", "", "", "", false, false, false},
    {"EUCF", "EUCF Fund", "D", "N", "", "", "", false, false, false},
    {"SVC", "Service Charge", "A", "O", "", "", "", false, false, false},
    {"CLM", "Medical Claim", "A", "N", "", "", "", false, false, false},
    // Paid by the day and hour (P_DTRXLV): at the salary rate and at the group rate.
    {"%LEAVE", "Leave Encashment", "A", "O", "", "", "", false, false, false},
    {"&RELIEF", "Relief Duty", "A", "O", "", "", "", false, false, false},
};

// An advance formula: the body of the function, pay items between "[" and "]". Deductions are
// negative amounts, as the totals add them.
const char* const kAdvanceMemo =
    "begin\r\n"
    "  if [ALW1] > 100 then\r\n"
    "    result := -50\r\n"
    "  else\r\n"
    "    result := -20;\r\n"
    "end;";

// The "T"/"F" text that the flag columns of these tables hold.
Value flag(bool b) { return Value(b ? "T" : "F"); }

// Writes one PAYPARA version row, then one PAYPARA1 row per year. The row values pair with the
// column list by position, so a column added to the list needs its value at the same place in the
// add call.
void writeCompanyParameters(db::Connection& conn, const std::string& companyName) {
  RowWriter version(conn, "PAYPARA", {"VERSION"});
  // The version is stored as an Amount parsed from text, not as a string.
  version.add({Amount::parse("9.2")});

  RowWriter para(conn, "PAYPARA1",
                 {"YEAR",
                  "COMPANY",
                  "CODE1",
                  "CODE2",
                  "CODE4",
                  "CODE5",
                  "CODE6",
                  "CODE12",
                  "CODE15",
                  "AUDIT",
                  "CP38_CODE",
                  "DEDUCT_MID_CPF",
                  "DAYRATE_FMLR_CODE",
                  "NPLRATE_FMLR_CODE",
                  "HIRE_TERMINATE_PRORATE",
                  "HIRE_TRMT_FLATDAY",
                  "IS_HIRE_TRMT_PRORATE",
                  "SUBJECT_NPL",
                  "ISINCPREFIXS",
                  "IS_FIX_GRP",
                  "IS_FIX_NPL",
                  "IS_FIX_OT",
                  "IS_PREMIUM_GRP",
                  "PREMIUM",
                  "IS_MALAYSIA_PAYROLL",
                  "LINK_CLAIM",
                  "MSOMAX",
                  "MSOADDMAX",
                  "NVCROUND",
                  "OEA_IRA",
                  "OT_HRS_CEILING",
                  "OT_CEILING_BASIC",
                  "OT_CEILING_MAX",
                  "OT_CEILING_MIN",
                  "PRORATE_ALLW_FMLR",
                  "RESTDAY_FUND",
                  "RESTDAY_NPL",
                  "RESTDAY_OT",
                  "SDF",
                  "SDF_MIN",
                  "SDF_MAX",
                  "SHF_AVG_MTH",
                  "LOCAL_CURR_CODE",
                  "MVC",
                  "ADDFUND",
                  "ADMIN_PASSWORD"});
  // Overtime rates of monthly staff without a classification ceiling take salary and OT wage
  // unlimited (OT_CEILING_BASIC "0").
  for (int year : kYears) {
    // Positional pairs include DEDUCT_MID_CPF "F", LINK_CLAIM "T", PREMIUM 3.0, SDF 0.25 with
    // SDF_MIN 2.00 and SDF_MAX 4,500.00, and SHF_AVG_MTH 3. The day- and NPL-rate formula codes
    // "3" are the same code that writeStaff gives monthly staff.
    para.add({std::to_string(year), companyName, "N", "1", "F", "2", "3", "3", "", "F", "", "F",
              "3", "3", "1", 0, "T", "T", "", "F", "F", "F", "F", 3.0, "F", "T", Amount(), Amount(),
              "F", "", 0.0, "0", 0.0, 0.0, "3", "O", "F", "F", 0.25, Amount::fromUnits(2),
              Amount::fromUnits(4500), 3, "SGD", "", "",
              // The built-in administrator's password of this throwaway database, as its hash.
              app::hashPassword(kDemoPassword)});
  }
}

// Writes the MONTHLY pay group. Each year gets one PGRP_HDR row covering 1 January to 31 December.
// Each month gets one PGRP_TRX row with the working days of its two halves, and two CYCLE rows:
// "M" with DEDUCT_FUND "F" and "E" with "T".
void writePayGroup(db::Connection& conn) {
  RowWriter periods(conn, "PGRP_TRX",
                    {"PAY_GROUP", "YEAR", "PERIOD", "START_DATE", "MID_DATE", "END_DATE",
                     "WORK_DAY1", "WORK_DAY2", "TOTAL"});
  RowWriter years(conn, "PGRP_HDR", {"PAY_GROUP", "YEAR", "START_DATE", "END_DATE"});
  RowWriter cycles(conn, "CYCLE", {"PERIOD", "CYCLE", "DEDUCT_FUND", "FLAG"});
  for (int year : kYears) {
    years.add({"MONTHLY", std::to_string(year), Value(DateTime::fromYmd(year, 1, 1)),
               Value(DateTime::fromYmd(year, 12, 31))});
    for (int month = 1; month <= 12; ++month) {
      const PayPeriod p = payPeriodOf(year, month);
      const double first = workingDays(p.start, p.mid);
      // The second half starts the day after the mid date, so no day is counted in both halves,
      // and TOTAL is their sum.
      const double second = workingDays(p.mid + 1, p.end);
      periods.add({"MONTHLY", year, p.period, Value(p.start), Value(p.mid), Value(p.end), first,
                   second, first + second});
      cycles.add({p.period, "M", "F", ""});
      cycles.add({p.period, "E", "T", ""});
    }
  }
}

// Writes the daily hours, overtime types, shift kinds, allowance proration and OT ceiling tables,
// the first three once per year.
void writeTimeSetup(db::Connection& conn) {
  RowWriter daily(conn, "PPARA_DR", {"YEAR", "DAY_DESC", "DAILY_HOUR"});
  RowWriter ot(conn, "PPARA_OT",
               {"YEAR", "OTTYPE", "OT_DESC", "OT_RATE", "OT_STATUS", "IS_FUND", "IS_GRP", "IS_NPL",
                "IS_SOCSO", "SDF_MIN"});
  RowWriter shifts(conn, "PPARA_SF",
                   {"YEAR", "SHIFT_STATUS", "SHIFT_DESC", "RATE", "IS_FUND", "IS_SOCSO", "IS_OT",
                    "IS_NPL", "IS_GRP"});
  for (int year : kYears) {
    const std::string y = std::to_string(year);
    // Eight hours a day for each of these four pay types.
    for (const char* payType : {"SN", "SM", "D1", "HR1"}) daily.add({y, payType, 8.0});
    // The codes, descriptions and factors match kOvertime in writePayTransactions, which copies
    // them into P_DTRXOT, so the two lists must change together.
    ot.add({y, "1", "OT 1.0", 1.0, "C", "O", "F", "F", "T", Amount()});
    ot.add({y, "2", "OT 1.5", 1.5, "C", "O", "F", "F", "T", Amount()});
    ot.add({y, "3", "OT 2.0", 2.0, "C", "O", "F", "F", "T", Amount()});
    // The statuses, descriptions and rates match kShifts in writePayTransactions.
    shifts.add({y, 1, "DAY", 5.0, "O", "T", "F", "F", "F"});
    shifts.add({y, 2, "NIGHT", 8.0, "O", "T", "F", "F", "F"});
    shifts.add({y, 3, "NIGHT-CA", 10.0, "O", "T", "F", "F", "F"});
    shifts.add({y, 4, "PERMANENT", 6.0, "O", "T", "F", "F", "F"});
    shifts.add({y, 5, "OTHER", 4.0, "O", "T", "F", "F", "F"});
  }
  RowWriter prorate(conn, "PPARA_PR",
                    {"PRORATE_CODE", "IS_NPL", "IS_ABSENT", "IS_ANL", "IS_SIC", "IS_NSP", "OTH1"});
  // Both recurring allowances are prorated for no-pay leave, absence and IS_NSP. OTH1 "NPL" is the
  // leave code that writePayCodes adds to CODE.
  prorate.add({"ALW1", "T", "T", "F", "F", "T", "NPL"});
  prorate.add({"ALW2", "T", "T", "F", "F", "T", "NPL"});
  RowWriter ceiling(conn, "OTCEILING",
                    {"CODE", "OT_CEILING_BASIC", "OT_CEILING_MAX", "OT_CEILING_MIN", "FIXRATE"});
  // Classification "OT1": the overtime base is salary and OT wage, capped at 4,500.00.
  ceiling.add({"OT1", "1", 4500.0, 0.0, 0.0});
}

// Writes one ALLOWNCE row per year for each kPayCodes entry, in table order, plus the ADVANCE,
// FORMULA, CODE and BOTABLE rows. FDED's formula "-100-<DED1>" with a DED1 of -30 gives -70, so
// the two deductions total -100.
void writePayCodes(db::Connection& conn) {
  RowWriter codes(conn, "ALLOWNCE",
                  {"ALLOW_CODE", "YEAR", "DESC", "FORMULA_CODE", "ACTUAL_FORMULA", "BACK_ALLOW",
                   "IS_ABSENT", "IS_FUND", "IS_GROSS", "IS_GROSS_RATEPAY", "IS_GRP", "IS_NPL",
                   "IS_OT", "IS_PCB", "IS_PRORATE", "IS_VOL"});
  for (int year : kYears) {
    for (const PayCodeDef& c : kPayCodes) {
      // IS_ABSENT, IS_GROSS_RATEPAY and IS_VOL are the same for every code. IS_PCB is derived from
      // the first letter of isGross, so it is "T" for allowances and "F" for every deduction.
      codes.add({c.code, std::to_string(year), c.desc, c.formulaCode, c.formula, c.backAllow, "F",
                 c.isFund, c.isGross, "3", flag(c.group), flag(c.npl), flag(c.ot),
                 flag(c.isGross[0] == 'A'), flag(c.prorate), "F"});
    }
  }
  // The ADVN item's computation body. An employee whose ALW1 is 150.00 gets -50, and one whose
  // ALW1 is 100 or less gets -20.
  RowWriter advance(conn, "ADVANCE", {"ALLW_DED_CODE", "MEMO"});
  advance.add({"ADVN", kAdvanceMemo});

  // Formula variables: characters 2-4 of FIELD name the FORTRX column.
  RowWriter formula(conn, "FORMULA", {"FIELD", "DESC", "FIELDTABLE", "TABLE"});
  // FIELDTABLE names a column of TABLE. For P_DTRXOT and P_DTRXSH it holds an overtime type or
  // shift status, as the descriptions of VA03 and VA04 show.
  formula.add({"VA01", "Days worked per week", "DAY_WORK_PERWEEK", "EMPLOYEE"});
  formula.add({"VA02", "Basic pay", "BASIC", "P_HTRX"});
  formula.add({"VA03", "OT hours at 1.5", "2", "P_DTRXOT"});
  formula.add({"VA04", "Day shifts", "1", "P_DTRXSH"});
  formula.add({"VA05", "Pay days of the month", "TOTALDAY", "EMP_CLD"});
  formula.add({"VA06", "Public holidays", "PUBLIC", "EMP_CLD"});
  formula.add({"VA07", "No-pay leave days", "FREQUENCY", "P_DTRXND"});
  formula.add({"VB01", "Pay cycle", "CYCLE", "OTH"});
  formula.add({"VB02", "Pay period", "PERIOD", "OTH"});

  // Leave codes of category LEA, with no mapping and no linked pay code.
  RowWriter code(conn, "CODE", {"CATEGORY", "CODE", "DESC", "MAPCODE", "ALLOW_CODE"});
  code.add({"LEA", "AL", "Annual Leave", "", ""});
  code.add({"LEA", "SL", "Sick Leave", "", ""});
  code.add({"LEA", "NPL", "No-pay Leave", "", ""});
  // BOTABLE names UNION as the union pay code.
  RowWriter bonus(conn, "BOTABLE", {"UNIONCODE"});
  bonus.add({"UNION"});
}

// Writes one leave year per calendar year and that year's public holidays, with FINPERIOD set to
// the year and STATE empty.
void writeCalendarSetup(db::Connection& conn) {
  RowWriter leaveYears(conn, "LEAVESET", {"PERIOD", "START_DATE", "END_DATE"});
  RowWriter holidays(conn, "PUBLIC", {"FINPERIOD", "DATE", "STATE", "DESC"});
  for (int year : kYears) {
    leaveYears.add({std::to_string(year), Value(DateTime::fromYmd(year, 1, 1)),
                    Value(DateTime::fromYmd(year, 12, 31))});
    for (const Holiday& h : publicHolidays(year)) {
      // A holiday listed twice by publicHolidays would be written twice, since no check is made
      // here.
      holidays.add({std::to_string(year), Value(h.date), "", h.name});
    }
  }
}

// Writes the login users, each with the hash of the same demo password, unlocked and opened on
// period 201503, cycle "E". That is the period and cycle of the demo's claims.
void writeLoginAndImport(db::Connection& conn) {
  RowWriter users(conn, "PASS", {"ID", "PASSWORD", "LOCK", "PERIOD", "CYCLE", "PRINTER"});
  for (const std::string& user : kDemoUsers)
    users.add({user, app::hashPassword(kDemoPassword), "F", "201503", "E", ""});

  // The import's eleven staging rows, in the order it stages them.
  RowWriter staging(conn, "IMPORTSTRU", {"FIELDNAME", "TABLENAME", "VALUE", "REMARKS"});
  staging.add({"EMPCODE", "P_HTRX", "", "EMPLOYEE NO"});
  staging.add({"EMP_NAME", "EMPLOYEE", "", "EMPLOYEE NAME"});
  staging.add({"PAYDAY", "P_HTRX", "", "PAY DAY"});
  staging.add({"1", "P_DTRXSF", "", "SHIFT NO1"});
  staging.add({"2", "P_DTRXSF", "", "SHIFT NO2"});
  staging.add({"3", "P_DTRXSF", "", "SHIFT NO3"});
  staging.add({"4", "P_DTRXSF", "", "SHIFT NO4"});
  staging.add({"1", "P_DTRXOT", "", "OT 1.5"});
  staging.add({"2", "P_DTRXOT", "", "OT 2.0"});
  staging.add({"1", "P_DTRXRD", "0", "ONE DAY RATE"});
  staging.add({"DED", "P_DTRXAW", "", ""});
}

}  // namespace

// Built on the first call from kPayCodes in table order; C++ initializes a function-local static
// exactly once, even across threads. The reference stays valid for the rest of the program.
const std::vector<std::string>& demoPayCodes() {
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> out;
    for (const PayCodeDef& c : kPayCodes) out.push_back(c.code);
    return out;
  }();
  return codes;
}

// All writers share conn and the caller's transaction, so committing or discarding the whole setup
// is left to the caller.
void writeSetup(db::Connection& conn, const std::string& companyName) {
  writeCompanyParameters(conn, companyName);
  writePayGroup(conn);
  writeTimeSetup(conn);
  writePayCodes(conn);
  writeCalendarSetup(conn);
  writeLoginAndImport(conn);
  writeCpfRates(conn);
  writeLevyAndFundTables(conn);
}

}  // namespace kalvo::demo
