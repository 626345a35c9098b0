// Schema catalogue: the data is complete and consistent, the engine's key columns carry their
// types, the queries' column names resolve, and every table can be created.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/schema.h"
#include "support/temp_folder.h"

namespace kalvo::db {
namespace {

// Returns an uppercased copy of the text. The cast to unsigned char keeps std::toupper defined for
// bytes above 127, which would be negative as plain char. The tests below use it so that names
// compare without regard to case.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Splits a semicolon-separated field list and keeps empty pieces. "A;B" gives {"A","B"}, "A;"
// gives {"A",""} and "" gives one empty string. A stray separator therefore shows up as an empty
// name, which matches no column as long as no column name is empty.
std::vector<std::string> splitFields(const std::string& fields) {
  std::vector<std::string> out;
  size_t start = 0;
  // The <= lets one more pass run after a trailing ';'. Tracing "A;B" (size 3): start 0 finds ';'
  // at 1 and pushes "A", then start 2 finds nothing, so end becomes 3 and "B" is pushed. Start
  // then becomes 4 and the loop ends.
  while (start <= fields.size()) {
    size_t end = fields.find(';', start);
    if (end == std::string::npos) end = fields.size();
    out.push_back(fields.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Looks a table up in the catalogue data itself (independent of findTableDef).
const TableDef* tableNamed(std::string_view name) {
  // Linear scan of the catalogue with an exact, case-sensitive match on the stored name. The first
  // hit wins, and nullptr means absent. The lookup tests further down check findTableDef
  // separately.
  for (const TableDef& t : catalogue()) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// Case-insensitive, because both sides are uppercased: "cheqamt" finds CHEQAMT. The first matching
// column is returned, and nullptr when none matches.
const ColumnDef* columnNamed(const TableDef& table, std::string_view name) {
  for (const ColumnDef& c : table.columns) {
    if (upper(c.name) == upper(name)) return &c;
  }
  return nullptr;
}

// Index names compare case-sensitively, unlike column names in columnNamed.
const IndexDef* indexNamed(const TableDef& table, std::string_view name) {
  for (const IndexDef& i : table.indexes) {
    if (i.name == name) return &i;
  }
  return nullptr;
}

// Each stored table name must be non-empty and already uppercase, and must have at least one
// column. It also must not contain the ".ADT" suffix that the lookup test passes to findTableDef.
// A false second member from set::insert means the name was seen before.
TEST(CatalogueTest, TableNamesAreCanonicalAndUnique) {
  std::set<std::string> seen;
  for (const TableDef& t : catalogue()) {
    SCOPED_TRACE(t.name);
    EXPECT_FALSE(t.name.empty());
    EXPECT_EQ(t.name, upper(t.name));
    EXPECT_EQ(t.name.find(".ADT"), std::string::npos);
    EXPECT_FALSE(t.columns.empty());
    EXPECT_TRUE(seen.insert(t.name).second) << "table listed twice";
  }
}

// For each table, column names must be unique ignoring case. Width must be positive for String
// columns and zero for every other type, and there can be at most one AutoInc column.
TEST(CatalogueTest, ColumnsAreUniqueAndOnlyStringsHaveWidths) {
  for (const TableDef& t : catalogue()) {
    // The set is reset for each table, so the same column name may appear in different tables.
    std::set<std::string> seen;
    int autoIncs = 0;
    for (const ColumnDef& c : t.columns) {
      SCOPED_TRACE(t.name + "." + c.name);
      EXPECT_FALSE(c.name.empty());
      // Names are uppercased before insertion, so "Name" and "NAME" in one table count as a
      // duplicate.
      EXPECT_TRUE(seen.insert(upper(c.name)).second) << "column listed twice";
      if (c.type == ColumnType::String) {
        EXPECT_GT(c.width, 0);
      } else {
        EXPECT_EQ(c.width, 0);
      }
      if (c.type == ColumnType::AutoInc) ++autoIncs;
    }
    EXPECT_LE(autoIncs, 1) << t.name;
  }
}

// Within a table, each index name appears only once. Every field of an index list must name a
// column of that same table, and no field may appear twice in one list (case ignored).
TEST(CatalogueTest, IndexesNameColumnsOfTheirTable) {
  for (const TableDef& t : catalogue()) {
    std::set<std::string> names;
    for (const IndexDef& i : t.indexes) {
      SCOPED_TRACE(t.name + " index " + i.name);
      // Index names only need to be unique within their table; the DDL test below allows the same
      // index name in different tables.
      EXPECT_TRUE(names.insert(i.name).second) << "index name listed twice";
      std::set<std::string> fields;
      for (const std::string& f : splitFields(i.fields)) {
        EXPECT_NE(columnNamed(t, f), nullptr) << "no column " << f;
        EXPECT_TRUE(fields.insert(upper(f)).second) << "field twice in the index: " << f;
      }
    }
  }
}

// Every table needs an index named exactly "PRIMARY", except the two tables listed here and any
// table whose name starts with TEMP_.
TEST(CatalogueTest, EveryKeyedTableHasPrimaryIndex) {
  const std::set<std::string> keyless = {"PAYPARA", "BOTABLE"};
  for (const TableDef& t : catalogue()) {
    // rfind with position 0 only looks for a match that starts at index 0, so comparing it to 0 is
    // a starts-with test.
    if (keyless.count(t.name) != 0 || t.name.rfind("TEMP_", 0) == 0) continue;
    EXPECT_NE(indexNamed(t, "PRIMARY"), nullptr) << t.name;
  }
}

// companyList must be true for MCOMPANY and false for every other table. The DDL tests rely on
// this split: one creator makes the company tables and the other makes the company list.
TEST(CatalogueTest, OnlyTheCompanyListLivesInTheBaseFolder) {
  for (const TableDef& t : catalogue()) {
    EXPECT_EQ(t.companyList, t.name == "MCOMPANY") << t.name;
  }
}

// Only presence is checked here, through tableNamed, so each name must match the stored uppercase
// name exactly.
TEST(CatalogueTest, TablesThatThePartsNameAreAllPresent) {
  const char* names[] = {
      "P_HTRX",   "P_DTRXAW",  "P_DTRXOT",     "P_DTRXSF",    "P_DTRXND",   "P_DTRXNH",
      "P_DTRXAS", "P_DTRXRD",  "P_DTRXLV",     "YTDEMPL",     "CPFMAX",     "MVPTRX",
      "CPFTRX",   "ERRORLOG",  "MEDICAL",      "INSTALLMENT", "IMPORTSTRU", "P_HIST3",
      "PASS",     "EMPSERV",   "FORMULA",      "FORTRX",      "MCOMPANY",   "EMPLOYEE",
      "EMPMISC",  "EMP_ALW",   "EMP_PROS",     "EMP_BNK",     "EMP_CLD",    "LEAV_TRX",
      "LEAVESET", "EMP_LVTX",  "EMPENT",       "EMPLIEU",     "PUBLIC",     "PAYPARA",
      "PAYPARA1", "PPARA_OT",  "PPARA_SF",     "PPARA_DR",    "PPARA_PR",   "PGRP_TRX",
      "PGRP_HDR", "CYCLE",     "ALLOWNCE",     "ADVANCE",     "CODE",       "OTCEILING",
      "YRCODE",   "NPVP",      "BOTABLE",      "CPF",         "CPFNEW",     "CPFNEW2",
      "CFUND",    "CFUND_NEW", "FW_LEVY",      "LOANS",       "LOANS_RED",  "THRIFTLOAN",
      "EXRATE",   "CASUAL",    "RESIGN_CHECK", "MEMO",        "TCLKDTL",    "PQUERY",
      "TEMP_1",   "TEMP_15",
  };
  for (const char* name : names) EXPECT_NE(tableNamed(name), nullptr) << name;
}

// The pay-transaction key leads every pay table and its primary index.
TEST(CatalogueTest, PayTransactionTablesStartWithTheKey) {
  // For each pay table, the first three columns must be PERIOD String(6), CYCLE String(1) and
  // EMPCODE String(12), in that order. The PRIMARY field list must also begin with those three
  // names.
  for (const char* name : {"P_HTRX", "P_DTRXAW", "P_DTRXOT", "P_DTRXSF", "P_DTRXND", "P_DTRXNH",
                           "P_DTRXAS", "P_DTRXRD", "P_DTRXLV"}) {
    SCOPED_TRACE(name);
    const TableDef* t = tableNamed(name);
    // ASSERT_ returns from the whole test, not just this loop pass. A missing table or a short
    // column list stops the checks for the tables after it, and SCOPED_TRACE names the table that
    // failed.
    ASSERT_NE(t, nullptr);
    ASSERT_GE(t->columns.size(), 3u);
    const ColumnDef expected[] = {{"PERIOD", ColumnType::String, 6},
                                  {"CYCLE", ColumnType::String, 1},
                                  {"EMPCODE", ColumnType::String, 12}};
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(t->columns[k].name, expected[k].name);
      EXPECT_EQ(t->columns[k].type, expected[k].type);
      EXPECT_EQ(t->columns[k].width, expected[k].width);
    }
    const IndexDef* primary = indexNamed(*t, "PRIMARY");
    ASSERT_NE(primary, nullptr);
    // Only a prefix is required, so longer keys pass, such as P_DTRXAW's
    // "PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;NO".
    EXPECT_EQ(primary->fields.rfind("PERIOD;CYCLE;EMPCODE", 0), 0u) << primary->fields;
  }
}

// One expected column: the table, the column name, its type, and its width. The width is 0 for
// every non-String type, matching the rule in ColumnsAreUniqueAndOnlyStringsHaveWidths.
struct ColumnCase {
  const char* table;
  const char* column;
  ColumnType type;
  int width;  // String only
};

// Columns whose type the engine and the import rely on.
TEST(CatalogueTest, EngineColumnsHaveTheirTypes) {
  const ColumnCase cases[] = {
      {"P_HTRX", "PAYDAY", ColumnType::Float, 0},
      {"P_HTRX", "BASIC", ColumnType::Currency, 0},
      {"P_HTRX", "CPFEMPEE", ColumnType::Currency, 0},
      {"P_HTRX", "NETT_WAGE", ColumnType::Currency, 0},
      {"P_HTRX", "CHEQAMT", ColumnType::Currency, 0},
      {"P_HTRX", "ANLV_BAL", ColumnType::Float, 0},
      {"P_HTRX", "COSTCENTE", ColumnType::String, 8},
      {"P_DTRXAW", "ALLW_DED_CODE", ColumnType::String, 8},
      {"P_DTRXAW", "NO", ColumnType::Integer, 0},
      {"P_DTRXAW", "FREQUENCY", ColumnType::Currency, 0},
      {"P_DTRXAW", "FAMOUNT", ColumnType::Currency, 0},
      {"P_DTRXOT", "OTTYPE", ColumnType::String, 1},
      {"P_DTRXOT", "OTHRS", ColumnType::Float, 0},
      {"P_DTRXOT", "OTRATE", ColumnType::Currency, 0},
      {"P_DTRXSF", "SHIFT_STATUS", ColumnType::Integer, 0},
      {"P_DTRXSF", "SHIFT_NO", ColumnType::Float, 0},
      {"P_DTRXNH", "NPL_HOUR_TYPE", ColumnType::String, 10},
      {"P_DTRXNH", "RATE", ColumnType::Currency, 0},
      {"P_DTRXAS", "ABSENT_TYPE", ColumnType::String, 10},
      {"P_DTRXLV", "ID", ColumnType::Integer, 0},
      {"P_DTRXLV", "DAY", ColumnType::Float, 0},
      {"YTDEMPL", "GRP_C_SHIFT", ColumnType::String, 1},  // payment-mode code, not an amount
      {"YTDEMPL", "GRP_6_SHIFT", ColumnType::Currency, 0},
      {"YTDEMPL", "GROSSWAGE", ColumnType::Float, 0},
      {"YTDEMPL", "ORI_OWWAGE", ColumnType::Currency, 0},
      {"ERRORLOG", "MSG", ColumnType::Memo, 0},  // whole messages, some past 150 characters
      {"IMPORTSTRU", "VALUE", ColumnType::String, 50},
      {"IMPORTSTRU", "GROUP", ColumnType::String, 12},
      {"P_HIST3", "ID", ColumnType::AutoInc, 0},
      {"P_HIST3", "COL_VAL21", ColumnType::Currency, 0},
      {"P_HIST3", "COL_DESC12", ColumnType::String, 10},
      {"P_HIST3", "COL_DESC13", ColumnType::String, 30},
      {"P_HIST3", "EMP_NAME", ColumnType::String, 40},
      {"FORTRX", "USERID", ColumnType::String, 12},  // as wide as a login user ID
      {"FORTRX", "A70", ColumnType::Currency, 0},
      {"FORTRX", "B02", ColumnType::String, 6},
      {"FORTRX", "B10", ColumnType::Currency, 0},
      {"EMP_PROS", "ID", ColumnType::AutoInc, 0},
      {"EMP_PROS", "PERCENT", ColumnType::Currency, 0},
      {"EMPMISC", "CHAR10", ColumnType::String, 30},
      {"EMPMISC", "NUMERIC1", ColumnType::Float, 0},
      {"PAYPARA1", "ISINCPREFIXS", ColumnType::String, 1},
      {"PAYPARA1", "HIRE_TRMT_FLATDAY", ColumnType::Integer, 0},
      {"PAYPARA1", "COMPANY", ColumnType::String, 40},
      {"PAYPARA", "VERSION", ColumnType::Currency, 0},
      {"CPF", "FRACTOR2A_3", ColumnType::SmallInt, 0},
      {"CPF", "EMP_E%3", ColumnType::Float, 0},
      {"CPFNEW2", "S4_MINUS_EE", ColumnType::Currency, 0},
      {"CPFNEW2", "SALARY_TO5", ColumnType::Currency, 0},
      {"MEDICAL", "CLAIM_APPROVED", ColumnType::Logical, 0},
      {"MEDICAL", "OTTYPE1", ColumnType::Integer, 0},
      {"LOANS_RED", "ADJUST_AMT1", ColumnType::Currency, 0},
      {"MCOMPANY", "PAYROLL_ACCESS_NO", ColumnType::Integer, 0},
  };
  // The column name is looked up ignoring case, but type and width must match exactly. A String
  // column with the right type but the wrong width still fails.
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "." + c.column);
    const TableDef* t = tableNamed(c.table);
    // As in the pay-table test, a missing table or column ends the whole test at the first failing
    // case.
    ASSERT_NE(t, nullptr);
    const ColumnDef* col = columnNamed(*t, c.column);
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->type, c.type);
    EXPECT_EQ(col->width, c.width);
  }
}

// One expected index. The field list is compared as an exact string, so its order, case and
// separators all matter.
struct IndexCase {
  const char* table;
  const char* index;
  const char* fields;
  bool unique;
};

TEST(CatalogueTest, NamedIndexesHaveTheirFields) {
  const IndexCase cases[] = {
      {"P_HTRX", "PRIMARY", "PERIOD;CYCLE;EMPCODE", true},
      {"P_HTRX", "HTRX1", "EMPCODE;PERIOD;CYCLE;PAYDAY", false},
      {"P_HTRX", "EMPCODE1", "EMPCODE;CYCLE", false},
      // NO may be empty and repeat, so the pay items' primary index is not unique.
      {"P_DTRXAW", "PRIMARY", "PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;NO", false},
      {"P_DTRXAW", "ALLW2", "EMPCODE;PERIOD;ALLW_DED_CODE", false},
      {"P_DTRXAW", "MODINDEX3", "PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;RATE", false},
      {"P_DTRXOT", "OTINDEX3", "EMPCODE;PERIOD;CYCLE;OTTYPE", false},
      {"P_DTRXNH", "P_DTRXNH2", "EMPCODE", false},
      {"P_DTRXLV", "P_DTRXLVL", "EMPCODE;PERIOD;CYCLE;ALLW_DED_CODE", false},
      {"YTDEMPL", "PRIMARY", "EMPCODE;PERIOD;CYCLE", true},
      {"CPFTRX", "PRIMARY", "PPERIOD;EMPCODE;PERIOD;PCYCLE", true},
      {"IMPORTSTRU", "PRIMARY", "FIELDNAME;TABLENAME", true},
      {"P_HIST3", "PRIMARY", "USERID;DEPT_CODE;CAT_CODE;CST_CODE;EMP_CODE;ID", true},
      {"EMPSERV", "PRIMARY", "EMP_NO;USERID", true},
      {"FORTRX", "PRIMARY", "USERID", true},
      {"EMP_PROS", "PROSINDEX", "EMP_CODE;PROGRESSION_DATE", false},
      {"EMP_LVTX", "PRIMARY", "FIN_PERIOD;EMPCODE;LEAVE_CODE;YEAR;MONTH", true},
      {"PUBLIC", "PRIMARY", "FINPERIOD;DATE;STATE", true},
      {"PUBLIC", "DATE", "DATE", false},
      {"FW_LEVY", "PRIMARY", "YEAR;CLASS;CATEGORY;PERIOD_PART", true},
      {"MCOMPANY", "PRIMARY", "COMPANY_CODE", true},
  };
  // Unlike the per-field checks in IndexesNameColumnsOfTheirTable, these cases fix both the exact
  // field order and the unique flag of each listed index.
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.index);
    const TableDef* t = tableNamed(c.table);
    ASSERT_NE(t, nullptr);
    const IndexDef* i = indexNamed(*t, c.index);
    ASSERT_NE(i, nullptr);
    // Exact string equality: "EMPCODE;CYCLE" and "CYCLE;EMPCODE" are different lists here.
    EXPECT_EQ(i->fields, c.fields);
    EXPECT_EQ(i->unique, c.unique);
  }
}

