// TPayMod: the payroll tables and queries of one import, their opening and the error-log report.
#include "engine/pay_mod.h"

#include <exception>

#include "engine/count_pay_trx.h"
#include "engine/error_log_report.h"
#include "engine/str_util.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/db/connection.h"

namespace kalvo::engine {

namespace {

constexpr const char* kHeaderLink = "PERIOD;CYCLE;EMPCODE";

// Runs `open`, turning a failure into an error that names the component's table.
template <typename Open>
void openNamed(const std::string& what, Open&& open) {
  try {
    open();
  } catch (const Error& e) {
    throw Error("The payroll table " + what + " cannot be opened: " + e.what(), e.detail());
  }
}

}  // namespace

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
      "FROM EMPLOYEE,EMPSERV WHERE EMPLOYEE.EMP_NO = EMPSERV.EMP_NO AND ",
      // The user ID is bound, so no text it holds can change the statement.
      "EMPSERV.USERID =:USERID",
  };
  for (const char* line : kLines) query.addLine(line);
  query.setParam("USERID", userId);
}

bool FindPeriodOfMonth(db::Dataset& periods, const std::string& period, std::string& periodCode) {
  const int year = static_cast<int>(parseInt(CopyAt(period, 1, 4)));
  const int month = static_cast<int>(parseInt(CopyAt(period, 5, 2)));
  const DateTime firstDay = DateTime::fromYmd(year, month, 1);
  // After last() the cursor stands on the last row (eof is set); bof marks the walk's end.
  periods.last();
  while (!periods.bof()) {
    if (periods.field("START_DATE").asDate() <= firstDay &&
        periods.field("END_DATE").asDate() >= firstDay) {
      periodCode = periods.field("PERIOD").asString();
      return true;
    }
    periods.prior();
  }
  return false;
}

