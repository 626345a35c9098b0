// Working days: calendar work codes, the every-day rule, the missing calendar and the
// semi-monthly daily-rated period without a mid date.
#include "engine/working_days.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/rates_support.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"

namespace kalvo::engine {
namespace {

using testing::money;
using testing::ymd;

class WorkingDaysTest : public testing::RatesFixture {};

TEST_F(WorkingDaysTest, CountsFullHalfAndOffDaysUpToTheEndDate) {
  addCalendar("E1", ymd(2015, 3, 1), "FHOFFHO");
  addCalendar("E2", ymd(2015, 3, 1), "FFFFFFFFFF");  // the next employee's rows are not counted
  EXPECT_EQ(WorkingDays(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 3)), money("1.5"));
  EXPECT_EQ(WorkingDays(*ctx, ymd(2015, 3, 2), ymd(2015, 3, 5)), money("2.5"));
  EXPECT_EQ(WorkingDays(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 31)), money("4"));
  EXPECT_EQ(WorkingDays(*ctx, ymd(2015, 3, 3), ymd(2015, 3, 3)), Amount());
  EXPECT_EQ(WorkingDays(*ctx, ymd(2015, 3, 4), ymd(2015, 3, 1)), Amount());  // end before the start
  EXPECT_TRUE(WorkingDaysDiffer(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 31), money("4.5")));
  EXPECT_FALSE(WorkingDaysDiffer(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 31), money("4")));

  setCompany({"HIRE_TERMINATE_PRORATE"}, {"5"});
  EXPECT_EQ(WorkingDays(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 31)), money("7"));
  // Not in a run of another year, whose company row is missing.
  ctx->PayPeriod = "201601";
  EXPECT_EQ(WorkingDays(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 31)), money("4"));
  EXPECT_TRUE(logMessages().empty());
}

TEST_F(WorkingDaysTest, MissingCalendarLogsOrAssumesFifteenDays) {
  addCalendar("E1", ymd(2015, 3, 2), "FFFFF");  // starts one day after the from date
  EXPECT_EQ(WorkingDays(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 31)), Amount());
  EXPECT_EQ(logMessages(), std::vector<std::string>{"Working Calendar is not defined! "
                                                    "Employee : E1 Date 01/03/2015"});

  ctx->emp.ReportMissingCalendar = false;
  EXPECT_EQ(WorkingDays(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 31)), money("15"));
  EXPECT_EQ(logMessages().size(), 1u);

  // A span without a start date says so.
  ctx->emp.ReportMissingCalendar = true;
  EXPECT_EQ(WorkingDays(*ctx, DateTime(), ymd(2015, 3, 31)), Amount());
  EXPECT_EQ(logMessages().back(), "Working Calendar is not defined! Employee : E1 Date not set");
}

