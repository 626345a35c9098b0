// TPayMod: the payroll tables and queries of one import, their opening and the error-log report.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>

#include "engine/login_values.h"
#include "engine/ui.h"
#include "platform/base/date_time.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::db {
class Connection;
class Dataset;
}  // namespace kalvo::db

namespace kalvo::engine {

class TCountPayTrxObject;
class TPayMod;

// When the data module opens a component: in one of the nine progress steps of its creation (in
// this order), after them, or never itself.
enum class PayModStep : uint8_t {
  Start,
  PayHeaders,
  BonusTable,
  PayDetails,
  SalaryRecords,
  CompanySetup,
  Calendar,
  EmployeeData,
  LeaveAndClaims,
  AfterSteps,  // opened again once the progress window has closed
  ErrorLog,    // opened, limited to the login user and emptied by the error-log step
  Elsewhere,   // opened by the import or by the pay rule that reads it
};

// How a step opens a component.
enum class PayModOpen : uint8_t {
  Open,      // unless it is open
  Reopen,    // closed and opened again
  Optional,  // a table a company database may lack: a failure leaves it closed
};

// The master a detail component follows once both are open.
enum class PayModLink : uint8_t {
  None,
  PayHeader,     // TableEmployeeHTRX on PERIOD;CYCLE;EMPCODE
  HeaderPeriod,  // TableEmployeeHTRX on EMPCODE;PERIOD: the employee's rows of every cycle
  CompanyYear,   // TableCompanySetup on YEAR
};

// One component of the data module, described once: the constructor gives it its table name and
// index, the open steps open and link it, closing closes it, and AssignRunDatasets hands it to
// the run context. A failure to open names `name`.
struct PayModTable {
  db::Table TPayMod::*table = nullptr;  // the component, when it is a table
  db::Query TPayMod::*query = nullptr;  // the component, when it is a query
  const char* name = "";                // the table; for a query, the tables it reads
  const char* index = "";               // index fields; "" keeps the row order
  PayModStep step = PayModStep::Elsewhere;
  PayModOpen open = PayModOpen::Open;
  PayModLink link = PayModLink::None;
  void (TPayMod::*beforeOpen)() = nullptr;             // sets a query's SQL or parameters
  db::Table* TCountPayTrxObject::*runTable = nullptr;  // the run context's reference to it
  db::Query* TCountPayTrxObject::*runQuery = nullptr;
};

// Every component of the data module, in the order the steps open them.
std::span<const PayModTable> PayModTables();

// Adds the employee query's SQL lines (the caller clears the SQL first and adds the order after):
// the user's employees from EMPLOYEE joined with EMPSERV. The user ID is bound as ":USERID".
void BuildEmployeeQuery(db::Query& query, const std::string& userId);
// The same for the employee list of a run (TPayMod::TableEmployeeList): the same rows, with only
// the employee number, the columns the list's filter reads and the two rows' ids (EMPLOYEE_ROW,
// EMPSERV_ROW) by which TPayMod::LocateEmployee reads an employee's whole row.
void BuildEmployeeListQuery(db::Query& query, const std::string& userId);

// The leave-year period (column PERIOD of the LEAVESET rows in `periods`) whose START_DATE to
// END_DATE holds day 1 of the month `period` ("YYYYMM"), searching from the last row backwards.
// Sets `periodCode` and returns true when found; leaves it unchanged otherwise. Moves the
// dataset's cursor. Throws kalvo::Error when `period` is not "YYYYMM".
bool FindPeriodOfMonth(db::Dataset& periods, const std::string& period, std::string& periodCode);

// The data module of one import, on the company connection. Creating it opens every table and
// query of the run (reporting nine progress steps), links the detail tables and empties the
// login user's error log; destroying it shows the report "CHECKING LISTING" when the user has
// log rows, then closes every component. Components carry the names the payroll rules use for
// them; their tables, indexes, open steps and links are described once, in PayModTables().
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

  // Opens (true) the components of the progress steps in their order, or closes (false) every
  // component.
  void OpenTables(bool open);

  // Row filter of the employee query: rejects an employee paid off before the pay year's first
  // period, hired after its last one, or whose payment is stopped (STOP_IND "E"). Every row
  // passes while the pay-group periods are closed.
  bool TableEmployeeFilterRecord(db::Dataset& row);

  // Puts TableEmployee on the employee of TableEmployeeList whose number is `empNo` (letter case
  // ignored; the first in the list's order): that employee's row as the employee query
  // (BuildEmployeeQuery) selects it, read now. False when the list has no such employee, or
  // its row is gone. The list keeps per employee only its number and row ids, so that a run's
  // memory does not grow with the company's employees' columns.
  [[nodiscard]] bool LocateEmployee(const std::string& empNo);

  // Sets the ALLOWNCE query's year from the first four characters of the login's edit period;
  // called before wwTableAllowance or the claims query opens.
  void wwTableAllowanceBeforeOpen();

  // Hands the run context the references to the components it works on, and the error log.
  void AssignRunDatasets(TCountPayTrxObject& run);

  // The component that `table` describes.
  db::Dataset& component(const PayModTable& table);
  // The tables of a comma-separated list that do not exist, for a failing query's message.
  std::string missingTables(const std::string& tables);

