// The import run end to end on the demo company: the log, the worksheets read, the posting of
// each row into the pay rows, the audit rows, rollback of a failing row, and the run's checks.
#include "app/import_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "import_run_support.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "support/recording_ui.h"
#include "support/values.h"

namespace kalvo::app::importtest {
namespace {

using Key = std::vector<db::Value>;
const std::vector<std::string> kEmp = {"EMPCODE"};

using test::money;

class ImportRunTest : public BothEnginesImportFixture {};

TEST_P(ImportRunTest, DemoWorkbooksLogEachRowInOrderAndEndComplete) {
  ImportSettings settings;
  settings.folder = demo_.importFolder;
  ASSERT_EQ(import(settings), ImportOutcome::Completed);

  ASSERT_FALSE(log_.lines.empty());
  EXPECT_EQ(log_.opened, 1);
  const std::string firstBook = demo_.importFolder + demo_.workbooks.front();
  EXPECT_EQ(log_.lines.front(), "Opening file :" + firstBook);
  EXPECT_EQ(log_.lines.back(), "Process Complete !");
  const int processed = indexOf("[E00001] processed ");
  ASSERT_GT(processed, 0);
  ASSERT_FALSE(demo_.withoutHeader.empty());
  const int notFound =
      indexOf("EMPLOYEE [" + demo_.withoutHeader.front() + "] not found in P_HTRX table ");
  EXPECT_GT(notFound, processed);
  // The stopped employee is outside the employee list: no line at all.
  for (const std::string& line : log_.lines) {
    EXPECT_EQ(line.find(demo_.stopped), std::string::npos) << line;
  }
  for (const std::string& m : ui_.texts("message")) {
    EXPECT_EQ(m.rfind("ERROR CODE", 0), std::string::npos) << m;
  }
  // One audit row per posted line; the chosen report opens at the end.
  const int expected = demo_.employees - static_cast<int>(demo_.withoutHeader.size()) - 1;
  EXPECT_EQ(static_cast<int>(auditRows().size()), expected);
  EXPECT_EQ(ui_.texts("report").back(), "Transfer Audit Report");
  EXPECT_EQ(ImportRun(*conn_, ui_, login_).running(), false);
}

TEST_P(ImportRunTest, FirstWorksheetIsNeverReadAndLaterOnesAre) {
  writeBook("a.xls", {{"Cover", {{.empNo = "E00002", .payDay = "1", .day = "9"}}},
                      {"Week1", {{.empNo = "E00001", .day = "2"}}},
                      {"Week2", {{.empNo = "E00003", .day = "4"}}}});
  writeBook("b.XLS", {{"Only", {{.empNo = "E00004", .day = "5"}}}});
  writeBook("c.txt.bak", {{"S0", {}}, {"S1", {{.empNo = "E00006", .day = "5"}}}});
  ASSERT_EQ(import(), ImportOutcome::Completed);
  EXPECT_EQ(log_.lines, (std::vector<std::string>{"Opening file :" + importFolder_ + "/a.xls",
                                                  "[E00001] processed ", "[E00003] processed ",
                                                  "Opening file :" + importFolder_ + "/b.XLS",
                                                  "Process Complete !"}));
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00002", 1}), 0);
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00001", 1}), 2);
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00003", 1}), 4);
  EXPECT_EQ(log_.sheetLabel, "WorkSheet[2] : Week2     Line No : 2");
  EXPECT_EQ(log_.fileLabel, "File Name : a.xls");
}

// Where each spreadsheet value lands: shifts by status (night by category), overtime by type,
// the holiday count as overtime type "1" and never in the rest-day rows.
TEST_P(ImportRunTest, RowValuesLandInTheirPayRows) {
  writeBook("a.xls", {{"Cover", {}},
                      {"Week1",
                       {{.empNo = "E00001",
                         .name = "Ann",
                         .payDay = "22",
                         .ot15 = "6",
                         .ot20 = "7",
                         .day = "2",
                         .night = "3",
                         .perm = "4",
                         .holiday = "1",
                         .other = "5",
                         .deduction = "2"},
                        {.empNo = "E00009", .night = "3"}}}});
  ASSERT_EQ(import(), ImportOutcome::Completed);

  struct Case {
    const char* name;
    std::string table, emp, typeColumn;
    db::Value type;
    const char* column;
    double expected;
  };
  const Case cases[] = {
      {"day shift", "P_DTRXSF", "E00001", "SHIFT_STATUS", 1, "SHIFT_NO", 2},
      {"night shift of CA01", "P_DTRXSF", "E00001", "SHIFT_STATUS", 2, "SHIFT_NO", 3},
      {"status 3 left alone", "P_DTRXSF", "E00001", "SHIFT_STATUS", 3, "SHIFT_NO", 0},
      {"permanent shift", "P_DTRXSF", "E00001", "SHIFT_STATUS", 4, "SHIFT_NO", 4},
      {"other shift", "P_DTRXSF", "E00001", "SHIFT_STATUS", 5, "SHIFT_NO", 5},
      {"holiday", "P_DTRXOT", "E00001", "OTTYPE", "1", "OTHRS", 1},
      {"OT 1.5", "P_DTRXOT", "E00001", "OTTYPE", "2", "OTHRS", 6},
      {"OT 2.0", "P_DTRXOT", "E00001", "OTTYPE", "3", "OTHRS", 7},
      // The demo's own count: the holiday count does not go there.
      {"rest days untouched", "P_DTRXRD", "E00001", "RESTDAY_TYPE", "1.0D Day", "FREQUENCY", 1},
      {"night shift of CA03", "P_DTRXSF", "E00009", "SHIFT_STATUS", 3, "SHIFT_NO", 3},
      {"status 2 of CA03 left alone", "P_DTRXSF", "E00009", "SHIFT_STATUS", 2, "SHIFT_NO", 0},
      {"empty cell reads 0", "P_DTRXOT", "E00009", "OTTYPE", "2", "OTHRS", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(payValue(c.table, c.column, {"EMPCODE", c.typeColumn}, {c.emp, c.type}), c.expected);
  }
  // A monthly employee's pay days are only audited; the header keeps its own.
  EXPECT_NE(payValue("P_HTRX", "PAYDAY", kEmp, {"E00001"}), 22);
  // The staging rows keep the last row's texts (empty cells stage nothing).
  const std::vector<std::string> key = {"FIELDNAME", "TABLENAME", "VALUE"};
  EXPECT_EQ(rowCount("IMPORTSTRU", key, {"EMPCODE", "P_HTRX", "E00009"}), 1);
  EXPECT_EQ(rowCount("IMPORTSTRU", key, {"2", "P_DTRXSF", "3"}), 1);
  EXPECT_EQ(rowCount("IMPORTSTRU", key, {"1", "P_DTRXSF", ""}), 1);
  EXPECT_EQ(rowCount("IMPORTSTRU", key, {"EMP_NAME", "EMPLOYEE", ""}), 1);
}

// The run stages each row in a copy of its own and writes IMPORTSTRU once, when it ends: another
// user sees the staging rows as the last run left them while this one runs, and on a server a
// transaction of theirs that holds the staging rows holds up no row of the run (which gives up
// on a lock after a second here, so a wait would fail the row instead of hanging the test).
TEST_P(ImportRunTest, StagingRowsAreTheRunsOwnUntilItEnds) {
  update("IMPORTSTRU", {"FIELDNAME", "TABLENAME"}, {"EMPCODE", "P_HTRX"}, {"VALUE"}, {"EARLIER"});
  writeBook("a.xls", {{"Cover", {}},
                      {"W",
                       {{.empNo = "E00001", .name = "Ann", .day = "2"},
                        {.empNo = "E00003", .day = "4", .deduction = "1"}}}});
  db::OpenOptions plain;
  plain.cached = false;
  auto other = db::Connection::open(target_, false, plain);
  auto staged = [&](const char* field, const char* table) {
    db::Query q(*other, "SELECT VALUE FROM IMPORTSTRU WHERE FIELDNAME = :F AND TABLENAME = :T");
    q.setParam("F", field);
    q.setParam("T", table);
    q.open();
    return q.eof() ? std::string("(none)") : q.field("VALUE").asString();
  };
  const bool server = GetParam() == db::Dialect::Postgres;
  std::unique_ptr<db::Transaction> holding;
  if (server) {
    holding = std::make_unique<db::Transaction>(*other);
    EXPECT_EQ(db::Query(*other, "UPDATE IMPORTSTRU SET REMARKS = REMARKS").execute(), 11);
    setenv("PGOPTIONS", "-c lock_timeout=1000", 1);
  }
  auto conn = db::Connection::open(target_);
  unsetenv("PGOPTIONS");
  std::vector<std::string> seen;  // the staged employee number after each row
  ui_.afterRow = [&] {
    seen.push_back(staged("EMPCODE", "P_HTRX"));
    if (seen.size() == 2) holding.reset();  // released before the run writes the rows
  };
  ImportSettings settings;
  settings.folder = importFolder_;
  ASSERT_EQ(ImportRun(*conn, ui_, login_).run(settings, log_), ImportOutcome::Completed);
  EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{});
  EXPECT_EQ(seen, (std::vector<std::string>{"EARLIER", "EARLIER"}));
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00001", 1}), 2);
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00003", 1}), 4);
  // Afterwards the rows hold the last staged row, and nothing of the one before.
  EXPECT_EQ(staged("EMPCODE", "P_HTRX"), "E00003");
  EXPECT_EQ(staged("1", "P_DTRXSF"), "4");
  EXPECT_EQ(staged("DED", "P_DTRXAW"), "1");
  EXPECT_EQ(staged("EMP_NAME", "EMPLOYEE"), "");
  EXPECT_EQ(staged("1", "P_DTRXRD"), "");
}

// Night shifts of the categories CA03 to CA06 go to shift status 3 and leave status 2 as it
// was; any other category the other way round.
TEST_P(ImportRunTest, NightShiftStatusFollowsTheCategory) {
  struct Case {
    const char* emp;
    const char* category;
    int status;  // receives the night shifts
    int kept;    // keeps its old count
  };
  const Case cases[] = {{"E00001", "CA03", 3, 2}, {"E00002", "CA04", 3, 2},
                        {"E00003", "CA05", 3, 2}, {"E00004", "CA06", 3, 2},
                        {"E00006", "CA07", 2, 3}, {"E00007", "", 2, 3}};
  std::vector<Line> lines;
  for (const Case& c : cases) {
    update("EMPLOYEE", {"EMP_NO"}, {c.emp}, {"CATEGORY_CODE"}, {c.category});
    update("P_DTRXSF", {"EMPCODE"}, {c.emp}, {"SHIFT_NO"}, {9});
    lines.push_back({.empNo = c.emp, .night = "3"});
  }
  writeBook("a.xls", {{"Cover", {}}, {"W", lines}});
  ASSERT_EQ(import(), ImportOutcome::Completed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    const std::vector<std::string> key = {"EMPCODE", "SHIFT_STATUS"};
    EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", key, {c.emp, c.status}), 3);
    EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", key, {c.emp, c.kept}), 9);
  }
}

// The "UT" row: rate of the "NPL Hr-C" row times the count, created when missing, rewritten
// with a count of 0, and rate 0 without an "NPL Hr-C" row. Undertime is a deduction, so its
// amount is negative like the no-pay leave by hour that it is priced from (a positive amount
// would count as an allowance in the totals).
TEST_P(ImportRunTest, DeductionRowIsPricedFromTheNplHourRate) {
  const std::vector<std::string> hourRow = {"EMPCODE", "CYCLE", "NPL_HOUR_TYPE"};
  update("P_DTRXNH", hourRow, {"E00001", "E", "NPL Hr-C"}, {"RATE"}, {money("12.345")});
  update("P_DTRXNH", hourRow, {"E00004", "E", "NPL Hr-C"}, {"NPL_HOUR_TYPE"}, {"OTHER"});
  for (const char* emp : {"E00001", "E00002"}) {
    ASSERT_EQ(rowCount("P_DTRXAW", {"EMPCODE", "CYCLE", "ALLW_DED_CODE"}, {emp, "E", "UT"}), 0);
  }
  writeBook("a.xls", {{"Cover", {}},
                      {"W",
                       {{.empNo = "E00001", .deduction = "3"},
                        {.empNo = "E00002", .day = "1"},
                        {.empNo = "E00003"},
                        {.empNo = "E00004", .deduction = "2"}}}});
  ASSERT_EQ(import(), ImportOutcome::Completed);
  const std::vector<std::string> ut = {"EMPCODE", "ALLW_DED_CODE"};
  // E00002 had no "UT" row: an empty cell creates it with 0.
  ASSERT_EQ(payAmount("P_DTRXAW", "FREQUENCY", ut, {"E00002", "UT"}), Amount());
  EXPECT_EQ(payAmount("P_DTRXAW", "AMOUNT", ut, {"E00002", "UT"}), Amount());
  EXPECT_EQ(payAmount("P_DTRXAW", "FREQUENCY", ut, {"E00001", "UT"}), money("3"));
  EXPECT_EQ(payAmount("P_DTRXAW", "RATE", ut, {"E00001", "UT"}), money("12.345"));
  EXPECT_EQ(payAmount("P_DTRXAW", "AMOUNT", ut, {"E00001", "UT"}), money("-37.04"));
  // E00003 had a "UT" row: an empty cell rewrites it with 0.
  EXPECT_EQ(payAmount("P_DTRXAW", "FREQUENCY", ut, {"E00003", "UT"}), Amount());
  EXPECT_EQ(payAmount("P_DTRXAW", "AMOUNT", ut, {"E00003", "UT"}), Amount());
  EXPECT_EQ(payAmount("P_DTRXAW", "RATE", ut, {"E00004", "UT"}), Amount());
  EXPECT_EQ(payAmount("P_DTRXAW", "AMOUNT", ut, {"E00004", "UT"}), Amount());
}

// What the run keeps between rows stays right under another user's writes: a rate changed by
// another connection after the first row of an employee prices the employee's next row.
TEST_P(ImportRunTest, AChangeByAnotherUserBetweenTwoRowsIsSeenByTheNextRow) {
  update("P_DTRXNH", {"EMPCODE", "CYCLE"}, {"E00001", "E"}, {"RATE"}, {money("10")});
  writeBook("a.xls", {{"Cover", {}},
                      {"W",
                       {{.empNo = "E00001", .deduction = "3"},
                        {.empNo = "E00003", .deduction = "1"},
                        {.empNo = "E00001", .deduction = "3"}}}});
  const std::vector<std::string> ut = {"EMPCODE", "ALLW_DED_CODE"};
  auto other = openAnother();
  std::vector<Amount> amounts;  // E00001's "UT" amount after each row
  ui_.afterRow = [&] {
    amounts.push_back(payAmount("P_DTRXAW", "AMOUNT", ut, {"E00001", "UT"}));
    if (amounts.size() == 1) {
      db::Query change(*other,
                       "UPDATE P_DTRXNH SET RATE = :RATE WHERE EMPCODE = 'E00001' AND CYCLE = 'E' "
                       "AND NPL_HOUR_TYPE = 'NPL Hr-C'");
      change.setParam("RATE", money("20"));
      EXPECT_EQ(change.execute(), 1);
    }
  };
  ASSERT_EQ(import(), ImportOutcome::Completed);
  EXPECT_EQ(amounts, (std::vector<Amount>{money("-30"), money("-30"), money("-60")}));
  EXPECT_EQ(payAmount("P_DTRXAW", "RATE", ut, {"E00001", "UT"}), money("20"));
}

// The test of a known employee follows another user's change: an employee removed from
// EMPLOYEE after a row is not imported by a later row.
TEST_P(ImportRunTest, AnEmployeeRemovedByAnotherUserIsNoLongerImported) {
  writeBook("a.xls", {{"Cover", {}},
                      {"W",
                       {{.empNo = "E00001", .day = "1"},
                        {.empNo = "E00003", .day = "1"},
                        {.empNo = "E00001", .day = "2"},
                        {.empNo = "E00003", .day = "5"}}}});
  auto other = openAnother();
  int rows = 0;
  ui_.afterRow = [&] {
    if (++rows == 2) {
      db::Query remove(*other, "DELETE FROM EMPLOYEE WHERE EMP_NO = 'E00003'");
      EXPECT_EQ(remove.execute(), 1);
    }
  };
  ASSERT_EQ(import(), ImportOutcome::Completed);
  EXPECT_EQ(std::count(log_.lines.begin(), log_.lines.end(), "[E00003] processed "), 1);
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00003", 1}), 1);
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00001", 1}), 2);
}

// The employee list is the login user's: an employee whom only another user may see is not
// imported, and the others are, whatever order the workbook holds them in.
TEST_P(ImportRunTest, OnlyTheEmployeesOfTheUsersListAreImported) {
  db::Query hide(*conn_, "DELETE FROM EMPSERV WHERE EMP_NO = 'E00002' AND USERID = 'ADMIN'");
  EXPECT_EQ(hide.execute(), 1);
  writeBook("a.xls", {{"Cover", {}},
                      {"W",
                       {{.empNo = "E00003", .day = "3"},
                        {.empNo = "E00002", .day = "2"},
                        {.empNo = "E00001", .day = "1"}}}});
  ASSERT_EQ(import(), ImportOutcome::Completed);
  EXPECT_LT(indexOf("[E00003] processed "), indexOf("[E00001] processed "));
  EXPECT_GE(indexOf("[E00003] processed "), 0);
  for (const std::string& line : log_.lines) {
    EXPECT_EQ(line.find("E00002"), std::string::npos) << line;
  }
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00001", 1}), 1);
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00003", 1}), 3);
  EXPECT_NE(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00002", 1}), 2);
}

// The load rounds the salary to cents, so the hourly rate here is 12.35; 8.5 hours make
// 104.975, which rounds half away from zero.
TEST_P(ImportRunTest, HourlyPaidBasicIsPayDaysTimesSalary) {
  update("EMP_PROS", {"EMP_CODE"}, {"E00005"}, {"NEW_SALARY", "OLD_SALARY"},
         {money("12.35"), money("12.35")});
  update("EMPLOYEE", {"EMP_NO"}, {"E00005"}, {"PAY_TYPE"}, {"hr1"});
  writeBook("a.xls", {{"Cover", {}}, {"W", {{.empNo = "E00005", .payDay = "8.5"}}}});
  ASSERT_EQ(import(), ImportOutcome::Completed);
  EXPECT_EQ(payValue("P_HTRX", "PAYDAY", kEmp, {"E00005"}), 8.5);
  EXPECT_EQ(payAmount("P_HTRX", "BASIC", kEmp, {"E00005"}), money("104.98"));
  EXPECT_GE(indexOf("[E00005] processed "), 0);
}

TEST_P(ImportRunTest, SameEmployeeTwiceMarksBothAuditRowsAndKeepsTheLaterValues) {
  writeBook("a.xls", {{"Cover", {}},
                      {"W1", {{.empNo = "E00001", .day = "2"}, {.empNo = "E00003", .day = "1"}}},
                      {"W2", {{.empNo = "E00001", .day = "6"}}}});
  ASSERT_EQ(import(), ImportOutcome::Completed);
  const auto rows = auditRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], std::make_pair(std::string("E00001"), money("1")));
  EXPECT_EQ(rows[1], std::make_pair(std::string("E00003"), Amount()));
  EXPECT_EQ(rows[2].second, money("1"));
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00001", 1}), 6);
  EXPECT_EQ(std::count(log_.lines.begin(), log_.lines.end(), "[E00001] processed "), 2);
}

// The search for an employee's earlier audit row costs the same however many lines earlier
// imports left in P_HIST3: a run's rows after another user added 2,000 lines of other employees
// ask the database no more than the same rows after they added one.
TEST_P(ImportRunTest, TheRepeatMarkSearchDoesNotGrowWithTheAuditTable) {
  writeBook("a.xls", {{"Cover", {}}, {"W", {{.empNo = "E00001"}, {.empNo = "E00003"}}}});
  ASSERT_EQ(import(), ImportOutcome::Completed);
  auto other = openAnother();
  auto addLines = [&](int lines) {
    db::Transaction tx(*other);
    db::Table audit(*other, "P_HIST3");
    audit.open();
    for (int i = 0; i < lines; ++i) {
      audit.append();
      audit.field("EMP_CODE").setString("X" + std::to_string(i));
      audit.post();
    }
    tx.commit();
  };
  // Up to the last row's end (the audit report shown after the run reads every line), on a
  // plain connection: it asks the database for every row it shows, so that a search that walked
  // the audit lines would cost a statement a line, and what it counts is this run's own work. A
  // cached connection's count moves with what it keeps, which any commit on the server drops
  // (another test's too, on a shared test server).
  db::OpenOptions plainOptions;
  plainOptions.cached = false;
  auto plain = db::Connection::open(target_, false, plainOptions);
  auto statementsOfRun = [&] {
    const uint64_t before = plain->traffic().statements;
    uint64_t atLastRow = 0;
    ui_.afterRow = [&] { atLastRow = plain->traffic().statements; };
    ImportSettings settings;
    settings.folder = importFolder_;
    EXPECT_EQ(ImportRun(*plain, ui_, login_).run(settings, log_), ImportOutcome::Completed);
    return atLastRow - before;
  };
  addLines(1);
  statementsOfRun();  // the first also reads the tables' shapes, once for the connection
  const uint64_t few = statementsOfRun();
  addLines(2000);
  const uint64_t many = statementsOfRun();
  EXPECT_LE(many, few + 2) << "with 2,000 more audit lines";
  // Both later runs found the employees' earlier lines.
  for (const auto& [emp, mark] : auditRows()) {
    if (emp[0] == 'E') {
      EXPECT_EQ(mark, money("1")) << emp;
    }
  }
}

TEST_P(ImportRunTest, AFailingRowIsRolledBackAndReported) {
  update("EMP_PROS", {"EMP_CODE"}, {"E00001"}, {"PERCENT"}, {120.0});
  writeBook("a.xls", {{"Cover", {}},
                      {"W", {{.empNo = "E00001", .day = "2"}, {.empNo = "E00003", .day = "4"}}}});
  ASSERT_EQ(import(), ImportOutcome::Completed);
  // The day shift was written before the recomputation failed: the rollback undid it.
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00001", 1}), 0);
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00003", 1}), 4);
  const std::string error = "ERROR CODE #1Employee E00001 Invalid Salary Percentage !";
  EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{error});
  EXPECT_EQ(indexOf("[E00001] processed "), -1);
  // The log names the failed row's employee with the error, in the row's place among the lines.
  const int failed = indexOf("[E00001] " + error);
  EXPECT_GT(failed, indexOf("Opening file :" + importFolder_ + "/a.xls"));
  EXPECT_LT(failed, indexOf("[E00003] processed "));
  ASSERT_EQ(auditRows().size(), 1u);
  EXPECT_EQ(auditRows()[0].first, "E00003");
  // The error log keeps the error; the data module showed it as "CHECKING LISTING".
  const auto logged = errorLog();
  EXPECT_NE(std::find(logged.begin(), logged.end(), error), logged.end());
  EXPECT_EQ(ui_.texts("report").front(), "CHECKING LISTING");
}

