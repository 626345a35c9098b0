// DriverFixture: the seeded company database, data module and run context of the driver tests.
#include "engine/engine_test_support.h"

#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine::testing {

namespace {

// Sets the columns of the first row of `table` whose `keyColumn` equals `key`.
void updateRow(db::Connection& conn, const std::string& table, const std::string& keyColumn,
               const db::Value& key, const std::vector<std::string>& columns,
               const std::vector<db::Value>& values) {
  db::Table t(conn, table);
  t.open();
  ASSERT_TRUE(t.locate({keyColumn}, {key})) << table << " has no row " << key.toString();
  t.edit();
  for (size_t i = 0; i < columns.size(); ++i) t.field(columns[i]).setValue(values.at(i));
  t.post();
}

}  // namespace

RunTables::RunTables(db::Connection& conn)
    : employee(conn, "SELECT * FROM EMPLOYEE ORDER BY EMP_NO"),
      header(conn, "P_HTRX.ADT"),
      items(conn, "P_DTRXAW.ADT"),
      overtime(conn, "P_DTRXOT.ADT"),
      shifts(conn, "P_DTRXSF.ADT"),
      nplDays(conn, "P_DTRXND.ADT"),
      nplHours(conn, "P_DTRXNH.ADT"),
      absence(conn, "P_DTRXAS.ADT"),
      restDays(conn, "P_DTRXRD.ADT"),
      nplDays1(conn, "P_DTRXND.ADT"),
      nplHours1(conn, "P_DTRXNH.ADT"),
      absence1(conn, "P_DTRXAS.ADT"),
      rateLines(conn, "P_DTRXLV.ADT"),
      company(conn, "PAYPARA1"),
      dailyHours(conn, "PPARA_DR"),
      advance(conn, "ADVANCE"),
      allowances(conn, "SELECT * FROM ALLOWNCE WHERE YEAR=:YEAR ORDER BY ALLOW_CODE"),
      recurring(conn, "EMP_ALW"),
      salaries(conn, "EMP_PROS"),
      calendar(conn, "EMP_CLD"),
      payGroupPeriods(conn, "PGRP_TRX"),
      yrcode(conn, "YRCODE"),
      log(conn, "ERRORLOG"),
      summaries(conn, "YTDEMPL"),
      banks(conn, "EMP_BNK"),
      levies(conn, "FW_LEVY"),
      wageSummaries(conn, "YTDEMPL"),
      cpfRates(conn, "CPFNEW2"),
      cpfMax(conn, "CPFMAX"),
      spare(conn, "NPVP"),
      cycles(conn, "CYCLE"),
      headersByEmployee(conn, "P_HTRX"),
      itemsByEmployee(conn, "P_DTRXAW"),
      misc(conn, "EMPMISC"),
      funds(conn, "CFUND"),
      bonus(conn, "BOTABLE"),
      shiftHistory(conn, "P_DTRXSF.ADT"),
      shiftSetup(conn, "PPARA_SF") {
  const std::pair<db::Table*, const char*> indexed[] = {
      {&header, "PERIOD;CYCLE;EMPCODE"},
      {&items, "PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;NO"},
      {&overtime, "PERIOD;CYCLE;EMPCODE;OTTYPE"},
      {&shifts, "PERIOD;CYCLE;EMPCODE;SHIFT_STATUS"},
      {&nplDays, "PERIOD;CYCLE;EMPCODE;NPL_DAY_TYPE"},
      {&nplHours, "PERIOD;CYCLE;EMPCODE;NPL_HOUR_TYPE"},
      {&absence, "PERIOD;CYCLE;EMPCODE;ABSENT_TYPE"},
      {&restDays, "PERIOD;CYCLE;EMPCODE;RESTDAY_TYPE"},
      {&nplDays1, "EMPCODE;PERIOD;CYCLE;NPL_DAY_TYPE"},
      {&nplHours1, "EMPCODE;PERIOD;CYCLE;NPL_HOUR_TYPE"},
      {&absence1, "EMPCODE;PERIOD;CYCLE;ABSENT_TYPE"},
      {&rateLines, "PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;ID"},
      {&company, "YEAR"},
      {&dailyHours, "YEAR;DAY_DESC"},
      {&advance, "ALLW_DED_CODE"},
      {&recurring, "EMP_NO;ALLOW_CODE;START_MTH;START_YEAR"},
      {&salaries, "EMP_CODE;PAY_EFFECTIVE_DATE"},
      {&calendar, "EMP_NO;DATE"},
      {&payGroupPeriods, "PAY_GROUP;PERIOD"},
      {&yrcode, "YRCODE;CODE"},
      {&log, "USERID"},
      {&summaries, "EMPCODE;PERIOD;CYCLE"},
      {&banks, "EMP_CODE"},
      {&levies, "YEAR;CLASS;CATEGORY"},
      {&wageSummaries, "EMPCODE;PERIOD;CYCLE"},
      {&cpfRates, "YEAR;CPF_CAT;CPF_AGE_TYPE"},
      {&cpfMax, "EMPCODE;YEAR"},
      {&spare, "CLASS_CODE;YEAR"},
      {&cycles, "PERIOD;CYCLE"},
      {&headersByEmployee, "EMPCODE;PERIOD;CYCLE;PAYDAY"},
      {&itemsByEmployee, "EMPCODE;PERIOD;ALLW_DED_CODE"},
      {&misc, "EMP_NO"},
      {&funds, "CAT;CODE"},
      {&bonus, "UNIONCODE"},
      {&shiftHistory, "PERIOD;CYCLE;EMPCODE;SHIFT_STATUS"},
      {&shiftSetup, "YEAR;SHIFT_STATUS;SHIFT_DESC"},
  };
  for (const auto& [table, index] : indexed) {
    table->setIndex(index);
    table->open();
  }
  for (db::Table* detail : {&items, &overtime, &shifts, &nplDays, &nplHours, &absence, &restDays}) {
    detail->setMaster(&header, "PERIOD;CYCLE;EMPCODE");
  }
  employee.open();
}

