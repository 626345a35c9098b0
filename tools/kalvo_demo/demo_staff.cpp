// The demo company's staff and the pay transactions prepared for them.
#include "demo_staff.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "demo_calendar.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "row_writer.h"

namespace kalvo::demo {

namespace {

using db::Value;

// Invented name parts; the combinations name no real person.
const char* const kGiven[] = {"Arlen", "Bryn", "Corin", "Dalia", "Elio",  "Fenna", "Galen",
                              "Hana",  "Ivo",  "Jora",  "Kiran", "Liesl", "Mika",  "Noor",
                              "Orin",  "Pia",  "Quill", "Rosa",  "Sami",  "Tova"};
// Builds a synthetic staff list and writes it with its pay data. planStaff derives every attribute
// of employee i from i alone, so the same count always gives the same staff. writeStaff and
// writePayTransactions then read that vector and use each position again to select their own
// per-employee patterns. writeStaff fills the employee master tables and the work calendars.
// writePayTransactions writes one period's pay headers and detail rows for each cycle, priced with
// the rate helpers defined below. Most cases recur every 10 or 30 employees.
const char* const kFamily[] = {"Ashgrove",  "Brightwater", "Calder",   "Dunmore",
                               "Elwood",    "Fairholm",    "Greyling", "Harrow",
                               "Inglis",    "Juniper",     "Kestrel",  "Larkspur",
                               "Moorfield", "Northcote",   "Oakhill",  "Pellow"};
const char* const kDepartments[] = {"ADM", "OPS", "WHS", "SAL"};
const char* const kRaces[] = {"C", "M", "I", "E"};
// kRaces and kFunds share the index (i / 2) % 4, so each race code is always paired with the fund
// at the same position.
const char* const kFunds[] = {"CDAC", "MOSQ", "SINDA", "EUCF"};

// Rounds to cents, half away from zero. For example, 3,100 / 26 = 119.2307… becomes 119.23.
Amount money(double v) { return Amount::fromDouble(std::round(v * 100.0) / 100.0); }

// Zero-pads the position to five digits: 1 gives "E00001", and 42 gives "E00042".
std::string codeOf(int position) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "E%05d", position);
  return buf;
}

// An empty date is written as NULL rather than as a date value.
Value dateOrNull(DateTime d) { return d.isEmpty() ? Value() : Value(d); }
Value flag(bool b) { return Value(b ? "T" : "F"); }

// Daily and hourly rate of an employee as the payroll application shows them on the header.
Amount dailyRateOf(const StaffMember& s) {
  if (s.dailyRated()) return s.salary;
  if (s.hourlyRated()) return money(s.salary.toDouble() * 8);
  return money(s.salary.toDouble() / 26);
}
// Monthly staff get salary × 12 / hours per year: 3,000 × 12 / 2,288 = 15.734…, which rounds to
// 15.73. A daily rate of 80.00 gives 10.00.
Amount hourlyRateOf(const StaffMember& s) {
  if (s.hourlyRated()) return s.salary;
  if (s.dailyRated()) return money(s.salary.toDouble() / 8);
  return money(s.salary.toDouble() * 12 / s.hoursPerYear);
}

// The "NPL Hr-C" rate that the last computation of the cycle left: the hourly rate with the
// end-of-month allowances flagged for no-pay leave (ALW1 150.00, ALW2 60.00) in its base. The
// import prices the undertime deduction with it.
Amount nplHourRateOf(const StaffMember& s, bool midMonth) {
  const double base = midMonth ? 0 : (s.monthlyRated() ? 150 : 60);
  if (s.hourlyRated()) return s.salary;
  if (s.dailyRated()) return money(s.salary.toDouble() / 8 + 12 * base / s.hoursPerYear);
  return money((s.salary.toDouble() + base) * 12 / s.hoursPerYear);
}

}  // namespace