TPayMod::TPayMod(db::Connection& conn, Ui& ui, const LoginValues& login)
    : conn_(conn), ui_(ui), login_(login) {
  TableEmployee.setFilter([this](db::Dataset& row) { return TableEmployeeFilterRecord(row); });
  TableEmployeeHTRX.setIndex("PERIOD;CYCLE;EMPCODE");
  TableEmployeeHTRX1.setIndex("EMPCODE;PERIOD;CYCLE;PAYDAY");
  TablePayTrxAllowance.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;NO");
  TablePayTrxOT.setIndex("PERIOD;CYCLE;EMPCODE;OTTYPE");
  TablePayTrxShf.setIndex("PERIOD;CYCLE;EMPCODE;SHIFT_STATUS");
  TablePayTrxNPLday.setIndex("PERIOD;CYCLE;EMPCODE;NPL_DAY_TYPE");
  TablePayTrxNPLhour.setIndex("PERIOD;CYCLE;EMPCODE;NPL_HOUR_TYPE");
  TablePayTrxAbsent.setIndex("PERIOD;CYCLE;EMPCODE;ABSENT_TYPE");
  TablePayTrxRD.setIndex("PERIOD;CYCLE;EMPCODE;RESTDAY_TYPE");
  TablePayTrxAllowance1.setIndex("EMPCODE;PERIOD;ALLW_DED_CODE");
  TablePayTrxNPLday1.setIndex("EMPCODE;PERIOD;CYCLE;NPL_DAY_TYPE");
  TablePayTrxNPLhour1.setIndex("EMPCODE;PERIOD;CYCLE;NPL_HOUR_TYPE");
  TablePayTrxAbsent1.setIndex("EMPCODE;PERIOD;CYCLE;ABSENT_TYPE");
  OTTable.setIndex("EMPCODE;PERIOD;CYCLE;OTTYPE");
  TableSHF.setIndex("PERIOD;CYCLE;EMPCODE;SHIFT_STATUS");
  wwTableLV.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;ID");
  TableYtdEmpl.setIndex("EMPCODE;PERIOD;CYCLE");
  TableYtdEmpl1.setIndex("EMPCODE;PERIOD;CYCLE");
  TableCPFMAX.setIndex("EMPCODE;YEAR");
  AdsQueryMVP.setIndex("EMPCODE;PERIOD;CYCLE;ALLW_DED_CODE");
  TableEmployee2.setIndex("EMP_NO");
  TableEmpAllowance.setIndex("EMP_NO;ALLOW_CODE;START_MTH;START_YEAR");
  TableEmpAllowance1.setIndex("EMP_NO;ALLOW_CODE;START_MTH;START_YEAR");
  TabletrxPros.setIndex("EMP_CODE;PAY_EFFECTIVE_DATE");
  AdsTableEmpMisc.setIndex("EMP_NO");
  AdsTableBank.setIndex("EMP_CODE");
  TableEmpCalender.setIndex("EMP_NO;DATE");
  TableCompanySetup.setIndex("YEAR");
  TableCompanyOTsetup.setIndex("YEAR;OTTYPE;OT_DESC");
  TableCompanyShfsetup.setIndex("YEAR;SHIFT_STATUS;SHIFT_DESC");
  TableCompanyDailySetup.setIndex("YEAR;DAY_DESC");
  wwTableProrate.setIndex("PRORATE_CODE");
  TablePayGrpPeriod.setIndex("PAY_GROUP;PERIOD");
  wwTableGroup.setIndex("PAY_GROUP;YEAR");
  Tablecycle.setIndex("PERIOD;CYCLE");
  TableAdvance.setIndex("ALLW_DED_CODE");
  TableOTCeling.setIndex("CODE");
  AdsTableYrcode.setIndex("YRCODE;CODE");
  TableNPVP.setIndex("CLASS_CODE;YEAR");
  TableLVtrx.setIndex("EMPCODE;LEAVE_CODE;PERIOD;CYCLE");
  AdsTableEnt.setIndex("EMPCODE;FIN_PERIOD;LEAVE_CODE");
  AdsTableLIEU.setIndex("EMP_NO;LEAVE_CODE;LEAVE_DATE");
  wwTableLVset.setIndex("PERIOD");
  TableCPF.setIndex("YEAR;CPF_CAT;CPF_AGE_TYPE");
  Tablecfund.setIndex("CAT;CODE");
  TableFWL.setIndex("YEAR;CLASS;CATEGORY");
  TableMemo.setIndex("EMPCODE");
  wwTableLink.setIndex("CATEGORY;ID2");
  AdsQueryLog.setIndex("USERID");
  TableLVcode.setParam("CATEGORY", "LEA");
  // The formula routines set the leave keys before they read the query again.
  for (const char* key : {"EMPCODE", "LEAVE_CODE", "FIN_PERIOD"}) AdsQueryLVTX.setParam(key, "");

  // A failure leaves no data module: the tables opened so far close with the members.
  OpenTables(true);
  reopenTable(wwTableGroup);
  openErrorLog();
}

