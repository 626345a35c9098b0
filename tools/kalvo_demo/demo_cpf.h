// The demo company's CPF rate table CPFNEW2 for 2014 and 2015, mapped from the published
// private-sector contribution rates onto the table's bands.
#pragma once

namespace kalvo::db {
class Connection;
}

namespace kalvo::demo {

// Writes the CPFNEW2 rows of 2014 and 2015 for the schemes "S" (citizens), "PR1", "PR2", "PR3"
// (permanent residents by year, graduated employer and employee rates), "PR1_ER" and "PR2_ER"
// (full employer, graduated employee rates), one row per age group. The rows of a year are keyed
// by the following year ("2015" holds the rates of 2014), as the rate lookup asks for them. The
// caller holds the transaction.
void writeCpfRates(db::Connection& conn);

}  // namespace kalvo::demo
