// DemoPayFixture: the demo import fixture with the reads that the tests of the recomputed pay
// figures share: the import of one cycle of the demo workbooks, a pay-header column, a pay item,
// the flags of the pay codes and a cycle's CPF wages as its header and items give them.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "import_run_support.h"
#include "platform/base/amount.h"

namespace kalvo::app::importtest {

class DemoPayFixture : public DemoImportFixture {
 protected:
  // Imports the demo workbooks of 201503 in the cycle; the run completes and no line of the
  // import log reports an error.
  void importCycle(const std::string& cycle);
  // A column of the employee's 201503 pay header of the cycle (a test failure without one).
  Amount headerOf(const std::string& emp, const std::string& cycle, const char* column);
  // The amount of the employee's 201503 pay item of the cycle and pay code (0 without one).
  Amount itemOf(const std::string& emp, const std::string& cycle, const std::string& payCode);
  // Each pay code of 2015 with its value of an ALLOWNCE column ("IS_FUND", "IS_GROSS").
  std::map<std::string, std::string> payCodeFlags(const char* column);
  // The cycle's CPF ordinary and additional wage from what its pay header and items hold: basic,
  // the items of pay codes whose IS_FUND is "O" (or "A" for the AW), overtime, shifts and rest
  // days (all "O" in the demo), less no-pay leave and absence. No header: none.
  std::pair<Amount, Amount> cpfWagesOf(const std::string& emp, const std::string& cycle);
};

}  // namespace kalvo::app::importtest