// Returns count employees in index order, and an empty list when count is 0.
std::vector<StaffMember> planStaff(int count) {
  std::vector<StaffMember> staff;
  staff.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    StaffMember s;
    s.code = codeOf(i + 1);
    // Because 7 and 20 share no factor, the given name runs through all 20 before repeating, and i
    // / 20 shifts the family name each round. For example, i = 1 gives "Hana Larkspur".
    s.name = std::string(kGiven[(i * 7) % 20]) + " " + kFamily[(i * 11 + i / 20) % 16];
    s.department = kDepartments[i % 4];
    s.raceCode = kRaces[(i / 2) % 4];
    s.nationalCode = "SG";
    s.category = "CA01";
    s.unionMember = i % 3 == 0;
    // Hire dates fall within 3,000 days of 9 January 2006. For example, i = 1 is hired 37 days
    // later, on 15 February 2006.
    s.hired = DateTime::fromYmd(2006, 1, 9) + static_cast<double>((i * 37) % 3000);
    // Commenced in March 2015; E00018 also has no pay header, so the engine creates it.
    if (i % 25 == 13 || i == 17) s.hired = DateTime::fromYmd(2015, 3, 9);
    // Keeping the day at 27 or less makes the date valid in every month, including February.
    s.born = DateTime::fromYmd(1962 + i % 36, i % 12 + 1, i % 27 + 1);
    // Older staff, so that every CPF age group has someone: 57, 62 and 69 in March 2015.
    if (i % 30 == 10) s.born = DateTime::fromYmd(1957, 6, 15);
    if (i % 30 == 20) s.born = DateTime::fromYmd(1952, 8, 20);
    if (i % 30 == 22) s.born = DateTime::fromYmd(1946, 2, 10);
    double salary = 0;
    // i % 10 chooses the pay type and residency. For example, i = 13 is a daily foreign worker on
    // a work permit, and i = 24 is an hourly permanent resident.
    switch (i % 10) {
      case 0:  // monthly, citizen
        s.payType = "SN";
        s.fundLevy = "CLASS1";
        // i = 0 earns 3,000.00, and i = 10 earns 3,100.00.
        salary = 3000 + 100 * (i % 9);
        break;
      case 1:  // monthly, paid twice a month
        s.payType = "SM";
        s.fundLevy = "CLASS1";
        s.semiMonthly = true;
        salary = 4200 + 50 * (i % 5);
        break;
      case 2:  // daily, citizen
        s.payType = "D1";
        s.fundLevy = "CLASS1";
        s.semiMonthly = true;
        s.category = "CA02";
        salary = 80 + 5 * (i % 4);
        break;
      case 3:  // daily foreign worker on a work permit
        s.payType = "D1W";
        s.semiMonthly = true;
        s.category = "CA02";
        s.fundLevy = "CLASS2";
        s.nationalCode = "MY";
        s.workPass = "WP" + std::to_string(7300000 + i);
        salary = 38;
        break;
      case 4:  // hourly permanent resident
        s.payType = "HR1";
        s.semiMonthly = true;
        s.category = "CA02";
        s.fundLevy = "PR";
        s.nationalCode = "MY";
        // In March 2015 in the third year of permanent residence, the first and the second.
        s.prApproved = i % 30 == 14   ? DateTime::fromYmd(2014, 9, 15)
                       : i % 30 == 24 ? DateTime::fromYmd(2013, 11, 1)
                                      : DateTime::fromYmd(2011, 6, 14);
        salary = 12.5;
        break;
      case 5:  // hourly foreign worker
        s.payType = "HRW";
        s.semiMonthly = true;
        s.category = "CA02";
        s.fundLevy = "CLASS2";
        s.nationalCode = "CN";
        s.workPass = "WP" + std::to_string(7400000 + i);
        salary = 7.8;
        break;
      case 6:  // monthly; permanent residence approved after March 2015, or in its 1st or 2nd year
        s.payType = "SN";
        s.fundLevy = "PR_ER";
        s.nationalCode = "IN";
        s.prApproved = i % 30 == 16   ? DateTime::fromYmd(2014, 10, 6)
                       : i % 30 == 26 ? DateTime::fromYmd(2013, 10, 6)
                                      : DateTime::fromYmd(2015, 4, 6);
        salary = 2800;
        break;
      case 7:  // monthly foreign professional
        s.payType = "SN";
        s.fundLevy = "CLASS2";
        s.nationalCode = "PH";
        s.workPass = "SP" + std::to_string(5100000 + i);
        salary = 4600;
        break;
      case 8:  // monthly night-shift crew
        s.payType = "SM";
        s.fundLevy = "CLASS1";
        s.semiMonthly = true;
        s.category = "CA03";
        salary = 3600;
        break;
      default:  // daily; permanent residence approved within March 2015
        s.payType = "D1";
        s.semiMonthly = true;
        s.category = "CA02";
        s.fundLevy = "PR";
        s.nationalCode = "ID";
        s.prApproved = DateTime::fromYmd(2015, 3, 2);
        salary = 95;
        break;
    }
    // Only cases 3, 5 and 7 set a work pass, and the pass decides who counts as a foreigner.
    const bool foreigner = !s.workPass.empty();
    if (foreigner) {
      s.passIssued = DateTime::fromYmd(2014, 6, 1);
      s.passExpiry = DateTime::fromYmd(2016, 5, 31);
      // Passes of March 2015: cancelled on the 11th, a new pass from the 21st, one expiring on
      // the 20th.
      if (i % 30 == 5) s.passCancelled = DateTime::fromYmd(2015, 3, 11);
      if (i % 30 == 7) s.passIssued = DateTime::fromYmd(2015, 3, 21);
      if (i % 30 == 15) s.passExpiry = DateTime::fromYmd(2015, 3, 20);
    }
    // Foreigners get no self-help fund and no union membership, whatever the earlier steps gave
    // them.
    s.selfHelpFund = foreigner ? "" : kFunds[(i / 2) % 4];
    if (foreigner) s.unionMember = false;
    // 2,496 and 2,288 hours are 52 weeks of 48 and 44 hours.
    s.daysPerWeek = s.hourlyRated() ? 6 : 5.5;
    s.hoursPerYear = s.hourlyRated() ? 2496 : 2288;
    s.salary = money(salary);
    s.oldSalary = s.salary;
    // Only employees with i % 4 == 1 who were hired before 2015 get a raise. For example, i = 1
    // (4,250.00) was on 4,050.00 until 1 February 2015, and i = 5 (7.80 an hour) was on 7.30 until
    // 10 March.
    if (i % 4 == 1 && s.hired < DateTime::fromYmd(2015, 1, 1)) {
      s.salaryChange = true;
      const double increment = s.monthlyRated() ? 200 : s.dailyRated() ? 5 : 0.5;
      s.oldSalary = money(salary - increment);
      s.changeDate = i % 8 == 1 ? DateTime::fromYmd(2015, 2, 1) : DateTime::fromYmd(2015, 3, 10);
    }
    // This employee also gets a 3,000.00 AWS item at month end in writePayTransactions.
    if (i % 30 == 10) s.bonus = Amount::fromUnits(3000);
    // The stopped employee is written with STOP_IND "E".
    s.stopped = i == 11;
    // Leaves on Wednesday 25 March 2015: paid for the working days up to that day.
    if (i == 12) s.terminated = DateTime::fromYmd(2015, 3, 25);
    // Employees 17 and 23 get no pay header, so writeRateItems and writePayTransactions skip them.
    // Only 17 gets service points and claims.
    s.hasHeader = i != 17 && i != 23;
    if (i == 17) {
      s.servicePoints = 12;
      s.hasClaims = true;
    }
    staff.push_back(std::move(s));
  }
  return staff;
}