void RunTables::assign(TCountPayTrxObject& run) {
  run.TableEmployee = &employee;
  run.TableEmployeeHTRX = &header;
  run.DataSource6 = &header;
  run.TablePayTrxAllowance = &items;
  run.TablePayTrxOT = &overtime;
  run.TablePayTrxShf = &shifts;
  run.TablePayTrxNPLday = &nplDays;
  run.TablePayTrxNPLhour = &nplHours;
  run.TablePayTrxAbsent = &absence;
  run.TablePayTrxRD = &restDays;
  run.TablePayTrxNPLday1 = &nplDays1;
  run.TablePayTrxNPLhour1 = &nplHours1;
  run.TablePayTrxAbsent1 = &absence1;
  run.wwTableLV = &rateLines;
  run.TableCompanySetup = &company;
  run.TableCompanyDailySetup = &dailyHours;
  run.TableAdvance = &advance;
  run.wwTableAllowance = &allowances;
  run.TableEmpAllowance = &recurring;
  run.TabletrxPros = &salaries;
  run.TableEmpCalender = &calendar;
  run.TablePayGrpPeriod = &payGroupPeriods;
  run.AdsTableYrcode = &yrcode;
  run.AdsQueryLog = &log;
  run.TableYtdEmpl1 = &summaries;
  run.AdsTableBank = &banks;
  run.TableFWL = &levies;
  run.TableYtdEmpl = &wageSummaries;
  run.TableCPF = &cpfRates;
  run.TableCPFMAX = &cpfMax;
  run.TableNPVP = &spare;
  run.Tablecycle = &cycles;
  run.TableEmployeeHTRX1 = &headersByEmployee;
  run.TablePayTrxAllowance1 = &itemsByEmployee;
  run.AdsTableEmpMisc = &misc;
  run.Tablecfund = &funds;
  run.BonusTable = &bonus;
  run.TableSHF = &shiftHistory;
  run.TableCompanyShfsetup = &shiftSetup;
}

DriverFixture::DriverFixture() {
  login.loginUserId = "TESTER";
  company.insert("PAYPARA1", {"YEAR", "CODE1", "CODE5", "AUDIT", "OT_HRS_CEILING", "LINK_CLAIM"},
                 {"2015", "", "", "F", 0.0, "F"});
  company.insert("PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "MID_DATE", "END_DATE"},
                 {"G1", "201502", dateOf(2015, 2, 1), dateOf(2015, 2, 15), dateOf(2015, 2, 28)});
  company.insert("PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "MID_DATE", "END_DATE"},
                 {"G1", "201503", dateOf(2015, 3, 1), dateOf(2015, 3, 15), dateOf(2015, 3, 31)});
  const std::vector<std::pair<const char*, double>> hours = {
      {"S", 8.0}, {"HR1", 7.5}, {"D1", 8.5}, {"SN", 9.0}};
  for (const auto& [kind, h] : hours) {
    company.insert("PPARA_DR", {"YEAR", "DAY_DESC", "DAILY_HOUR"}, {"2015", kind, h});
  }
  addEmployee("E1");
}

