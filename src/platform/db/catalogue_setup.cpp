// Schema catalogue: employee, leave, company setup and statutory tables, which the payroll
// application maintains and this system reads.
#include "platform/db/catalogue_internal.h"

namespace kalvo::db::catalogue_detail {

namespace {

// Builds the EMPLOYEE definition as a name, a column list and an index list. Only the String
// columns carry a width, which caps the text each column holds; the one unique PRIMARY index on
// EMP_NO allows at most one row per employee code.
TableDef employee() {
  return {
      "EMPLOYEE",
      {
          stringCol("EMP_NO", 12),
          stringCol("EMP_NAME", 40),
          stringCol("LEAVE_SCHEME", 8),
          stringCol("OLD_LVSCHEME", 8),
          stringCol("BENEFIT_SCHEME", 8),
          stringCol("COMPANY_CODE", 8),
          stringCol("DIVISION_CODE", 8),
          stringCol("DEPARTMENT_CODE", 8),
          stringCol("SECTION_CODE", 8),
          stringCol("LOCATION_CODE", 8),
          stringCol("CATEGORY", 8),
          stringCol("CATEGORY_CODE", 8),        // "CA03" to "CA06" take night shifts as status 3
          stringCol("CLASSIFICATION_CODE", 8),  // key of the overtime ceiling
          stringCol("OCCUPATION_CODE", 8),
          stringCol("JOB_GRADE_CODE", 8),
          stringCol("NATIONAL_CODE", 8),
          stringCol("RACE_CODE", 8),
          stringCol("SEX", 1),
          stringCol("MARITAL_STATUS", 1),
          stringCol("WIFE_WORK_STATUS", 1),
          integerCol("DEPENDENT_CHILD"),
          dateCol("DOB"),
          dateCol("HIRED_DATE"),
          dateCol("CONFIRM_DUE_DATE"),
          dateCol("CONFIRM_ON_DATE"),
          dateCol("TERMINATION_DATE"),
          stringCol("TERMINATION_STATUS", 8),
          stringCol("REASON_TERMINATE_CODE", 8),
          dateCol("LAST_PAYMENT_DATE"),
          dateCol("CHANGE_DATE"),
          stringCol("STOP_IND", 1),  // "E" stops the payment
          dateCol("STOP_STDATE"),
          dateCol("STOP_ENDDATE"),
          stringCol("HIDE_WAGE", 1),
          stringCol("PAY_TYPE", 4),  // "S", "SE", "D1W", "HRW", ...
          stringCol("PAY_GROUP", 8),
          stringCol("IS_SEMI_MTH", 1),
          floatCol("MID_MTH_PERCENT"),
          currencyCol("MID_MTH_AMT"),
          floatCol("DAY_WORK_PERWEEK"),
          floatCol("HRS_WORK_PERYEAR"),
          stringCol("DAYRATE_FMLR_CODE", 1),
          stringCol("NPLRATE_FMLR_CODE", 1),
          stringCol("FUND_INITIAL", 8),  // base of rate formula "A", read as a whole number
          stringCol("IS_CP22A_OLD", 2),  // work code of the ratio-factor lookup
          stringCol("FUND_LEVY", 8),     // fund and levy class: "PR", "PR_ER", "CLASS1", ...
          stringCol("FUND_CLASS", 1),
          stringCol("IS_CHG_FUND", 1),
          dateCol("PR_APPROVE_DATE"),
          dateCol("FWL_TO_PR_DATE"),
          dateCol("FWLCHGDATE"),
          stringCol("FWL1TOFWL2", 8),  // levy class before the change
          stringCol("WP_TYPE", 8),
          stringCol("E_PASS", 20),
          dateCol("EMP_PASS_ISSUE_DATE"),
          dateCol("EMP_PASS_EXPIRY"),
          dateCol("EMP_PASS_CANCEL"),
          stringCol("RENEWAL", 1),
          stringCol("VOLNTRY_DESC", 20),  // "$CPFVOL3.0", "$CPFVOL1.5", "FIXCPF"
          // Percentages for the rate step, amounts for "FIXCPF": exact four decimals serve both.
          currencyCol("EE_VOLNTRY_FUND"),
          currencyCol("ER_VOLNTRY_FUND"),
          stringCol("RFUND_CODE1", 8),
          stringCol("RFUND_CODE2", 8),
          stringCol("NK_NO", 1),  // "T": union member
          stringCol("SOCSO_CLASS", 8),
          stringCol("BANK_ID", 8),
          stringCol("IS_BNK_OLD", 1),
          floatCol("BONUS_FACTOR"),
          stringCol("SERVICE_CODE", 8),
          floatCol("SERVICE_POINT"),
          currencyCol("POINT_AMT"),
          currencyCol("TOTAL_SERVAMT"),
          stringCol("SVS_PERIOD", 1),
          floatCol("SVS_PERCENT"),
          stringCol("IS_SVS_DISPY_YR", 1),
          stringCol("FCURR_CODE", 8),
          stringCol("LOCAL_CURR_CODE", 8),
      },
      {{"PRIMARY", "EMP_NO", true}},
  };
}

// Builds EMPMISC with 42 columns: EMP_NO, then four groups of ten numbered columns, then NO_SDF.
TableDef employeeMisc() {
  std::vector<ColumnDef> columns = {stringCol("EMP_NO", 12)};
  // Ten String columns of width 30, named CHAR followed by the numbers 1 to 10 as appendNumbered
  // pads them.
  appendNumbered(columns, "CHAR", 1, 10, ColumnType::String, 30);
  // Non-String types get width 0 inside appendNumbered, so no width is passed for the Date, Float
  // and short-flag groups that follow.
  appendNumbered(columns, "DATE", 1, 10, ColumnType::Date);
  // The BOOLEAN group is stored as one-character text, not as a logical type.
  appendNumbered(columns, "BOOLEAN", 1, 10, ColumnType::String, 1);
  appendNumbered(columns, "NUMERIC", 1, 10, ColumnType::Float);
  // Pushed after all four numbered groups, so NO_SDF is always the last column.
  columns.push_back(stringCol("NO_SDF", 1));  // optional: "T" exempts from SDF
  // The unique key is EMP_NO, the same as EMPLOYEE's, so each employee has at most one EMPMISC
  // row.
  return {"EMPMISC", std::move(columns), {{"PRIMARY", "EMP_NO", true}}};
}

// Appends EMPLOYEE, EMPMISC, EMP_ALW, EMP_PROS, EMP_BNK and EMP_CLD in that order. Their position
// in the catalogue vector follows this push order.
void appendEmployeeTables(std::vector<TableDef>& tables) {
  tables.push_back(employee());
  tables.push_back(employeeMisc());

  // ID is a plain integer here, not an auto-increment column, so rows that share a key must get
  // distinct IDs from whatever writes them.
  tables.push_back({"EMP_ALW",
                    {
                        stringCol("EMP_NO", 12), stringCol("ALLOW_CODE", 8), integerCol("ID"),
                        stringCol("IS_PAY_MONTHLY", 1),  // "T" end of month, "F" mid-month
                        currencyCol("AMT"), integerCol("START_MTH"), integerCol("START_YEAR"),
                        integerCol("END_MTH"), integerCol("END_YEAR"), dateCol("STARTDATE"),
                        dateCol("EFFDATE"), dateCol("ENDDATE"), stringCol("IS_RECURRING", 1),
                        stringCol("IS_PCB", 1),  // "R": the amount is a rate
                    },
                    // Not unique: rows of one code with months 0 differ only by ID.
                    {{"PRIMARY", "EMP_NO;ALLOW_CODE;START_MTH;START_YEAR", false}}});

  // ID is an auto-increment column. The secondary PROSINDEX orders one employee's rows by
  // progression date rather than by pay-effective date.
  tables.push_back({"EMP_PROS",
                    {
                        stringCol("EMP_CODE", 12),
                        dateCol("PAY_EFFECTIVE_DATE"),
                        autoIncCol("ID"),
                        stringCol("CODE", 20),  // "ENDCON", "STARTPRM", ...
                        dateCol("PROGRESSION_DATE"),
                        currencyCol("OLD_SALARY"),
                        currencyCol("INCREMENT_AMT"),
                        currencyCol("NEW_SALARY"),
                        currencyCol("NVC"),
                        currencyCol("NVCACCUM"),
                        stringCol("SALTYPE", 1),
                        currencyCol("PERCENT"),  // empty means 100
                        stringCol("COMPANY", 8),
                        stringCol("DEPARTMENT", 8),
                        stringCol("COST_CENTRE", 8),
                        stringCol("CATEGORY", 8),
                        stringCol("MVP_INDICATOR", 1),
                        stringCol("MVP2000_INDICATOR", 1),
                    },
                    {
                        // Not unique: two changes may take effect on one day.
                        {"PRIMARY", "EMP_CODE;PAY_EFFECTIVE_DATE", false},
                        {"PROSINDEX", "EMP_CODE;PROGRESSION_DATE", false},
                    }});

  // The key is not unique, so one employee code may appear on more than one bank row.
  tables.push_back({"EMP_BNK",
                    {
                        stringCol("EMP_CODE", 12),
                        stringCol("BANK_ID", 8),  // "TT", "CASH", "CHEQ" or a bank
                        stringCol("ACCOUNT_NO", 20),
                        currencyCol("AMOUNT"),
                        floatCol("PERCENT"),
                    },
                    {{"PRIMARY", "EMP_CODE", false}}});

  // The unique key on employee and date allows one work code per employee per day.
  tables.push_back({"EMP_CLD",
                    {
                        stringCol("EMP_NO", 12), dateCol("DATE"),
                        stringCol("WORKCODE", 1),  // "F" full day, "H" half day, "O" off
                    },
                    {{"PRIMARY", "EMP_NO;DATE", true}}});
}

// Appends LEAV_TRX, LEAVESET, EMP_LVTX, EMPENT, EMPLIEU and PUBLIC in that order.
void appendLeaveTables(std::vector<TableDef>& tables) {
  // The key is not unique: several rows may share employee, leave code, period and cycle, for
  // example rows that differ only in DATE.
  tables.push_back({"LEAV_TRX",
                    {
                        stringCol("EMPCODE", 12),
                        stringCol("LEAVE_CODE", 8),
                        stringCol("PERIOD", 6),
                        stringCol("CYCLE", 1),
                        dateCol("DATE"),
                        floatCol("DAY"),
                        floatCol("HOUR"),
                        stringCol("APPROVED", 1),
                    },
                    {{"PRIMARY", "EMPCODE;LEAVE_CODE;PERIOD;CYCLE", false}}});

  // PERIOD here is four characters wide, while the pay-period columns elsewhere in this file are
  // six.
  tables.push_back({"LEAVESET",
                    {stringCol("PERIOD", 4), dateCol("START_DATE"), dateCol("END_DATE")},
                    {{"PRIMARY", "PERIOD", true}}});

  // The unique five-part key allows one entitlement row per financial period, employee, leave
  // code, year and month. The second index finds all of an employee's rows by code alone.
  tables.push_back({"EMP_LVTX",
                    {
                        stringCol("FIN_PERIOD", 4),
                        stringCol("EMPCODE", 12),
                        stringCol("LEAVE_CODE", 8),
                        stringCol("YEAR", 4),
                        stringCol("MONTH", 2),
                        currencyCol("TXENTITLE"),
                    },
                    {
                        {"PRIMARY", "FIN_PERIOD;EMPCODE;LEAVE_CODE;YEAR;MONTH", true},
                        {"EMPCODE", "EMPCODE", false},
                    }});

  // Unique on employee, financial period and leave code: one entitlement per leave code per
  // period.
  tables.push_back(
      {"EMPENT",
       {
           stringCol("EMPCODE", 12), stringCol("FIN_PERIOD", 4), stringCol("LEAVE_CODE", 8),
           floatCol("ENTITLE"),  // not read here
       },
       {{"PRIMARY", "EMPCODE;FIN_PERIOD;LEAVE_CODE", true}}});

  // Unique on employee, leave code and date, so the same employee and code cannot take two rows on
  // one date.
  tables.push_back({"EMPLIEU",
                    {
                        stringCol("EMP_NO", 12), stringCol("LEAVE_CODE", 8), dateCol("LEAVE_DATE"),
                        floatCol("DAY"),  // not read here
                    },
                    {{"PRIMARY", "EMP_NO;LEAVE_CODE;LEAVE_DATE", true}}});

  // One holiday row per financial period, date and state. The extra DATE index serves lookups by
  // date alone, across all states.
  tables.push_back({"PUBLIC",
                    {
                        stringCol("FINPERIOD", 4),
                        dateCol("DATE"),
                        stringCol("STATE", 8),
                        stringCol("DESC", 30),
                    },
                    {
                        {"PRIMARY", "FINPERIOD;DATE;STATE", true},
                        {"DATE", "DATE", false},
                    }});
}

// Builds PAYPARA1 with a unique key on YEAR, so there is at most one row of company parameters per
// year.
TableDef companyParameters() {
  return {
      "PAYPARA1",
      {
          stringCol("YEAR", 4),
          stringCol("COMPANY", 40),
          stringCol("CODE1", 1),
          stringCol("CODE2", 1),
          stringCol("CODE4", 1),
          stringCol("CODE5", 1),
          stringCol("CODE6", 1),
          stringCol("CODE12", 1),  // rate-formula code of rest days
          stringCol("CODE15", 1),
          stringCol("AUDIT", 1),
          stringCol("CP38_CODE", 8),
          stringCol("DEDUCT_MID_CPF", 1),
          stringCol("DAYRATE_FMLR_CODE", 1),
          stringCol("NPLRATE_FMLR_CODE", 1),
          stringCol("HIRE_TERMINATE_PRORATE", 1),
          integerCol("HIRE_TRMT_FLATDAY"),
          stringCol("IS_HIRE_TRMT_PRORATE", 1),
          stringCol("SUBJECT_NPL", 1),
          stringCol("ISINCPREFIXS", 1),  // the one column this system writes
          stringCol("IS_FIX_GRP", 1),
          stringCol("IS_FIX_NPL", 1),
          stringCol("IS_FIX_OT", 1),  // optional in older databases
          stringCol("IS_PREMIUM_GRP", 1),
          // Absence rate-formula code held as a number: 3, 90 (the employee's code), 99 ("A").
          floatCol("PREMIUM"),
          stringCol("IS_MALAYSIA_PAYROLL", 1),
          stringCol("LINK_CLAIM", 1),
          currencyCol("MSOMAX"),
          currencyCol("MSOADDMAX"),
          stringCol("NVCROUND", 1),
          stringCol("OEA_IRA", 8),
          floatCol("OT_HRS_CEILING"),  // hours
          stringCol("OT_CEILING_BASIC", 1),
          floatCol("OT_CEILING_MAX"),
          floatCol("OT_CEILING_MIN"),
          stringCol("PRORATE_ALLW_FMLR", 1),
          stringCol("RESTDAY_FUND", 1),
          stringCol("RESTDAY_NPL", 1),
          stringCol("RESTDAY_OT", 1),
          floatCol("SDF"),  // rate in percent
          currencyCol("SDF_MIN"),
          currencyCol("SDF_MAX"),
          integerCol("SHF_AVG_MTH"),
          stringCol("LOCAL_CURR_CODE", 8),
          stringCol("MVC", 1),
          stringCol("ADDFUND", 1),  // optional in older databases
          // Password hash of the built-in administrator login.
          stringCol("ADMIN_PASSWORD", 128),
      },
      {{"PRIMARY", "YEAR", true}},
  };
}

// Appends the company setup tables in push order, starting with the keyless PAYPARA and then
// PAYPARA1.
void appendCompanySetupTables(std::vector<TableDef>& tables) {
  // An empty index list gives PAYPARA no key at all.
  tables.push_back({"PAYPARA", {currencyCol("VERSION")}, {}});  // one row, no key
  tables.push_back(companyParameters());

  // Unique on year, overtime type and description, so one type may have several rows if their
  // descriptions differ.
  tables.push_back({"PPARA_OT",
                    {
                        stringCol("YEAR", 4), stringCol("OTTYPE", 1), stringCol("OT_DESC", 10),
                        floatCol("OT_RATE"),  // the overtime factor, e.g. 1.5
                        stringCol("OT_STATUS", 1), stringCol("IS_FUND", 1), stringCol("IS_GRP", 1),
                        stringCol("IS_NPL", 1), stringCol("IS_SOCSO", 1),
                        currencyCol("SDF_MIN"),  // minimum hourly overtime rate
                    },
                    {{"PRIMARY", "YEAR;OTTYPE;OT_DESC", true}}});

  // SHIFT_STATUS is an integer, matching the numeric statuses, such as 3, that EMPLOYEE's
  // CATEGORY_CODE comment refers to.
  tables.push_back({"PPARA_SF",
                    {
                        stringCol("YEAR", 4),
                        integerCol("SHIFT_STATUS"),
                        stringCol("SHIFT_DESC", 10),
                        floatCol("RATE"),
                        stringCol("IS_FUND", 1),
                        stringCol("IS_SOCSO", 1),
                        stringCol("IS_OT", 1),
                        stringCol("IS_NPL", 1),
                        stringCol("IS_GRP", 1),
                    },
                    {{"PRIMARY", "YEAR;SHIFT_STATUS;SHIFT_DESC", true}}});

  // Unique on year and day description: one daily-hours figure per kind of day per year.
  tables.push_back({"PPARA_DR",
                    {stringCol("YEAR", 4), stringCol("DAY_DESC", 10), floatCol("DAILY_HOUR")},
                    {{"PRIMARY", "YEAR;DAY_DESC", true}}});

  {
    // The inner block keeps this columns vector local, so it is moved into PPARA_PR and cannot be
    // reused by mistake.
    std::vector<ColumnDef> columns = {
        stringCol("PRORATE_CODE", 8), stringCol("IS_NPL", 1), stringCol("IS_ABSENT", 1),
        stringCol("IS_ANL", 1),       stringCol("IS_SIC", 1), stringCol("IS_NSP", 1),
    };
    // Adds five String columns of width 8 after the six flag columns, giving PPARA_PR eleven
    // columns in all.
    appendNumbered(columns, "OTH", 1, 5, ColumnType::String, 8);  // leave codes
    tables.push_back({"PPARA_PR", std::move(columns), {{"PRIMARY", "PRORATE_CODE", true}}});
  }

  // YEAR is an integer here, while PGRP_HDR below stores YEAR as four-character text. Code that
  // reads both tables must convert between the two.
  tables.push_back({"PGRP_TRX",
                    {
                        stringCol("PAY_GROUP", 8),
                        integerCol("YEAR"),
                        stringCol("PERIOD", 6),
                        dateCol("START_DATE"),
                        dateCol("MID_DATE"),
                        dateCol("END_DATE"),
                        floatCol("WORK_DAY1"),
                        floatCol("WORK_DAY2"),
                        floatCol("TOTAL"),
                    },
                    {{"PRIMARY", "PAY_GROUP;PERIOD", true}}});

  // Looked up with the login year as text.
  tables.push_back({"PGRP_HDR",
                    {
                        stringCol("PAY_GROUP", 8),
                        stringCol("YEAR", 4),
                        dateCol("START_DATE"),
                        dateCol("END_DATE"),
                    },
                    {{"PRIMARY", "PAY_GROUP;YEAR", true}}});

  // Unique on period and cycle, so each pay cycle of a period has one row of flags.
  tables.push_back({"CYCLE",
                    {
                        stringCol("PERIOD", 6), stringCol("CYCLE", 1), stringCol("DEDUCT_FUND", 1),
                        stringCol("FLAG", 1),  // "L" keeps a "B" run apart from the CPF
                    },
                    {{"PRIMARY", "PERIOD;CYCLE", true}}});

  // ACTUAL_FORMULA is a memo column, so formula text is not held to a fixed width. Rows are keyed
  // per allowance code and year.
  tables.push_back({"ALLOWNCE",
                    {
                        stringCol("ALLOW_CODE", 8),
                        stringCol("YEAR", 4),
                        stringCol("DESC", 30),
                        stringCol("FORMULA_CODE", 8),
                        memoCol("ACTUAL_FORMULA"),
                        stringCol("BACK_ALLOW", 8),
                        stringCol("IS_ABSENT", 1),  // "X": the item takes part in no sum
                        stringCol("IS_FUND", 1),
                        stringCol("IS_GROSS", 1),
                        stringCol("IS_GROSS_RATEPAY", 1),  // rate-formula code of day rates
                        stringCol("IS_GRP", 1),
                        stringCol("IS_NPL", 1),
                        stringCol("IS_OT", 1),
                        stringCol("IS_PCB", 1),
                        stringCol("IS_PRORATE", 1),
                        stringCol("IS_VOL", 1),
                    },
                    {{"PRIMARY", "ALLOW_CODE;YEAR", true}}});

  // One memo of formula text per allowance or deduction code.
  tables.push_back({"ADVANCE",
                    {stringCol("ALLW_DED_CODE", 8), memoCol("MEMO")},  // advance formula text
                    {{"PRIMARY", "ALLW_DED_CODE", true}}});

  // Unique on category and code, so the same code may recur under different categories.
  tables.push_back({"CODE",
                    {
                        stringCol("CATEGORY", 8),
                        stringCol("CODE", 8),
                        stringCol("DESC", 30),
                        stringCol("MAPCODE", 8),
                        stringCol("ALLOW_CODE", 8),
                    },
                    {{"PRIMARY", "CATEGORY;CODE", true}}});

  // The ceiling columns repeat PAYPARA1's OT_CEILING_* names. Rows are keyed by the code that
  // EMPLOYEE's CLASSIFICATION_CODE comment calls the overtime-ceiling key.
  tables.push_back({"OTCEILING",
                    {
                        stringCol("CODE", 8),
                        stringCol("OT_CEILING_BASIC", 1),
                        floatCol("OT_CEILING_MAX"),
                        floatCol("OT_CEILING_MIN"),
                        floatCol("FIXRATE"),
                    },
                    {{"PRIMARY", "CODE", true}}});

  // Unique on the four-character year code and the two-character code, each pair holding one
  // numeric VALUE.
  tables.push_back({"YRCODE",
                    {stringCol("YRCODE", 4), stringCol("CODE", 2), floatCol("VALUE")},
                    {{"PRIMARY", "YRCODE;CODE", true}}});

  // One amount per class code and year.
  tables.push_back({"NPVP",
                    {stringCol("CLASS_CODE", 8), stringCol("YEAR", 4), currencyCol("AMOUNT")},
                    {{"PRIMARY", "CLASS_CODE;YEAR", true}}});

  // Like PAYPARA, BOTABLE has no index and holds one row.
  tables.push_back({"BOTABLE", {stringCol("UNIONCODE", 8)}, {}});  // one row, no key
}

// Key and age columns shared by the three CPF rate tables.
std::vector<ColumnDef> cpfRateKey() {
  // Returns the five shared columns. Each CPF table starts from this vector, so these columns
  // always come first, with the age range in columns four and five.
  return {
      stringCol("YEAR", 4), stringCol("CPF_CAT", 8), stringCol("CPF_AGE_TYPE", 2),
      floatCol("AGE_FROM"), floatCol("AGE_TO"),  // AGE_TO 0: no upper bound
  };
}

// The bracket table of periods before July 2007.
TableDef cpfBracketTable() {
  // Builds 39 columns: 5 shared, AGE_CODE and DESC, 16 from the bracket loop, then 4 small
  // integers, 6 amounts, 4 codes and 2 rates.
  std::vector<ColumnDef> columns = cpfRateKey();
  columns.push_back(stringCol("AGE_CODE", 1));
  columns.push_back(stringCol("DESC", 30));
  // Each pass adds four columns with the bracket number as suffix, from SALARY_FROM1 through
  // EMP_E%4. The percent sign is part of the column name.
  for (int n = 1; n <= 4; ++n) {
    const std::string k = std::to_string(n);
    columns.push_back(currencyCol("SALARY_FROM" + k));
    columns.push_back(currencyCol("SALARY_TO" + k));
    columns.push_back(floatCol("EMP_R%" + k));  // total rate in percent
    columns.push_back(floatCol("EMP_E%" + k));  // employee rate in percent
  }
  // Small-integer columns, the only use of smallIntCol in this file.
  for (const char* name : {"FRACTOR1_3", "FRACTOR2_3", "FRACTOR1A_3", "FRACTOR2A_3"}) {
    columns.push_back(smallIntCol(name));
  }
  for (const char* name : {"AMT1_3", "AMT2_3", "WAGE1_3", "WAGE2_3", "MAX_CPF1_4", "MAX_CPF2_4"}) {
    columns.push_back(currencyCol(name));
  }
  // Eight-character code columns; these and the two rates below end the table.
  for (const char* name :
       {"WAGE_CODE1_4", "WAGE_CODE2_4", "OTH_WAGE_CODE1_4", "OTH_WAGE_CODE2_4"}) {
    columns.push_back(stringCol(name, 8));
  }
  columns.push_back(floatCol("OTH_EMP_R%4"));
  columns.push_back(floatCol("OTH_EMP_E%4"));
  // The age columns are not in the unique key, so there is one row per year, category and age type
  // whatever its age range.
  return {"CPF", std::move(columns), {{"PRIMARY", "YEAR;CPF_CAT;CPF_AGE_TYPE", true}}};
}

// The banded tables from July 2007 (CPFNEW) and from September 2010 (CPFNEW2). Rates above 1
// are percentages, rates of 1 or less fractions.
TableDef cpfBandTable(std::string name) {
  // Builds 40 columns: 5 shared, 5 salary bounds, 24 from the band loop, 4 fifth-band columns and
  // 2 flat rates.
  std::vector<ColumnDef> columns = cpfRateKey();
  // Five Currency columns named SALARY_TO followed by the numbers 1 to 5, one upper bound per
  // band.
  appendNumbered(columns, "SALARY_TO", 1, 5, ColumnType::Currency);
  for (int n = 1; n <= 4; ++n) {
    // The loop covers bands 1 to 4 only, with prefixes S1_ to S4_. The fifth band uses the
    // different S5_ columns added after it.
    const std::string s = "S" + std::to_string(n) + "_";
    columns.push_back(floatCol(s + "ER%"));
    columns.push_back(floatCol(s + "EE%"));
    columns.push_back(currencyCol(s + "ADD_ER"));
    columns.push_back(currencyCol(s + "ADD_EE"));
    columns.push_back(currencyCol(s + "MINUS_ER"));
    columns.push_back(currencyCol(s + "MINUS_EE"));
  }
  columns.push_back(floatCol("S5_ER_OW"));
  columns.push_back(floatCol("S5_AW_EE"));
  columns.push_back(currencyCol("S5_MAXWAGE_ER"));
  columns.push_back(currencyCol("S5_MAXWAGE_EE"));
  columns.push_back(floatCol("EMP_R%1"));  // flat rates of the "FIX" scheme
  columns.push_back(floatCol("EMP_E%1"));
  // The name is taken by value and moved in, so CPFNEW and CPFNEW2 share one layout and differ
  // only in table name.
  return {std::move(name), std::move(columns), {{"PRIMARY", "YEAR;CPF_CAT;CPF_AGE_TYPE", true}}};
}

// Self-help fund brackets (CFUND, and CFUND_NEW from 2015).
TableDef fundBracketTable(std::string name) {
  // Unique on fund code and bracket code, so each fund has its own set of salary brackets.
  return {std::move(name),
          {
              stringCol("CAT", 8),  // fund code
              stringCol("CODE", 8), currencyCol("FROM_SALARY"), currencyCol("TO_SALARY"),
              currencyCol("RATE"),  // the contribution of the bracket
          },
          {{"PRIMARY", "CAT;CODE", true}}};
}

// Appends CPF, CPFNEW, CPFNEW2, CFUND, CFUND_NEW and FW_LEVY in that order.
void appendStatutoryTables(std::vector<TableDef>& tables) {
  tables.push_back(cpfBracketTable());
  tables.push_back(cpfBandTable("CPFNEW"));
  tables.push_back(cpfBandTable("CPFNEW2"));
  tables.push_back(fundBracketTable("CFUND"));
  tables.push_back(fundBracketTable("CFUND_NEW"));
  // PERIOD_PART is part of the unique key, so a year, class and category may hold one row per
  // half-year value.
  tables.push_back({"FW_LEVY",
                    {
                        stringCol("YEAR", 4),
                        stringCol("CLASS", 8),
                        stringCol("CATEGORY", 8),     // "FWL" for the levy rows
                        stringCol("PERIOD_PART", 1),  // half-year, rows from 2010 on
                        currencyCol("DAILY_RATE"),
                        currencyCol("MAX_PER_MTH"),
                    },
                    {{"PRIMARY", "YEAR;CLASS;CATEGORY;PERIOD_PART", true}}});
}

}  // namespace

// Adds the employee, leave, company setup and statutory groups in that order. catalogue() calls
// this once, between the pay tables and the working tables, so this order sets where these tables
// fall in the full list.
void appendSetupTables(std::vector<TableDef>& tables) {
  appendEmployeeTables(tables);
  appendLeaveTables(tables);
  appendCompanySetupTables(tables);
  appendStatutoryTables(tables);
}

}  // namespace kalvo::db::catalogue_detail
