// LoadEmployee: prepares the run context for one employee before anything is computed.
#pragma once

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
void LoadEmployee(TCountPayTrxObject& run);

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

}  // namespace kalvo::engine