// Field lists that the data module and the engine set on their cursors must name columns.
TEST(CatalogueTest, CursorFieldListsNameColumns) {
  // Each list only has to name existing columns of its table. Nothing requires an index with the
  // same field list.
  const std::pair<const char*, const char*> lists[] = {
      {"P_DTRXND", "EMPCODE;PERIOD;CYCLE;NPL_DAY_TYPE"},
      {"P_DTRXAS", "EMPCODE;PERIOD;CYCLE;ABSENT_TYPE"},
      {"P_DTRXSF", "EMPCODE;PERIOD"},
      {"EMP_ALW", "EMP_NO;ALLOW_CODE;START_MTH;START_YEAR"},
      {"EMPMISC", "EMP_NO"},
      {"EMP_BNK", "EMP_CODE"},
      {"PPARA_OT", "YEAR;OTTYPE;OT_DESC"},
      {"PPARA_SF", "YEAR;SHIFT_STATUS;SHIFT_DESC"},
      {"PPARA_DR", "YEAR;DAY_DESC"},
      {"CYCLE", "PERIOD;CYCLE"},
      {"LEAV_TRX", "EMPCODE;LEAVE_CODE;PERIOD;CYCLE"},
      {"EMPENT", "EMPCODE;FIN_PERIOD;LEAVE_CODE"},
      {"EMPLIEU", "EMP_NO;LEAVE_CODE;LEAVE_DATE"},
      {"CPF", "YEAR;CPF_CAT;CPF_AGE_TYPE"},
      {"CPFNEW", "YEAR;CPF_CAT;CPF_AGE_TYPE"},
      {"CFUND_NEW", "CAT;CODE"},
      {"FW_LEVY", "YEAR;CLASS;CATEGORY"},
      {"NPVP", "CLASS_CODE;YEAR"},
      {"MEDICAL", "EMPCODE;PERIOD_TO_TRANSFER;CYCLE;ALLW_DED_CODE"},
      {"EXRATE", "CURR;PERIOD"},
      {"MEMO", "EMPCODE"},
      {"TCLKDTL", "CATEGORY;ID2"},
      {"CODE", "CATEGORY;CODE"},
  };
  for (const auto& [table, fields] : lists) {
    const TableDef* t = tableNamed(table);
    ASSERT_NE(t, nullptr) << table;
    // splitFields yields each name, and columnNamed ignores case, so a list written in lower case
    // would also pass.
    for (const std::string& f : splitFields(fields)) {
      EXPECT_NE(columnNamed(*t, f), nullptr) << table << "." << f;
    }
  }
}