// A pay-row write that the database refuses fails its row, with the employee and the database's
// reason in its message, also on a server, where the write is sent ahead and its failure shows
// at the audit row's first statement: the row is rolled back and reported, with no
// "ERROR CODE #2" for its audit row. (The second line's deduction
// updates the undertime row that the first line added.)
TEST_P(ImportRunTest, AFailingPayRowWriteFailsTheRowNotItsAuditRow) {
  if (GetParam() == db::Dialect::Postgres) {
    conn_->executeDdl(
        "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN RAISE EXCEPTION 'refused'; END $$; "
        "CREATE TRIGGER refuse BEFORE UPDATE ON p_dtrxaw FOR EACH ROW "
        "WHEN (NEW.empcode = 'E00001' AND NEW.allw_ded_code = 'UT' AND NEW.frequency <> 0) "
        "EXECUTE FUNCTION refuse()");
  } else {
    conn_->executeDdl(
        "CREATE TRIGGER refuse BEFORE UPDATE ON P_DTRXAW WHEN NEW.EMPCODE = 'E00001' "
        "AND NEW.ALLW_DED_CODE = 'UT' AND NEW.FREQUENCY <> 0 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  writeBook("a.xls", {{"Cover", {}},
                      {"W1", {{.empNo = "E00001", .day = "2"}}},
                      {"W2", {{.empNo = "E00001", .deduction = "7"}, {.empNo = "E00003"}}}});
  ASSERT_EQ(import(), ImportOutcome::Completed);
  // The row's message names the employee and the database's reason.
  const std::vector<std::string> messages = ui_.texts("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("ERROR CODE #1Employee# E00001: The company database could not run "
                              "a request. (",
                              0),
            0u)
      << messages[0];
  EXPECT_TRUE(messages[0].ends_with("refused)")) << messages[0];
  EXPECT_EQ(std::count(log_.lines.begin(), log_.lines.end(), "[E00001] processed "), 1);
  EXPECT_GE(indexOf("[E00003] processed "), 0);
  const auto rows = auditRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].first, "E00001");
  EXPECT_EQ(rows[1].first, "E00003");
}

