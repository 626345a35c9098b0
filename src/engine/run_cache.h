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
};

// A PPARA_OT row: an overtime type of the year as the overtime rules read it.
struct OtTypeSetup {
  std::string type, desc, status, fund;  // OTTYPE, OT_DESC, OT_STATUS, IS_FUND
  double factor = 0.0;                   // OT_RATE
  Amount minimum;                        // SDF_MIN: the minimum hourly overtime rate
  bool isNpl = false, isGrp = false, isSocso = false;
};

// A PPARA_SF row: a shift status of the year as the shift rules read it.
struct ShiftStatusSetup {
  int64_t status = 0;
  std::string desc, fund;  // SHIFT_DESC, IS_FUND
  bool hasRate = false;    // RATE is set
  double rate = 0.0;
  bool isOt = false, isSocso = false, isNpl = false;
};

// The overtime types and shift statuses of a year: its PPARA_OT and PPARA_SF rows in their index
// order.
struct TimeSetup {
  std::vector<OtTypeSetup> otTypes;
  std::vector<ShiftStatusSetup> shiftStatuses;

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
};

// What they read of a pay item of another cycle of the period.
struct OtherCyclePayItem {
  std::string code;            // ALLW_DED_CODE
  Amount amount;               // AMOUNT
  bool unionFundItem = false;  // NO is -1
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
  double low = 0.0, high = 0.0;
  bool everyDayCounts = false;
  std::vector<std::pair<DateTime, Amount>> rows;
};

// The run's kept reads, in one place with one rule: everything kept is dropped as soon as the
// connection says that another connection (another user or process) may have changed the
// database since it was read (Connection::changedOutsideSince of the mark taken then). On a
// connection that keeps no reads that is always, so nothing stays from one look to the next and
// every answer is read again. What the run's own writes change is in each answer's key (the
// employee, period and cycle, the company row...) or dropped by the step that writes it.
// Two answers are kept only while their switch is on (`keep`); the rule drops kept answers and
// never touches a switch.
class RunCache {
 public:
  // The kept answers after the rule: called with the connection the answer is read on, before
  // each look at what is kept.
  RunCache& on(const db::Connection& conn);
  // Drops every kept answer; the switches stay as they are.
  void clear();

  // The employee's pay headers and pay items of the period's other cycles, and whether the
  // employee has wage summaries besides the run's period and cycle (TCountPayTrxObject): keyed by
  // employee, period and cycle; dropped at every employee's load.
  KeptAnswer<std::vector<OtherCycleHeader>> otherCycleHeaders;
  KeptAnswer<std::vector<OtherCyclePayItem>> otherCyclePayItems;
  KeptAnswer<bool> otherWageSummaries;
  // The company options of a computation, keyed by the company row and the period; answered from
  // while `keep.companyOptions` is on.
  KeptAnswer<KeptCompanyOptions> companyOptions;
  // The work-calendar rows of a computation (working_days.cpp), keyed by employee; kept while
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

 private:
  const db::Connection* conn_ = nullptr;
  uint64_t mark_ = 0;  // the connection's outside mark when what is kept began to be read
};

}  // namespace kalvo::engine