// The employee query joins EMPLOYEE and EMPSERV: a qualified column must be in its table, an
// unqualified one in exactly one of the two, or the query fails as ambiguous or unknown.
TEST(CatalogueTest, EmployeeQueryColumnsResolve) {
  // An entry with a dot names its table and column. An entry without a dot is a bare column, which
  // must resolve in exactly one of the two joined tables.
  const char* columns[] = {
      "EMPLOYEE.EMP_NAME",
      "EMPLOYEE.EMP_NO",
      "EMPLOYEE.LEAVE_SCHEME",
      "EMPLOYEE.BENEFIT_SCHEME",
      "EMPLOYEE.COMPANY_CODE",
      "EMPLOYEE.IS_SEMI_MTH",
      "EMPLOYEE.IS_CHG_FUND",
      "EMPLOYEE.CHANGE_DATE",
      "OCCUPATION_CODE",
      "EMPLOYEE.TERMINATION_DATE",
      "EMPLOYEE.HIDE_WAGE",
      "EMPLOYEE.NATIONAL_CODE",
      "EMPLOYEE.PAY_TYPE",
      "EMPLOYEE.PR_APPROVE_DATE",
      "EMPLOYEE.LOCATION_CODE",
      "EMPLOYEE.PAY_GROUP",
      "EMPLOYEE.DIVISION_CODE",
      "IS_BNK_OLD",
      "EMPLOYEE.FUND_LEVY",
      "EMPLOYEE.TERMINATION_STATUS",
      "EMPLOYEE.SEX",
      "EMPLOYEE.FWL_TO_PR_DATE",
      "EMPLOYEE.DAY_WORK_PERWEEK",
      "WP_TYPE",
      "EMPLOYEE.HRS_WORK_PERYEAR",
      "EMPLOYEE.FUND_INITIAL",
      "EMPLOYEE.DOB",
      "EMPLOYEE.RACE_CODE",
      "EMPSERV.COST_CENTRE",
      "EMPLOYEE.RFUND_CODE1",
      "EMPLOYEE.RFUND_CODE2",
      "EMPLOYEE.BANK_ID",
      "EMPLOYEE.DAYRATE_FMLR_CODE",
      "EMPLOYEE.NPLRATE_FMLR_CODE",
      "EMPLOYEE.REASON_TERMINATE_CODE",
      "EMPLOYEE.IS_CP22A_OLD",
      "EMPLOYEE.MID_MTH_PERCENT",
      "EMPLOYEE.MID_MTH_AMT",
      "EMPLOYEE.CONFIRM_ON_DATE",
      "EMPLOYEE.BONUS_FACTOR",
      "EMPLOYEE.SOCSO_CLASS",
      "EMPLOYEE.CLASSIFICATION_CODE",
      "EMPLOYEE.SERVICE_POINT",
      "EMPLOYEE.POINT_AMT",
      "EMPLOYEE.FUND_CLASS",
      "EMPLOYEE.EMP_PASS_ISSUE_DATE",
      "EMPLOYEE.EMP_PASS_EXPIRY",
      "VOLNTRY_DESC",
      "MARITAL_STATUS",
      "EMPLOYEE.SVS_PERIOD",
      "EMPLOYEE.EE_VOLNTRY_FUND",
      "EMPLOYEE.E_PASS",
      "EMPLOYEE.ER_VOLNTRY_FUND",
      "EMPLOYEE.TOTAL_SERVAMT",
      "EMPLOYEE.CATEGORY",
      "EMPLOYEE.SECTION_CODE",
      "EMPLOYEE.LAST_PAYMENT_DATE",
      "EMPLOYEE.SERVICE_CODE",
      "EMPLOYEE.SVS_PERCENT",
      "EMPSERV.EMP_STATUS",
      "EMPLOYEE.DEPARTMENT_CODE",
      "EMPSERV.OLD_SALARY",
      "EMPSERV.INCREMENT_SALARY",
      "EMPSERV.NEW_SALARY",
      "EMPLOYEE.CATEGORY_CODE",
      "EMPLOYEE.JOB_GRADE_CODE",
      "EMPLOYEE.WIFE_WORK_STATUS",
      "EMPLOYEE.DEPENDENT_CHILD",
      "EMPLOYEE.MARITAL_STATUS",
      "EMPLOYEE.NK_NO",
      "EMPLOYEE.STOP_IND",
      "EMPLOYEE.RENEWAL",
      "EMPLOYEE.EMP_PASS_CANCEL",
      "EMPLOYEE.IS_SVS_DISPY_YR",
      "EMPSERV.LEN_OF_SVS_MTH",
      "EMPSERV.LEN_OF_SVS_YRS",
      "EMPLOYEE.CONFIRM_DUE_DATE",
      "EMPLOYEE.FCURR_CODE",
      "EMPLOYEE.LOCAL_CURR_CODE",
      "EMPSERV.GRADE",
      "FWLCHGDATE",
      "FWL1TOFWL2",
      "EMPLOYEE.STOP_ENDDATE",
      "EMPLOYEE.STOP_STDATE",
      "EMPLOYEE.HIRED_DATE",
      "EMPLOYEE.OLD_LVSCHEME",
      "EMPSERV.EMP_NO",
      "EMPSERV.USERID",
  };
  const TableDef* employee = tableNamed("EMPLOYEE");
  const TableDef* service = tableNamed("EMPSERV");
  ASSERT_NE(employee, nullptr);
  ASSERT_NE(service, nullptr);
  // The names are taken as string_view, so substr below slices the literal without copying it.
  for (std::string_view name : columns) {
    size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
      // Counts how many of the two tables have the bare column: 0 means unknown, 2 means
      // ambiguous, and only 1 passes. The list expects EMP_NO in both EMPLOYEE and EMPSERV, so a
      // bare EMP_NO would count 2 and fail.
      int found = (columnNamed(*employee, name) ? 1 : 0) + (columnNamed(*service, name) ? 1 : 0);
      EXPECT_EQ(found, 1) << name;
    } else {
      // Any prefix other than EMPLOYEE is looked up in EMPSERV, since the query joins only these
      // two tables.
      const TableDef* t = name.substr(0, dot) == "EMPLOYEE" ? employee : service;
      EXPECT_NE(columnNamed(*t, name.substr(dot + 1)), nullptr) << name;
    }
  }
}

