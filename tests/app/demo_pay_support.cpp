// DemoPayFixture: the import of a demo cycle and the reads of its pay rows.
#include "demo_pay_support.h"

#include <vector>

#include "app/import_run.h"
#include "platform/db/table.h"

namespace kalvo::app::importtest {

// Sets both the pay and edit cycle before importing. A failed ASSERT here ends only this helper,
// not the calling test, so the caller keeps running after a failed import.
void DemoPayFixture::importCycle(const std::string& cycle) {
  login_.payCycle = login_.editCycle = cycle;
  ImportSettings settings;
  settings.folder = demo_.importFolder;
  ASSERT_EQ(import(settings), ImportOutcome::Completed);
  for (const std::string& line : log_.lines) {
    EXPECT_EQ(line.find("ERROR CODE"), std::string::npos) << line;
  }
}

Amount DemoPayFixture::headerOf(const std::string& emp, const std::string& cycle,
                                const char* column) {
  db::Table h(*conn_, "P_HTRX");
  h.setIndex("PERIOD;CYCLE;EMPCODE");
  h.open();
  // A missing header records a non-fatal failure and reads as zero, so the test goes on and
  // reports every employee.
  if (!h.findKey({"201503", cycle, emp})) {
    ADD_FAILURE() << "no header " << emp << " " << cycle;
    return {};
  }
  return h.field(column).asAmount();
}

Amount DemoPayFixture::itemOf(const std::string& emp, const std::string& cycle,
                              const std::string& payCode) {
  db::Table t(*conn_, "P_DTRXAW");
  t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");
  t.open();
  // A missing item reads as zero, not as a failure, because most employees lack most pay codes.
  return t.findKey({"201503", cycle, emp, payCode}) ? t.field("AMOUNT").asAmount() : Amount();
}

// Only the 2015 rows of ALLOWNCE count. If a code has more than one such row, the last one read
// sets its flag.
std::map<std::string, std::string> DemoPayFixture::payCodeFlags(const char* column) {
  std::map<std::string, std::string> flags;
  db::Table codes(*conn_, "ALLOWNCE");
  codes.open();
  for (codes.first(); !codes.eof(); codes.next()) {
    if (codes.field("YEAR").asString() == "2015") {
      flags[codes.field("ALLOW_CODE").asString()] = codes.field(column).asString();
    }
  }
  return flags;
}

std::pair<Amount, Amount> DemoPayFixture::cpfWagesOf(const std::string& emp,
                                                     const std::string& cycle) {
  const std::map<std::string, std::string> fund = payCodeFlags("IS_FUND");
  db::Table h(*conn_, "P_HTRX");
  h.setIndex("PERIOD;CYCLE;EMPCODE");
  h.open();
  // With no header for the cycle, both wages are zero.
  if (!h.findKey({"201503", cycle, emp})) return {};
  // The ordinary wage starts from the header's basic, overtime, shift, rest-day and no-pay-leave
  // amounts.
  Amount ow = h.field("BASIC").asAmount() + h.field("OTAMT").asAmount() +
              h.field("SHIFTAMT").asAmount() + h.field("RESTAMT").asAmount() +
              h.field("TOTAL_NPL").asAmount();
  Amount aw;
  db::Table items(*conn_, "P_DTRXAW");
  items.setIndex("PERIOD;CYCLE;EMPCODE");
  items.open();
  items.setRange({"201503", cycle, emp}, {"201503", cycle, emp});
  for (items.first(); !items.eof(); items.next()) {
    // Items whose code has no 2015 flag, or a flag other than "O" or "A", add to neither wage.
    const auto flag = fund.find(items.field("ALLW_DED_CODE").asString());
    if (flag == fund.end()) continue;
    if (flag->second == "O") ow += items.field("AMOUNT").asAmount();
    if (flag->second == "A") aw += items.field("AMOUNT").asAmount();
  }
  return {ow, aw};
}

}  // namespace kalvo::app::importtest
