// Wage summary: the employee's YTDEMPL row of the period and cycle and its group rates.
#pragma once

#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Writes and posts the employee's YTDEMPL row of the run's period and cycle (appended when
// missing): the CPF wages and the contributions handed in (employee part negative), the OW/AW
// shares and NSPOT/NSPSHIFT. Not built yet: the MSO and union wages, the gross and overtime
// wages, the day counts and the group fields (the payment split posts its own change of the row).
void WriteWageSummary(TCountPayTrxObject& run, Amount employeeCpf, Amount employerCpf);

// The group daily rate, rounded to two decimals. A monthly-rated employee: the rate formula of
// the employee's daily rate code applied to CurrentSalary + RateAllowanceAmount (the group
// extra); a daily-rated one: the formula applied to the group extra, plus CurrentSalary; any
// other: CurrentSalary x DailyHours. A code outside the eleven rate-formula codes gives no share
// of the group extra. Sets RateSalary (the formula's input); the run's DailyRate is left alone,
// so the rate is the same in every pass. Throws the rate formulas' errors.
Amount GroupDailyRate(TCountPayTrxObject& run);

}  // namespace kalvo::engine
