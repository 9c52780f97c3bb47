// The program's queries over a table linked to another file: the rows and
// their order are the other file's, as if it were opened itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dao/dao.h"
#include "fixture/mdb_writer.h"
#include "testing/test_files.h"

namespace kestrova::dao {
namespace {

using test_support::TempDir;

constexpr char kGroupQuery[] =
    "SELECT DISTINCT グループ FROM ID_TABLE ORDER BY グループ";
constexpr char kMemberQuery[] = "SELECT * FROM ID_TABLE ORDER BY グループ,氏名";

fixture::DatabaseModel WithAddresses(fixture::Format format, int sort_order) {
  fixture::DatabaseModel model;
  model.format = format;
  model.code_page = format == fixture::Format::kJet3 ? 932 : 1252;
  model.sort_order = sort_order;
  fixture::TableModel table;
  table.name = "ID_TABLE";
  table.columns = {{"グループ", fixture::Kind::kText, 50},
                   {"氏名", fixture::Kind::kText, 50},
                   {"アドレス", fixture::Kind::kText, 100}};
  // Kanji whose order differs between the Japanese sort order (JIS:
  // 亜 before 一) and the General one (一 before 亜), group names in
  // width and kana variants that DISTINCT takes as one.
  table.rows = {{"営業", "一郎", "a@x"},   {"営業", "亜希", "b@x"},
                {"ｴｲｷﾞｮｳ", "伊藤", "c@x"}, {"エイギョウ", "宇野", "d@x"},
                {"一課", "江川", "e@x"},   {"亜課", "尾上", "f@x"}};
  model.tables.push_back(std::move(table));
  return model;
}

// Every row of `sql` as "v1|v2|..." lines.
std::vector<std::string> Rows(Database& database, const char* sql) {
  auto rows = database.OpenRecordset(sql);
  EXPECT_TRUE(rows.ok()) << rows.error().ToString();
  std::vector<std::string> lines;
  if (!rows.ok()) return lines;
  Recordset& rs = **rows;
  while (!rs.Eof()) {
    std::string line;
    for (int16_t i = 0; i < rs.Fields().Count(); ++i) {
      auto value = rs.Fields().Item(i)->Value();
      line += (value->IsNull() ? "<Null>" : value->text()) + "|";
    }
    lines.push_back(line);
    EXPECT_TRUE(rs.MoveNext().ok());
  }
  rs.Close();
  return lines;
}

std::unique_ptr<Database> Open(const std::string& path) {
  DBEngine engine;
  auto database = engine.OpenDatabase(path);
  EXPECT_TRUE(database.ok()) << database.error().ToString();
  return database.ok() ? std::move(database).value() : nullptr;
}

TEST(LinkedTableTest, QueriesOrderByTheBackEndsSortOrder) {
  using fixture::Format;
  const struct {
    const char* what;
    Format front;
    int front_order;
    Format back;
    int back_order;
  } cases[] = {
      {"General Jet4 front, Japanese Jet3 back", Format::kJet4, 1033,
       Format::kJet3, 1041},
      {"Japanese Jet3 front, General Jet4 back", Format::kJet3, 1041,
       Format::kJet4, 1033},
      {"both Japanese Jet4", Format::kJet4, 1041, Format::kJet4, 1041},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string back_path = (dir / "back.mdb").string();
    ASSERT_TRUE(
        fixture::WriteDatabase(WithAddresses(c.back, c.back_order), back_path)
            .ok());
    fixture::DatabaseModel front = WithAddresses(c.front, c.front_order);
    front.tables.clear();
    fixture::LinkModel link;
    link.name = "ID_TABLE";
    link.database = "back.mdb";
    link.foreign_name = "ID_TABLE";
    front.links.push_back(link);
    const std::string front_path = (dir / "Kestrova.MDB").string();
    ASSERT_TRUE(fixture::WriteDatabase(front, front_path).ok());
    // The same rows kept in a file of the front end's sort order, which
    // orders them otherwise when the two sort orders differ.
    const std::string local_path = (dir / "local.mdb").string();
    ASSERT_TRUE(fixture::WriteDatabase(WithAddresses(c.front, c.front_order),
                                       local_path)
                    .ok());

    auto back = Open(back_path);
    auto linked = Open(front_path);
    auto local = Open(local_path);
    ASSERT_TRUE(back && linked && local);
    for (const char* sql : {kGroupQuery, kMemberQuery}) {
      SCOPED_TRACE(sql);
      const std::vector<std::string> expected = Rows(*back, sql);
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(Rows(*linked, sql), expected);
      if (c.front_order != c.back_order) {
        EXPECT_NE(Rows(*local, sql), expected);
      }
    }

    // A recordset over the link outlives the database that opened it.
    auto rs = linked->OpenRecordset(kMemberQuery);
    ASSERT_TRUE(rs.ok());
    linked.reset();
    int count = 0;
    for (; !(*rs)->Eof(); ++count) ASSERT_TRUE((*rs)->MoveNext().ok());
    EXPECT_EQ(count, 6);
  }
}

}  // namespace
}  // namespace kestrova::dao