DriverFixture::~DriverFixture() {
  run.reset();
  tables.reset();
}

void DriverFixture::addEmployee(const std::string& code, const std::vector<std::string>& columns,
                                const std::vector<db::Value>& values, const char* salary) {
  company.insert(
      "EMPLOYEE",
      {"EMP_NO", "PAY_TYPE", "PAY_GROUP", "IS_SEMI_MTH", "HRS_WORK_PERYEAR", "DAY_WORK_PERWEEK",
       "DAYRATE_FMLR_CODE", "NPLRATE_FMLR_CODE", "HIRED_DATE", "DOB", "FUND_LEVY"},
      {code, "S", "G1", "F", 2496.0, 5.5, "3", "3", dateOf(2010, 1, 4), dateOf(1980, 5, 5),
       "CLASS1"});
  if (!columns.empty()) setEmployee(code, columns, values);
  company.insert("EMPSERV", {"EMP_NO", "USERID"}, {code, login.loginUserId});
  company.insert("EMP_PROS", {"EMP_CODE", "PAY_EFFECTIVE_DATE", "OLD_SALARY", "NEW_SALARY"},
                 {code, dateOf(2014, 1, 1), Amount(), Amount::parse(salary)});
  for (DateTime d = dateOf(2015, 2, 1); d <= dateOf(2015, 3, 31); d = d + 1) {
    company.insert("EMP_CLD", {"EMP_NO", "DATE", "WORKCODE"}, {code, d, "F"});
  }
}

void DriverFixture::setEmployee(const std::string& code, const std::vector<std::string>& columns,
                                const std::vector<db::Value>& values) {
  updateRow(company.conn(), "EMPLOYEE", "EMP_NO", code, columns, values);
}

void DriverFixture::setCompany(const std::vector<std::string>& columns,
                               const std::vector<db::Value>& values) {
  updateRow(company.conn(), "PAYPARA1", "YEAR", "2015", columns, values);
}

void DriverFixture::addHeader(const std::string& code, const std::string& cycle,
                              const char* basic) {
  company.insert("P_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "BASIC"},
                 {"201503", cycle, code, Amount::parse(basic)});
}

void DriverFixture::addItem(const std::string& code, const std::string& cycle,
                            const std::string& payCode, const char* amount) {
  company.insert("P_DTRXAW", {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "AMOUNT"},
                 {"201503", cycle, code, payCode, Amount::parse(amount)});
}

void DriverFixture::startRun(const std::string& period, const std::string& cycle) {
  login.payPeriod = login.editPeriod = period;
  login.payYear = period.substr(0, 4);
  login.payCycle = login.editCycle = cycle;
  run.reset();
  tables = std::make_unique<RunTables>(company.conn());
  tables->allowances.setParam("YEAR", login.payYear);
  tables->allowances.open();
  run = std::make_unique<TCountPayTrxObject>(ui, login);
  tables->assign(*run);
  run->PayPeriod = period;
  run->PayCycle = cycle;
  run->DbYear = static_cast<int16_t>(std::stoi(login.payYear));
  // A test of a company without the login year's parameters finds none and stays as opened.
  (void)tables->company.findKey({login.payYear});
}

void DriverFixture::selectEmployee(const std::string& code) {
  ASSERT_TRUE(tables->employee.locate({"EMP_NO"}, {code})) << code;
  run->EmpCode = code;
}

Amount DriverFixture::itemAmount(const std::string& code, const std::string& cycle,
                                 const std::string& payCode) {
  db::Table t(company.conn(), "P_DTRXAW");
  t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");
  t.open();
  EXPECT_TRUE(t.findKey({"201503", cycle, code, payCode})) << payCode;
  return t.field("AMOUNT").asAmount();
}

Amount DriverFixture::headerAmount(const std::string& code, const std::string& cycle,
                                   const char* column) {
  db::Table t(company.conn(), "P_HTRX");
  t.setIndex("PERIOD;CYCLE;EMPCODE");
  t.open();
  EXPECT_TRUE(t.findKey({"201503", cycle, code})) << code << " " << cycle;
  return t.field(column).asAmount();
}

std::vector<std::string> DriverFixture::logMessages() {
  std::vector<std::string> out;
  db::Table t(company.conn(), "ERRORLOG");
  t.open();
  for (t.first(); !t.eof(); t.next()) out.push_back(t.field("MSG").asString());
  return out;
}

}  // namespace kalvo::engine::testing
