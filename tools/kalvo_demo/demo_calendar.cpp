// Calendar helpers of the demo data.
#include "demo_calendar.h"

#include <cmath>

#include "platform/base/error.h"

namespace kalvo::demo {

namespace {

// One fixed-date holiday; its year must match exactly, so an entry never repeats in other years.
struct HolidayDef {
  int year, month, day;
  const char* name;
};

// Invented company holidays on fixed days; enough to make calendars with off days.
const HolidayDef kHolidays[] = {
    {2014, 1, 1, "New Year"},         {2014, 1, 31, "Spring Festival"},
    {2014, 5, 1, "Labour Day"},       {2014, 8, 9, "National Day"},
    {2014, 12, 25, "Year End"},       {2015, 1, 1, "New Year"},
    {2015, 2, 19, "Spring Festival"}, {2015, 2, 20, "Spring Festival 2"},
    {2015, 4, 3, "Spring Holiday"},   {2015, 5, 1, "Labour Day"},
    {2015, 8, 7, "Jubilee Day"},      {2015, 8, 10, "National Day"},
    {2015, 12, 25, "Year End"},
};

}  // namespace

// Keeps the table's order; a year with no entries gives an empty list.
std::vector<Holiday> publicHolidays(int year) {
  std::vector<Holiday> out;
  for (const HolidayDef& h : kHolidays) {
    if (h.year == year) out.push_back({DateTime::fromYmd(h.year, h.month, h.day), h.name});
  }
  return out;
}

bool isPublicHoliday(DateTime day) {
  for (const HolidayDef& h : kHolidays) {
    // Compares date parts only, so a day with a time of day still matches its holiday.
    if (DateTime::fromYmd(h.year, h.month, h.day) == DateTime(day.datePart())) return true;
  }
  return false;
}

char workCodeOf(DateTime day) {
  // Checked before the weekday, so a holiday falling on a weekday or a Saturday still gives 'O'.
  if (isPublicHoliday(day)) return 'O';
  // Day 0 of the serial count (30 December 1899) was a Saturday.
  const long weekday = static_cast<long>(std::floor(day.datePart())) % 7;  // 0 Sat, 1 Sun
  if (weekday == 1) return 'O';
  if (weekday == 0) return 'H';
  return 'F';
}

// Both ends included; a `from` after `to` gives 0. A Friday to a Sunday gives 1 + 0.5 + 0 = 1.5.
double workingDays(DateTime from, DateTime to) {
  double days = 0;
  for (DateTime d = from; d <= to; d = d + 1) {
    const char code = workCodeOf(d);
    days += code == 'F' ? 1.0 : code == 'H' ? 0.5 : 0.0;
  }
  return days;
}

PayPeriod payPeriodOf(int year, int month) {
  // `month` must be 1 to 12 here, since it indexes this table unchecked; the string overload
  // checks it.
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February gets 29 days in 2016 and 2000, but not in 1900, which is divisible by 100 and not by
  // 400.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  PayPeriod p;
  p.year = year;
  // Zero-pads the month, so 2015 and 3 give "201503".
  p.period = std::to_string(year) + (month < 10 ? "0" : "") + std::to_string(month);
  p.start = DateTime::fromYmd(year, month, 1);
  p.mid = DateTime::fromYmd(year, month, 15);
  p.end = DateTime::fromYmd(year, month, last);
  return p;
}

PayPeriod payPeriodOf(const std::string& period) {
  // Six digits only, so "2015-3" throws; "201513" passes here but fails the month check below.
  if (period.size() != 6 || period.find_first_not_of("0123456789") != std::string::npos) {
    throw Error("Invalid Period ! (" + period + ")");
  }
  const int month = std::stoi(period.substr(4, 2));
  if (month < 1 || month > 12) throw Error("Invalid Period ! (" + period + ")");
  return payPeriodOf(std::stoi(period.substr(0, 4)), month);
}

}  // namespace kalvo::demo