TPayMod::~TPayMod() {
  if (destroyed_) return;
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

void TPayMod::DataModuleDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  std::exception_ptr failure;
  bool hasRows = false;
  if (AdsQueryLog.isOpen()) {
    AdsQueryLog.first();
    hasRows = !AdsQueryLog.eof();
  }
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

void TPayMod::openTable(db::Table& table) {
  if (table.isOpen()) return;
  openNamed(db::canonicalTableName(table.tableName()), [&] { table.open(); });
}

void TPayMod::openQuery(db::Query& query, const std::string& tables) {
  if (query.isOpen()) return;
  openNamed(tables, [&] { query.open(); });
}

void TPayMod::reopenTable(db::Table& table) {
  table.close();
  openTable(table);
}

void TPayMod::TablePayTrxNPLhourAfterOpen(db::Table& detail) {
  detail.setMaster(&TableEmployeeHTRX, kHeaderLink);
}

void TPayMod::wwTableAllowanceBeforeOpen() {
  wwTableAllowance.setParam("YEAR", CopyAt(login_.editPeriod, 1, 4));
}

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
  if (conn_.tableExists(AdsTableYrcode.tableName())) AdsTableYrcode.close();
  db::Dataset* const opened[] = {
      &TableEmployeeHTRX,
      &TableEmployeeHTRX1,
      &TableOTCeling,
      &TableEmpAllowance1,
      &TableYtdEmpl1,
      &OTTable,
      &TablePayTrxAllowance,
      &TablePayTrxAllowance1,
      &TablePayTrxNPLday,
      &TablePayTrxNPLhour,
      &TablePayTrxAbsent,
      &TablePayTrxOT,
      &TableSHF,
      &TablePayTrxShf,
      &TablePayTrxRD,
      &TableCPF,
      &Tablecfund,
      &TableFWL,
      &TabletrxPros,
      &Tablecycle,
      &TableLVtrx,
      &TableLVcode,
      &TableCompanyOTsetup,
      &TableCompanyShfsetup,
      &TableCompanySetup,
      &TableCompanyDailySetup,
      &TablePayGrpPeriod,
      &TableEmpCalender,
      &wwTableProrate,
      &TableEmployee2,
      &TableYtdEmpl,
      &wwTableAllowance,
      &TableEmpAllowance,
      &AdsTableEnt,
      &AdsTableLIEU,
      &wwTableLVset,
      &AdsQueryLVTX,
      &AdsTablePara,
      &TableNPVP,
      &AdsTableBank,
      &TableMedical,
      &TableAdvance,
      &wwTableLV,
      &TableCPFMAX,
      &wwTableLink,
      &TableMemo,
      &TablePayTrxAbsent1,
      &TablePayTrxNPLday1,
      &TablePayTrxNPLhour1,
      &AdsTableEmpMisc,
      &AdsQueryLoan,
      &AdsQueryMVP,
      &BonusTable,
  };
  for (db::Dataset* dataset : opened) dataset->close();
}

