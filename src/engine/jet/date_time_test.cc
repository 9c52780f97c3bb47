#include "engine/jet/date_time.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrova::jet {
namespace {

bool IsLeap(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Every day Jet can show, walked one at a time from 100-01-01 with the
// month lengths, against the era arithmetic in both directions.
TEST(DateTimeTest, CalendarMatchesADayByDayWalk) {
  CivilDate walked{100, 1, 1};
  for (int64_t day = static_cast<int64_t>(kFirstDay);
       day < static_cast<int64_t>(kEndDay); ++day) {
    const CivilDate date = CivilFromDays(day - kDay0To1970);
    ASSERT_EQ(date.year, walked.year) << day;
    ASSERT_EQ(date.month, walked.month) << day;
    ASSERT_EQ(date.day, walked.day) << day;
    ASSERT_EQ(DaysFromCivil(date.year, date.month, date.day) + kDay0To1970,
              day);
    if (++walked.day > DaysInMonth(walked.year, walked.month)) {
      walked.day = 1;
      if (++walked.month > 12) {
        walked.month = 1;
        ++walked.year;
      }
    }
  }
  EXPECT_EQ(walked.year, 10000);
  EXPECT_EQ(DaysFromCivil(1899, 12, 30), -kDay0To1970);
}

TEST(DateTimeTest, SplitUndoesJoinOnBothSidesOfDayZero) {
  for (int64_t day : {-657433, -2, -1, 0, 1, 45000, 2958465}) {
    for (int64_t seconds : {0, 1, 6 * 3600, 43200, 86399}) {
      const double stored = JoinDateTime(day, seconds);
      ASSERT_TRUE(HasCivilDate(stored)) << day << " " << seconds;
      const DayAndTime parts = SplitDateTime(stored);
      EXPECT_EQ(parts.day, day) << seconds;
      EXPECT_EQ(parts.seconds, seconds) << day;
    }
  }
  // The time of day runs forwards even before day 0.
  EXPECT_EQ(SplitDateTime(-1.25).day, -1);
  EXPECT_EQ(SplitDateTime(-1.25).seconds, 6 * 3600);
  // Half a second before midnight carries into the next day.
  const DayAndTime carried = SplitDateTime(1 + 86399.6 / kSecondsPerDay);
  EXPECT_EQ(carried.day, 2);
  EXPECT_EQ(carried.seconds, 0);
}

TEST(DateTimeTest, OnlyTheShownYearsHaveADate) {
  EXPECT_TRUE(HasCivilDate(kFirstDay));
  EXPECT_FALSE(HasCivilDate(kFirstDay - 0.5));
  EXPECT_TRUE(HasCivilDate(kEndDay - 0.5));
  EXPECT_FALSE(HasCivilDate(kEndDay));
  EXPECT_FALSE(HasCivilDate(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(HasCivilDate(std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace kestrova::jet