// For each employee, writes one row each to EMPLOYEE, EMPMISC, EMP_BNK and EMP_ALW. It also writes
// one or two EMP_PROS rows, one EMPSERV row per user and, for those with claims, three MEDICAL
// rows. Work calendars follow.
void writeStaff(db::Connection& conn, const std::vector<StaffMember>& staff,
                const std::vector<std::string>& users) {
  RowWriter employees(conn, "EMPLOYEE",
                      {"EMP_NO",
                       "EMP_NAME",
                       "LEAVE_SCHEME",
                       "COMPANY_CODE",
                       "DIVISION_CODE",
                       "DEPARTMENT_CODE",
                       "SECTION_CODE",
                       "LOCATION_CODE",
                       "CATEGORY",
                       "CATEGORY_CODE",
                       "CLASSIFICATION_CODE",
                       "OCCUPATION_CODE",
                       "JOB_GRADE_CODE",
                       "NATIONAL_CODE",
                       "RACE_CODE",
                       "SEX",
                       "MARITAL_STATUS",
                       "DEPENDENT_CHILD",
                       "DOB",
                       "HIRED_DATE",
                       "CONFIRM_DUE_DATE",
                       "CONFIRM_ON_DATE",
                       "STOP_IND",
                       "HIDE_WAGE",
                       "PAY_TYPE",
                       "PAY_GROUP",
                       "IS_SEMI_MTH",
                       "MID_MTH_PERCENT",
                       "MID_MTH_AMT",
                       "DAY_WORK_PERWEEK",
                       "HRS_WORK_PERYEAR",
                       "DAYRATE_FMLR_CODE",
                       "NPLRATE_FMLR_CODE",
                       "FUND_LEVY",
                       "IS_CHG_FUND",
                       "PR_APPROVE_DATE",
                       "WP_TYPE",
                       "E_PASS",
                       "EMP_PASS_ISSUE_DATE",
                       "EMP_PASS_EXPIRY",
                       "EMP_PASS_CANCEL",
                       "RFUND_CODE1",
                       "NK_NO",
                       "BANK_ID",
                       "LOCAL_CURR_CODE",
                       "FCURR_CODE",
                       "SERVICE_CODE",
                       "SVS_PERIOD",
                       "SVS_PERCENT",
                       "SERVICE_POINT",
                       "POINT_AMT",
                       "TERMINATION_DATE"});
  RowWriter misc(conn, "EMPMISC", {"EMP_NO", "CHAR1", "NUMERIC1", "NUMERIC2"});
  RowWriter banks(conn, "EMP_BNK", {"EMP_CODE", "BANK_ID", "ACCOUNT_NO", "PERCENT"});
  RowWriter salaries(
      conn, "EMP_PROS",
      {"EMP_CODE", "PAY_EFFECTIVE_DATE", "CODE", "PROGRESSION_DATE", "OLD_SALARY", "INCREMENT_AMT",
       "NEW_SALARY", "SALTYPE", "COMPANY", "DEPARTMENT", "COST_CENTRE", "CATEGORY"});
  RowWriter allowances(conn, "EMP_ALW",
                       {"EMP_NO", "ALLOW_CODE", "ID", "IS_PAY_MONTHLY", "AMT", "START_MTH",
                        "START_YEAR", "END_MTH", "END_YEAR", "STARTDATE"});
  RowWriter service(
      conn, "EMPSERV",
      {"EMP_NO", "USERID", "COST_CENTRE", "EMP_STATUS", "OLD_SALARY", "INCREMENT_SALARY",
       "NEW_SALARY", "GRADE", "LEN_OF_SVS_MTH", "LEN_OF_SVS_YRS"});

  RowWriter claims(
      conn, "MEDICAL",
      {"EMPCODE", "PERIOD_TO_TRANSFER", "CYCLE", "ALLW_DED_CODE", "MEDICAL_DATE", "CLAIM_APPROVED",
       "TRANSFER_TO_PAYROLL", "IS_ALLOWANCE", "EMPLOYER_AMOUNT", "EMPLOYEE_AMOUNT"});
  int allowanceId = 0;
  for (size_t n = 0; n < staff.size(); ++n) {
    const StaffMember& s = staff[n];
    const bool foreigner = !s.workPass.empty();
    // Daily-rated staff are paid in cash, with an empty account number; everyone else is paid by
    // "TT".
    const std::string bank = s.dailyRated() ? "CASH" : "TT";
    // MID_MTH_PERCENT is 40 only for semi-monthly monthly staff, which matches the 0.4 mid-month
    // share in writePayTransactions. Confirmation falls 90 days after the hire date.
    employees.add({s.code,
                   s.name,
                   "LS1",
                   "DEMO",
                   "DIV1",
                   s.department,
                   "SEC1",
                   "HQ",
                   s.monthlyRated() ? "STAFF" : "WORKER",
                   s.category,
                   "OT1",
                   s.monthlyRated() ? "CLERK" : "OPERATOR",
                   s.monthlyRated() ? "G2" : "G1",
                   s.nationalCode,
                   s.raceCode,
                   n % 2 ? "F" : "M",
                   n % 3 ? "M" : "S",
                   static_cast<int>(n % 3),
                   Value(s.born),
                   Value(s.hired),
                   Value(s.hired + 90),
                   Value(s.hired + 90),
                   s.stopped ? "E" : "",
                   "F",
                   s.payType,
                   "MONTHLY",
                   flag(s.semiMonthly),
                   s.monthlyRated() && s.semiMonthly ? 40.0 : 0.0,
                   Amount(),
                   s.daysPerWeek,
                   s.hoursPerYear,
                   s.monthlyRated() ? "3" : "1",
                   "3",
                   s.fundLevy,
                   "F",
                   dateOrNull(s.prApproved),
                   foreigner ? (s.workPass[0] == 'S' ? "SPASS" : "WP") : "",
                   s.workPass,
                   dateOrNull(s.passIssued),
                   dateOrNull(s.passExpiry),
                   dateOrNull(s.passCancelled),
                   s.selfHelpFund,
                   flag(s.unionMember),
                   bank,
                   "SGD",
                   "SGD",
                   s.servicePoints > 0 ? "SVC" : "",
                   s.servicePoints > 0 ? "B" : "",
                   s.servicePoints > 0 ? 40.0 : 0.0,
                   s.servicePoints,
                   s.servicePoints > 0 ? 5.5 : 0.0,
                   dateOrNull(s.terminated)});
    if (s.hasClaims) {
      // Two approved claims of one code (paid 45.00, charged back 5.00) and one not approved.
      claims.add({s.code, "201503", "E", "CLM", Value(DateTime::fromYmd(2015, 3, 20)), true, false,
                  true, Amount::fromUnits(45), Amount()});
      claims.add({s.code, "201503", "E", "CLM", Value(DateTime::fromYmd(2015, 3, 21)), true, false,
                  false, Amount(), Amount::fromUnits(5)});
      claims.add({s.code, "201503", "E", "CLM", Value(DateTime::fromYmd(2015, 3, 22)), false, false,
                  true, Amount::fromUnits(100), Amount()});
    }
    // Team letters cycle A to D by position.
    misc.add({s.code, std::string("Team ") + static_cast<char>('A' + n % 4), 0.0, 0.0});
    // Account numbers are "0" followed by 1200345600 + n; for example, n = 1 gives "01200345601".
    // Each employee gets one bank row at 100 percent.
    banks.add({s.code, bank, bank == "CASH" ? "" : "0" + std::to_string(1200345600 + n), 100.0});

    const std::string costCentre = "CC-" + s.department;
    // The hire row carries the starting salary in both increment and new salary. The raise row
    // adds the difference, which takes the salary from oldSalary to salary.
    salaries.add({s.code, Value(s.hired), "NEWHIRE", Value(s.hired), Amount(), s.oldSalary,
                  s.oldSalary, "N", "DEMO", s.department, costCentre, s.category});
    if (s.salaryChange) {
      salaries.add({s.code, Value(s.changeDate), "INCREMENT", Value(s.changeDate), s.oldSalary,
                    s.salary - s.oldSalary, s.salary, "N", "DEMO", s.department, costCentre,
                    s.category});
    }
    // These 150.00 and 60.00 amounts, valid January to December 2015, are the ones nplHourRateOf
    // adds. IDs run from 1 in staff order.
    allowances.add({s.code, s.monthlyRated() ? "ALW1" : "ALW2", ++allowanceId, "T",
                    s.monthlyRated() ? Amount::fromUnits(150) : Amount::fromUnits(60), 1, 2015, 12,
                    2015, Value(DateTime::fromYmd(2015, 1, 1))});
    // Months of service to 31 March 2015, using an average month of 30.4375 days. Hired 9 January
    // 2006, that is 3,368 days, giving 110 months and 9 years.
    const double serviceMonths = std::floor((DateTime::fromYmd(2015, 3, 31) - s.hired) / 30.4375);
    // Each employee gets one EMPSERV row per user, with identical values apart from the user.
    for (const std::string& user : users) {
      service.add({s.code, user, costCentre, "A", s.oldSalary, s.salary - s.oldSalary, s.salary,
                   s.monthlyRated() ? "G2" : "G1", serviceMonths, std::floor(serviceMonths / 12)});
    }
  }

  // Work calendars from December 2014 to December 2015: the first employee's rows are written,
  // the others are copied from them inside the database (one statement per employee). The copy
  // selects the first rows by their row ids, which the primary key finds at once.
  if (staff.empty()) return;
  // The copy depends on the IDs from firstRow to lastRow being exactly the first employee's 396
  // calendar rows, from 1 December 2014 to 31 December 2015.
  int64_t firstRow = 0;
  int64_t lastRow = 0;
  {
    RowWriter calendar(conn, "EMP_CLD", {"EMP_NO", "DATE", "WORKCODE"});
    for (DateTime d = DateTime::fromYmd(2014, 12, 1); d <= DateTime::fromYmd(2015, 12, 31);
         d = d + 1) {
      calendar.add({staff.front().code, Value(d), std::string(1, workCodeOf(d))});
      // Taken right after the first add, so it is the ID of 1 December 2014.
      if (firstRow == 0) firstRow = calendar.lastRowId();
    }
    lastRow = calendar.lastRowId();
  }
  // Names in lower case and quoted ("date" is a reserved word): PostgreSQL keeps its names in
  // lower case, SQLite matches names without regard to case.
  db::Query copy(conn,
                 "INSERT INTO emp_cld (emp_no, \"date\", workcode) "
                 "SELECT :EMP, \"date\", workcode FROM emp_cld "
                 "WHERE kalvo_rowid BETWEEN :FIRSTROW AND :LASTROW");
  copy.setParam("FIRSTROW", firstRow);
  copy.setParam("LASTROW", lastRow);
  // Starts at 1 because staff[0]'s rows were written above. Each execute copies all 396 rows under
  // the new employee code.
  for (size_t n = 1; n < staff.size(); ++n) {
    copy.setParam("EMP", staff[n].code);
    copy.execute();
  }
}