// A text that is no number refuses its row before anything is written, also in a column whose
// pay row is missing (where it used to post the pay and fail only the audit row).
TEST_P(ImportRunTest, NonNumberForAMissingPayRowRefusesTheRow) {
  update("P_DTRXSF", {"EMPCODE", "SHIFT_STATUS"}, {"E00001", 5}, {"SHIFT_STATUS"}, {9});
  writeBook("a.xls", {{"Cover", {}},
                      {"W1", {{.empNo = "E00001", .day = "2"}}},
                      {"W2", {{.empNo = "E00001", .day = "3", .other = "-"}}}});
  ASSERT_EQ(import(), ImportOutcome::Completed);
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00001", 1}), 2);
  EXPECT_EQ(std::count(log_.lines.begin(), log_.lines.end(), "[E00001] processed "), 1);
  EXPECT_GE(indexOf("Value Cannot be #### ! [E00001] Line No :2 (a.xls - W2)"), 0);
  EXPECT_TRUE(ui_.texts("message").empty());
  const auto rows = auditRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].second, Amount());
}

TEST_P(ImportRunTest, UnreadableCellSkipsTheRowWithItsLogLine) {
  writeBook("a.xls", {{"Cover", {}}, {"W", {{.empNo = "E00001", .day = "2"}}}});
  ImportSettings settings;
  settings.columns.ot15 = "B$A";
  ASSERT_EQ(import(settings), ImportOutcome::Completed);
  EXPECT_GE(indexOf("Value Cannot be #### ! [E00001] Line No :2 (a.xls - W)"), 0);
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00001", 1}), 0);
  EXPECT_TRUE(auditRows().empty());
}