  // --- The employee query and the pay transactions ---
  db::Query TableEmployee{conn_, "SELECT * FROM EMPLOYEE"};
  // The user's employee list of an import (BuildEmployeeListQuery), filtered as TableEmployee.
  db::Query TableEmployeeList{conn_, "SELECT EMP_NO FROM EMPLOYEE"};
  db::Table TableEmployeeHTRX{conn_};
  db::Table TableEmployeeHTRX1{conn_};
  db::Table TablePayTrxAllowance{conn_};
  db::Table TablePayTrxOT{conn_};
  db::Table TablePayTrxShf{conn_};
  db::Table TablePayTrxNPLday{conn_};
  db::Table TablePayTrxNPLhour{conn_};
  db::Table TablePayTrxAbsent{conn_};
  db::Table TablePayTrxRD{conn_};
  db::Table TablePayTrxAllowance1{conn_};
  db::Table TablePeriodHeaders{conn_};
  db::Table TablePeriodPayItems{conn_};
  db::Table TablePayTrxNPLday1{conn_};
  db::Table TablePayTrxNPLhour1{conn_};
  db::Table TablePayTrxAbsent1{conn_};
  db::Table OTTable{conn_};
  db::Table TableSHF{conn_};
  db::Table wwTableLV{conn_};
  db::Table TableYtdEmpl{conn_};
  db::Table TableYtdEmpl1{conn_};
  db::Table TableCPFMAX{conn_};
  db::Table AdsQueryMVP{conn_};

  // --- Employee data ---
  db::Table TableEmployee2{conn_};
  db::Table TableEmpAllowance{conn_};
  db::Table TableEmpAllowance1{conn_};
  db::Table TabletrxPros{conn_};
  db::Table AdsTableEmpMisc{conn_};
  db::Table AdsTableBank{conn_};
  db::Table TableEmpCalender{conn_};

  // --- Company setup ---
  db::Table TableCompanySetup{conn_};
  db::Table TableCompanyOTsetup{conn_};
  db::Table TableCompanyShfsetup{conn_};
  db::Table TableCompanyDailySetup{conn_};
  db::Table wwTableProrate{conn_};
  db::Table TablePayGrpPeriod{conn_};
  db::Table wwTableGroup{conn_};
  db::Table Tablecycle{conn_};
  db::Query wwTableAllowance{conn_,
                             "SELECT * FROM ALLOWNCE\nWHERE YEAR=:YEAR\nORDER BY ALLOW_CODE,YEAR"};
  db::Table TableAdvance{conn_};
  db::Table TableOTCeling{conn_};
  db::Table BonusTable{conn_};
  db::Table AdsTablePara{conn_};
  db::Table AdsTableYrcode{conn_};
  db::Table TableNPVP{conn_};

  // --- Leave data ---
  db::Query TableLVcode{conn_,
                        "SELECT * FROM CODE WHERE CATEGORY=:CATEGORY ORDER BY CATEGORY,CODE"};
  db::Table TableLVtrx{conn_};
  db::Table AdsTableEnt{conn_};
  db::Table AdsTableLIEU{conn_};
  db::Table wwTableLVset{conn_};
  db::Query AdsQueryLVTX{conn_,
                         "SELECT * FROM EMP_LVTX WHERE EMPCODE=:EMPCODE AND "
                         "LEAVE_CODE=:LEAVE_CODE AND FIN_PERIOD=:FIN_PERIOD"};

  // --- Statutory tables ---
  db::Table TableCPF{conn_};
  db::Table Tablecfund{conn_};
  db::Table TableFWL{conn_};

  // --- Claims, loans and other queries ---
  db::Table TableMedical{conn_};   // the claims step marks the claims it takes
  db::Query AdsQueryClaim{conn_};  // its SQL belongs to the claims step
  db::Query AdsQueryLoan{conn_};   // built by the open step (buildLoanQuery)
  db::Query AdsQueryTSHIFT{conn_, "SELECT * FROM  THRIFTLOAN\nORDER BY EMP_NO"};
  db::Query AdsQueryExrate{conn_, "SELECT * FROM  EXRATE ORDER BY CURR,PERIOD"};
  db::Table TableResignCheck{conn_};
  db::Table TableMemo{conn_};
  db::Table wwTableLink{conn_};

  // --- The login user's ERRORLOG rows (a range on USERID), fed to "CHECKING LISTING" ---
  db::Table AdsQueryLog{conn_};

 private:
  friend std::span<const PayModTable> PayModTables();
  // Opens the component as `table` says, unless it is open; a failure names the table.
  void openComponent(const PayModTable& table);
  // Links a detail table of the pay header to it on "PERIOD;CYCLE;EMPCODE".
  void TablePayTrxNPLhourAfterOpen(db::Table& detail);
  // Links the components that `step` opens, or whose master it opens, to their masters.
  void linkOpened(PayModStep step);
  void openSteps();
  // The loan query's SQL, with or without the adjustment columns.
  void buildLoanQuery();
  // Closes, limits to the login user, opens and empties the error log.
  void openErrorLog();
  // The dates of a pay-group period the employee filter looked up (found or not).
  struct FilterPeriod {
    bool found = false;
    DateTime start;
    DateTime end;
  };
  // The pay-group period of `group` and `period` as PGRP_TRX holds it, looked up once for one
  // open of the employee list.
  const FilterPeriod& filterPeriod(const std::string& group, const std::string& period);
  bool destroyed_ = false;
  // TableEmployee reads one employee's row by its ids (LocateEmployee).
  bool employeeByRowIds_ = false;
  // The periods looked up by the open of the employee list under way, mostly the same few.
  std::map<std::pair<std::string, std::string>, FilterPeriod> filterPeriods_;
};

}  // namespace kalvo::engine
