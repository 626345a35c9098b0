// The demo company's staff: invented employees of every pay type, made from a fixed pattern.
#pragma once

#include <string>
#include <vector>

#include "platform/base/amount.h"
#include "platform/base/date_time.h"

namespace kalvo::db {
class Connection;
}

namespace kalvo::demo {

// One employee of the demo company as the seeding writes it.
struct StaffMember {
  std::string code;      // "E00001"
  std::string name;      // invented
  std::string payType;   // "SN", "SM", "D1", "D1W", "HR1", "HRW"
  std::string category;  // CATEGORY_CODE; "CA03" puts night shifts into shift status 3
  std::string department;
  // "CLASS1" citizens (CPF scheme "S"), "PR" and "PR_ER" permanent residents, "CLASS2" the
  // foreign workers' levy class (no CPF)
  std::string fundLevy;
  std::string nationalCode;
  std::string workPass;  // E_PASS of a foreign worker
  // The work pass's dates (empty when none): most passes run from June 2014 to May 2016; a few
  // start, end or are cancelled within March 2015.
  DateTime passIssued;
  DateTime passExpiry;
  DateTime passCancelled;
  std::string raceCode;
  std::string selfHelpFund;  // RFUND_CODE1
  bool semiMonthly = false;
  bool unionMember = false;
  bool stopped = false;       // STOP_IND "E"
  bool hasHeader = true;      // pay headers of 201503 prepared
  bool salaryChange = false;  // a second salary record in 2015
  // Service points of the month (SERVICE_CODE "SVC", shared 40/60 between the two runs) and
  // claims of 201503 cycle "E" (MEDICAL).
  double servicePoints = 0;
  bool hasClaims = false;
  Amount salary;        // monthly, daily or hourly by pay type (the current one)
  Amount bonus;         // an additional wage ("AWS") paid at the end of March 2015
  Amount oldSalary;     // before the 2015 change (== salary without one)
  DateTime changeDate;  // effective date of the 2015 change
  DateTime hired;
  DateTime terminated;  // TERMINATION_DATE; empty unless the employee leaves
  DateTime born;
  DateTime prApproved;  // empty unless a permanent resident
  double daysPerWeek = 5.5;
  double hoursPerYear = 2288;
  bool monthlyRated() const { return payType[0] == 'S'; }
  bool dailyRated() const { return payType[0] == 'D'; }
  bool hourlyRated() const { return payType[0] == 'H'; }
};

// The demo staff of `count` employees, E00001 upward. Ten pay patterns repeat; the employees at
// positions 18 and 24 (when there are that many) have no pay header, the employee at position 12
// is stopped and the one at position 13 leaves on 25 March 2015.
std::vector<StaffMember> planStaff(int count);

// Writes EMPLOYEE, EMPMISC, EMP_BNK, EMP_PROS, EMP_ALW, EMP_CLD (2015) and EMPSERV (for each of
// `users`) for the staff. The caller holds the transaction.
void writeStaff(db::Connection& conn, const std::vector<StaffMember>& staff,
                const std::vector<std::string>& users);

// Writes the pay headers of `period` ("201503") with their detail rows as the payroll
// application prepares them: cycle "E" for everyone with a header, "M" for the semi-monthly.
void writePayTransactions(db::Connection& conn, const std::vector<StaffMember>& staff,
                          const std::string& period);

}  // namespace kalvo::demo