// A count below zero or that is no number, a number that no amount column holds, or a text
// longer than the staging column refuses its row as an unreadable cell does, before anything of
// the row is written: no pay row changes.
TEST_P(ImportRunTest, ValuesTheColumnsCannotKeepRefuseTheRow) {
  const std::string longCount = "1" + std::string(9999, '0');
  const std::vector<Line> refused = {
      {.empNo = "E00001", .day = "7", .night = "1E308"},
      {.empNo = "E00002", .ot15 = "-1E308", .day = "7"},
      {.empNo = "E00003", .day = "7", .other = "999999999999999"},
      {.empNo = "E00004", .day = "7", .deduction = longCount},
      {.empNo = "E00006", .day = "7", .holiday = std::string(51, '1')},
      {.empNo = "E00001", .ot15 = "-8", .day = "7"},
      {.empNo = "E00001", .day = "7", .deduction = "-8"},
      {.empNo = "E00005", .payDay = "-1"},
      {.empNo = "E00009", .ot20 = "-0.5"},
      {.empNo = "E00001", .payDay = "abc", .day = "7"},
      {.empNo = "E00001", .payDay = "NaN", .day = "7"},
      {.empNo = "E00001", .payDay = "1,5", .day = "7"},
      {.empNo = "E00001", .payDay = "1e400", .day = "7"},
      {.empNo = "E00003", .day = "7", .night = "two"},
  };
  std::vector<Line> lines = refused;
  lines.push_back({.empNo = "E00007", .day = "3", .perm = "920000000000"});
  writeBook("a.xls", {{"Cover", {}}, {"W", lines}});
  // Every pay table, row by row, as text (but the rows of E00007, whose line posts).
  const auto payRows = [&] {
    std::vector<std::string> rows;
    for (const char* table : {"P_HTRX", "P_DTRXOT", "P_DTRXAW", "P_DTRXSF", "P_DTRXNH"}) {
      db::Table t(*conn_, table);
      t.open();
      for (t.first(); !t.eof(); t.next()) {
        std::string row = table;
        for (size_t i = 0; i < t.fieldCount(); ++i) row += "|" + t.fieldAt(i).asString();
        if (row.find("|E00007|") == std::string::npos) rows.push_back(row);
      }
    }
    return rows;
  };
  const std::vector<std::string> before = payRows();
  ASSERT_EQ(import(), ImportOutcome::Completed);
  int line = 2;
  for (const Line& l : refused) {
    SCOPED_TRACE(line);
    EXPECT_GE(indexOf("Value Cannot be #### ! [" + l.empNo +
                      "] Line No :" + std::to_string(line++) + " (a.xls - W)"),
              0);
  }
  EXPECT_EQ(payRows(), before);
  // The largest values an amount holds still pass.
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00007", 4}), 9.2e11);
  const auto rows = auditRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, "E00007");
  EXPECT_TRUE(ui_.texts("message").empty());
  EXPECT_EQ(indexOf("[E00001] processed "), -1);
}