// The loan query reads the reduction columns from LOANS_RED and the loan columns from LOANS. Each
// name is looked up ignoring case.
TEST(CatalogueTest, LoanQueryColumnsResolve) {
  const TableDef* loans = tableNamed("LOANS");
  const TableDef* reductions = tableNamed("LOANS_RED");
  ASSERT_NE(loans, nullptr);
  ASSERT_NE(reductions, nullptr);
  for (const char* c : {"TOTAL_MONTHLY_PAY", "ADJUST_AMT1", "ADJUST_AMT2", "ADJUST_AMT3",
                        "INTEREST_AMT", "PERIOD", "EMP_NO", "LINKID"}) {
    EXPECT_NE(columnNamed(*reductions, c), nullptr) << c;
  }
  for (const char* c : {"EMP_NO", "ALLOW_CODE", "ID", "TRANSFER_TO_PAY"}) {
    EXPECT_NE(columnNamed(*loans, c), nullptr) << c;
  }
  // Named without its table in "AND PAY_PERIOD=:CYCLE".
  EXPECT_NE(columnNamed(*reductions, "PAY_PERIOD"), nullptr);
  // PAY_PERIOD must exist only in LOANS_RED. If LOANS also had it, the unqualified name in the
  // query would become ambiguous.
  EXPECT_EQ(columnNamed(*loans, "PAY_PERIOD"), nullptr);
}

