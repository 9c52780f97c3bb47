/*
 * Converts between day numbers, calendar dates and stored date/time doubles. Calendar arithmetic
 * counts years from 1 March, which puts the leap day last, and works in 400-year eras of equal
 * length. The doubles need separate care below zero, where the fraction still counts time
 * forwards.
 */
#include "engine/jet/date_time.h"

#include <cmath>

namespace kestrova::jet {
namespace {

// Days from 0000-03-01 to 1970-01-01.
constexpr int64_t kEpochFromMarch0 = 719468;
// 400 years of 365 days plus 97 leap days.
constexpr int64_t kDaysPerEra = 146097;

}  // namespace

CivilDate CivilFromDays(int64_t days) {
  days += kEpochFromMarch0;
  // Rounds down, where plain division would round towards zero: day -1 belongs to era -1, as its
  // last day.
  int64_t era = (days >= 0 ? days : days - (kDaysPerEra - 1)) / kDaysPerEra;
  int64_t day_of_era = days - era * kDaysPerEra;
  // Takes out the leap days passed so far, so that 365 divides evenly: day 1460, the first 29
  // February, gives 1459 / 365 = 3, still the fourth year.
  int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 -
                         day_of_era / 146096) /
                        365;
  int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March span 153 days. Day 31 gives 157 / 153 = 1, April, and the next step
  // makes it the 1st.
  int64_t month_from_march = (5 * day_of_year + 2) / 153;
  int day =
      static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  int month = static_cast<int>(month_from_march < 10 ? month_from_march + 3
                                                     : month_from_march - 9);
  int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{year, month, day};
}

int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year =
      (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * kDaysPerEra + day_of_era - kEpochFromMarch0;
}

// The end is exclusive, and NaN and infinities are refused.
bool HasCivilDate(double stored) {
  return std::isfinite(stored) && stored >= kFirstDay && stored < kEndDay;
}

// -1.25 splits into day -1 and 21600 seconds, 06:00 on that day.
DayAndTime SplitDateTime(double stored) {
  double whole = std::trunc(stored);
  DayAndTime parts{static_cast<int64_t>(whole),
                   std::llround(std::fabs(stored - whole) * kSecondsPerDay)};
  // Rounding can reach a full day: 1.999999 gives 86400 seconds, which becomes day 2 at 0.
  if (parts.seconds >= kSecondsPerDay) {
    parts.seconds -= kSecondsPerDay;
    ++parts.day;
  }
  return parts;
}

// For a negative day the time is subtracted, the reverse of the split: day -1 and 21600 seconds
// give -1.25.
double JoinDateTime(int64_t day, int64_t seconds) {
  const double time = static_cast<double>(seconds) / kSecondsPerDay;
  return day >= 0 ? static_cast<double>(day) + time
                  : static_cast<double>(day) - time;
}

}  // namespace kestrova::jet