// Points the first shared-string cell of worksheet `sheet` (0 is the first) at a string that is
// not there, which damages that worksheet and no other. The stream is walked as the .xls format
// lays it out: records of a 2-byte type and a 2-byte length (little-endian), then the data; a
// BOF record (0x0809) opens the globals and each worksheet, and a LABELSST cell (0x00FD) holds
// row, column and format (2 bytes each) before its 4-byte string index.
void damageSheet(std::vector<std::uint8_t>& stream, int sheet) {
  constexpr std::uint16_t kBof = 0x0809, kLabelSst = 0x00FD;
  auto word = [&](std::size_t at) {
    return static_cast<std::uint16_t>(stream[at] | stream[at + 1] << 8);
  };
  int bofs = -1;  // the workbook's global records come first
  for (std::size_t at = 0; at + 4 <= stream.size(); at += 4 + word(at + 2)) {
    const std::uint16_t type = word(at);
    if (type == kBof) ++bofs;
    if (bofs == sheet + 1 && type == kLabelSst) {
      for (std::size_t k = 0; k < 4; ++k) stream[at + 4 + 6 + k] = 0xFF;
      return;
    }
  }
  FAIL() << "no text cell in worksheet " << sheet;
}

TEST_P(ImportRunTest, DamagedWorksheetIsLoggedOnceAndTheNextOneIsRead) {
  std::vector<std::uint8_t> stream = bookOf({{"Cover", {}},
                                             {"Bad", {{.empNo = "E00001", .day = "2"}}},
                                             {"Good", {{.empNo = "E00003", .day = "4"}}}})
                                         .workbookStream();
  damageSheet(stream, 1);
  const std::string path = importFile("a.xls");
  xls::WorkbookWriter::saveCompoundFile(path, "Workbook", stream);
  ASSERT_EQ(import(), ImportOutcome::Completed);
  EXPECT_EQ(log_.lines, (std::vector<std::string>{
                            "Opening file :" + path,
                            "The worksheet 'Bad' of workbook file '" + path +
                                "' is damaged and cannot be read. (a text cell names a shared "
                                "string that is missing)",
                            "[E00003] processed ", "Process Complete !"}));
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00003", 1}), 4);
}

