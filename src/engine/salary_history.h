// Salary history: the employee's salary at a date from the salary records (EMP_PROS), and the
// basic pay and basic units of a pay cycle.
#pragma once

#include <string>
#include <vector>

#include "engine/modes.h"
#include "platform/base/amount.h"
#include "platform/base/date_time.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// The employee's salary for a mode, from the salary records of EmpCode read through
// TabletrxPros (index EMP_CODE;PAY_EFFECTIVE_DATE):
//   Current        the salary in effect at PeriodMid (cycle "M") or PeriodEnd ("E", "S", "B");
//   BeforeChange   the salary before the first change that takes effect in the period;
//   LastMonth      the salary in effect at the end of the previous pay-group period;
//   TwoMonthsBack  OLD_SALARY of the latest record in effect the day before the previous period;
//   LastYear       the salary in effect at the end of the previous year.
// The result carries the record's PERCENT and, for a yearly salary type, is a twelfth; it is
// rounded to cents (RoundCents); 0 without salary records. Mode Current also sets the
// increment dates, the organisation stamps, the contract dates and salaries, the benefit-scheme
// indicators and (when PAYPARA1.MVC is set) AccumulatedNvc. Moves the TabletrxPros cursor.
// Throws kalvo::Error "Employee <code> Invalid Salary Percentage !" for a PERCENT above 100 and
// "Employee <code>Invalid Salary Percentage !" below 0.
Amount SalaryByMode(TCountPayTrxObject& run, SalaryMode mode);

// The salary records of EmpCode (EMP_PROS by EMP_CODE;PAY_EFFECTIVE_DATE), read once in index
// order for the routines that would otherwise each seek them again. Moves the TabletrxPros cursor
// past them.
class SalaryRecords {
 public:
  // One record as the salary routines read it.
  struct Record {
    double key = 0;  // PAY_EFFECTIVE_DATE as the index orders it (no date first)
    DateTime effective, progression;
    Amount newSalary, oldSalary, nvcAccumulated;
    double percentage = 100.0;  // PERCENT; 100 when empty
    bool yearly = false;        // SALTYPE "Y"
    std::string code, company, department, costCentre, category;
    bool mvp = false, mvp2000 = false;
  };

  explicit SalaryRecords(TCountPayTrxObject& run);
  const std::vector<Record>& records() const { return records_; }
  // The index of the first record whose key is at or after `date`'s (records().size() when none),
  // as a seek of the salary records by (EmpCode, date) finds it.
  size_t firstFrom(DateTime date) const;

 private:
  std::vector<Record> records_;
};

// SalaryByMode from the records read by `records`, which must be EmpCode's.
Amount SalaryByMode(TCountPayTrxObject& run, SalaryMode mode, const SalaryRecords& records);

// True when the employee is SemiMonthly and the employee's first salary record dated on or after
// PeriodStart takes effect on or before PeriodMid.
bool SalaryChangeInFirstHalf(TCountPayTrxObject& run);

// Basic pay of the current cycle before any proration (four decimals, not rounded to cents),
// from SalaryByMode(run, SalaryMode::Current): the mid-month advance or first half's days in cycle
// "M", the rest or the second half's days in "E" and "S" for a semi-monthly employee, the whole
// month otherwise; 0 for other cycles.
Amount BasicForCycle(TCountPayTrxObject& run);

// Sets BasicUnits to the days (monthly and daily rated) or hours (hourly rated) of basic pay in
// cycles "M", "E" and "S"; other cycles leave it unchanged.
void BasicUnitsForCycle(TCountPayTrxObject& run);

}  // namespace kalvo::engine
