// TPayMod: the payroll tables and queries of one import, their opening and the error-log report.
#pragma once

#include <string>

#include "engine/login_values.h"
#include "engine/ui.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::db {
class Connection;
class Dataset;
}  // namespace kalvo::db

namespace kalvo::engine {

class TCountPayTrxObject;

// Adds the employee query's SQL lines (the caller clears the SQL first and adds the order after):
// the user's employees from EMPLOYEE joined with EMPSERV. The user ID is bound as ":USERID".
void BuildEmployeeQuery(db::Query& query, const std::string& userId);

// The leave-year period (column PERIOD of the LEAVESET rows in `periods`) whose START_DATE to
// END_DATE holds day 1 of the month `period` ("YYYYMM"), searching from the last row backwards.
// Sets `periodCode` and returns true when found; leaves it unchanged otherwise. Moves the
// dataset's cursor. Throws kalvo::Error when `period` is not "YYYYMM".
bool FindPeriodOfMonth(db::Dataset& periods, const std::string& period, std::string& periodCode);

// The data module of one import, on the company connection. Creating it opens every table and
// query of the run (reporting nine progress steps), links the detail tables and empties the
// login user's error log; destroying it shows the report "CHECKING LISTING" when the user has
// log rows, then closes the tables. Components carry the names the payroll rules use for them.
class TPayMod {
 private:
  // Declared first: the components below are constructed on it.
  db::Connection& conn_;
  Ui& ui_;
  const LoginValues& login_;

 public:
  // DataModuleCreate. Throws kalvo::Error naming the table when a table cannot be opened (only
  // YRCODE and NPVP may be missing). `conn`, `ui` and `login` must outlive the data module.
  TPayMod(db::Connection& conn, Ui& ui, const LoginValues& login);
  // Runs DataModuleDestroy unless it has run; a failure there is shown as a message box.
  ~TPayMod();
  TPayMod(const TPayMod&) = delete;
  TPayMod& operator=(const TPayMod&) = delete;

  // Shows the error-log report when the user has log rows, then closes the tables. Runs once;
  // a failure of the report propagates after the tables are closed.
  void DataModuleDestroy();

  // Opens (true) the components in the run's order, or closes (false) what the open step opened.
  void OpenTables(bool open);

  // Row filter of the employee query: rejects an employee paid off before the pay year's first
  // period, hired after its last one, or whose payment is stopped (STOP_IND "E"). Every row
  // passes while the pay-group periods are closed.
  bool TableEmployeeFilterRecord(db::Dataset& row);

  // Sets the ALLOWNCE query's year from the first four characters of the login's edit period;
  // called before wwTableAllowance or the claims query opens.
  void wwTableAllowanceBeforeOpen();

  // Hands the run context the references to the components it works on, and the error log.
  void AssignRunDatasets(TCountPayTrxObject& run);

  // --- The employee query and the pay transactions ---
  db::Query TableEmployee{conn_, "SELECT * FROM EMPLOYEE"};
  db::Table TableEmployeeHTRX{conn_, "P_HTRX.ADT"};
  db::Table TableEmployeeHTRX1{conn_, "P_HTRX.ADT"};
  db::Table TablePayTrxAllowance{conn_, "P_DTRXAW.ADT"};
  db::Table TablePayTrxOT{conn_, "P_DTRXOT.ADT"};
  db::Table TablePayTrxShf{conn_, "P_DTRXSF.ADT"};
  db::Table TablePayTrxNPLday{conn_, "P_DTRXND.ADT"};
  db::Table TablePayTrxNPLhour{conn_, "P_DTRXNH.ADT"};
  db::Table TablePayTrxAbsent{conn_, "P_DTRXAS.ADT"};
  db::Table TablePayTrxRD{conn_, "P_DTRXRD.ADT"};
  db::Table TablePayTrxAllowance1{conn_, "P_DTRXAW.ADT"};
  db::Table TablePayTrxNPLday1{conn_, "P_DTRXND.ADT"};
  db::Table TablePayTrxNPLhour1{conn_, "P_DTRXNH.ADT"};
  db::Table TablePayTrxAbsent1{conn_, "P_DTRXAS.ADT"};
  db::Table OTTable{conn_, "P_DTRXOT.ADT"};
  db::Table TableSHF{conn_, "P_DTRXSF.ADT"};
  db::Table wwTableLV{conn_, "P_DTRXLV.ADT"};
  db::Table TableYtdEmpl{conn_, "YTDEMPL.ADT"};
  db::Table TableYtdEmpl1{conn_, "YTDEMPL.ADT"};
  db::Table TableCPFMAX{conn_, "CPFMAX.ADT"};
  db::Table AdsQueryMVP{conn_, "MVPTRX.adt"};