TEST_P(ImportRunTest, RowLimitBoundsTheRowsRead) {
  writeBook("a.xls", {{"Cover", {}},
                      {"W", {{.empNo = "E00001", .day = "2"}, {.empNo = "E00003", .day = "1"}}}});
  ImportSettings settings;
  // A limit of 0 reads no row; the workbook is still opened and logged.
  settings.rowLimit = "0";
  ASSERT_EQ(import(settings), ImportOutcome::Completed);
  EXPECT_EQ(log_.lines, (std::vector<std::string>{"Opening file :" + importFolder_ + "/a.xls",
                                                  "Process Complete !"}));
  EXPECT_TRUE(auditRows().empty());
  settings.rowLimit = "2";
  ASSERT_EQ(import(settings), ImportOutcome::Completed);
  EXPECT_GE(indexOf("[E00001] processed "), 0);
  EXPECT_EQ(indexOf("[E00003] processed "), -1);
}

TEST_P(ImportRunTest, ChecksBeforeAnythingIsWritten) {
  writeBook("a.xls", {{"Cover", {}}, {"W", {{.empNo = "E00001", .day = "2"}}}});
  struct Case {
    const char* name;
    std::string period, cycle, rowLimit, message;
  };
  const Case cases[] = {
      {"month 13", "201513", "E", "500",
       "The pay period '201513' is not a valid period: it must be YYYYMM with a month from 01 "
       "to 12."},
      {"month 00", "201500", "E", "500", ""},
      {"short period", "20153", "E", "500", ""},
      {"unknown cycle", "201503", "X", "500",
       "The pay cycle 'X' is not a known cycle (M, E, S, B, C, D or 1 to 5)."},
      {"empty cycle", "201503", "", "500", ""},
      {"row limit", "201503", "E", "5x", "The row limit '5x' is not a number."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    login_.payPeriod = c.period;
    login_.payCycle = c.cycle;
    ImportSettings settings;
    settings.rowLimit = c.rowLimit;
    try {
      import(settings);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      if (!c.message.empty()) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
  }
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_TRUE(auditRows().empty());
  EXPECT_EQ(payValue("P_DTRXSF", "SHIFT_NO", {"EMPCODE", "SHIFT_STATUS"}, {"E00001", 1}), 0);
}

TEST_P(ImportRunTest, MissingStagingRowStopsTheRun) {
  update("IMPORTSTRU", {"FIELDNAME", "TABLENAME"}, {"EMPCODE", "P_HTRX"}, {"FIELDNAME"},
         {"EMPCODEX"});
  writeBook("a.xls", {{"Cover", {}}, {"W", {{.empNo = "E00001", .day = "2"}}}});
  try {
    import();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "The import staging table IMPORTSTRU has no row for EMPCODE/P_HTRX. Add the "
              "missing rows before importing.");
  }
  EXPECT_TRUE(log_.lines.empty());
}

TEST_P(ImportRunTest, SeededStagingRowsAreAddedWhenMissing) {
  conn_->begin();
  db::Query(*conn_, "DELETE FROM IMPORTSTRU WHERE TABLENAME IN ('P_DTRXRD','P_DTRXAW')").execute();
  db::Query(*conn_, "DELETE FROM IMPORTSTRU WHERE FIELDNAME = '4'").execute();
  conn_->commit();
  ImportRun(*conn_, ui_, login_).prepare();
  EXPECT_EQ(rowCount("IMPORTSTRU", {"FIELDNAME", "TABLENAME", "VALUE", "REMARKS"},
                     {"1", "P_DTRXRD", "0", "ONE DAY RATE"}),
            1);
  EXPECT_EQ(rowCount("IMPORTSTRU", {"FIELDNAME", "TABLENAME"}, {"DED", "P_DTRXAW"}), 1);
  EXPECT_EQ(
      rowCount("IMPORTSTRU", {"FIELDNAME", "TABLENAME", "REMARKS"}, {"4", "P_DTRXSF", "SHIFT NO4"}),
      1);
  EXPECT_EQ(rowCount("IMPORTSTRU"), 11);
}

TEST_P(ImportRunTest, FolderMissingOrEmpty) {
  ImportSettings settings;
  settings.folder = base_ + "nowhere";
  EXPECT_EQ(import(settings), ImportOutcome::FolderMissing);
  EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{"Directory not exist !"});
  EXPECT_EQ(log_.opened, 1);
  EXPECT_EQ(log_.lines, std::vector<std::string>{"Directory not exist ! " + base_ + "nowhere"});
  EXPECT_EQ(ui_.count("report"), 0);

  ImportRun run(*conn_, ui_, login_);
  EXPECT_EQ(run.run(ImportSettings{}, log_), ImportOutcome::NoFolder);
  // An empty folder box does nothing, not even check the row limit.
  ImportSettings badLimit;
  badLimit.rowLimit = "5x";
  EXPECT_EQ(run.run(badLimit, log_), ImportOutcome::NoFolder);
  EXPECT_EQ(log_.opened, 1);
  EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{"Directory not exist !"});
}

