// CPF records: what the period's other cycles and the year's earlier months hold in the wage
// summaries, the CPFTRX record of a CPF amount priced for an earlier month's AW, and the
// recurring ordinary wages that the projecting AW ceilings add.
#pragma once

#include <string>

#include "platform/base/amount.h"

namespace kalvo::db {
class Table;
}

namespace kalvo::engine {

class TCountPayTrxObject;

// The CPF columns of the employee's wage-summary row of the period and cycle, `row` in edit
// state: the contributions handed in (employee part negative), the OW and AW before and after
// the ceilings (0 without CPF wage), the AW that bore CPF, the projected OW balance and the OW and
// AW shares of the contributions. Adds the stored ACTUAL_AW_PAID to PeriodOtherCyclesAwPaid.
void WriteWageSummaryCpfColumns(TCountPayTrxObject& run, db::Table& row, Amount employeeCpf,
                                Amount employerCpf);

// Fills the OtherCycles* sums (and CycleBFlag) from the YTDEMPL rows of the employee's other
// cycles of PayPeriod; PeriodOtherCyclesAwPaid becomes 0. A "B" run whose CYCLE row is flagged
// "L" and the other cycles never count each other's CPF wages or contributions. Writes nothing.
void SumOtherCycleCpfWages(TCountPayTrxObject& run);

// Adds the non-zero NSPOT and NSPSHIFT of the YTDEMPL row on which TableYtdEmpl stands to
// OtherCyclesNspOt and OtherCyclesNspShift.
void AddNspAmounts(TCountPayTrxObject& run);

// YtdCappedOw (each month's CPF OW capped by CapOwToYearCeiling), YtdAw, and
// PeriodOtherCyclesAwPaid from the employee's YTDEMPL rows of `startPeriod` to `endPeriod`;
// rows of PayPeriod never count toward the year's sums. Adds to YtdCappedOw and YtdAw. Leaves
// TableYtdEmpl on the employee's first row after `endPeriod` (or past the employee's rows).
void SumCpfWagesToDate(TCountPayTrxObject& run, const std::string& startPeriod,
                       const std::string& endPeriod);

// Writes (or rewrites) the CPFTRX row of the processing period, the employee, the run's cycle
// and `period` with the CPF wage, AW, band, scheme, age, rates, contributions and the readable
// formula text.
void WriteCpfTrxRecord(TCountPayTrxObject& run, const std::string& processingPeriod,
                       const std::string& band, const std::string& scheme,
                       const std::string& period);

// Sets CPFOWWAGE and CPFAWWAGE (and, for earlier months, ACTUAL_AW_PAID) of the employee's CPFTRX
// rows of PayPeriod from the YTDEMPL rows of each row's period.
void UpdateCpfTrxWages(TCountPayTrxObject& run);

// The employee's recurring allowances (EMP_ALW) of pay codes whose IS_FUND is "O" that run in
// PayPeriod; "@$OTADJU" never counts. Sets EmpCode from the employee row.
Amount SumRecurringOrdinaryWages(TCountPayTrxObject& run);

// AMT of the EMP_ALW row on which TableEmpAllowance stands when it runs in PayPeriod, else 0.
Amount RecurringAmountIfCurrent(TCountPayTrxObject& run);

}  // namespace kalvo::engine
