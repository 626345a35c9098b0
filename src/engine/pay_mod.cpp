// TPayMod: the payroll tables and queries of one import, their opening and the error-log report.
#include "engine/pay_mod.h"

#include <exception>
#include <span>
#include <vector>

#include "engine/count_pay_trx.h"
#include "engine/error_log_report.h"
#include "engine/str_util.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/db/connection.h"

namespace kalvo::engine {

namespace {

// Columns by which the detail tables marked PayHeader follow TableEmployeeHTRX, so each shows only
// the lines of the header's period, cycle and employee.
constexpr const char* kHeaderLink = "PERIOD;CYCLE;EMPCODE";
// Columns by which the HeaderPeriod tables follow TableEmployeeHTRX: only employee and period, so
// they show the rows of every cycle and pay day of the header's period, not just those of its
// cycle.
constexpr const char* kHeaderPeriodLink = "EMPCODE;PERIOD";

// Runs `open`, turning a failure into an error that names the component's table.
template <typename Open>
void openNamed(const std::string& what, Open&& open) {
  // Only kalvo::Error is caught and renamed; any other exception leaves unchanged. The detail of
  // the first error is kept in the new one.
  try {
    open();
  } catch (const Error& e) {
    throw Error("The payroll table " + what + " cannot be opened: " + e.what(), e.detail());
  }
}

// The FROM and WHERE of the employee query and list: the user's rows of EMPSERV with their
// employees.
void addEmployeeJoin(db::Query& query, const std::string& userId) {
  // The WHERE ends on a full condition, so callers can add further "AND ..." lines after it, as
  // LocateEmployee does with the row ids.
  query.addLine("FROM EMPLOYEE,EMPSERV WHERE EMPLOYEE.EMP_NO = EMPSERV.EMP_NO AND ");
  // The user ID is bound, so no text it holds can change the statement.
  query.addLine("EMPSERV.USERID =:USERID");
  query.setParam("USERID", userId);
}

}  // namespace

// Builds the full employee SELECT: the column lines in order, then the shared join on the user's
// EMPSERV rows. The query's SQL is only added to here, so a caller that rebuilds it clears it
// first.
void BuildEmployeeQuery(db::Query& query, const std::string& userId) {
  static const char* const kLines[] = {
      "SELECT EMPLOYEE.EMP_NAME,EMPLOYEE.EMP_NO,EMPLOYEE.LEAVE_SCHEME,EMPLOYEE.BENEFIT_SCHEME,"
      "EMPLOYEE.COMPANY_CODE,",
      "EMPLOYEE.IS_SEMI_MTH,EMPLOYEE.IS_CHG_FUND,EMPLOYEE.CHANGE_DATE,OCCUPATION_CODE,",
      "EMPLOYEE.TERMINATION_DATE,EMPLOYEE.HIDE_WAGE,EMPLOYEE.NATIONAL_CODE,",
      "EMPLOYEE.PAY_TYPE,EMPLOYEE.PR_APPROVE_DATE,EMPLOYEE.LOCATION_CODE,",
      "EMPLOYEE.PAY_GROUP,EMPLOYEE.DIVISION_CODE,IS_BNK_OLD,",
      "EMPLOYEE.FUND_LEVY,EMPLOYEE.TERMINATION_STATUS,EMPLOYEE.SEX,",
      "EMPLOYEE.FWL_TO_PR_DATE,EMPLOYEE.DAY_WORK_PERWEEK,WP_TYPE,",
      "EMPLOYEE.HRS_WORK_PERYEAR,EMPLOYEE.FUND_INITIAL,",
      "EMPLOYEE.DOB,EMPLOYEE.RACE_CODE,EMPSERV.COST_CENTRE AS COST_CENTRE_CODE,",
      "EMPLOYEE.RFUND_CODE1,EMPLOYEE.RFUND_CODE2,EMPLOYEE.BANK_ID,",
      "EMPLOYEE.DAYRATE_FMLR_CODE,EMPLOYEE.NPLRATE_FMLR_CODE,",
      "EMPLOYEE.REASON_TERMINATE_CODE,EMPLOYEE.IS_CP22A_OLD,",
      "EMPLOYEE.MID_MTH_PERCENT,EMPLOYEE.MID_MTH_AMT,EMPLOYEE.CONFIRM_ON_DATE,",
      "EMPLOYEE.BONUS_FACTOR,EMPLOYEE.SOCSO_CLASS,EMPLOYEE.CLASSIFICATION_CODE,",
      "EMPLOYEE.SERVICE_POINT,EMPLOYEE.POINT_AMT,EMPLOYEE.FUND_CLASS,",
      "EMPLOYEE.EMP_PASS_ISSUE_DATE,EMPLOYEE.EMP_PASS_EXPIRY,VOLNTRY_DESC,MARITAL_STATUS,",
      "EMPLOYEE.SVS_PERIOD,EMPLOYEE.EE_VOLNTRY_FUND,EMPLOYEE.E_PASS,",
      "EMPLOYEE.ER_VOLNTRY_FUND,EMPLOYEE.TOTAL_SERVAMT,EMPLOYEE.CATEGORY,",
      "EMPLOYEE.SECTION_CODE,EMPLOYEE.LAST_PAYMENT_DATE,EMPLOYEE.SERVICE_CODE,"
      "EMPLOYEE.SVS_PERCENT,EMPLOYEE.SVS_PERIOD,",
      "EMPSERV.EMP_STATUS,EMPLOYEE.DEPARTMENT_CODE,EMPSERV.OLD_SALARY,EMPSERV.INCREMENT_SALARY,"
      "EMPSERV.NEW_SALARY,",
      "EMPLOYEE.CATEGORY_CODE,EMPLOYEE.JOB_GRADE_CODE,EMPLOYEE.WIFE_WORK_STATUS,"
      "EMPLOYEE.DEPENDENT_CHILD,",
      "EMPLOYEE.SEX,EMPLOYEE.MARITAL_STATUS,EMPLOYEE.NK_NO,EMPLOYEE.STOP_IND,EMPLOYEE.RENEWAL,"
      "EMPLOYEE.EMP_PASS_CANCEL,",
      "EMPLOYEE.IS_SVS_DISPY_YR,EMPSERV.LEN_OF_SVS_MTH AS LEN_OF_SVS_MTH_1,"
      "EMPSERV.LEN_OF_SVS_YRS AS LEN_OF_SVS_YRS_1",
      ",EMPLOYEE.CONFIRM_DUE_DATE,EMPLOYEE.FCURR_CODE,EMPLOYEE.LOCAL_CURR_CODE,EMPSERV.GRADE,"
      "FWLCHGDATE,FWL1TOFWL2",
      ",EMPLOYEE.STOP_ENDDATE,EMPLOYEE.STOP_STDATE,EMPLOYEE.STOP_IND",
      ",EMPLOYEE.HIRED_DATE",
      ",EMPLOYEE.OLD_LVSCHEME",
  };
  // The lines are added as they stand; a line that starts with a comma continues the column list
  // of the line before.
  for (const char* line : kLines) query.addLine(line);
  addEmployeeJoin(query, userId);
}

// The narrow list query: just what TableEmployeeFilterRecord reads plus the two row ids that
// LocateEmployee binds to fetch the full record.
void BuildEmployeeListQuery(db::Query& query, const std::string& userId) {
  // The filter's columns (TableEmployeeFilterRecord) and the hidden row ids, by which each of the
  // two tables finds its row at once.
  query.addLine(
      "SELECT EMPLOYEE.EMP_NO,EMPLOYEE.PAY_GROUP,EMPLOYEE.LAST_PAYMENT_DATE,EMPLOYEE.HIRED_DATE,"
      "EMPLOYEE.STOP_IND,EMPLOYEE.KALVO_ROWID AS EMPLOYEE_ROW,EMPSERV.KALVO_ROWID AS EMPSERV_ROW");
  addEmployeeJoin(query, userId);
}

// Finds the period whose dates hold the first day of the month of `period` ("YYYYMM"). The walk
// runs from the last row to the first, so when periods overlap the one nearest the end of the
// dataset wins.
bool FindPeriodOfMonth(db::Dataset& periods, const std::string& period, std::string& periodCode) {
  // For "202403", year is 2024 and month 3, so the day tested is 1 March 2024; a period of 26
  // February to 25 March holds it.
  const int year = static_cast<int>(parseInt(CopyAt(period, 1, 4)));
  const int month = static_cast<int>(parseInt(CopyAt(period, 5, 2)));
  const DateTime firstDay = DateTime::fromYmd(year, month, 1);
  // After last() the cursor stands on the last row (eof is set); bof marks the walk's end.
  periods.last();
  while (!periods.bof()) {
    if (periods.field("START_DATE").asDate() <= firstDay &&
        periods.field("END_DATE").asDate() >= firstDay) {
      // On a match the cursor stays on that row and periodCode is set; on no match periodCode
      // keeps what it held and the cursor ends before the first row.
      periodCode = periods.field("PERIOD").asString();
      return true;
    }
    periods.prior();
  }
  return false;
}

// Every component of the data module, one entry each. Each entry sets either `table` or `query`;
// `index` is set only for tables whose lookups need it, `step` picks when the constructor opens
// it, `link` its master, and `runTable`/`runQuery` the run context's pointer that
// AssignRunDatasets fills.
std::span<const PayModTable> PayModTables() {
  using S = PayModStep;
  using O = PayModOpen;
  using L = PayModLink;
  using M = TPayMod;
  using R = TCountPayTrxObject;
  // Order matters: within a step entries open top to bottom, and OpenTables(false) closes bottom
  // to top, so masters are listed before their details. Several entries open the same file with
  // different indexes, as separate cursors. For a query entry, `name` lists its tables separated
  // by commas, which missingTables reads on failure.
  static constexpr PayModTable kTables[] = {
      // --- The pay headers ---
      {.table = &M::TableEmployeeHTRX,
       .name = "P_HTRX.ADT",
       .index = kHeaderLink,
       .step = S::PayHeaders,
       .open = O::Reopen,
       .runTable = &R::TableEmployeeHTRX},
      {.table = &M::TableEmployeeHTRX1,
       .name = "P_HTRX.ADT",
       .index = "EMPCODE;PERIOD;CYCLE;PAYDAY",
       .step = S::PayHeaders,
       .open = O::Reopen,
       .runTable = &R::TableEmployeeHTRX1},
      {.table = &M::TablePeriodHeaders,
       .name = "P_HTRX.ADT",
       .index = "EMPCODE;PERIOD;CYCLE;PAYDAY",
       .step = S::PayHeaders,
       .open = O::Reopen,
       .link = L::HeaderPeriod,
       .runTable = &R::TablePeriodHeaders},
      // --- From the union codes to the first detail tables ---
      {.table = &M::BonusTable,
       .name = "BOTABLE.ADT",
       .step = S::BonusTable,
       .runTable = &R::BonusTable},
      {.table = &M::TableOTCeling,
       .name = "OTCEILING.ADT",
       .index = "CODE",
       .step = S::BonusTable,
       .runTable = &R::TableOTCeling},
      {.table = &M::TableEmpAllowance1,
       .name = "EMP_ALW.ADT",
       .index = "EMP_NO;ALLOW_CODE;START_MTH;START_YEAR",
       .step = S::BonusTable},
      {.table = &M::TableYtdEmpl1,
       .name = "YTDEMPL.ADT",
       .index = "EMPCODE;PERIOD;CYCLE",
       .step = S::BonusTable,
       .runTable = &R::TableYtdEmpl1},
      {.table = &M::OTTable,
       .name = "P_DTRXOT.ADT",
       .index = "EMPCODE;PERIOD;CYCLE;OTTYPE",
       .step = S::BonusTable,
       .runTable = &R::OTTable},
      {.table = &M::TablePayTrxAllowance,
       .name = "P_DTRXAW.ADT",
       .index = "PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;NO",
       .step = S::BonusTable,
       .link = L::PayHeader,
       .runTable = &R::TablePayTrxAllowance},
      {.table = &M::TablePayTrxAllowance1,
       .name = "P_DTRXAW.ADT",
       .index = "EMPCODE;PERIOD;ALLW_DED_CODE",
       .step = S::BonusTable,
       .runTable = &R::TablePayTrxAllowance1},
      {.table = &M::TablePeriodPayItems,
       .name = "P_DTRXAW.ADT",
       .index = "EMPCODE;PERIOD;ALLW_DED_CODE",
       .step = S::BonusTable,
       .link = L::HeaderPeriod,
       .runTable = &R::TablePeriodPayItems},
      {.table = &M::TablePayTrxNPLday,
       .name = "P_DTRXND.ADT",
       .index = "PERIOD;CYCLE;EMPCODE;NPL_DAY_TYPE",
       .step = S::BonusTable,
       .link = L::PayHeader,
       .runTable = &R::TablePayTrxNPLday},
      // --- The other detail tables and the statutory tables ---
      {.table = &M::TablePayTrxNPLhour,
       .name = "P_DTRXNH.ADT",
       .index = "PERIOD;CYCLE;EMPCODE;NPL_HOUR_TYPE",
       .step = S::PayDetails,
       .link = L::PayHeader,
       .runTable = &R::TablePayTrxNPLhour},
      {.table = &M::TablePayTrxAbsent,
       .name = "P_DTRXAS.ADT",
       .index = "PERIOD;CYCLE;EMPCODE;ABSENT_TYPE",
       .step = S::PayDetails,
       .link = L::PayHeader,
       .runTable = &R::TablePayTrxAbsent},
      {.table = &M::TablePayTrxOT,
       .name = "P_DTRXOT.ADT",
       .index = "PERIOD;CYCLE;EMPCODE;OTTYPE",
       .step = S::PayDetails,
       .link = L::PayHeader,
       .runTable = &R::TablePayTrxOT},
      {.table = &M::TableSHF,
       .name = "P_DTRXSF.ADT",
       .index = "PERIOD;CYCLE;EMPCODE;SHIFT_STATUS",
       .step = S::PayDetails,
       .runTable = &R::TableSHF},
      {.table = &M::TablePayTrxShf,
       .name = "P_DTRXSF.ADT",
       .index = "PERIOD;CYCLE;EMPCODE;SHIFT_STATUS",
       .step = S::PayDetails,
       .link = L::PayHeader,
       .runTable = &R::TablePayTrxShf},
      {.table = &M::TablePayTrxRD,
       .name = "P_DTRXRD.ADT",
       .index = "PERIOD;CYCLE;EMPCODE;RESTDAY_TYPE",
       .step = S::PayDetails,
       .link = L::PayHeader,
       .runTable = &R::TablePayTrxRD},
      {.table = &M::TableCPF,
       .name = "CPF.ADT",
       .index = "YEAR;CPF_CAT;CPF_AGE_TYPE",
       .step = S::PayDetails,
       .runTable = &R::TableCPF},
      {.table = &M::Tablecfund,
       .name = "CFUND.ADT",
       .index = "CAT;CODE",
       .step = S::PayDetails,
       .runTable = &R::Tablecfund},
      {.table = &M::TableFWL,
       .name = "FW_LEVY.ADT",
       .index = "YEAR;CLASS;CATEGORY",
       .step = S::PayDetails,
       .runTable = &R::TableFWL},
      // --- Salary records, cycles, leave, the OT and shift setup ---
      {.table = &M::TabletrxPros,
       .name = "EMP_PROS.adt",
       .index = "EMP_CODE;PAY_EFFECTIVE_DATE",
       .step = S::SalaryRecords,
       .runTable = &R::TabletrxPros},
      {.table = &M::Tablecycle,
       .name = "CYCLE.ADT",
       .index = "PERIOD;CYCLE",
       .step = S::SalaryRecords,
       .runTable = &R::Tablecycle},
      {.table = &M::TableLVtrx,
       .name = "LEAV_TRX.ADT",
       .index = "EMPCODE;LEAVE_CODE;PERIOD;CYCLE",
       .step = S::SalaryRecords,
       .runTable = &R::TableLVtrx},
      {.query = &M::TableLVcode, .name = "CODE", .step = S::SalaryRecords},
      {.table = &M::TableCompanyOTsetup,
       .name = "PPARA_OT.ADT",
       .index = "YEAR;OTTYPE;OT_DESC",
       .step = S::SalaryRecords,
       .link = L::CompanyYear,
       .runTable = &R::TableCompanyOTsetup},
      {.table = &M::TableCompanyShfsetup,
       .name = "PPARA_SF.ADT",
       .index = "YEAR;SHIFT_STATUS;SHIFT_DESC",
       .step = S::SalaryRecords,
       .link = L::CompanyYear,
       .runTable = &R::TableCompanyShfsetup},
      // --- The company parameters ---
      {.table = &M::TableCompanySetup,
       .name = "PAYPARA1.adt",
       .index = "YEAR",
       .step = S::CompanySetup,
       .runTable = &R::TableCompanySetup},
      {.table = &M::TableCompanyDailySetup,
       .name = "PPARA_DR.ADT",
       .index = "YEAR;DAY_DESC",
       .step = S::CompanySetup,
       .link = L::CompanyYear,
       .runTable = &R::TableCompanyDailySetup},
      {.table = &M::TablePayGrpPeriod,
       .name = "PGRP_TRX.ADT",
       .index = "PAY_GROUP;PERIOD",
       .step = S::CompanySetup,
       .runTable = &R::TablePayGrpPeriod},
      // --- The work calendar and proration ---
      {.table = &M::TableEmpCalender,
       .name = "EMP_CLD.ADT",
       .index = "EMP_NO;DATE",
       .step = S::Calendar,
       .runTable = &R::TableEmpCalender},
      {.table = &M::wwTableProrate,
       .name = "PPARA_PR.ADT",
       .index = "PRORATE_CODE",
       .step = S::Calendar,
       .runTable = &R::wwTableProrate},
      // --- Employee data and the pay codes ---
      {.table = &M::TableEmployee2,
       .name = "EMPLOYEE.adt",
       .index = "EMP_NO",
       .step = S::EmployeeData},
      {.table = &M::TableYtdEmpl,
       .name = "YTDEMPL.ADT",
       .index = "EMPCODE;PERIOD;CYCLE",
       .step = S::EmployeeData,
       .runTable = &R::TableYtdEmpl},
      {.query = &M::wwTableAllowance,
       .name = "ALLOWNCE",
       .step = S::EmployeeData,
       .open = O::Reopen,
       .beforeOpen = &M::wwTableAllowanceBeforeOpen,
       .runQuery = &R::wwTableAllowance},
      {.table = &M::TableEmpAllowance,
       .name = "EMP_ALW.ADT",
       .index = "EMP_NO;ALLOW_CODE;START_MTH;START_YEAR",
       .step = S::EmployeeData,
       .runTable = &R::TableEmpAllowance},
      // --- Leave, optional tables, banks, claims, advances and the second detail cursors ---
      {.table = &M::AdsTableEnt,
       .name = "EMPENT.ADT",
       .index = "EMPCODE;FIN_PERIOD;LEAVE_CODE",
       .step = S::LeaveAndClaims},
      {.table = &M::AdsTableLIEU,
       .name = "EMPLIEU.ADT",
       .index = "EMP_NO;LEAVE_CODE;LEAVE_DATE",
       .step = S::LeaveAndClaims},
      {.table = &M::wwTableLVset,
       .name = "LEAVESET.ADT",
       .index = "PERIOD",
       .step = S::LeaveAndClaims},
      {.query = &M::AdsQueryLVTX, .name = "EMP_LVTX", .step = S::LeaveAndClaims},
      {.table = &M::AdsTablePara, .name = "PAYPARA", .step = S::LeaveAndClaims},
      // Ratio factors and benefit schemes are optional in a company database.
      {.table = &M::AdsTableYrcode,
       .name = "YRCODE.adt",
       .index = "YRCODE;CODE",
       .step = S::LeaveAndClaims,
       .open = O::Optional,
       .runTable = &R::AdsTableYrcode},
      {.table = &M::TableNPVP,
       .name = "NPVP",
       .index = "CLASS_CODE;YEAR",
       .step = S::LeaveAndClaims,
       .open = O::Optional,
       .runTable = &R::TableNPVP},
      {.table = &M::AdsTableBank,
       .name = "EMP_BNK.ADT",
       .index = "EMP_CODE",
       .step = S::LeaveAndClaims,
       .open = O::Reopen,
       .runTable = &R::AdsTableBank},
      {.table = &M::TableMedical,
       .name = "MEDICAL.ADT",
       .index = "EMPCODE;PERIOD_TO_TRANSFER;CYCLE;ALLW_DED_CODE",
       .step = S::LeaveAndClaims,
       .runTable = &R::TableMedical},
      {.table = &M::TableAdvance,
       .name = "ADVANCE.ADT",
       .index = "ALLW_DED_CODE",
       .step = S::LeaveAndClaims,
       .runTable = &R::TableAdvance},
      {.table = &M::wwTableLV,
       .name = "P_DTRXLV.ADT",
       .index = "PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;ID",
       .step = S::LeaveAndClaims,
       .runTable = &R::wwTableLV},
      {.table = &M::TableCPFMAX,
       .name = "CPFMAX.ADT",
       .index = "EMPCODE;YEAR",
       .step = S::LeaveAndClaims,
       .runTable = &R::TableCPFMAX},
      {.table = &M::wwTableLink,
       .name = "TCLKDTL.ADT",
       .index = "CATEGORY;ID2",
       .step = S::LeaveAndClaims},
      {.table = &M::TableMemo, .name = "MEMO.ADT", .index = "EMPCODE", .step = S::LeaveAndClaims},
      {.table = &M::TablePayTrxAbsent1,
       .name = "P_DTRXAS.ADT",
       .index = "EMPCODE;PERIOD;CYCLE;ABSENT_TYPE",
       .step = S::LeaveAndClaims,
       .runTable = &R::TablePayTrxAbsent1},
      {.table = &M::TablePayTrxNPLday1,
       .name = "P_DTRXND.ADT",
       .index = "EMPCODE;PERIOD;CYCLE;NPL_DAY_TYPE",
       .step = S::LeaveAndClaims,
       .runTable = &R::TablePayTrxNPLday1},
      {.table = &M::TablePayTrxNPLhour1,
       .name = "P_DTRXNH.ADT",
       .index = "EMPCODE;PERIOD;CYCLE;NPL_HOUR_TYPE",
       .step = S::LeaveAndClaims,
       .runTable = &R::TablePayTrxNPLhour1},
      {.table = &M::AdsTableEmpMisc,
       .name = "EMPMISC.adt",
       .index = "EMP_NO",
       .step = S::LeaveAndClaims,
       .runTable = &R::AdsTableEmpMisc},
      {.query = &M::AdsQueryLoan,
       .name = "LOANS_RED, LOANS",
       .step = S::LeaveAndClaims,
       .open = O::Reopen,
       .beforeOpen = &M::buildLoanQuery},
      // --- After the progress steps ---
      {.table = &M::wwTableGroup,
       .name = "PGRP_HDR.ADT",
       .index = "PAY_GROUP;YEAR",
       .step = S::AfterSteps,
       .open = O::Reopen},
      {.table = &M::AdsQueryLog,
       .name = "ERRORLOG",
       .index = "USERID",
       .step = S::ErrorLog,
       .runTable = &R::AdsQueryLog},
      // --- Opened by the import or by the pay rule that reads them ---
      {.query = &M::TableEmployee, .name = "EMPLOYEE, EMPSERV", .runQuery = &R::TableEmployee},
      {.query = &M::TableEmployeeList, .name = "EMPLOYEE, EMPSERV"},
      {.table = &M::AdsQueryMVP,
       .name = "MVPTRX.adt",
       .index = "EMPCODE;PERIOD;CYCLE;ALLW_DED_CODE",
       .runTable = &R::AdsQueryMVP},
      {.query = &M::AdsQueryExrate, .name = "EXRATE", .runQuery = &R::AdsQueryExrate},
      {.query = &M::AdsQueryClaim, .name = "MEDICAL", .runQuery = &R::AdsQueryClaim},
      {.query = &M::AdsQueryTSHIFT, .name = "THRIFTLOAN"},
      {.table = &M::TableResignCheck, .name = "RESIGN_CHECK.ADT"},
  };
  // The array is static, so the span stays valid for the program's whole life.
  return kTables;
}

// The progress steps of the data module's creation: the text each shows and how many times the
// progress bar moves at its end.
struct ProgressStep {
  // The step whose entries are opened while this text shows.
  PayModStep step;
  const char* text;
  // Over all steps the bar moves 1+0+1+2+2+0+1+0+2 = 9 times.
  int moves;
};
// The steps open in this order; AfterSteps and ErrorLog are not listed here, so openSteps does not
// open their entries.
constexpr ProgressStep kProgressSteps[] = {
    {PayModStep::Start, "Open file...,Please wait !", 1},
    {PayModStep::PayHeaders, "Open file : TableEmployeeHTRX Please wait !", 0},
    {PayModStep::BonusTable, "Open file : BonusTable Please wait !", 1},
    {PayModStep::PayDetails, "Open file : TablePayTrxNPLhour Please wait !", 2},
    {PayModStep::SalaryRecords, "Open file : TableTrxPros Please wait !", 2},
    {PayModStep::CompanySetup, "Open file : TableCompanySetup Please wait !", 0},
    {PayModStep::Calendar, "Open file : TableEmpCalender Please wait !", 1},
    {PayModStep::EmployeeData, "Open file : TableEmployee2 Please wait !", 0},
    {PayModStep::LeaveAndClaims, "Open file : TableSHF Please wait !", 2},
};

// Names and indexes every table, sets the filters and fixed parameters, then opens the steps, the
// AfterSteps entries and the error log, in that order. Query entries get no SQL here; their text
// comes from beforeOpen or from the builders above.
TPayMod::TPayMod(db::Connection& conn, Ui& ui, const LoginValues& login)
    : conn_(conn), ui_(ui), login_(login) {
  for (const PayModTable& t : PayModTables()) {
    if (t.table == nullptr) continue;
    db::Table& table = this->*t.table;
    table.setTableName(t.name);
    // An empty index text leaves the table's index as it is.
    if (*t.index != '\0') table.setIndex(t.index);
  }
  // Both employee queries keep only the rows that TableEmployeeFilterRecord accepts.
  TableEmployee.setFilter([this](db::Dataset& row) { return TableEmployeeFilterRecord(row); });
  TableEmployeeList.setFilter([this](db::Dataset& row) { return TableEmployeeFilterRecord(row); });
  // Only the leave codes of category "LEA" are read.
  TableLVcode.setParam("CATEGORY", "LEA");
  // The formula routines set the leave keys before they read the query again.
  for (const char* key : {"EMPCODE", "LEAVE_CODE", "FIN_PERIOD"}) AdsQueryLVTX.setParam(key, "");

  // A failure leaves no data module: the tables opened so far close with the members.
  OpenTables(true);
  // Opened after openSteps has closed the progress window, so these show no progress text.
  for (const PayModTable& t : PayModTables()) {
    if (t.step == PayModStep::AfterSteps) openComponent(t);
  }
  // Last, so the error log starts each import empty for the user.
  openErrorLog();
}

// A second destruction after DataModuleDestroy has run does nothing.
TPayMod::~TPayMod() {
  if (destroyed_) return;
  // A destructor must not throw, so a failure of the report is shown as a message; if even that
  // fails it is dropped.
  try {
    DataModuleDestroy();
  } catch (const std::exception& e) {
    try {
      ui_.message(e.what());
    } catch (...) {
      // Nothing can be reported any more; the tables close with the members.
    }
  }
}

// Reports the user's error-log rows, then closes every component. destroyed_ is set first, so a
// call after a failed one does nothing.
void TPayMod::DataModuleDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  std::exception_ptr failure;
  bool hasRows = false;
  // The log keeps the range of the user set by openErrorLog, so only the user's rows count here.
  if (AdsQueryLog.isOpen()) {
    AdsQueryLog.first();
    hasRows = !AdsQueryLog.eof();
  }
  // The report is built while the log is still open; a failure is held back so the tables are
  // still closed before it is thrown again.
  if (hasRows) {
    try {
      ui_.showReport(LayOutCheckingListing(AdsQueryLog, DateTime::now()));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  OpenTables(false);
  if (failure) std::rethrow_exception(failure);
}

// For "LOANS_RED, LOANS": if LOANS does not exist the result is "LOANS"; if both exist it is
// "LOANS_RED or LOANS".
std::string TPayMod::missingTables(const std::string& tables) {
  // A query over several tables names those that are missing (joined by "and"), or all of them
  // (joined by "or") when each exists and the query fails for another reason.
  std::vector<std::string> names;
  // Running to start == size takes the last name after the final comma; start then passes the end
  // and the loop stops.
  for (std::size_t start = 0; start <= tables.size();) {
    std::size_t end = tables.find(',', start);
    if (end == std::string::npos) end = tables.size();
    std::string name = tables.substr(start, end - start);
    // Only leading blanks are cut; empty names, as from ",," or an empty text, are skipped, and an
    // empty text gives "".
    name.erase(0, name.find_first_not_of(' '));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  std::string missing;
  std::string all;
  for (const std::string& name : names) {
    if (!conn_.tableExists(name)) missing += (missing.empty() ? "" : " and ") + name;
    all += (all.empty() ? "" : " or ") + name;
  }
  return missing.empty() ? all : missing;
}

// Each entry of PayModTables sets exactly one of table and query, so the query is read when table
// is null.
db::Dataset& TPayMod::component(const PayModTable& table) {
  if (table.table != nullptr) return this->*table.table;
  return this->*table.query;
}

// Opens one entry: Reopen entries always close and open anew, others are left if already open.
// beforeOpen runs only when an open really follows, so a Reopen query gets its SQL or parameters
// fresh each time.
void TPayMod::openComponent(const PayModTable& t) {
  db::Dataset& dataset = component(t);
  if (t.open == PayModOpen::Reopen) dataset.close();
  if (dataset.isOpen()) return;
  if (t.beforeOpen != nullptr) (this->*t.beforeOpen)();
  // Optional entries are tables; any std::exception from the open is swallowed and the run must
  // cope with the table closed.
  if (t.open == PayModOpen::Optional) {
    try {
      (this->*t.table).open();
    } catch (const std::exception&) {
      // A missing optional table leaves the component closed.
    }
    return;
  }
  // Tables name themselves in the error; queries name their missing tables, or all of them when
  // none is missing.
  if (t.table != nullptr) {
    db::Table& table = this->*t.table;
    openNamed(db::canonicalTableName(table.tableName()), [&] { table.open(); });
  } else {
    db::Query& query = this->*t.query;
    // Only kalvo::Error is renamed; other exceptions pass through as they are.
    try {
      query.open();
    } catch (const Error& e) {
      throw Error("The payroll table " + missingTables(t.name) + " cannot be opened: " + e.what(),
                  e.detail());
    }
  }
}

// Used for every PayHeader link, not just the no-pay-leave-by-hour table: the detail follows the
// header by period, cycle and employee.
void TPayMod::TablePayTrxNPLhourAfterOpen(db::Table& detail) {
  detail.setMaster(&TableEmployeeHTRX, kHeaderLink);
}

// Sets the master of each linked entry in the step that finds both the detail and its master open.
// TablePayTrxNPLhour (PayDetails) is linked in PayDetails, since at PayHeaders it is still closed;
// TableCompanyOTsetup (SalaryRecords) is linked in CompanySetup, when TableCompanySetup opens.
void TPayMod::linkOpened(PayModStep step) {
  for (const PayModTable& t : PayModTables()) {
    if (t.link == PayModLink::None) continue;
    // PayHeader and HeaderPeriod follow TableEmployeeHTRX; CompanyYear follows TableCompanySetup.
    const bool toHeader = t.link != PayModLink::CompanyYear;
    db::Table& master = toHeader ? TableEmployeeHTRX : TableCompanySetup;
    const PayModStep masterStep = toHeader ? PayModStep::PayHeaders : PayModStep::CompanySetup;
    // Linked in the step that opens the later of the two.
    if (t.step != step && masterStep != step) continue;
    db::Table& detail = this->*t.table;
    // A closed detail or master is left unlinked.
    if (!detail.isOpen() || !master.isOpen()) continue;
    if (t.link == PayModLink::HeaderPeriod) {
      detail.setMaster(&TableEmployeeHTRX, kHeaderPeriodLink);
    } else if (toHeader) {
      TablePayTrxNPLhourAfterOpen(detail);
    } else {
      // The OT, shift and daily setup show the rows of the company row's year.
      detail.setMaster(&TableCompanySetup, "YEAR");
    }
  }
}

// The allowance query reads the year of the login's period: "202403" gives YEAR "2024".
void TPayMod::wwTableAllowanceBeforeOpen() {
  wwTableAllowance.setParam("YEAR", CopyAt(login_.editPeriod, 1, 4));
}

// With true, opens the steps; with false, closes every component.
void TPayMod::OpenTables(bool open) {
  if (open) {
    try {
      openSteps();
    } catch (...) {
      ui_.closeProgress();
      throw;
    }
    return;
  }
  // Details before their masters: the list holds the masters first.
  const std::span<const PayModTable> tables = PayModTables();
  for (auto t = tables.rbegin(); t != tables.rend(); ++t) component(*t).close();
}

// For each step in kProgressSteps: shows its text, opens its entries in list order, links what is
// now open, then moves the bar.
void TPayMod::openSteps() {
  for (const ProgressStep& progress : kProgressSteps) {
    ui_.showProgress(10, progress.text);
    for (const PayModTable& t : PayModTables()) {
      if (t.step == progress.step) openComponent(t);
    }
    linkOpened(progress.step);
    for (int i = 0; i < progress.moves; ++i) ui_.stepProgress();
  }
  ui_.closeProgress();
}

// Rebuilds the loan query from scratch on each open, so lines are not added twice.
void TPayMod::buildLoanQuery() {
  // The columns and the join depend on whether LOANS_RED has the adjustment columns in this
  // database.
  const bool hasAdjustments = conn_.hasColumn("LOANS_RED", "ADJUST_AMT1");
  AdsQueryLoan.clearSql();
  AdsQueryLoan.addLine(
      "SELECT LOANS_RED.TOTAL_MONTHLY_PAY AS AMOUNT ,LOANS.EMP_NO, LOANS.ALLOW_CODE ");
  // With the adjustment columns the query also reads the interest and joins on the employee number
  // as well as the link id.
  if (hasAdjustments) {
    AdsQueryLoan.addLine(
        ",LOANS_RED.ADJUST_AMT1,LOANS_RED.ADJUST_AMT2,LOANS_RED.ADJUST_AMT3,"
        "LOANS_RED.INTEREST_AMT ");
  }
  AdsQueryLoan.addLine("FROM LOANS_RED,LOANS ");
  if (hasAdjustments) {
    AdsQueryLoan.addLine(
        "WHERE LOANS_RED.PERIOD=:PERIOD AND LOANS.EMP_NO=LOANS_RED.EMP_NO AND "
        "LOANS.ID=LOANS_RED.LINKID AND LOANS.TRANSFER_TO_PAY='YES' ");
  } else {
    AdsQueryLoan.addLine(
        "WHERE LOANS_RED.PERIOD=:PERIOD AND LOANS.ID=LOANS_RED.LINKID AND "
        "LOANS.TRANSFER_TO_PAY='YES' ");
  }
  // PAY_PERIOD is unqualified, so the database resolves it from the two tables.
  AdsQueryLoan.addLine("AND PAY_PERIOD=:CYCLE ");
  AdsQueryLoan.addLine("ORDER BY LOANS.EMP_NO ");
  AdsQueryLoan.setParam("PERIOD", login_.editPeriod);
  // Cycle "E" reads the "END" rows; any other cycle, such as "M", reads the "MID" rows.
  AdsQueryLoan.setParam("CYCLE", login_.editCycle == "E" ? "END" : "MID");
}

// Reopens the error log, restricts it to the login user and deletes that user's rows. The range
// stays set, so later reads of the log see only this user's rows.
void TPayMod::openErrorLog() {
  AdsQueryLog.close();
  openNamed(db::canonicalTableName(AdsQueryLog.tableName()), [&] { AdsQueryLog.open(); });
  // Stored texts are right-trimmed and cut to the column's width, so the key is too.
  std::string user = BlankTrimRight(login_.loginUserId);
  const int width = AdsQueryLog.field("USERID").width();
  if (width > 0 && user.size() > static_cast<size_t>(width)) user.resize(width);
  // The range uses the USERID index named in PayModTables.
  AdsQueryLog.setRange({user}, {user});
  AdsQueryLog.first();
  while (!AdsQueryLog.eof()) AdsQueryLog.remove();
}

// Start and end of a pay group's period, read from PGRP_TRX once per group and period; a miss is
// kept as well, so it is not read again until the list clears the cache.
const TPayMod::FilterPeriod& TPayMod::filterPeriod(const std::string& group,
                                                   const std::string& period) {
  auto [at, added] = filterPeriods_.try_emplace({group, period});
  // Only a newly added key is read; a key not found keeps its default entry.
  if (added && TablePayGrpPeriod.findKey({group, period})) {
    at->second = {true, TablePayGrpPeriod.field("START_DATE").asDate(),
                  TablePayGrpPeriod.field("END_DATE").asDate()};
  }
  return at->second;
}

// Accepts the employees the run may pay in the login's year: dropped are those paid for the last
// time before the year's first period, those hired after its last, and those with STOP_IND "E".
bool TPayMod::TableEmployeeFilterRecord(db::Dataset& row) {
  // Before the pay-group periods are open every row passes.
  if (!TablePayGrpPeriod.isOpen()) return true;
  // An open of the list filters its first row before it keeps any: the periods looked up by an
  // earlier open are forgotten there, so another user's change between two opens is seen.
  if (const auto* list = dynamic_cast<const db::Query*>(&row); list && list->recordCount() == 0) {
    filterPeriods_.clear();
  }
  const std::string group = row.field("PAY_GROUP").asString();
  const DateTime lastPayment = row.field("LAST_PAYMENT_DATE").asDate();
  const DateTime hired = row.field("HIRED_DATE").asDate();
  const std::string& year = login_.payYear;
  // For payYear "2024", group "A" is checked against periods "202401" and "202412" of PGRP_TRX;
  // "WEEKLY" against the PGRP_HDR row of 2024.
  if (group != "WEEKLY") {
    const FilterPeriod& first = filterPeriod(group, year + "01");
    // Last payment 15 December 2023 with a January period starting 1 January 2024 drops the row;
    // an empty last payment date, or a period not found, never drops it.
    if (first.found && !lastPayment.isEmpty() && lastPayment < first.start) return false;
    const FilterPeriod& last = filterPeriod(group, year + "12");
    // A missing December period skips this test.
    if (last.found && hired > last.end) return false;
  } else if (wwTableGroup.isOpen() && wwTableGroup.findKey({group, year})) {
    if (!lastPayment.isEmpty() && lastPayment < wwTableGroup.field("START_DATE").asDate()) {
      return false;
    }
    if (hired > wwTableGroup.field("END_DATE").asDate()) return false;
  }
  // Reached also when a WEEKLY group has no PGRP_HDR row for the year; then only STOP_IND decides.
  return row.field("STOP_IND").asString() != "E";
}

// Finds the employee in the filtered list, then fetches the full record by the list row's two row
// ids. Returns false when the list has no such employee or the fetch gives no row.
bool TPayMod::LocateEmployee(const std::string& empNo) {
  if (!TableEmployeeList.locate({"EMP_NO"}, {empNo}, true)) return false;
  // The first call rewrites the employee query once: the full column list, the user join and the
  // row-id condition, with no filter. Later calls only set the two row ids.
  if (!employeeByRowIds_) {
    TableEmployee.close();
    TableEmployee.clearSql();
    BuildEmployeeQuery(TableEmployee, login_.loginUserId);
    TableEmployee.addLine(
        "AND EMPLOYEE.KALVO_ROWID = :EMPLOYEE_ROW AND EMPSERV.KALVO_ROWID = :EMPSERV_ROW");
    // The list has filtered the employees of the run.
    TableEmployee.setFilter(nullptr);
    employeeByRowIds_ = true;
  }
  // The row ids come from the list row found just above, so the list's cursor must stay on it.
  TableEmployee.setParam("EMPLOYEE_ROW", TableEmployeeList.field("EMPLOYEE_ROW").value());
  TableEmployee.setParam("EMPSERV_ROW", TableEmployeeList.field("EMPSERV_ROW").value());
  TableEmployee.open();
  return !TableEmployee.eof();
}

// Gives the run context pointers to this module's datasets; the run owns none of them, so they
// hold only while this TPayMod lives.
void TPayMod::AssignRunDatasets(TCountPayTrxObject& run) {
  for (const PayModTable& t : PayModTables()) {
    // Every entry with runTable sets table and every entry with runQuery sets query, so the
    // pointer taken is never to a null member.
    if (t.runTable != nullptr) run.*t.runTable = &(this->*t.table);
    if (t.runQuery != nullptr) run.*t.runQuery = &(this->*t.query);
  }
  // The master of the linked detail tables.
  run.DataSource6 = &TableEmployeeHTRX;
}

}  // namespace kalvo::engine
