// CursorReuseTest: the fixture of the cursor suites (seeks and walks, details, transactions,
// batches), run once per engine over a fresh database holding P_HTRX and P_DTRXAW.
#pragma once

#include <string>

#include "db/db_test_support.h"
#include "platform/base/amount.h"
#include "platform/db/table.h"

namespace kalvo::db::testing {

class CursorReuseTest : public PayTablesTest {
 protected:
  // Appends a pay item of period "201501" with NO `no` and an AMOUNT of `no` units.
  void addLine(const std::string& emp, const std::string& code, int no,
               const std::string& cycle = "1") {
    Table t(conn(), "P_DTRXAW");
    t.open();
    t.append();
    t.field("PERIOD").setString("201501");
    t.field("CYCLE").setString(cycle);
    t.field("EMPCODE").setString(emp);
    t.field("ALLW_DED_CODE").setString(code);
    t.field("NO").setInt(no);
    t.field("AMOUNT").setAmount(Amount::fromUnits(no));
    t.post();
  }

  void addHeader(const std::string& emp) { addPayHeader(conn(), emp); }

  // "EMPCODE/ALLW_DED_CODE" of the dataset's current row.
  static std::string here(Dataset& d) {
    return d.field("EMPCODE").asString() + "/" + d.field("ALLW_DED_CODE").asString();
  }
};

}  // namespace kalvo::db::testing
