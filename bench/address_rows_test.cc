// The shapes keep the promises the benchmark's verdicts rest on: a real
// list has about 30 groups and a different name on every row, the
// all-distinct shape a different group too, and every row of every shape
// is one the writer takes in both formats.

#include "bench/address_rows.h"

#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_files.h"

namespace kestrova::bench {
namespace {

std::string Text(const fixture::Cell& cell) {
  const auto* text = std::get_if<std::string>(&cell);
  return text ? *text : "<not a text>";
}

// The rows 0..count-1, and a window around each index in `around`, where
// the spreading of names over their combinations starts a new round.
std::vector<int64_t> Indexes(int64_t count, std::vector<int64_t> around) {
  std::vector<int64_t> out;
  for (int64_t i = 0; i < count; ++i) out.push_back(i);
  for (int64_t middle : around) {
    for (int64_t i = middle - 1000; i < middle + 1000; ++i) out.push_back(i);
  }
  return out;
}

TEST(AddressRows, NamesDifferOnEveryRowOfTheRealAndDistinctShapes) {
  // Every combination once in a round of 5,760,000 names; the windows
  // cross the first rounds' ends and a later one.
  const std::vector<int64_t> indexes =
      Indexes(40000, {5760000, 2 * 5760000, 5 * 5760000 + 17});
  for (Shape shape : {Shape::kReal, Shape::kDistinct}) {
    std::set<std::string> names;
    std::set<std::string> groups;
    for (int64_t i : indexes) {
      const fixture::Row row = AddressRow(i, shape);
      ASSERT_EQ(row.size(), 5u);
      const std::string name = Text(row[1]);
      ASSERT_TRUE(names.insert(name).second)
          << "row " << i << " repeats the name " << name;
      if (shape == Shape::kDistinct) {
        ASSERT_TRUE(groups.insert(Text(row[0])).second)
            << "row " << i << " repeats the group " << Text(row[0]);
      } else if (std::holds_alternative<std::string>(row[0])) {
        groups.insert(Text(row[0]));
      }
      ASSERT_EQ(std::get<int32_t>(row[3]), i + 1);
    }
    if (shape == Shape::kReal) {
      // 30 groups and the empty one.
      EXPECT_GE(groups.size(), 28u);
      EXPECT_LE(groups.size(), 32u);
    }
  }
}

TEST(AddressRows, TheSeedChangesTheRowsAndTheSameSeedRepeatsThem) {
  for (Shape shape : {Shape::kBench, Shape::kReal, Shape::kDistinct}) {
    int differ = 0;
    for (int64_t i = 0; i < 100; ++i) {
      EXPECT_EQ(AddressRow(i, shape, 7), AddressRow(i, shape, 7));
      differ += AddressRow(i, shape, 7) != AddressRow(i, shape, 8);
    }
    EXPECT_GT(differ, 90);
  }
}

TEST(AddressRows, EveryShapeWritesInBothFormats) {
  test_support::TempDir dir;
  for (Shape shape : {Shape::kBench, Shape::kReal, Shape::kDistinct}) {
    for (bool jet3 : {false, true}) {
      // In Jet3, enough rows to meet every family, every part of a given
      // name and every group: a character outside code page 932 or a text
      // longer than its column fails the file.
      const Status status =
          fixture::WriteDatabase(AddressModel(jet3 ? 8000 : 1000, jet3, shape),
                                 (dir / "rows.mdb").string());
      EXPECT_TRUE(status.ok()) << static_cast<int>(shape) << " jet3=" << jet3
                               << ": " << status.ToString();
    }
  }
  // A round far on: the names carry their number.
  fixture::DatabaseModel model = AddressModel(1, true, Shape::kDistinct);
  model.tables[0].row_count = 0;
  for (int64_t i = 99 * 5760000; i < 99 * 5760000 + 500; ++i)
    model.tables[0].rows.push_back(AddressRow(i, Shape::kDistinct));
  const Status status =
      fixture::WriteDatabase(model, (dir / "far.mdb").string());
  EXPECT_TRUE(status.ok()) << status.ToString();
}

}  // namespace
}  // namespace kestrova::bench