void TPayMod::openSteps() {
  ui_.showProgress(10, "Open file...,Please wait !");
  ui_.stepProgress();

  ui_.showProgress(10, "Open file : TableEmployeeHTRX Please wait !");
  reopenTable(TableEmployeeHTRX);
  reopenTable(TableEmployeeHTRX1);

  ui_.showProgress(10, "Open file : BonusTable Please wait !");
  for (db::Table* t : {&BonusTable, &TableOTCeling, &TableEmpAllowance1, &TableYtdEmpl1, &OTTable,
                       &TablePayTrxAllowance, &TablePayTrxAllowance1, &TablePayTrxNPLday}) {
    openTable(*t);
  }
  TablePayTrxNPLhourAfterOpen(TablePayTrxAllowance);
  TablePayTrxNPLhourAfterOpen(TablePayTrxNPLday);
  ui_.stepProgress();

  ui_.showProgress(10, "Open file : TablePayTrxNPLhour Please wait !");
  for (db::Table* t :
       {&TablePayTrxNPLhour, &TablePayTrxAbsent, &TablePayTrxOT, &TableSHF, &TablePayTrxShf}) {
    openTable(*t);
  }
  TablePayTrxNPLhourAfterOpen(TablePayTrxNPLhour);
  TablePayTrxNPLhourAfterOpen(TablePayTrxAbsent);
  TablePayTrxNPLhourAfterOpen(TablePayTrxOT);
  TablePayTrxNPLhourAfterOpen(TablePayTrxShf);
  ui_.stepProgress();
  for (db::Table* t : {&TablePayTrxRD, &TableCPF, &Tablecfund, &TableFWL}) openTable(*t);
  TablePayTrxNPLhourAfterOpen(TablePayTrxRD);
  ui_.stepProgress();

  ui_.showProgress(10, "Open file : TableTrxPros Please wait !");
  for (db::Table* t : {&TabletrxPros, &Tablecycle, &TableLVtrx}) openTable(*t);
  ui_.stepProgress();
  openQuery(TableLVcode, "CODE");
  for (db::Table* t : {&TableCompanyOTsetup, &TableCompanyShfsetup}) openTable(*t);
  ui_.stepProgress();

  ui_.showProgress(10, "Open file : TableCompanySetup Please wait !");
  for (db::Table* t : {&TableCompanySetup, &TableCompanyDailySetup, &TablePayGrpPeriod}) {
    openTable(*t);
  }
  // The OT, shift and daily setup show the rows of the company row's year.
  for (db::Table* t : {&TableCompanyOTsetup, &TableCompanyShfsetup, &TableCompanyDailySetup}) {
    t->setMaster(&TableCompanySetup, "YEAR");
  }

  ui_.showProgress(10, "Open file : TableEmpCalender Please wait !");
  openTable(TableEmpCalender);
  ui_.stepProgress();
  openTable(wwTableProrate);

  ui_.showProgress(10, "Open file : TableEmployee2 Please wait !");
  openTable(TableEmployee2);
  openTable(TableYtdEmpl);
  wwTableAllowance.close();
  wwTableAllowanceBeforeOpen();
  openQuery(wwTableAllowance, "ALLOWNCE");
  openTable(TableEmpAllowance);

  ui_.showProgress(10, "Open file : TableSHF Please wait !");
  openTable(TableSHF);
  ui_.stepProgress();
  for (db::Table* t : {&AdsTableEnt, &AdsTableLIEU, &wwTableLVset}) openTable(*t);
  openQuery(AdsQueryLVTX, "EMP_LVTX");
  openTable(AdsTablePara);

  // Ratio factors and benefit schemes are optional in a company database.
  for (db::Table* t : {&AdsTableYrcode, &TableNPVP}) {
    try {
      t->open();
    } catch (const std::exception&) {
      // A missing optional table leaves the component closed.
    }
  }

  reopenTable(AdsTableBank);
  openTable(TablePayGrpPeriod);
  if (!wwTableAllowance.isOpen()) {
    wwTableAllowanceBeforeOpen();
    openQuery(wwTableAllowance, "ALLOWNCE");
  }
  openQuery(TableMedical, "MEDICAL");
  for (db::Table* t :
       {&TableAdvance, &wwTableLV, &TableCPFMAX, &wwTableLink, &TableMemo, &TablePayTrxAbsent1,
        &TablePayTrxNPLday1, &TablePayTrxNPLhour1, &AdsTableEmpMisc}) {
    openTable(*t);
  }

  buildLoanQuery();

  ui_.stepProgress();
  ui_.closeProgress();
}

void TPayMod::buildLoanQuery() {
  const bool hasAdjustments = conn_.hasColumn("LOANS_RED", "ADJUST_AMT1");
  AdsQueryLoan.close();
  AdsQueryLoan.clearSql();
  AdsQueryLoan.addLine(
      "SELECT LOANS_RED.TOTAL_MONTHLY_PAY AS AMOUNT ,LOANS.EMP_NO, LOANS.ALLOW_CODE ");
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
  AdsQueryLoan.addLine("AND PAY_PERIOD=:CYCLE ");
  AdsQueryLoan.addLine("ORDER BY LOANS.EMP_NO ");
  AdsQueryLoan.setParam("PERIOD", login_.editPeriod);
  AdsQueryLoan.setParam("CYCLE", login_.editCycle == "E" ? "END" : "MID");
  openQuery(AdsQueryLoan, "LOANS_RED");
}

void TPayMod::openErrorLog() {
  AdsQueryLog.close();
  openTable(AdsQueryLog);
  // Stored texts are right-trimmed and cut to the column's width, so the key is too.
  std::string user = BlankTrimRight(login_.loginUserId);
  const int width = AdsQueryLog.field("USERID").width();
  if (width > 0 && user.size() > static_cast<size_t>(width)) user.resize(width);
  AdsQueryLog.setRange({user}, {user});
  AdsQueryLog.first();
  while (!AdsQueryLog.eof()) AdsQueryLog.remove();
}

