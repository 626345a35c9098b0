// DateTime: days since 30 December 1899 as a double (fraction = time of day); 0 is empty.
#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace kalvo {

class DateTime {
 public:
  constexpr DateTime() = default;
  constexpr explicit DateTime(double serial) : serial_(serial) {}

  // The date of the calendar day (proleptic Gregorian). Throws kalvo::Error for an invalid day.
  static DateTime fromYmd(int year, int month, int day);
  // As fromYmd plus a time of day.
  static DateTime fromYmdHms(int year, int month, int day, int hour, int minute, double second);
  // Today's date and the current time of day, in local time.
  static DateTime now();

  constexpr double serial() const { return serial_; }
  constexpr bool isEmpty() const { return serial_ == 0.0; }

  // Whole days (truncated toward zero) and the time-of-day fraction (with the value's sign).
  double datePart() const;
  double timePart() const;

  // Year, month and day of the date part.
  void decode(int& year, int& month, int& day) const;
  int year() const;
  int month() const;
  int day() const;
  // Hour, minute, second of the time part.
  void decodeTime(int& hour, int& minute, int& second) const;

  // "YYYY-MM-DD" ("" when empty); with time "YYYY-MM-DD HH:MM:SS".
  std::string isoDate() const;
  std::string isoDateTime() const;

  // Formats with a small pattern language: dd, d, mm, m, mmm (Jan), yyyy, yy, hh, nn, ss, and
  // literal characters. Empty date gives "".
  std::string format(std::string_view pattern) const;

  constexpr DateTime operator+(double days) const { return DateTime(serial_ + days); }
  constexpr double operator-(DateTime o) const { return serial_ - o.serial_; }
  constexpr auto operator<=>(const DateTime&) const = default;

 private:
  double serial_ = 0.0;
};

}  // namespace kalvo
