// TotalsFixture: the totals' tables and the preparation of one header for ComputeTotals.
#include "totals_support.h"

#include "engine/load_employee.h"
#include "engine/statutory/totals.h"

namespace kalvo::engine::testing {

void TotalsFixture::addPayCode(const std::string& code, const char* isGross, const char* isAbsent) {
  company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "IS_GROSS", "IS_ABSENT"},
                 {code, "2015", isGross, isAbsent});
}

void TotalsFixture::setHeader(const std::string& emp, const std::string& cycle,
                              const std::vector<std::string>& columns,
                              const std::vector<db::Value>& values) {
  db::Table t(company.conn(), "P_HTRX");
  t.setIndex("PERIOD;CYCLE;EMPCODE");
  t.open();
  // ASSERT_TRUE ends only this helper on a missing header; the test goes on unless the caller
  // checks.
  ASSERT_TRUE(t.findKey({"201503", cycle, emp})) << emp << " " << cycle;
  t.edit();
  // Values pair with columns by position; values.at throws std::out_of_range when the values run
  // short.
  for (size_t i = 0; i < columns.size(); ++i) t.field(columns[i]).setValue(values.at(i));
  t.post();
}

void TotalsFixture::addTimeLine(const char* table, const std::string& emp, const std::string& cycle,
                                const char* type, double frequency, const char* amount) {
  // Any table other than the two no-pay-leave tables gets ABSENT_TYPE.
  const std::string typeColumn = std::string(table) == "P_DTRXND"   ? "NPL_DAY_TYPE"
                                 : std::string(table) == "P_DTRXNH" ? "NPL_HOUR_TYPE"
                                                                    : "ABSENT_TYPE";
  company.insert(table, {"PERIOD", "CYCLE", "EMPCODE", typeColumn, "FREQUENCY", "AMOUNT"},
                 {"201503", cycle, emp, type, frequency, Amount::parse(amount)});
}

void TotalsFixture::prepareTotals(const std::string& emp, const std::string& cycle) {
  // A run starts only when there is none or its cycle differs, so successive calls on one cycle
  // share a run.
  if (!run || run->PayCycle != cycle) {
    startRun("201503", cycle);
  }
  selectEmployee(emp);
  LoadEmployee(*run);
  ASSERT_TRUE(mod->TableEmployeeHTRX.findKey({"201503", cycle, emp}));
  run->emp.BasicPay = mod->TableEmployeeHTRX.field("BASIC").asAmount();
  // The chained assignment gives the CPF ordinary and total wages and the MSO wage the basic pay.
  run->emp.CpfOrdinaryWage = run->emp.CpfTotalWage = run->emp.MsoWage = run->emp.BasicPay;
  run->emp.CpfAdditionalWage = run->emp.NonFundWage = run->emp.OtAmountTotal = Amount();
}

void TotalsFixture::computeTotals(const std::string& emp, const std::string& cycle,
                                  const std::function<void()>& before) {
  prepareTotals(emp, cycle);
  // A missing header fails fatally inside prepareTotals without leaving computeTotals, so this
  // check keeps before and ComputeTotals off a run that is not standing on the header.
  if (HasFatalFailure()) return;
  if (before) before();
  ComputeTotals(*run);
}

}  // namespace kalvo::engine::testing
