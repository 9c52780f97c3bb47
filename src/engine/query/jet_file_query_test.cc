// The program's two queries over tables in real Jet files made by the
// fixture writer: rows moved to later pages (overflow rows) and deleted
// rows must not change which row of a tie comes first.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/jet/jet_file.h"
#include "engine/jet/testing/written_tables.h"
#include "engine/query/select_cursor.h"
#include "engine/query/sql_parser.h"
#include "fixture/mdb_writer.h"
#include "testing/test_files.h"
#include "text/collation.h"

namespace kestrova::query {
namespace {

using fixture::Kind;
using fixture::TableModel;
using jet::JetFile;
using jet::Table;
using jet::Value;
using test_support::TempDir;

constexpr char kTable[] = "ID_TABLE";

Result<std::vector<std::vector<std::string>>> Query(JetFile& file,
                                                    const std::string& sql,
                                                    size_t column) {
  KESTROVA_ASSIGN_OR_RETURN(SelectStatement statement, ParseSelect(sql));
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<Collator> collator,
                            Collator::ForSortOrder(file.sort_order()));
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<Table> table,
                            file.OpenTable(statement.table));
  KESTROVA_ASSIGN_OR_RETURN(
      std::unique_ptr<SelectCursor> rs,
      SelectCursor::Open(statement, std::move(table), *collator));
  std::vector<std::vector<std::string>> rows;
  while (!rs->eof()) {
    KESTROVA_ASSIGN_OR_RETURN(const Value* value, rs->ReadValue(column));
    const Value& v = *value;
    rows.push_back({v.is_null() ? "<Null>" : v.text});
    KESTROVA_RETURN_IF_ERROR(rs->MoveNext());
  }
  return rows;
}

// The program's two queries keep table order among equal rows: the first
// spelling of a group, and the first of two equal names, is the one whose
// slot comes first even when its bytes were moved to a later page; a
// deleted row's group is no group.
TEST(JetFileQueryTest, QueriesKeepAccessOrderAmongEqualRows) {
  TableModel t;
  t.name = kTable;
  t.columns = {{"グループ", Kind::kText, 50},
               {"氏名", Kind::kText, 50},
               {"アドレス", Kind::kText, 100}};
  t.rows = {
      {std::string("Sales"), std::string("伊藤"), std::string("first@a.jp")},
      {std::string("削除済み"), std::string("伊藤"), std::string("gone@a.jp")},
      {std::string("SALES"), std::string("伊藤"), std::string("second@a.jp")},
      {std::string("営業"), std::string("亜希"), std::string("a1@a.jp")},
      {std::string("sales"), std::string("伊藤"), std::string("third@a.jp")},
  };
  t.overflow_rows = {0, 3};
  t.deleted_rows = {1};
  for (const jet::test::FileVariant& v : jet::test::kFileVariants) {
    SCOPED_TRACE(v.label);
    TempDir dir;
    auto file = JetFile::Open(jet::test::WriteTableFile(dir, v, t));
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    auto groups = Query(
        **file, "SELECT DISTINCT グループ FROM ID_TABLE ORDER BY グループ", 0);
    ASSERT_TRUE(groups.ok()) << groups.error().ToString();
    EXPECT_EQ(*groups,
              (std::vector<std::vector<std::string>>{{"Sales"}, {"営業"}}));
    auto members =
        Query(**file, "SELECT * FROM ID_TABLE ORDER BY グループ,氏名", 2);
    ASSERT_TRUE(members.ok()) << members.error().ToString();
    EXPECT_EQ(
        *members,
        (std::vector<std::vector<std::string>>{
            {"first@a.jp"}, {"second@a.jp"}, {"third@a.jp"}, {"a1@a.jp"}}));
  }
}

// Keys that repeat (here every group and name) are told apart by their
// stored bytes and given from their distinct values, not decoded again:
// each row still comes with its own spelling of an equal group.
TEST(JetFileQueryTest, RepeatedKeysKeepEachRowsOwnSpelling) {
  const std::vector<std::string> groups = {"Sales", "営業", "SALES",
                                           "ｓａｌｅｓ"};
  const std::vector<std::string> names = {"佐藤", "伊藤", "伊藤"};
  TableModel t;
  t.name = kTable;
  t.columns = {{"グループ", Kind::kText, 50},
               {"氏名", Kind::kText, 50},
               {"アドレス", Kind::kText, 100}};
  struct Expected {
    int group_class;  // 0 the Latin spellings (one group), 1 営業
    int name_class;   // 0 伊藤, 1 佐藤
    int row;
  };
  std::vector<Expected> order;
  for (int i = 0; i < 48; ++i) {
    const std::string& group = groups[i % groups.size()];
    const std::string& name = names[i % names.size()];
    t.rows.push_back({group, name, "r" + std::to_string(i) + "@a.jp"});
    order.push_back({group == "営業" ? 1 : 0, name == "伊藤" ? 0 : 1, i});
  }
  std::sort(order.begin(), order.end(),
            [](const Expected& a, const Expected& b) {
              return std::tie(a.group_class, a.name_class, a.row) <
                     std::tie(b.group_class, b.name_class, b.row);
            });
  std::vector<std::vector<std::string>> want[3];
  for (const Expected& e : order) {
    for (size_t c = 0; c < 3; ++c) {
      want[c].push_back({std::get<std::string>(t.rows[e.row][c])});
    }
  }
  for (const jet::test::FileVariant& v : jet::test::kFileVariants) {
    SCOPED_TRACE(v.label);
    TempDir dir;
    auto file = JetFile::Open(jet::test::WriteTableFile(dir, v, t));
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    for (size_t c = 0; c < 3; ++c) {
      auto got =
          Query(**file, "SELECT * FROM ID_TABLE ORDER BY グループ,氏名", c);
      ASSERT_TRUE(got.ok()) << got.error().ToString();
      EXPECT_EQ(*got, want[c]) << "column " << c;
    }
    auto distinct = Query(
        **file, "SELECT DISTINCT グループ FROM ID_TABLE ORDER BY グループ", 0);
    ASSERT_TRUE(distinct.ok()) << distinct.error().ToString();
    EXPECT_EQ(*distinct,
              (std::vector<std::vector<std::string>>{{"Sales"}, {"営業"}}));
  }
}

}  // namespace
}  // namespace kestrova::query