  // --- Employee data ---
  db::Table TableEmployee2{conn_, "EMPLOYEE.adt"};
  db::Table TableEmpAllowance{conn_, "EMP_ALW.ADT"};
  db::Table TableEmpAllowance1{conn_, "EMP_ALW.ADT"};
  db::Table TabletrxPros{conn_, "EMP_PROS.adt"};
  db::Table AdsTableEmpMisc{conn_, "EMPMISC.adt"};
  db::Table AdsTableBank{conn_, "EMP_BNK.ADT"};
  db::Table TableEmpCalender{conn_, "EMP_CLD.ADT"};

  // --- Company setup ---
  db::Table TableCompanySetup{conn_, "PAYPARA1.adt"};
  db::Table TableCompanyOTsetup{conn_, "PPARA_OT.ADT"};
  db::Table TableCompanyShfsetup{conn_, "PPARA_SF.ADT"};
  db::Table TableCompanyDailySetup{conn_, "PPARA_DR.ADT"};
  db::Table wwTableProrate{conn_, "PPARA_PR.ADT"};
  db::Table TablePayGrpPeriod{conn_, "PGRP_TRX.ADT"};
  db::Table wwTableGroup{conn_, "PGRP_HDR.ADT"};
  db::Table Tablecycle{conn_, "CYCLE.ADT"};
  db::Query wwTableAllowance{conn_,
                             "SELECT * FROM ALLOWNCE\nWHERE YEAR=:YEAR\nORDER BY ALLOW_CODE,YEAR"};
  db::Table TableAdvance{conn_, "ADVANCE.ADT"};
  db::Table TableOTCeling{conn_, "OTCEILING.ADT"};
  db::Table BonusTable{conn_, "BOTABLE.ADT"};
  db::Table AdsTablePara{conn_, "PAYPARA"};
  db::Table AdsTableYrcode{conn_, "YRCODE.adt"};
  db::Table TableNPVP{conn_, "NPVP"};

  // --- Leave data ---
  db::Query TableLVcode{conn_,
                        "SELECT * FROM CODE WHERE CATEGORY=:CATEGORY ORDER BY CATEGORY,CODE"};
  db::Table TableLVtrx{conn_, "LEAV_TRX.ADT"};
  db::Table AdsTableEnt{conn_, "EMPENT.ADT"};
  db::Table AdsTableLIEU{conn_, "EMPLIEU.ADT"};
  db::Table wwTableLVset{conn_, "LEAVESET.ADT"};
  db::Query AdsQueryLVTX{conn_,
                         "SELECT * FROM EMP_LVTX WHERE EMPCODE=:EMPCODE AND "
                         "LEAVE_CODE=:LEAVE_CODE AND FIN_PERIOD=:FIN_PERIOD"};

  // --- Statutory tables ---
  db::Table TableCPF{conn_, "CPF.ADT"};
  db::Table Tablecfund{conn_, "CFUND.ADT"};
  db::Table TableFWL{conn_, "FW_LEVY.ADT"};

  // --- Claims, loans and other queries ---
  db::Query TableMedical{conn_,
                         "SELECT * FROM  MEDICAL ORDER BY "
                         "EMPCODE,PERIOD_TO_TRANSFER,CYCLE,ALLW_DED_CODE"};
  db::Query AdsQueryClaim{conn_};  // its SQL belongs to the claims step
  db::Query AdsQueryLoan{conn_};   // rebuilt by the open step
  db::Query AdsQueryTSHIFT{conn_, "SELECT * FROM  THRIFTLOAN\nORDER BY EMP_NO"};
  db::Query AdsQueryExrate{conn_, "SELECT * FROM  EXRATE ORDER BY CURR,PERIOD"};
  db::Table TableResignCheck{conn_, "RESIGN_CHECK.ADT"};
  db::Table TableMemo{conn_, "MEMO.ADT"};
  db::Table wwTableLink{conn_, "TCLKDTL.ADT"};

  // --- The login user's ERRORLOG rows (a range on USERID), fed to "CHECKING LISTING" ---
  db::Table AdsQueryLog{conn_, "ERRORLOG"};

 private:
  // Opens `table` unless it is open; a failure names the table.
  void openTable(db::Table& table);
  // Runs `query` unless it is open; a failure names `tables`.
  void openQuery(db::Query& query, const std::string& tables);
  // Closes and opens again.
  void reopenTable(db::Table& table);
  // Links a detail table of the pay header to it on "PERIOD;CYCLE;EMPCODE".
  void TablePayTrxNPLhourAfterOpen(db::Table& detail);
  void openSteps();
  void buildLoanQuery();
  // Closes, limits to the login user, opens and empties the error log.
  void openErrorLog();
  bool destroyed_ = false;
};

}  // namespace kalvo::engine
