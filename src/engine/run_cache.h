// RunCache: what a pay run keeps of its reads from one employee to the next, under one rule.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/amount.h"
#include "platform/base/date_time.h"
#include "platform/db/value.h"

namespace kalvo::db {
class Connection;
}  // namespace kalvo::db

namespace kalvo::engine {

class KeptEmployeeLoad;  // load_employee.h

// A self-help fund bracket (a CFUND or CFUND_NEW row): the wages it takes and its contribution.
struct FundBracket {
  Amount from, to, rate;  // FROM_SALARY, TO_SALARY, RATE
  bool operator==(const FundBracket&) const = default;
};

// A PPARA_OT row: an overtime type of the year as the overtime rules read it.
struct OtTypeSetup {
  std::string type, desc, status, fund;  // OTTYPE, OT_DESC, OT_STATUS, IS_FUND
  double factor = 0.0;                   // OT_RATE
  Amount minimum;                        // SDF_MIN: the minimum hourly overtime rate
  bool isNpl = false, isGrp = false, isSocso = false;
  bool operator==(const OtTypeSetup&) const = default;
};

// A PPARA_SF row: a shift status of the year as the shift rules read it.
struct ShiftStatusSetup {
  int64_t status = 0;
  std::string desc, fund;  // SHIFT_DESC, IS_FUND
  bool hasRate = false;    // RATE is set
  double rate = 0.0;
  bool isOt = false, isSocso = false, isNpl = false;
  bool operator==(const ShiftStatusSetup&) const = default;
};

// The overtime types and shift statuses of a year: its PPARA_OT and PPARA_SF rows in their index
// order.
struct TimeSetup {
  std::vector<OtTypeSetup> otTypes;
  std::vector<ShiftStatusSetup> shiftStatuses;
  bool operator==(const TimeSetup&) const = default;

  // The first row of an overtime type or shift status, or nullptr.
  const OtTypeSetup* otType(std::string_view type) const {
    for (const OtTypeSetup& t : otTypes) {
      if (t.type == type) return &t;
    }
    return nullptr;
  }
  const ShiftStatusSetup* shiftStatus(int64_t status) const {
    for (const ShiftStatusSetup& s : shiftStatuses) {
      if (s.status == status) return &s;
    }
    return nullptr;
  }
};

// What the statutory steps read of the employee's pay header of another cycle of the period.
struct OtherCycleHeader {
  Amount sdf, basic, totalNpl;  // SDF, BASIC, TOTAL_NPL
  bool operator==(const OtherCycleHeader&) const = default;
};

// What they read of a pay item of another cycle of the period.
struct OtherCyclePayItem {
  std::string code;            // ALLW_DED_CODE
  Amount amount;               // AMOUNT
  bool unionFundItem = false;  // NO is -1
  bool operator==(const OtherCyclePayItem&) const = default;
};

// One kept answer: the value read for a key (the employee, period, table... that it stands for
// as far as this connection's own writes go), or none.
template <typename T>
class KeptAnswer {
 public:
  // The value kept for `key`; nullptr when none is.
  T* find(std::string_view key) { return filled_ && key_ == key ? &value_ : nullptr; }
  // The value kept, whatever its key; nullptr when none is.
  T* kept() { return filled_ ? &value_ : nullptr; }
  // Starts keeping a new value for `key` (the default value, for the caller to fill).
  T& keep(std::string key) {
    key_ = std::move(key);
    value_ = T();
    filled_ = true;
    return value_;
  }
  void drop() {
    filled_ = false;
    key_.clear();
    value_ = T();
  }

 private:
  std::string key_;
  T value_{};
  bool filled_ = false;
};

// The company options read in a computation (companyOption, companyNumber), by column name.
struct KeptCompanyOptions {
  // Asked for hundreds of times a computation: the names are found by a hash of their text
  // rather than by comparisons in a tree.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept { return db::hashText(name); }
  };
  std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> texts;
  std::unordered_map<std::string, double, NameHash, std::equal_to<>> numbers;
};

// An employee's work-calendar rows from `low` to `high` (date serials), in date order with what
// each counts by the every-day rule `everyDayCounts` (known when there are rows).
struct KeptCalendar {
  using Rows = std::vector<std::pair<DateTime, Amount>>;
  double low = 0.0, high = 0.0;
  bool everyDayCounts = false;
  Rows rows;

  // Whether these rows answer for the rows from `low` to `high` counted by the every-day rule
  // `everyDay`: they span the range and were counted by that rule (or there are none).
  bool answers(double from, double to, bool everyDay) const {
    return from >= low && to <= high && (rows.empty() || everyDayCounts == everyDay);
  }
  // The kept rows from `from` to `to`: what a read of that range gives.
  Rows within(double from, double to) const;
};