// Goes through the library's own lookups rather than the local helpers. Table names with mixed
// case or a suffix must still resolve to the stored uppercase name.
TEST(CatalogueLookupTest, FindsTablesColumnsAndIndexesInAnyCase) {
  // Lower case plus the suffix must find the header table, whose stored name has neither.
  const TableDef* header = findTableDef("p_htrx.adt");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->name, "P_HTRX");
  for (const char* name : {"P_dtrxas.ADT", "paypara1", "employee", "MCOMPANY"}) {
    const TableDef* t = findTableDef(name);
    ASSERT_NE(t, nullptr) << name;
    // The expected name is whatever canonicalTableName returns for the input, uppercased. This
    // ties findTableDef's result to that function as well as to the catalogue.
    EXPECT_EQ(t->name, upper(canonicalTableName(name)));
  }
  // An unknown table gives nullptr rather than an error.
  EXPECT_EQ(findTableDef("NO_SUCH_TABLE"), nullptr);

  // findColumnDef must ignore case the same way columnNamed does here.
  const ColumnDef* cheque = findColumnDef(*header, "cheqamt");
  ASSERT_NE(cheque, nullptr);
  EXPECT_EQ(cheque->type, ColumnType::Currency);
  EXPECT_EQ(findColumnDef(*header, "NO_SUCH_COLUMN"), nullptr);

  // An unknown index gives an empty string rather than an error or an exception.
  EXPECT_EQ(indexFieldsByName("P_DTRXAW", "MODINDEX2"), "EMPCODE;PERIOD;CYCLE;ALLW_DED_CODE");
  EXPECT_EQ(indexFieldsByName("P_DTRXAW", "NO_SUCH_INDEX"), "");
}

