// DateTime: calendar conversion of day serials (day 0 = 30 December 1899).
#include "platform/base/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/base/error.h"

namespace kalvo {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day at its end. January and February are
  // counted with the previous year.
  y -= m <= 2;
  // Floor division into 400-year eras of 146097 days. Negative years subtract 399 first, because
  // C++ division truncates toward zero.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year. (153 * mp + 2) / 5 gives the days before month index mp, where
  // March is 0 and February is 11.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Subtracting 719468 makes 1970-01-01 give 0, as the comment above requires.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d) {
  // This is the inverse of daysFromCivil. It moves to the March-based origin, then finds the era,
  // year of era, day of year and month, in that order.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Subtracts the leap days of the 4-, 100- and 400-year cycles, so that dividing by 365 gives the
  // year within the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 belong to the next civil year, which undoes the shift in daysFromCivil.
  y = static_cast<int>(yy + (m <= 2));
}

// 1899-12-30 counted from 1970-01-01.
constexpr long long kEpochOffset = -25569;

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthDays(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1..12. fromYmd checks the month before it calls this, and || stops early on a bad
  // month.
  return kDays[m - 1] + (m == 2 && leap(y) ? 1 : 0);
}

}  // namespace

// Rejects years outside 1..9999 and days past the month's end: 2023-02-29 throws, 2024-02-29
// passes.
DateTime DateTime::fromYmd(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > monthDays(year, month)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    throw Error(std::string("Invalid date ") + buf + ".");
  }
  // 1970-01-01 gives 0 - (-25569) = 25569, and 1900-01-01 gives 2.
  return DateTime(static_cast<double>(
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
      kEpochOffset));
}

DateTime DateTime::fromYmdHms(int year, int month, int day, int hour, int minute, double second) {
  // Adds the time as a fraction of a day: 18:00:00 adds 64800 / 86400 = 0.75.
  return DateTime(fromYmd(year, month, day).serial() +
                  (hour * 3600.0 + minute * 60.0 + second) / 86400.0);
}

DateTime DateTime::now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0, hence the +1900 and +1.
  return fromYmdHms(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

double DateTime::datePart() const { return std::trunc(serial_); }
double DateTime::timePart() const { return serial_ - std::trunc(serial_); }

void DateTime::decode(int& year, int& month, int& day) const {
  // Truncates toward zero, so -1.25 decodes as day -1 (1899-12-29), just as 1.25 decodes as day 1
  // (1899-12-31).
  civilFromDays(static_cast<long long>(std::trunc(serial_)) + kEpochOffset, year, month, day);
}

int DateTime::year() const {
  int y, m, d;
  decode(y, m, d);
  return y;
}
int DateTime::month() const {
  int y, m, d;
  decode(y, m, d);
  return m;
}
int DateTime::day() const {
  int y, m, d;
  decode(y, m, d);
  return d;
}

void DateTime::decodeTime(int& hour, int& minute, int& second) const {
  // Uses the fraction's magnitude, so a negative serial shows its time unsigned. Rounding to
  // milliseconds first absorbs binary error: 0.75 gives 64800000 ms, which is 18:00:00.
  long long ms = std::llround(std::fabs(timePart()) * 86400000.0);
  long long s = ms / 1000;
  // % 24 keeps the hour within 0..23 when the fraction rounds up to a whole day.
  hour = static_cast<int>(s / 3600 % 24);
  minute = static_cast<int>(s / 60 % 60);
  second = static_cast<int>(s % 60);
}

std::string DateTime::isoDate() const { return isEmpty() ? std::string() : format("yyyy-mm-dd"); }
std::string DateTime::isoDateTime() const {
  return isEmpty() ? std::string() : format("yyyy-mm-dd hh:nn:ss");
}

std::string DateTime::format(std::string_view pattern) const {
  if (isEmpty()) return {};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int y, m, d, hh, nn, ss;
  decode(y, m, d);
  decodeTime(hh, nn, ss);
  std::string out;
  char buf[16];
  size_t i = 0;
  // Compares the pattern at i with a lower-case token, lowering only the pattern's letters A-Z, so
  // "YYYY" and "yyyy" match alike.
  auto starts = [&](std::string_view tok) {
    if (pattern.size() - i < tok.size()) return false;
    for (size_t k = 0; k < tok.size(); ++k) {
      char c = pattern[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != tok[k]) return false;
    }
    return true;
  };
  while (i < pattern.size()) {
    // Longer tokens are tried first, so "mmm" wins over "mm" and "m". "yyy" prints two digits
    // followed by a literal 'y'.
    if (starts("yyyy")) {
      std::snprintf(buf, sizeof buf, "%04d", y);
      out += buf;
      i += 4;
    } else if (starts("yy")) {
      // y % 100 zero-padded: 2024 gives "24", 2005 gives "05".
      std::snprintf(buf, sizeof buf, "%02d", y % 100);
      out += buf;
      i += 2;
    } else if (starts("mmm")) {
      out += kMonths[m - 1];
      i += 3;
    } else if (starts("mm")) {
      std::snprintf(buf, sizeof buf, "%02d", m);
      out += buf;
      i += 2;
    } else if (starts("m")) {
      // m and d are not padded, so March gives "3".
      out += std::to_string(m);
      i += 1;
    } else if (starts("dd")) {
      std::snprintf(buf, sizeof buf, "%02d", d);
      out += buf;
      i += 2;
    } else if (starts("d")) {
      out += std::to_string(d);
      i += 1;
    } else if (starts("hh")) {
      std::snprintf(buf, sizeof buf, "%02d", hh);
      out += buf;
      i += 2;
    } else if (starts("nn")) {
      std::snprintf(buf, sizeof buf, "%02d", nn);
      out += buf;
      i += 2;
    } else if (starts("ss")) {
      std::snprintf(buf, sizeof buf, "%02d", ss);
      out += buf;
      i += 2;
    } else {
      // Any other character, including a single h, n, s or y, is copied unchanged.
      out += pattern[i++];
    }
  }
  return out;
}

}  // namespace kalvo