TEST_P(ImportRunTest, DatabaseYearMissingIsShownAndTheRunGoesOn) {
  update("PAYPARA1", {"YEAR"}, {"2015"}, {"YEAR"}, {"2016"});
  writeBook("a.xls", {{"Cover", {}}, {"W", {}}});
  EXPECT_EQ(import(), ImportOutcome::Completed);
  const auto messages = ui_.texts("message");
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Database Year not defined !"),
            messages.end());
}

// A Ui that starts the same import again while a row is being processed.
class ReenteringUi : public test::RecordingUi {
 public:
  void processEvents() override {
    if (run == nullptr || tried) return;
    tried = true;
    try {
      RecordingImportLog other;
      run->run(settings, other);
    } catch (const Error& e) {
      refusal = e.what();
    }
  }
  ImportRun* run = nullptr;
  ImportSettings settings;
  bool tried = false;
  std::string refusal;
};

TEST_P(ImportRunTest, ASecondRunOfTheSameObjectIsRefused) {
  writeBook("a.xls", {{"Cover", {}}, {"W", {{.empNo = "E00001", .day = "2"}}}});
  ReenteringUi ui;
  ImportRun run(*conn_, ui, login_);
  ui.run = &run;
  ui.settings.folder = importFolder_;
  EXPECT_EQ(run.run(ui.settings, log_), ImportOutcome::Completed);
  EXPECT_EQ(ui.refusal, "An import is already running. Wait until it has finished.");
  EXPECT_EQ(auditRows().size(), 1u);
  EXPECT_FALSE(run.running());
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportRunTest,
                         ::testing::Values(db::Dialect::Sqlite, db::Dialect::Postgres), engineName);

}  // namespace
}  // namespace kalvo::app::importtest