// Fixture: each test gets a fresh temporary folder, and openDb builds a "sqlite:" connection
// string for a file inside it.
class CatalogueDdlTest : public ::testing::Test {
 protected:
  std::unique_ptr<Connection> openDb(const char* file) {
    return Connection::open("sqlite:" + dir_.file(file), true);
  }

  // The fixture is constructed anew for each TEST_F, so every test starts with an empty folder and
  // no database left over from another test.
  test::TempFolder dir_{"kalvo-catalogue"};
};

// Every table of the catalogue can be created side by side (index names of different tables
// may repeat and may equal table names) and ends up with exactly its columns.
TEST_F(CatalogueDdlTest, CreatesEveryCompanyTableWithItsColumns) {
  // createCompanyTables should create each table whose companyList is false, and no table whose
  // companyList is true.
  auto conn = openDb("payroll.db");
  createCompanyTables(*conn);
  // The schema cache is cleared before querying, so tableExists and columns describe the tables
  // just created rather than anything the connection cached earlier.
  conn->clearSchemaCache();
  for (const TableDef& t : catalogue()) {
    SCOPED_TRACE(t.name);
    // The company list must not be created here, so MCOMPANY must be absent from this database.
    EXPECT_EQ(conn->tableExists(t.name), !t.companyList);
    if (t.companyList) continue;
    std::vector<std::string> expected;
    // Expected names are uppercased in catalogue order, so the comparison checks column order as
    // well as the set of columns.
    for (const ColumnDef& c : t.columns) expected.push_back(upper(c.name));
    EXPECT_EQ(conn->columns(t.name), expected);
  }
}