// The two halves of a period in one walk count and log exactly as two separate counts, also
// where the calendar has a gap at the second half's start, ends or starts inside the period, or
// is missing.
TEST_F(WorkingDaysTest, HalvesInOneWalkCountAndLogAsTwoCounts) {
  struct Layout {
    const char* emp;
    DateTime from;
    std::string codes;
  };
  const Layout layouts[] = {
      {"E1", ymd(2015, 3, 1), "FHOFFHOFFFHOOFFFHFFOFFFFHHFFOFF"},
      {"E2", ymd(2015, 3, 1), "FFFFFFFFFFFFFFF"},  // gap on the 16th
      {"E2", ymd(2015, 3, 17), "HHHHHHHHHHHHHHH"},
      {"E3", ymd(2015, 3, 1), "FHFHFHFHFHFHFHF"},                 // ends on the 15th
      {"E4", ymd(2015, 3, 16), "FFFFFFFFFFFFFFFF"},               // starts on the 16th
      {"E6", ymd(2015, 3, 2), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},  // starts on the 2nd
      {"E7", ymd(2015, 3, 1), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
  };
  for (const Layout& l : layouts) addCalendar(l.emp, l.from, l.codes);
  const DateTime start = ymd(2015, 3, 1), mid = ymd(2015, 3, 15), end = ymd(2015, 3, 31);
  for (const char* everyDay : {"", "5"}) {
    setCompany({"HIRE_TERMINATE_PRORATE"}, {everyDay});
    for (const char* emp : {"E1", "E2", "E3", "E4", "E5", "E6"}) {
      SCOPED_TRACE(std::string(emp) + " every day '" + everyDay + "'");
      ctx->emp.EmpCode = emp;
      const size_t logged = logMessages().size();
      const auto [first, second] = WorkingDaysOfHalves(*ctx, start, mid, end);
      const std::vector<std::string> afterHalves = logMessages();
      EXPECT_EQ(first, WorkingDays(*ctx, start, mid));
      EXPECT_EQ(second, WorkingDays(*ctx, mid + 1.0, end));
      const std::vector<std::string> afterCounts = logMessages();
      ASSERT_EQ(afterCounts.size() - afterHalves.size(), afterHalves.size() - logged);
      EXPECT_TRUE(
          std::equal(afterHalves.begin() + static_cast<std::ptrdiff_t>(logged), afterHalves.end(),
                     afterCounts.begin() + static_cast<std::ptrdiff_t>(afterHalves.size())));
    }
  }
  // The figures themselves, for the layouts that count without the every-day rule.
  setCompany({"HIRE_TERMINATE_PRORATE"}, {""});
  ctx->emp.EmpCode = "E2";
  EXPECT_EQ(WorkingDaysOfHalves(*ctx, start, mid, end), std::make_pair(money("15"), Amount()));
  ctx->emp.EmpCode = "E3";
  EXPECT_EQ(WorkingDaysOfHalves(*ctx, start, mid, end), std::make_pair(money("11.5"), Amount()));
}

// Spans counted together (the previous period, whose missing calendar is not logged, and the
// halves of the period) count and log as each span counted on its own, from one read of the
// calendar when they lie within two months and from a walk of each otherwise.
TEST_F(WorkingDaysTest, SpansCountedTogetherCountAndLogAsSeparateCounts) {
  struct Layout {
    const char* emp;
    DateTime from;
    std::string codes;
  };
  const std::string days59 = "FHOFFHOFFFHOOFFFHFFOFFFFHHFFOFFFHOFFHOFFFHOOFFFHFFOFFFFHHFF";
  const Layout layouts[] = {
      {"E1", ymd(2015, 2, 1), days59},
      {"E2", ymd(2015, 2, 1), "FFFFFFFFFFFFFFFFFFFFFFFFFFFF"},  // ends before the period
      {"E2", ymd(2015, 3, 2), "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHH"},
      {"E3", ymd(2015, 2, 10), days59.substr(9)},     // starts inside the previous period
      {"E4", ymd(2015, 3, 1), days59.substr(28)},     // starts with the period
      {"E5", ymd(2015, 2, 1), days59.substr(0, 40)},  // ends inside the first half
      {"E6", ymd(2015, 2, 1), "FFFFFFFFFFFFFFF"},     // a gap, and the period's rows
      {"E6", ymd(2015, 3, 1), "FFFFFFFFFFFFFFF"},
      {"E6", ymd(2015, 3, 17), "HHHHHHHHHHHHHHH"},
      {"E7", ymd(2014, 12, 1), std::string(120, 'F')},
  };
  for (const Layout& l : layouts) addCalendar(l.emp, l.from, l.codes);
  struct SpanSet {
    const char* name;
    std::vector<std::pair<DateTime, DateTime>> spans;  // the first one is not logged
  };
  const SpanSet sets[] = {
      {"previous period and halves",
       {{ymd(2015, 2, 1), ymd(2015, 2, 28)},
        {ymd(2015, 3, 1), ymd(2015, 3, 15)},
        {ymd(2015, 3, 16), ymd(2015, 3, 31)}}},
      {"previous period and whole period",
       {{ymd(2015, 2, 1), ymd(2015, 2, 28)}, {ymd(2015, 3, 1), ymd(2015, 3, 31)}}},
      {"spans too far apart for one read",
       {{ymd(2014, 12, 1), ymd(2014, 12, 31)}, {ymd(2015, 3, 1), ymd(2015, 3, 31)}}},
      {"an end before its start", {{ymd(2015, 3, 10), ymd(2015, 3, 1)}}},
  };
  for (const char* everyDay : {"", "5"}) {
    setCompany({"HIRE_TERMINATE_PRORATE"}, {everyDay});
    for (const SpanSet& set : sets) {
      for (const char* emp : {"E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8"}) {
        SCOPED_TRACE(std::string(emp) + " " + set.name + " every day '" + everyDay + "'");
        ctx->emp.EmpCode = emp;
        const size_t logged = logMessages().size();
        WorkingDaysOfSpans together(*ctx);
        std::vector<size_t> numbers;
        for (size_t i = 0; i < set.spans.size(); ++i) {
          ctx->emp.ReportMissingCalendar = i > 0;
          numbers.push_back(together.add(set.spans[i].first, set.spans[i].second));
        }
        together.count();
        const std::vector<std::string> afterTogether = logMessages();
        for (size_t i = 0; i < set.spans.size(); ++i) {
          ctx->emp.ReportMissingCalendar = i > 0;
          EXPECT_EQ(together.days(numbers[i]),
                    WorkingDays(*ctx, set.spans[i].first, set.spans[i].second));
        }
        const std::vector<std::string> afterEach = logMessages();
        ASSERT_EQ(afterEach.size() - afterTogether.size(), afterTogether.size() - logged);
        EXPECT_TRUE(std::equal(
            afterTogether.begin() + static_cast<std::ptrdiff_t>(logged), afterTogether.end(),
            afterEach.begin() + static_cast<std::ptrdiff_t>(afterTogether.size())));
      }
    }
  }
  // The figures themselves for one layout with a gap.
  setCompany({"HIRE_TERMINATE_PRORATE"}, {""});
  ctx->emp.EmpCode = "E6";
  ctx->emp.ReportMissingCalendar = true;
  WorkingDaysOfSpans spans(*ctx);
  const size_t previous = spans.add(ymd(2015, 2, 1), ymd(2015, 2, 28));
  const size_t first = spans.add(ymd(2015, 3, 1), ymd(2015, 3, 15));
  const size_t second = spans.add(ymd(2015, 3, 16), ymd(2015, 3, 31));
  spans.count();
  EXPECT_EQ(spans.days(previous), money("15"));
  EXPECT_EQ(spans.days(first), money("15"));
  EXPECT_EQ(spans.days(second), Amount());  // no row on the 16th: logged
  EXPECT_EQ(logMessages().back(), "Working Calendar is not defined! Employee : E6 Date 16/03/2015");
}

// A span too long for one read is counted by walking the calendar's cursor; the two spans that
// share its days are each counted from one read of their range: the days are the same.
TEST_F(WorkingDaysTest, OneReadOfARangeCountsAsTheWalkOfTheCursor) {
  const std::string codes = "FHOFFHOFFFHOOFFFHFFOFFFFHHFFOFFFHOFFHOFFFHOOFFFHFFOFFFFHHFF";
  addCalendar("E9", ymd(2015, 1, 1), codes);
  addCalendar("E9", ymd(2015, 3, 5), codes);  // after a gap of four days
  ctx->emp.EmpCode = "E9";
  ctx->emp.ReportMissingCalendar = true;
  for (const char* everyDay : {"", "5"}) {
    SCOPED_TRACE(std::string("every day '") + everyDay + "'");
    setCompany({"HIRE_TERMINATE_PRORATE"}, {everyDay});
    const Amount walked = WorkingDays(*ctx, ymd(2015, 1, 1), ymd(2015, 3, 31));
    const Amount first = WorkingDays(*ctx, ymd(2015, 1, 1), ymd(2015, 2, 10));
    const Amount second = WorkingDays(*ctx, ymd(2015, 2, 11), ymd(2015, 3, 31));
    EXPECT_EQ(first + second, walked);
    EXPECT_GT(first, Amount());
    EXPECT_GT(second, Amount());
  }
}

// The calendar rows kept for a computation: another user's change to a calendar day is seen
// from the next transaction on, while the run still keeps calendar rows.
TEST_F(WorkingDaysTest, KeptCalendarRowsSeeAnotherUsersChange) {
  addCalendar("E1", ymd(2015, 3, 1), "FFFFFFFFFF");
  ctx->emp.EmpCode = "E1";
  ctx->KeepCalendarRows();
  {
    db::Transaction t(company.conn());
    EXPECT_EQ(WorkingDays(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 10)), money("10"));
    t.commit();
  }
  {
    auto otherUser = db::Connection::open(company.target());
    db::Query off(*otherUser, "UPDATE EMP_CLD SET WORKCODE = 'O' WHERE EMP_NO = 'E1'");
    off.execute();
  }
  db::Transaction t(company.conn());
  EXPECT_EQ(WorkingDays(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 5)), Amount());
}

