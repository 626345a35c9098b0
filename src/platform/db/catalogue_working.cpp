// Schema catalogue: the import's staging and audit tables, the login's tables, the formula
// tables, claims, loans and the other tables the data module opens, and the company list.
#include "platform/db/catalogue_internal.h"

namespace kalvo::db::catalogue_detail {

namespace {

TableDef importAudit() {
  std::vector<ColumnDef> columns = {
      stringCol("USERID", 8),   stringCol("DEPT_CODE", 8), stringCol("CAT_CODE", 8),
      stringCol("CST_CODE", 8), stringCol("EMP_CODE", 12), autoIncCol("ID"),
  };
  for (int n = 1; n <= 12; ++n) {
    columns.push_back(stringCol("COL_DESC" + std::to_string(n), 10));
    columns.push_back(currencyCol("COL_VAL" + std::to_string(n)));
  }
  appendNumbered(columns, "COL_VAL", 13, 21, ColumnType::Currency);
  columns.push_back(stringCol("EMP_NAME", 40));
  columns.push_back(stringCol("COL_DESC13", 30));  // worksheet name
  return {"P_HIST3",
          std::move(columns),
          {{"PRIMARY", "USERID;DEPT_CODE;CAT_CODE;CST_CODE;EMP_CODE;ID", true},
           // The import finds an employee's earlier audit row by the code ignoring letter case:
           // without this every row's search reads the whole table, which grows with each import.
           {"EMPCODE_CI", "EMP_CODE", false, true}}};
}

void appendImportAndLoginTables(std::vector<TableDef>& tables) {
  tables.push_back({"IMPORTSTRU",
                    {
                        stringCol("FIELDNAME", 30),
                        stringCol("TABLENAME", 30),
                        stringCol("VALUE", 50),
                        stringCol("REMARKS", 50),
                        stringCol("GROUP", 12),
                    },
                    {{"PRIMARY", "FIELDNAME;TABLENAME", true}}});
  tables.push_back(importAudit());

  tables.push_back({"PASS",
                    {
                        stringCol("ID", 12),
                        stringCol("PASSWORD", 128),  // a password hash
                        stringCol("LOCK", 1),        // "T" while logged in
                        dateCol("ACCESS_DATE"),
                        dateCol("EXPIRED_DATE"),
                        stringCol("PERIOD", 6),
                        stringCol("CYCLE", 1),
                        stringCol("PRINTER", 10),  // non-empty: choose the user's printer
                        stringCol("PRINTERNAME", 80),
                    },
                    {{"PRIMARY", "ID", true}}});

  // Each user's employee rows; the employee query joins the cost centre, status, salary and
  // service columns. No column here may share a name with an EMPLOYEE column that the query
  // names without its table.
  tables.push_back({"EMPSERV",
                    {
                        stringCol("EMP_NO", 12),
                        stringCol("USERID", 12),
                        stringCol("COST_CENTRE", 8),
                        stringCol("EMP_STATUS", 2),
                        currencyCol("OLD_SALARY"),
                        currencyCol("INCREMENT_SALARY"),
                        currencyCol("NEW_SALARY"),
                        stringCol("GRADE", 8),
                        floatCol("LEN_OF_SVS_MTH"),
                        floatCol("LEN_OF_SVS_YRS"),
                    },
                    {
                        {"PRIMARY", "EMP_NO;USERID", true},
                        // The employee query selects one user's rows.
                        {"EMPSERV2", "USERID;EMP_NO", false},
                    }});

  tables.push_back(
      {"PQUERY",  // saved queries of the payroll application; opened by the login
       {autoIncCol("ID"), stringCol("USERID", 12), stringCol("DESC", 40), memoCol("QUERY")},
       {{"PRIMARY", "ID", true}}});
}

void appendFormulaTables(std::vector<TableDef>& tables) {
  tables.push_back({"FORMULA",
                    {
                        stringCol("FIELD", 4),  // characters 2-4 name the FORTRX column
                        autoIncCol("ID"), stringCol("DESC", 25), stringCol("FIELDTABLE", 25),
                        stringCol("TABLE", 20),  // source keyword
                    },
                    {{"PRIMARY", "FIELD", true}}});

  // USERID is as wide as a login user ID: a narrower column would cut long IDs, so the
  // user's record would never be found again and a second record would clash with it.
  std::vector<ColumnDef> variables = {stringCol("USERID", 12)};
  appendNumbered(variables, "A", 1, 70, ColumnType::Currency, 0, "", 2);
  variables.push_back(stringCol("B01", 1));  // fits the pay cycle
  variables.push_back(stringCol("B02", 6));  // fits the pay period
  appendNumbered(variables, "B", 3, 10, ColumnType::Currency, 0, "", 2);
  tables.push_back({"FORTRX", std::move(variables), {{"PRIMARY", "USERID", true}}});
}

// Claims (MEDICAL) and instalment claims (INSTALLMENT) share one layout.
TableDef claimTable(std::string name) {
  return {std::move(name),
          {
              stringCol("EMPCODE", 12),
              stringCol("PERIOD_TO_TRANSFER", 6),
              stringCol("CYCLE", 1),
              stringCol("ALLW_DED_CODE", 8),
              dateCol("MEDICAL_DATE"),
              logicalCol("CLAIM_APPROVED"),
              logicalCol("TRANSFER_TO_PAYROLL"),
              logicalCol("IS_ALLOWANCE"),  // paid to the employee
              currencyCol("EMPLOYER_AMOUNT"),
              currencyCol("EMPLOYEE_AMOUNT"),
              integerCol("OTTYPE"),  // 0: no overtime
              floatCol("HRFREQ"),
              integerCol("OTTYPE1"),  // optional second overtime pair
              floatCol("HRFREQ1"),
              stringCol("DAYALLOW", 8),  // day-allowance pay code
              floatCol("DAYFREQ"),
          },
          {{"PRIMARY", "EMPCODE;PERIOD_TO_TRANSFER;CYCLE;ALLW_DED_CODE", false}}};
}

void appendClaimAndLoanTables(std::vector<TableDef>& tables) {
  tables.push_back(claimTable("MEDICAL"));
  tables.push_back(claimTable("INSTALLMENT"));

  tables.push_back({"LOANS",
                    {
                        integerCol("ID"),
                        stringCol("EMP_NO", 12),
                        stringCol("ALLOW_CODE", 8),
                        stringCol("TRANSFER_TO_PAY", 3),  // "YES"
                        currencyCol("LOAN_AMT"),
                    },
                    {{"PRIMARY", "ID", true}, {"LOANS2", "EMP_NO", false}}});

  // PAY_PERIOD is named without its table in the loan query, so LOANS must not have it.
  tables.push_back({"LOANS_RED",
                    {
                        integerCol("LINKID"),  // LOANS.ID
                        stringCol("EMP_NO", 12),
                        stringCol("PERIOD", 6),
                        stringCol("PAY_PERIOD", 3),  // "END" or "MID"
                        currencyCol("TOTAL_MONTHLY_PAY"),
                        currencyCol("ADJUST_AMT1"),  // the four adjustments are optional
                        currencyCol("ADJUST_AMT2"),
                        currencyCol("ADJUST_AMT3"),
                        currencyCol("INTEREST_AMT"),
                    },
                    {{"PRIMARY", "LINKID;PERIOD;PAY_PERIOD", false}}});

  tables.push_back({"THRIFTLOAN",
                    {stringCol("EMP_NO", 12), stringCol("PERIOD", 6), currencyCol("AMOUNT")},
                    {{"PRIMARY", "EMP_NO", false}}});

  tables.push_back({"CASUAL",
                    {stringCol("EMP_NO", 12), stringCol("PERIOD", 6), currencyCol("AMOUNT")},
                    {{"PRIMARY", "EMP_NO", false}}});
}

void appendOtherDataModuleTables(std::vector<TableDef>& tables) {
  tables.push_back({"EXRATE",
                    {stringCol("CURR", 8), stringCol("PERIOD", 6), floatCol("RATE")},
                    {{"PRIMARY", "CURR;PERIOD", true}}});

  tables.push_back({"RESIGN_CHECK",
                    {stringCol("EMP_NO", 12), dateCol("CHECK_DATE"), stringCol("STATUS", 1)},
                    {{"PRIMARY", "EMP_NO", false}}});

  tables.push_back({"MEMO",
                    {stringCol("EMPCODE", 12), dateCol("DATE"), memoCol("MEMO")},
                    {{"PRIMARY", "EMPCODE", false}}});

  tables.push_back({"TCLKDTL",
                    {
                        stringCol("CATEGORY", 8),
                        stringCol("ID2", 12),
                        stringCol("EMPCODE", 12),
                        stringCol("DESC", 30),
                    },
                    {{"PRIMARY", "CATEGORY;ID2", false}}});

  // Scratch tables of the payroll application; this system only drops them.
  for (int n = 1; n <= 15; ++n) {
    tables.push_back({"TEMP_" + std::to_string(n), {stringCol("EMPCODE", 12)}, {}});
  }
}

}  // namespace

void appendWorkingTables(std::vector<TableDef>& tables) {
  appendImportAndLoginTables(tables);
  appendFormulaTables(tables);
  appendClaimAndLoanTables(tables);
  appendOtherDataModuleTables(tables);

  TableDef companyList{"MCOMPANY",
                       {
                           stringCol("COMPANY_CODE", 8),  // "#..." stays out of the staff total
                           stringCol("COMPANY_NAME", 40),
                           integerCol("TOTAL_STAFF"),
                           integerCol("PAYROLL_ACCESS_NO"),  // open logins
                           stringCol("MERGE", 1),
                           dateCol("BACKUPDATE2"),
                           dateCol("BACKUPDATE"),
                       },
                       {{"PRIMARY", "COMPANY_CODE", true}}};
  companyList.companyList = true;
  tables.push_back(std::move(companyList));
}

}  // namespace kalvo::db::catalogue_detail