// The company-list database gets MCOMPANY and none of the company tables, such as P_HTRX.
TEST_F(CatalogueDdlTest, CreatesTheCompanyList) {
  auto conn = openDb("mcompany.db");
  createCompanyListTables(*conn);
  conn->clearSchemaCache();
  EXPECT_TRUE(conn->tableExists("MCOMPANY"));
  EXPECT_FALSE(conn->tableExists("P_HTRX"));
}

// An error-log message longer than any fixed-width column comes back whole.
TEST_F(CatalogueDdlTest, ErrorLogKeepsLongMessages) {
  auto conn = openDb("payroll.db");
  // Only ERRORLOG is created, so this test does not depend on the other tables being creatable.
  createTable(*conn, *findTableDef("ERRORLOG"));
  // A fixed message plus 60 'x' characters; the assertion below makes sure the total is over 200
  // characters.
  const std::string message =
      "BACK_ALLOW field Back Pay Code undefined!. Please go to the Allowance Setup table to setup "
      "the Back Bay Allowance code! [CODE] TRANSPORTALLOWANCE " +
      std::string(60, 'x');
  ASSERT_GT(message.size(), 200u);
  // Named parameters (:USERID, :MSG) are bound with setParam before execute.
  Query insert(*conn, "INSERT INTO ERRORLOG (USERID, MSG) VALUES (:USERID, :MSG)");
  insert.setParam("USERID", "CLERK1");
  insert.setParam("MSG", message);
  insert.execute();
  Query select(*conn, "SELECT MSG FROM ERRORLOG WHERE USERID=:USERID");
  select.setParam("USERID", "CLERK1");
  select.open();
  // Exact equality, so a value cut to any fixed width would fail. ColumnType::Memo for
  // ERRORLOG.MSG is checked in EngineColumnsHaveTheirTypes.
  EXPECT_EQ(select.field("MSG").asString(), message);
}

}  // namespace
}  // namespace kalvo::db
