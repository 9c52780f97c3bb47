// Jet's Date/Time value and the calendar under it.
//
// A stored Date/Time is an IEEE double counting days from 1899-12-30 (day
// 0). Its whole part is the day; its fraction is the time of day, and it
// runs forwards through the day even before day 0: -1.25 is 1899-12-29
// 6:00, not 18:00. The calendar is the proleptic Gregorian one.

#ifndef KESTROVA_ENGINE_JET_DATE_TIME_H_
#define KESTROVA_ENGINE_JET_DATE_TIME_H_

#include <cstdint>

namespace kestrova::jet {

inline constexpr int64_t kSecondsPerDay = 86400;
// Days from day 0 to 1970-01-01.
inline constexpr int64_t kDay0To1970 = 25569;
// The days that have a calendar date, from 100-01-01 (kFirstDay) to
// 9999-12-31: kEndDay is the day after the last.
inline constexpr double kFirstDay = -657434;
inline constexpr double kEndDay = 2958466;

struct CivilDate {
  int64_t year;
  int month;
  int day;
};

// The date of a count of days since 1970-01-01 (eras of 400 years, each
// of 146097 days, starting on 1 March), and its inverse. DaysFromCivil
// takes any month day, so 2001-02-29 is the day after 2001-02-28.
CivilDate CivilFromDays(int64_t days);
int64_t DaysFromCivil(int64_t year, int month, int day);

// A stored value split into its day and its time of day rounded to the
// second; a time that rounds up to midnight carries into the next day.
struct DayAndTime {
  int64_t day;      // days from day 0
  int64_t seconds;  // 0 .. kSecondsPerDay - 1
};
// True for a finite value from kFirstDay up to (not including) kEndDay,
// the only ones that have a calendar date.
bool HasCivilDate(double stored);
// `stored` has a civil date.
DayAndTime SplitDateTime(double stored);
// The stored value of a day and a time of day, in Jet's signed form.
double JoinDateTime(int64_t day, int64_t seconds);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_DATE_TIME_H_