// The run's kept reads, in one place with one rule: everything kept is dropped as soon as the
// connection says that another connection (another user or process) may have changed the
// database since it was read (Connection::changedOutsideSince of the mark taken then). On a
// connection that keeps no reads that is always, so nothing stays from one look to the next and
// every answer is read again. What the run's own writes change is in each answer's key (the
// employee, period and cycle, the company row...) or dropped by the step that writes it.
// Two answers are kept only while their switch is on (`keep`); the rule drops kept answers and
// never touches a switch.
// The keys are built here (employeeKey, companyOptionsKey, calendarKey), and each cache's test of
// whether what it kept answers a question is in one place (KeptAnswer::find, KeptCalendar::answers,
// companyOptionsKept, KeptEmployeeLoad::standsFor). On a connection in check mode
// (Connection::checking) every answer given from what is kept is read again the plain way and
// compared (check): a difference stops the program.
class RunCache {
 public:
  // The kept answers after the rule: called with the connection the answer is read on, before
  // each look at what is kept.
  RunCache& on(const db::Connection& conn);
  // Drops every kept answer; the switches stay as they are.
  void clear();

  // The key of what is kept of an employee's period and cycle.
  static std::string employeeKey(std::string_view empCode, std::string_view period,
                                 std::string_view cycle);
  // The key of the company options read on the company row `rowId` (0: none) for `period`.
  static std::string companyOptionsKey(int64_t rowId, std::string_view period);
  // The key of an employee's calendar rows: the number as the calendar's EMP_NO holds it.
  static std::string calendarKey(std::string_view empCode);

  // Whether the connection of the last look checks kept answers (Connection::checking).
  bool checking() const { return checking_; }
  // Check mode: stops the program (db::cacheCheckFailed) with a message naming the cache `what`,
  // the key and both values when `kept`, answered from the cache for `key`, is not `read`, what
  // the plain read gives.
  template <typename T>
  void check(std::string_view what, std::string_view key, const T& kept, const T& read) const {
    if (!(kept == read)) checkFailed(what, key, describe(kept), describe(read));
  }
  // What `kept` holds for `key`, else `read()` (the plain read), kept for it. In check mode an
  // answer from what is kept is compared with `read()` (check), `what` naming the cache.
  template <typename T, typename Read>
  const T& answer(KeptAnswer<T>& kept, std::string key, std::string_view what, Read read) {
    if (const T* value = kept.find(key)) {
      if (checking_) check(what, key, *value, read());
      return *value;
    }
    return kept.keep(std::move(key)) = read();
  }
  [[noreturn]] static void checkFailed(std::string_view what, std::string_view key,
                                       const std::string& kept, const std::string& read);

  // The employee's pay headers and pay items of the period's other cycles, and whether the
  // employee has wage summaries besides the run's period and cycle (TCountPayTrxObject): keyed by
  // employeeKey; dropped at every employee's load.
  KeptAnswer<std::vector<OtherCycleHeader>> otherCycleHeaders;
  KeptAnswer<std::vector<OtherCyclePayItem>> otherCyclePayItems;
  KeptAnswer<bool> otherWageSummaries;
  // The company options of a computation, keyed by companyOptionsKey; answered from while
  // `keep.companyOptions` is on (companyOptionsKept).
  KeptAnswer<KeptCompanyOptions> companyOptions;
  // The work-calendar rows of a computation (working_days.cpp), keyed by calendarKey; kept while
  // `keep.calendarRows` is on and dropped when it goes off.
  KeptAnswer<KeptCalendar> calendar;
  // The overtime types and shift statuses of the login year, keyed by the year (rules/
  // rule_support.h). The system never writes them; another user may. Shared, so that a step
  // walking them keeps them while a look at the cache drops what it keeps.
  KeptAnswer<std::shared_ptr<const TimeSetup>> timeSetup;
  // The self-help fund brackets by bracket code, in the order the bracket table's walk meets
  // them, keyed by the bracket table's name (union_funds.cpp).
  KeptAnswer<std::map<std::string, std::vector<FundBracket>, std::less<>>> fundBrackets;
  // The load that the next load of the same employee keeps instead of loading again; set and
  // cleared by KeptEmployeeLoad, which owns it (load_employee.h).
  const KeptEmployeeLoad* keptLoad = nullptr;

  // Switches: on while the run keeps the answers they name (TCountPayTrxObject turns them on and
  // off around a computation).
  struct Switches {
    bool companyOptions = false;  // KeepCompanyOptions .. ForgetCompanyOptions
    bool calendarRows = false;    // KeepCalendarRows .. ForgetCalendarRows
  };
  Switches keep;
  // The company options kept, while their switch is on; nullptr otherwise.
  KeptCompanyOptions* companyOptionsKept() {
    return keep.companyOptions ? companyOptions.kept() : nullptr;
  }

 private:
  static std::string describe(bool value);
  static std::string describe(double value);
  static std::string describe(Amount value);
  static std::string describe(const std::string& value);
  static std::string describe(const std::vector<OtherCycleHeader>& headers);
  static std::string describe(const std::vector<OtherCyclePayItem>& items);
  static std::string describe(const KeptCalendar::Rows& rows);
  static std::string describe(const TimeSetup& setup);
  static std::string describe(const std::vector<FundBracket>& brackets);

  const db::Connection* conn_ = nullptr;
  uint64_t mark_ = 0;      // the connection's outside mark when what is kept began to be read
  bool checking_ = false;  // conn_ checks kept answers
};

}  // namespace kalvo::engine