bool TPayMod::TableEmployeeFilterRecord(db::Dataset& row) {
  if (!TablePayGrpPeriod.isOpen()) return true;
  const std::string group = row.field("PAY_GROUP").asString();
  const DateTime lastPayment = row.field("LAST_PAYMENT_DATE").asDate();
  const DateTime hired = row.field("HIRED_DATE").asDate();
  const std::string& year = login_.payYear;
  if (group != "WEEKLY") {
    if (TablePayGrpPeriod.findKey({group, year + "01"}) && !lastPayment.isEmpty() &&
        lastPayment < TablePayGrpPeriod.field("START_DATE").asDate()) {
      return false;
    }
    if (TablePayGrpPeriod.findKey({group, year + "12"}) &&
        hired > TablePayGrpPeriod.field("END_DATE").asDate()) {
      return false;
    }
  } else if (wwTableGroup.isOpen() && wwTableGroup.findKey({group, year})) {
    if (!lastPayment.isEmpty() && lastPayment < wwTableGroup.field("START_DATE").asDate()) {
      return false;
    }
    if (hired > wwTableGroup.field("END_DATE").asDate()) return false;
  }
  return row.field("STOP_IND").asString() != "E";
}

void TPayMod::AssignRunDatasets(TCountPayTrxObject& run) {
  run.TableEmployee = &TableEmployee;
  run.TableEmployeeHTRX = &TableEmployeeHTRX;
  run.DataSource6 = &TableEmployeeHTRX;
  run.TablePayTrxAllowance = &TablePayTrxAllowance;
  run.TablePayTrxAllowance1 = &TablePayTrxAllowance1;
  run.TablePayTrxNPLday = &TablePayTrxNPLday;
  run.TablePayTrxNPLhour = &TablePayTrxNPLhour;
  run.TablePayTrxAbsent = &TablePayTrxAbsent;
  run.TablePayTrxRD = &TablePayTrxRD;
  run.TablePayTrxNPLday1 = &TablePayTrxNPLday1;
  run.TablePayTrxNPLhour1 = &TablePayTrxNPLhour1;
  run.TablePayTrxAbsent1 = &TablePayTrxAbsent1;
  run.TablePayTrxOT = &TablePayTrxOT;
  run.OTTable = &OTTable;
  run.TablePayTrxShf = &TablePayTrxShf;
  run.TableSHF = &TableSHF;
  run.wwTableLV = &wwTableLV;
  run.TableEmployeeHTRX1 = &TableEmployeeHTRX1;
  run.TableCompanySetup = &TableCompanySetup;
  run.TableCompanyOTsetup = &TableCompanyOTsetup;
  run.TableCompanyShfsetup = &TableCompanyShfsetup;
  run.TableCompanyDailySetup = &TableCompanyDailySetup;
  run.wwTableProrate = &wwTableProrate;
  run.wwTableAllowance = &wwTableAllowance;
  run.TableAdvance = &TableAdvance;
  run.TableEmpAllowance = &TableEmpAllowance;
  run.TabletrxPros = &TabletrxPros;
  run.AdsTableEmpMisc = &AdsTableEmpMisc;
  run.TableEmpCalender = &TableEmpCalender;
  run.TablePayGrpPeriod = &TablePayGrpPeriod;
  run.TableLVtrx = &TableLVtrx;
  run.AdsTableYrcode = &AdsTableYrcode;
  run.TableOTCeling = &TableOTCeling;
  run.AdsTableBank = &AdsTableBank;
  run.TableYtdEmpl = &TableYtdEmpl;
  run.TableYtdEmpl1 = &TableYtdEmpl1;
  run.TableCPF = &TableCPF;
  run.TableCPFMAX = &TableCPFMAX;
  run.Tablecfund = &Tablecfund;
  run.TableFWL = &TableFWL;
  run.TableNPVP = &TableNPVP;
  run.Tablecycle = &Tablecycle;
  run.AdsQueryMVP = &AdsQueryMVP;
  run.BonusTable = &BonusTable;
  run.AdsQueryExrate = &AdsQueryExrate;
  run.AdsQueryLog = &AdsQueryLog;
}

}  // namespace kalvo::engine
