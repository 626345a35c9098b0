// Schema catalogue: the pay header, its detail tables, the result tables and the error log.
#include "platform/db/catalogue_internal.h"

namespace kalvo::db::catalogue_detail {

namespace {

// Columns of the pay-transaction key followed by `more`.
std::vector<ColumnDef> withPayKey(std::vector<ColumnDef> more) {
  // Every pay detail table begins with payTrxKey's columns in key order, followed by its own
  // columns. The list is taken by value and appended after the key.
  std::vector<ColumnDef> columns = payTrxKey();
  columns.insert(columns.end(), more.begin(), more.end());
  return columns;
}

// P_HTRX holds one row per period, cycle and employee, enforced by the unique PRIMARY index on the
// key. The secondary indexes serve lookups by employee first, by period or cycle alone, and by
// employee with cycle. HTRX1 adds PAYDAY after the key columns.
TableDef payHeader() {
  return {
      "P_HTRX",
      withPayKey({
          floatCol("PAYDAY"),  // days, or hours for hourly-paid employees
          currencyCol("DAILY_RATE"),
          currencyCol("HOURLY_RATE"),
          currencyCol("BASIC"),
          currencyCol("NPL_AMT"),
          currencyCol("ABSENT_AMT"),
          currencyCol("LATENESS_AMT"),
          currencyCol("TOTAL_NPL"),
          currencyCol("CPFEMPEE"),  // stored negative
          currencyCol("CPFEMPER"),
          currencyCol("TOTAL_CPF"),
          currencyCol("FWL"),
          currencyCol("SDF"),
          currencyCol("GROSS_WAGE"),
          currencyCol("CPF_WAGE"),
          currencyCol("NETT_WAGE"),
          currencyCol("OTAMT"),
          currencyCol("SHIFTAMT"),
          currencyCol("RESTAMT"),
          currencyCol("TOTAL_ALLOWANCE"),
          currencyCol("TOTAL_DEDUCTION"),
          // Leave figures; the totals also keep wages in ANLV_YTD and SICKLV_YTD and the MSO
          // contribution in ANLV_BAL.
          floatCol("ANLV_CUR"),
          floatCol("ANLV_YTD"),
          floatCol("ANLV_BAL"),
          floatCol("SICKLV_CUR"),
          floatCol("SICKLV_YTD"),
          floatCol("SICKLV_BAL"),
          currencyCol("NVC"),
          currencyCol("BASICNVC"),
          stringCol("DEPARTMENT", 8),
          stringCol("COSTCENTE", 8),
          stringCol("CATEGORY", 8),
          stringCol("COMPANY", 8),
          currencyCol("BANKAMT"),
          currencyCol("CASHAMT"),
          // Optional in older databases: without it the nett wage is not split.
          currencyCol("CHEQAMT"),
      }),
      {
          {"PRIMARY", "PERIOD;CYCLE;EMPCODE", true},
          {"HTRX1", "EMPCODE;PERIOD;CYCLE;PAYDAY", false},
          {"EMPCODE", "EMPCODE", false},
          {"PERIOD", "PERIOD", false},
          {"CYCLE", "CYCLE", false},
          {"EMPCODE1", "EMPCODE;CYCLE", false},
      },
  };
}

// P_DTRXAW holds allowance and deduction items under the pay key. MODINDEX2 and ALLW2 lead with
// EMPCODE for per-employee reads. MODINDEX3 ends with RATE instead of NO, so items of one code can
// be read in rate order.
TableDef payItems() {
  return {
      "P_DTRXAW",
      withPayKey({
          stringCol("ALLW_DED_CODE", 8),
          integerCol("NO"),  // source of the item: recurring-allowance ID, -1, -88, -200, empty
          currencyCol("AMOUNT"), currencyCol("RATE"), currencyCol("FREQUENCY"),
          currencyCol("FAMOUNT"),  // optional: amount in the employee's pay currency
      }),
      {
          // Not unique: items of one code differ by NO, which may be empty.
          {"PRIMARY", "PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;NO", false},
          {"MODINDEX2", "EMPCODE;PERIOD;CYCLE;ALLW_DED_CODE", false},
          {"ALLW1", "ALLW_DED_CODE", false},
          {"ALLW2", "EMPCODE;PERIOD;ALLW_DED_CODE", false},
          {"EMPLOYEE", "EMPCODE", false},
          {"MODINDEX3", "PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;RATE", false},
      },
  };
}

// P_DTRXOT has one row per OTTYPE within a pay key, since PRIMARY is unique on the key plus
// OTTYPE. OTINDEX3 has the same four columns in employee-first order. OTTYPE and OT_TYPE are two
// separate one-character columns.
TableDef overtimeLines() {
  return {
      "P_DTRXOT",
      withPayKey({
          stringCol("OTTYPE", 1),
          stringCol("OT_DESC", 10),
          floatCol("OTFACTOR"),
          stringCol("OT_TYPE", 1),
          floatCol("OTHRS"),
          currencyCol("OTRATE"),
          currencyCol("OTAMT"),
      }),
      {
          {"PRIMARY", "PERIOD;CYCLE;EMPCODE;OTTYPE", true},
          {"DTRXOT1", "EMPCODE;PERIOD", false},
          {"OTINDEX3", "EMPCODE;PERIOD;CYCLE;OTTYPE", false},
      },
  };
}

// P_DTRXSF has one row per integer SHIFT_STATUS within a pay key. SHFINDEX repeats PRIMARY's
// columns in employee-first order.
TableDef shiftLines() {
  return {
      "P_DTRXSF",
      withPayKey({
          integerCol("SHIFT_STATUS"),
          stringCol("SHIFT_DESC", 10),
          floatCol("SHIFT_RATE"),
          floatCol("SHIFT_NO"),
          currencyCol("SHIFTAMT"),
      }),
      {
          {"PRIMARY", "PERIOD;CYCLE;EMPCODE;SHIFT_STATUS", true},
          {"SHFINDEX2", "EMPCODE;PERIOD", false},
          {"SHFINDEX", "EMPCODE;PERIOD;CYCLE;SHIFT_STATUS", false},
      },
  };
}

// The four day-count tables share one layout: a type column, RATE, FREQUENCY and AMOUNT.
TableDef dayCountLines(std::string name, std::string typeColumn,
                       std::vector<IndexDef> moreIndexes) {
  // The PRIMARY index is unique on the pay key plus the type column, and its text is built from
  // the given name. For example, "NPL_DAY_TYPE" gives "PERIOD;CYCLE;EMPCODE;NPL_DAY_TYPE".
  // FREQUENCY is a float here, while it is a currency column in P_DTRXAW.
  TableDef table{
      std::move(name),
      withPayKey({
          stringCol(typeColumn, 10),
          currencyCol("RATE"),
          floatCol("FREQUENCY"),
          currencyCol("AMOUNT"),
      }),
      {{"PRIMARY", "PERIOD;CYCLE;EMPCODE;" + typeColumn, true}},
  };
  // The extra indexes go after PRIMARY in the order given, so PRIMARY stays first in every
  // day-count table.
  table.indexes.insert(table.indexes.end(), moreIndexes.begin(), moreIndexes.end());
  return table;
}

// P_DTRXLV has one row per allowance code and integer ID within a pay key. It keeps the day and
// hour counts next to both rates and the amounts derived from them.
TableDef rateAllowanceLines() {
  return {
      "P_DTRXLV",
      withPayKey({
          stringCol("ALLW_DED_CODE", 8),
          integerCol("ID"),
          floatCol("DAY"),
          floatCol("HOUR"),
          currencyCol("HOURLYRATE"),
          currencyCol("DAILYRATE"),
          currencyCol("AMOUNT"),
          currencyCol("DAILYAMT"),
          currencyCol("HOURLYAMT"),
          stringCol("TYPE", 1),  // salary basis of the rates
          currencyCol("DAY_WORK_PERWEEK"),
          currencyCol("HRS_WORK_PERYEAR"),
      }),
      {
          {"PRIMARY", "PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;ID", true},
          {"P_DTRXLVL", "EMPCODE;PERIOD;CYCLE;ALLW_DED_CODE", false},
      },
  };
}

// YTDEMPL does not use withPayKey. It lists EMPCODE, PERIOD and CYCLE itself, in employee-first
// order, with the same widths as the pay key.
TableDef wageSummary() {
  std::vector<ColumnDef> columns = {
      stringCol("EMPCODE", 12),
      stringCol("PERIOD", 6),
      stringCol("CYCLE", 1),
      currencyCol("CPFOWWAGE"),
      currencyCol("CPFAWWAGE"),
      currencyCol("EMPLOYEECPF"),  // stored negative
      currencyCol("EMPLOYERCPF"),
      currencyCol("OTWAGE"),
      currencyCol("NPLWAGE"),
      floatCol("NPLDAY"),
      floatCol("ABSENTDAY"),
      floatCol("WORKDAY"),
      floatCol("GROSSWAGE"),
      currencyCol("GRP_BASIC"),
      currencyCol("GRP_ALLOWANCE"),
      currencyCol("GRP_TOTAL"),
      // The payment-mode code of the nett-wage split ("0" to "5"), not an amount.
      stringCol("GRP_C_SHIFT", 1),
  };
  // Adds GRP_1_SHIFT through GRP_6_SHIFT as currency columns directly after GRP_C_SHIFT. digits is
  // 0, so the numbers are not padded.
  appendNumbered(columns, "GRP_", 1, 6, ColumnType::Currency, 0, "_SHIFT");
  // Adds 24 more currency columns, read left to right and line by line. Changing this list
  // reorders the table's columns.
  for (const char* name :
       {"GRP_AVG_SHIFT", "GRP_D_RATE", "GRP_H_RATE", "ACTUAL_AW_PAID", "OWCPFEMPEE",
        "OWCPFEMPER",    "AWCPFEMPEE", "AWCPFEMPER", "NSPOT",          "NSPSHIFT",
        "NSPALLW",       "NSPDAILY",   "NSPRATE",    "MSOWAGE",        "MSO",
        "BONUSP",        "BONUSPEE",   "BONUSPER",   "ADJCPFWAGE",     "ORI_OWWAGE",
        "ORI_AWWAGE",    "UNIONWAGE",  "MSOADD",     "MSOADDWAGE"}) {
    columns.push_back(currencyCol(name));
  }
  // One row per employee, period and cycle, enforced by the unique PRIMARY index.
  return {"YTDEMPL", std::move(columns), {{"PRIMARY", "EMPCODE;PERIOD;CYCLE", true}}};
}

}  // namespace

// Adds fourteen tables in a fixed order: the header, its detail tables, YTDEMPL, CPFMAX, MVPTRX,
// CPFTRX and ERRORLOG.
void appendPayTables(std::vector<TableDef>& tables) {
  tables.push_back(payHeader());
  tables.push_back(payItems());
  tables.push_back(overtimeLines());
  tables.push_back(shiftLines());
  // Each day-count table gets a second index with the same columns as its PRIMARY, led by EMPCODE.
  tables.push_back(dayCountLines("P_DTRXND", "NPL_DAY_TYPE",
                                 {{"INDEXNPL2", "EMPCODE;PERIOD;CYCLE;NPL_DAY_TYPE", false}}));
  // P_DTRXNH is the only day-count table with a third index, on EMPCODE alone.
  tables.push_back(dayCountLines("P_DTRXNH", "NPL_HOUR_TYPE",
                                 {{"NPLHOUR2", "EMPCODE;PERIOD;CYCLE;NPL_HOUR_TYPE", false},
                                  {"P_DTRXNH2", "EMPCODE", false}}));
  // The second absence cursor reads the previous period's rate by employee first.
  tables.push_back(dayCountLines("P_DTRXAS", "ABSENT_TYPE",
                                 {{"ABSINDEX2", "EMPCODE;PERIOD;CYCLE;ABSENT_TYPE", false}}));
  tables.push_back(dayCountLines("P_DTRXRD", "RESTDAY_TYPE",
                                 {{"RDINDEX2", "EMPCODE;PERIOD;CYCLE;RESTDAY_TYPE", false}}));
  // P_DTRXLV and YTDEMPL follow the four day-count tables.
  tables.push_back(rateAllowanceLines());
  tables.push_back(wageSummary());

  // CPFMAX has one row per employee and year. YEAR is a four-character string, not a number.
  tables.push_back({"CPFMAX",
                    {
                        stringCol("EMPCODE", 12),
                        stringCol("YEAR", 4),
                        currencyCol("CPFMAX"),
                        currencyCol("OWWAGE"),
                        currencyCol("AWWAGE"),
                        currencyCol("BASIC"),
                    },
                    {{"PRIMARY", "EMPCODE;YEAR", true}}});

  // In MVPTRX, AMOUNT is a float rather than a currency column. PRIMARY is unique in
  // employee-first order, and MVPTRX1 holds the same four columns period-first.
  tables.push_back({"MVPTRX",
                    {
                        stringCol("EMPCODE", 12),
                        stringCol("PERIOD", 6),
                        stringCol("ALLW_DED_CODE", 8),
                        floatCol("AMOUNT"),
                        stringCol("CYCLE", 1),
                    },
                    {
                        {"PRIMARY", "EMPCODE;PERIOD;CYCLE;ALLW_DED_CODE", true},
                        {"MVPTRX1", "PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE", false},
                    }});

  // CPFTRX is keyed by PPERIOD first, then employee, PERIOD and cycle. One row exists per
  // combination of PPERIOD and PERIOD for an employee and cycle.
  tables.push_back({"CPFTRX",
                    {
                        stringCol("PPERIOD", 6),
                        stringCol("EMPCODE", 12),
                        stringCol("PERIOD", 6),
                        stringCol("PCYCLE", 1),  // the cycle that priced the row
                        currencyCol("ACTUAL_AW_PAID"),
                        currencyCol("CPFWAGE"),
                        stringCol("CPFGROUP", 2),   // band number as text
                        stringCol("FUND_LEVY", 8),  // scheme code, "CLASS1" for "S"
                        floatCol("AGE"),            // years, two decimals
                        floatCol("CPF_RATE_EE"),    // percent
                        floatCol("CPF_RATE_ER"),    // percent
                        memoCol("FORMULA"),         // two readable lines
                        currencyCol("CPFEE"),       // negative
                        currencyCol("CPFER"),
                        currencyCol("CPFOWWAGE"),
                        currencyCol("CPFAWWAGE"),
                    },
                    // The cycle keeps the catch-ups of two cycles of one period apart.
                    {{"PRIMARY", "PPERIOD;EMPCODE;PERIOD;PCYCLE", true}}});

  // MSG holds the whole message: several messages run past 150 characters.
  tables.push_back(
      {"ERRORLOG", {stringCol("USERID", 12), memoCol("MSG")}, {{"PRIMARY", "USERID", false}}});
}

}  // namespace kalvo::db::catalogue_detail