// For each employee with a header, writes the "E" cycle and, for semi-monthly staff, the "M" cycle
// too. Each cycle gets a header, shift and OT rows, NPL, absence and rest-day rows, and pay items.
void writePayTransactions(db::Connection& conn, const std::vector<StaffMember>& staff,
                          const std::string& period) {
  const PayPeriod p = payPeriodOf(period);
  const double firstHalf = workingDays(p.start, p.mid);
  const double secondHalf = workingDays(p.mid + 1, p.end);

  RowWriter headers(conn, "P_HTRX",
                    {"PERIOD", "CYCLE", "EMPCODE", "PAYDAY", "DAILY_RATE", "HOURLY_RATE", "BASIC",
                     "DEPARTMENT", "COSTCENTE", "CATEGORY", "COMPANY"});
  RowWriter shifts(conn, "P_DTRXSF",
                   {"PERIOD", "CYCLE", "EMPCODE", "SHIFT_STATUS", "SHIFT_DESC", "SHIFT_RATE",
                    "SHIFT_NO", "SHIFTAMT"});
  RowWriter overtime(conn, "P_DTRXOT",
                     {"PERIOD", "CYCLE", "EMPCODE", "OTTYPE", "OT_DESC", "OTFACTOR", "OT_TYPE",
                      "OTHRS", "OTRATE", "OTAMT"});
  RowWriter nplDays(conn, "P_DTRXND",
                    {"PERIOD", "CYCLE", "EMPCODE", "NPL_DAY_TYPE", "RATE", "FREQUENCY", "AMOUNT"});
  RowWriter nplHours(
      conn, "P_DTRXNH",
      {"PERIOD", "CYCLE", "EMPCODE", "NPL_HOUR_TYPE", "RATE", "FREQUENCY", "AMOUNT"});
  RowWriter absence(conn, "P_DTRXAS",
                    {"PERIOD", "CYCLE", "EMPCODE", "ABSENT_TYPE", "RATE", "FREQUENCY", "AMOUNT"});
  RowWriter restDays(conn, "P_DTRXRD",
                     {"PERIOD", "CYCLE", "EMPCODE", "RESTDAY_TYPE", "RATE", "FREQUENCY", "AMOUNT"});
  RowWriter items(
      conn, "P_DTRXAW",
      {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "NO", "AMOUNT", "RATE", "FREQUENCY"});

  struct ShiftKind {
    int status;
    const char* desc;
    double rate;
  };
  static const ShiftKind kShifts[] = {
      {1, "DAY", 5}, {2, "NIGHT", 8}, {3, "NIGHT-CA", 10}, {4, "PERMANENT", 6}, {5, "OTHER", 4}};
  struct OtKind {
    const char* type;
    const char* desc;
    double factor;
  };
  static const OtKind kOvertime[] = {
      {"1", "OT 1.0", 1.0}, {"2", "OT 1.5", 1.5}, {"3", "OT 2.0", 2.0}};

  for (size_t n = 0; n < staff.size(); ++n) {
    const StaffMember& s = staff[n];
    if (!s.hasHeader) continue;
    const Amount daily = dailyRateOf(s);
    const Amount hourly = hourlyRateOf(s);
    for (const char* cycle : {"M", "E"}) {
      const bool mid = cycle[0] == 'M';
      if (mid && !s.semiMonthly) continue;
      // Days of basic pay in the cycle; hours for the hourly-rated.
      double days = s.semiMonthly ? (mid ? firstHalf : secondHalf) : firstHalf + secondHalf;
      // Commenced or leaving within the period: the working days of the cycle from the hire and up
      // to the last day of work.
      if (s.hired > p.start || (!s.terminated.isEmpty() && s.terminated <= p.end)) {
        const DateTime last = s.terminated.isEmpty() ? p.end : std::min(s.terminated, p.end);
        const DateTime first = std::max(s.hired, p.start);
        // For a hire on 9 March 2015, the mid cycle counts the working days from the 9th to the
        // mid date. For a termination on 25 March, the end cycle counts from the day after the mid
        // date to the 25th.
        if (mid)
          days = workingDays(first, std::min(last, p.mid));
        else if (s.semiMonthly)
          days = workingDays(std::max(first, p.mid + 1), last);
        else
          days = workingDays(first, last);
      }
      Amount basic;
      double payDay = days;
      if (s.monthlyRated()) {
        // Monthly pay is a fixed share of salary: 4,250.00 splits into 1,700.00 mid-month and
        // 2,550.00 at month end. Prorated days change only PAYDAY here.
        const double share = s.semiMonthly ? (mid ? 0.4 : 0.6) : 1.0;
        basic = money(s.salary.toDouble() * share);
      } else if (s.dailyRated()) {
        basic = money(s.salary.toDouble() * days);
      } else {
        // For hourly staff, PAYDAY holds hours, eight per day: 10 days at 12.50 gives 80 hours and
        // 1,000.00.
        payDay = days * 8;
        basic = money(s.salary.toDouble() * payDay);
      }
      headers.add({period, cycle, s.code, payDay, daily, hourly, basic, s.department,
                   "CC-" + s.department, s.category, "DEMO"});
      for (const ShiftKind& k : kShifts) {
        // Every shift kind gets a row with a count of zero and no amount.
        shifts.add({period, cycle, s.code, k.status, k.desc, k.rate, 0.0, Amount()});
      }
      for (const OtKind& k : kOvertime) {
        // OT rates are the hourly rate times the factor; an hourly rate of 10.00 gives 10.00,
        // 15.00 and 20.00.
        overtime.add({period, cycle, s.code, k.type, k.desc, k.factor, "C", 0.0,
                      money(hourly.toDouble() * k.factor), Amount()});
      }
      // Every no-pay-leave, absence and rest-day row of the cycle, as a computation leaves
      // them, with the days and hours the payroll users entered for the end of the month still
      // to be priced.
      const auto count = [&](bool entered, double value) { return !mid && entered ? value : 0.0; };
      for (const char* type : {"NPL Day-C", "NPL Day-L", "NPL Day-N", "NPL Day-O"}) {
        // Index 8 is the letter after "NPL Day-", so only "NPL Day-C" can carry a count: 1 day
        // when n % 5 == 2.
        const bool current = type[8] == 'C';
        nplDays.add(
            {period, cycle, s.code, type, daily, count(current && n % 5 == 2, 1), Amount()});
      }
      // Two NPL hours are recorded when n % 6 == 3, priced at the rate that includes the
      // allowance.
      nplHours.add({period, cycle, s.code, "NPL Hr-C", nplHourRateOf(s, mid), count(n % 6 == 3, 2),
                    Amount()});
      nplHours.add({period, cycle, s.code, "NPL Hr-L", nplHourRateOf(s, mid), 0.0, Amount()});
      for (const char* type : {"Absent-C", "Absent-L", "Absent-N", "Absent-O"}) {
        // Index 7 is the letter after "Absent-": 1 day of current absence when n % 4 == 3.
        const bool current = type[7] == 'C';
        absence.add(
            {period, cycle, s.code, type, daily, count(current && n % 4 == 3, 1), Amount()});
      }
      // Each kind's rate is the daily rate times its factor. n = 0 gets both 1.0D and 2.0D
      // entries, since it is divisible by 3 and by 9.
      const struct {
        const char* type;
        double factor;
        bool entered;
      } restDayKinds[] = {
          {"0.5D Day", 0.5, false}, {"1.0D Day", 1.0, n % 3 == 0}, {"2.0D Day", 2.0, n % 9 == 0},
          {"0.5LDay#", 0.5, false}, {"1.0LDay#", 1.0, false},      {"2.0LDay#", 2.0, false},
          {"1.5D Day", 1.5, false}, {"1.5LDay#", 1.5, false},
      };
      for (const auto& k : restDayKinds) {
        restDays.add({period, cycle, s.code, k.type, money(daily.toDouble() * k.factor),
                      count(k.entered, 1), Amount()});
      }

      // Every item has NO 1. Rate and frequency default to zero.
      auto item = [&](const char* code, double amount, Amount rate = Amount(),
                      Amount frequency = Amount()) {
        items.add({period, cycle, s.code, code, 1, money(amount), rate, frequency});
      };
      // Undertime is written in both cycles, with a zero amount and the hourly rate.
      if (n % 3 == 2) item("UT", 0, hourly);  // undertime, priced by the import
      // Mid-month cycles get no further items.
      if (mid) continue;
      // End-of-month pay items; deductions are stored negative, as the totals and the formulas
      // that refer to them expect.
      const double recurring = s.monthlyRated() ? 150 : 60;
      item(s.monthlyRated() ? "ALW1" : "ALW2", recurring);
      // FALW, FDED and ADVN carry 0 here, since their amounts come from the formulas and advance
      // body in writePayCodes.
      if (n % 5 == 0) item("FALW", 0);  // formula item, computed by the recompute pass
      if (n % 4 == 0) item("DED1", -30);
      if (n % 6 == 0) item("FDED", 0);
      if (n % 7 == 0) item("ADVN", 0);
      if (s.unionMember) item("UNION", -10);
      if (!s.bonus.isZero()) item("AWS", s.bonus.toDouble());
      // The self-help fund code is also a pay code in kPayCodes, so it can serve as the item code.
      if (!s.selfHelpFund.empty()) item(s.selfHelpFund.c_str(), 0);
    }
  }
}

}  // namespace kalvo::demo
