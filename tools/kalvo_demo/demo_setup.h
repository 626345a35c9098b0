// The demo company's setup tables: version, company parameters, pay group, pay codes, formulas,
// users and the import's staging rows.
#pragma once

#include <string>
#include <vector>

namespace kalvo::db {
class Connection;
}

namespace kalvo::demo {

// The demo company's name, written to PAYPARA1.COMPANY and the company list.
inline constexpr const char* kDemoCompanyName = "Demo Trading Pte Ltd";

// The demo's login users and their password (also the built-in administrator's). The password
// is a demonstration value for a throwaway database only, stored as its hash like any other; it
// protects nothing and is no default of the program.
inline const std::vector<std::string> kDemoUsers = {"ADMIN", "CLERK"};
inline constexpr const char* kDemoPassword = "demo";

// Every pay code of the demo company (ALLOWNCE rows exist for each, for 2014 and 2015).
const std::vector<std::string>& demoPayCodes();

// Writes PAYPARA, PAYPARA1 (2014, 2015), PGRP_TRX/PGRP_HDR, CYCLE, PPARA_DR/OT/SF/PR, OTCEILING,
// ALLOWNCE, ADVANCE, FORMULA, CODE, LEAVESET, PUBLIC, BOTABLE, PASS, the eleven IMPORTSTRU
// rows, the CPF rates (writeCpfRates) and the levy and fund tables (writeLevyAndFundTables);
// `companyName` goes to PAYPARA1.COMPANY. The caller holds the transaction.
void writeSetup(db::Connection& conn, const std::string& companyName = kDemoCompanyName);

}  // namespace kalvo::demo
