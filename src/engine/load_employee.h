// LoadEmployee: prepares the run context for one employee before anything is computed.
#pragma once

#include <cstdint>
#include <string>

#include "engine/count_pay_trx.h"
#include "engine/salary_history.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Loads the employee on which TableEmployee stands into the run context: pins the run's period,
// puts the per-employee groups back to their defaults (ResetForEmployee), positions the company
// parameters on the period's year, and loads the pay-group period dates, daily hours, yearly hours
// and working days, the salaries and the daily and hourly rates. A lookup that misses (daily
// hours, ratio factor, the year's company parameters) resets what it would have set (0 hours, 0
// factor, empty company options), so nothing of the previous employee stays; the miss is logged
// or shown. Throws kalvo::Error for a blank cycle or period, for an employee record that is not
// EmpCode's ("ERR code 9000 ..."), for a pay group without the period, for hours per year or days
// per week not above 0, and for the errors of the salary and rate routines.
// A load of the employee kept by KeptEmployeeLoad gives the next load of the same employee,
// period and cycle its values without reading them again.
void LoadEmployee(TCountPayTrxObject& run);

// Loads the employee (LoadEmployee) and, while it lives, keeps that load for the run's next
// LoadEmployee: when that next load is of the same employee, period and cycle it takes the kept
// values, shows the missing-year message and links the no-pay-leave and absence lines to the
// pay header again, as a load would, without reading the rest again. Only for a caller that
// writes nothing the load reads before that next load (the import writes the period's pay lines
// and header and the audit row); the kept load is used once. A load that wrote error-log rows
// is not kept, so the next load writes them again. Throws what LoadEmployee throws.
class KeptEmployeeLoad {
 public:
  explicit KeptEmployeeLoad(TCountPayTrxObject& run);
  ~KeptEmployeeLoad();
  KeptEmployeeLoad(const KeptEmployeeLoad&) = delete;
  KeptEmployeeLoad& operator=(const KeptEmployeeLoad&) = delete;

  // Whether the run's load now is the one this load stands for.
  bool standsFor(const TCountPayTrxObject& run) const;
  // Puts the kept values back into the run.
  void restore(TCountPayTrxObject& run) const;
  // Check mode: stops the program (db::cacheCheckFailed) when what a plain load just set in the
  // run is not what was kept, naming the groups that differ.
  void check(const TCountPayTrxObject& run) const;

 private:
  TCountPayTrxObject& run_;
  std::string key_;  // RunCache::employeeKey of the employee, period and cycle loaded
  // What the load set: the whole per-employee part of the run, and what carries from one
  // employee to the next (which the load sets under a company option).
  EmployeeState employee_;
  CarriedValues carried_;
};

// The parts of LoadEmployee, each on the current employee record after the load's reset.
// PeriodStart, PeriodEnd, PeriodMid from the pay group's PGRP_TRX row of PayPeriod. Without that
// row: the message "Warning , Pay Group <group>not defined !", then kalvo::Error, since nothing
// of the employee can be priced without the period's dates.
void LoadPayGroupDates(TCountPayTrxObject& run);
// Pay-type flags, semi-monthly flag and DailyHours from PPARA_DR (0 with a log row when missing).
void LoadPayTypeSettings(TCountPayTrxObject& run);
// Yearly hours, days per week, ratio factor, working days of the halves and of the previous
// period, the previous period and its OT wage, PeriodYear and PeriodMonth.
void LoadWorkingTime(TCountPayTrxObject& run);
// OtOnCurrentSalary: true when the employee's salary has not changed recently (the first salary
// record from PeriodStart on lies after the period, or the nearest record is over 2 months away).
void CheckLastSalaryChange(TCountPayTrxObject& run);
// The same from the employee's salary records as read by `records`.
void CheckLastSalaryChange(TCountPayTrxObject& run, const SalaryRecords& records);

}  // namespace kalvo::engine