// A semi-monthly daily-rated employee whose pay group has no mid date (mid = start).
TEST_F(WorkingDaysTest, SemiMonthlyDailyRatedWithoutMidDate) {
  struct Case {
    const char* name;
    const char* cycle;
    DateTime hired;
    DateTime terminated;
    DateTime from;
    const char* expected;
  };
  const DateTime none;
  const DateTime second = ymd(2015, 3, 2);
  const DateTime end = ymd(2015, 3, 31);
  const Case cases[] = {
      {"mid-month run counts nothing", "M", none, none, second, "0"},
      {"end-month run from the day after mid counts from mid", "E", none, none, second, "31"},
      {"end-month run from another date keeps it", "E", none, none, ymd(2015, 3, 3), "29"},
      {"termination in the period counts from mid", "E", none, ymd(2015, 3, 20), ymd(2015, 3, 10),
       "31"},
      {"hire in the period keeps from", "E", ymd(2015, 3, 10), none, second, "30"},
      {"hire and termination in the period keep from", "E", ymd(2015, 3, 10), ymd(2015, 3, 20),
       second, "30"},
      {"other cycles are not adjusted", "S", none, none, second, "30"},
  };
  addCalendar("E1", ymd(2015, 3, 1), std::string(31, 'F'));
  ctx->emp.PeriodMid = ctx->emp.PeriodStart;
  ctx->emp.SemiMonthly = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setEmployee({"PAY_TYPE", "HIRED_DATE", "TERMINATION_DATE"}, {"D1", c.hired, c.terminated});
    ctx->PayCycle = c.cycle;
    EXPECT_EQ(WorkingDays(*ctx, c.from, end), money(c.expected));
  }

  // Only daily-rated, semi-monthly employees are adjusted.
  ctx->PayCycle = "M";
  setEmployee({"PAY_TYPE"}, {"S"});
  EXPECT_EQ(WorkingDays(*ctx, second, end), money("30"));
  setEmployee({"PAY_TYPE"}, {"D1"});
  ctx->emp.SemiMonthly = false;
  EXPECT_EQ(WorkingDays(*ctx, second, end), money("30"));
}

}  // namespace
}  // namespace kalvo::engine
