// The sorting floor sorts what the export sorts: over generated real and
// all-distinct lists, with rows mixed in that tie under the Japanese order
// (kana type, case, trailing spaces) and Null and empty values, its group
// and member order equals that of the export's two queries.

#include "bench/sort_floor.h"

#include <string>
#include <utility>
#include <vector>

#include "addressdb/address_database.h"
#include "bench/address_rows.h"
#include "engine/dao/dao.h"
#include "gtest/gtest.h"
#include "testing/test_files.h"

namespace kestrova::bench {
namespace {

using Pair = std::pair<std::optional<std::string>, std::optional<std::string>>;

// A cell that holds anything but a string counts as Null, so this suits only the text columns.
std::optional<std::string> Optional(const fixture::Cell& cell) {
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  return std::nullopt;
}

std::optional<std::string> Optional(const FieldValue& value) {
  if (value.IsNull()) return std::nullopt;
  return value.text();
}

// A null pointer stands for a Null cell, and "" for an empty text; the tie table needs both.
fixture::Cell Text(const char* text) {
  return text ? fixture::Cell(std::string(text)) : fixture::Cell();
}

// Sorts the same rows twice, once in memory with SortFloor and once through the database file and
// its two queries, and compares the texts that come out. The queries hand back no row numbers, so
// table order shows only where tied rows are spelled differently, which is why the tie table
// varies kana, case, width and trailing spaces.
TEST(SortFloor, OrdersRowsAndGroupsAsTheExportsQueries) {
  // Pairs that tie or nearly tie, each written at several places of the
  // table so that table order decides among them.
  const char* const kTies[][2] = {
      {"営業部", "山田 ゆうき"},  {"営業部", "山田 ユウキ"},
      {"営業部 ", "山田 ゆうき"}, {"OB・OG", "Smith"},
      {"ob・og", "SMITH"},        {"ＯＢ・ＯＧ", "smith"},
      {nullptr, "佐藤 あい"},     {"", "佐藤 アイ"},
      {"総務部", nullptr},        {"総務部", ""},
      {"総務部", "佐藤 あい "},   {nullptr, nullptr},
  };
  test_support::TempDir dir;
  for (Shape shape : {Shape::kReal, Shape::kDistinct}) {
    fixture::DatabaseModel model = AddressModel(0, false, shape);
    fixture::TableModel& table = model.tables[0];
    table.row_count = 0;
    for (int64_t i = 0; i < 3000; ++i) {
      table.rows.push_back(AddressRow(i, shape));
      // Adds a tie row after rows 0, 97, 194 and so on up to 2910: 31 rows from 12 pairs, so each
      // pair occurs at least twice, far apart, and the table ends with 3031 rows.
      if (i % 97 == 0) {
        const auto& tie = kTies[(i / 97) % std::size(kTies)];
        table.rows.push_back({Text(tie[0]), Text(tie[1]), Text("a@example.jp"),
                              static_cast<int32_t>(i), fixture::Cell()});
      }
    }
    const std::string path = (dir / "floor.mdb").string();
    ASSERT_TRUE(fixture::WriteDatabase(model, path).ok());

    std::vector<FloorRow> rows;
    // The floor's input comes from the very rows written to the file, in the same order, so its
    // row numbers are table positions.
    for (const fixture::Row& row : table.rows) {
      rows.push_back({Optional(row[0]), Optional(row[1])});
    }
    const FloorOrder floor = SortFloor(rows);
    ASSERT_EQ(floor.error, "");
    std::vector<std::optional<std::string>> floor_groups;
    // Compares the spelling of each group's first row, so the group query must also pick the
    // earliest spelling among groups that tie.
    for (uint32_t i : floor.groups) floor_groups.push_back(rows[i].group);
    std::vector<Pair> floor_members;
    for (uint32_t i : floor.rows) {
      floor_members.emplace_back(rows[i].group, rows[i].name);
    }

    // The engine and the database live for one pass of the loop and are destroyed before the next
    // shape writes to the same path.
    dao::DBEngine engine;
    Result<AddressDatabase> database = AddressDatabase::Open(engine, path);
    ASSERT_TRUE(database.ok()) << database.status().ToString();
    std::vector<std::optional<std::string>> groups;
    ASSERT_TRUE(database
                    ->ForEachGroup([&](const FieldValue& group) {
                      groups.push_back(Optional(group));
                      return Status::Ok();
                    })
                    .ok());
    std::vector<Pair> members;
    ASSERT_TRUE(database
                    ->ForEachMember([&](const MemberRow& row) -> Status {
                      // The return type is spelled out because the macros below can return from
                      // the lambda too.
                      KESTROVA_ASSIGN_OR_RETURN(FieldValue name,
                                                row.Value("氏名"));
                      KESTROVA_ASSIGN_OR_RETURN(FieldValue group,
                                                row.Value("グループ"));
                      // Group first, then name, to match the pairs in floor_members, although the
                      // name is read first.
                      members.emplace_back(Optional(group), Optional(name));
                      return Status::Ok();
                    })
                    .ok());

    EXPECT_EQ(floor_groups, groups) << static_cast<int>(shape);
    // Equal sizes must be established before the loop indexes both lists with one counter.
    ASSERT_EQ(floor_members.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
      // Stops at the first difference, since one misplaced row would shift many after it.
      ASSERT_EQ(floor_members[i], members[i])
          << "shape " << static_cast<int>(shape) << ", member " << i;
    }
  }
}

// Fields after the second are ignored, and "\N" must give Null where an empty field gives an empty
// text.
TEST(SortFloor, ReadsTheBenchmarksPrintedRows) {
  const FloorRow row = ParseFloorLine("営業部\t山田 太郎\tyamada@x\t1\t\\N");
  EXPECT_EQ(row.group, "営業部");
  EXPECT_EQ(row.name, "山田 太郎");
  const FloorRow nulls = ParseFloorLine("\\N\t\\N\ta\t2\t\\N");
  EXPECT_EQ(nulls.group, std::nullopt);
  EXPECT_EQ(nulls.name, std::nullopt);
  const FloorRow empty = ParseFloorLine("\t\ta\t3\t\\N");
  EXPECT_EQ(empty.group, "");
  EXPECT_EQ(empty.name, "");
}

}  // namespace
}  // namespace kestrova::bench
