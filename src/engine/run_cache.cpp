// RunCache: the rule that drops what the run keeps, its keys and its check mode.
#include "engine/run_cache.h"

#include <cstdio>

#include "engine/str_util.h"
#include "platform/db/connection.h"

namespace kalvo::engine {

namespace {

std::string number(double value) {
  char text[32];
  // %.17g prints enough digits to tell any two different doubles apart, so a failed check never
  // shows equal texts for unequal values.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string flag(bool value) { return value ? "T" : "F"; }

// A key as a message shows it: its parts apart by "/".
std::string keyText(std::string_view key) {
  std::string text(key);
  for (char& c : text) {
    // Keys join their parts with '\0' (employeeKey, companyOptionsKey), so parts "E01", "P1" and
    // "M" show as E01/P1/M.
    if (c == '\0') c = '/';
  }
  return text;
}

}  // namespace

RunCache& RunCache::on(const db::Connection& conn) {
  // A different connection or an outside change since mark_ drops everything; the new mark and
  // check mode are taken only then, so mark_ stays that of the first read of what is kept.
  if (conn_ != &conn || conn.changedOutsideSince(mark_)) {
    clear();
    conn_ = &conn;
    mark_ = conn.outsideMark();
    checking_ = conn.checking();
  }
  return *this;
}

void RunCache::clear() {
  otherCycleHeaders.drop();
  otherCyclePayItems.drop();
  otherWageSummaries.drop();
  companyOptions.drop();
  calendar.drop();
  fundBrackets.drop();
  timeSetup.drop();
  // Only the pointer is cleared, since KeptEmployeeLoad owns that load.
  keptLoad = nullptr;
}

std::string RunCache::employeeKey(std::string_view empCode, std::string_view period,
                                  std::string_view cycle) {
  std::string key(empCode);
  // Example: "E01", "P1" and "M" give "E01\0P1\0M".
  key.append(1, '\0').append(period).append(1, '\0').append(cycle);
  return key;
}

std::string RunCache::companyOptionsKey(int64_t rowId, std::string_view period) {
  std::string key = std::to_string(rowId);
  key.append(1, '\0').append(period);
  return key;
}

// Trimmed on the right, so a code padded with blanks keys the same rows as the bare code.
std::string RunCache::calendarKey(std::string_view empCode) { return BlankTrimRight(empCode); }

void RunCache::checkFailed(std::string_view what, std::string_view key, const std::string& kept,
                           const std::string& read) {
  db::cacheCheckFailed("the pay run's kept " + std::string(what) + " for " + keyText(key) +
                       ": kept " + kept + ", read " + read);
}

KeptCalendar::Rows KeptCalendar::within(double from, double to) const {
  Rows out;
  for (const auto& row : rows) {
    // Both ends are inclusive, and the rows keep their date order.
    if (row.first.serial() >= from && row.first.serial() <= to) out.push_back(row);
  }
  return out;
}

std::string RunCache::describe(bool value) { return flag(value); }
std::string RunCache::describe(double value) { return number(value); }
std::string RunCache::describe(Amount value) { return value.toString(); }
// Quoted so that an empty or blank-padded text stays visible in the message.
std::string RunCache::describe(const std::string& value) { return "\"" + value + "\""; }

std::string RunCache::describe(const std::vector<OtherCycleHeader>& headers) {
  std::string text = "[";
  for (const OtherCycleHeader& h : headers) {
    text += " SDF " + h.sdf.toString() + " BASIC " + h.basic.toString() + " TOTAL_NPL " +
            h.totalNpl.toString() + ";";
  }
  // An empty list shows as "[ ]".
  return text + " ]";
}

std::string RunCache::describe(const std::vector<OtherCyclePayItem>& items) {
  std::string text = "[";
  for (const OtherCyclePayItem& i : items) {
    // Union-fund items carry " NO -1", so two items that differ only in that flag still show
    // apart.
    text += " " + i.code + " " + i.amount.toString() + (i.unionFundItem ? " NO -1" : "") + ";";
  }
  return text + " ]";
}

std::string RunCache::describe(const KeptCalendar::Rows& rows) {
  std::string text = "[";
  for (const auto& [date, days] : rows) {
    text += " " + date.format("dd/mm/yyyy") + " " + days.toString() + ";";
  }
  return text + " ]";
}

std::string RunCache::describe(const TimeSetup& setup) {
  std::string text = "[";
  for (const OtTypeSetup& t : setup.otTypes) {
    // The three flags run together, e.g. "TFF" when only isNpl is set.
    text += " OT " + t.type + " " + t.desc + " " + t.status + " " + t.fund + " " +
            number(t.factor) + " " + t.minimum.toString() + " " + flag(t.isNpl) + flag(t.isGrp) +
            flag(t.isSocso) + ";";
  }
  for (const ShiftStatusSetup& sh : setup.shiftStatuses) {
    // A RATE that is not set shows as "no rate", apart from a rate of 0.
    text += " SHIFT " + std::to_string(sh.status) + " " + sh.desc + " " + sh.fund + " " +
            (sh.hasRate ? number(sh.rate) : "no rate") + " " + flag(sh.isOt) + flag(sh.isSocso) +
            flag(sh.isNpl) + ";";
  }
  return text + " ]";
}

std::string RunCache::describe(const std::vector<FundBracket>& brackets) {
  std::string text = "[";
  for (const FundBracket& b : brackets) {
    text += " " + b.from.toString() + " - " + b.to.toString() + ": " + b.rate.toString() + ";";
  }
  return text + " ]";
}

}  // namespace kalvo::engine
