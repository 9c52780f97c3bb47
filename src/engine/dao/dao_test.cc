// The DAO surface end to end: databases written by the fixture writer,
// opened through DBEngine and queried with the program's two SQL texts.

#include "engine/dao/dao.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixture/mdb_writer.h"
#include "testing/test_files.h"

namespace kestrova::dao {
namespace {

using fixture::Cell;
using fixture::ColumnModel;
using fixture::DatabaseModel;
using fixture::Format;
using fixture::Kind;
using fixture::TableModel;

// The result has one column, so it can be read at position 0 as well as by name.
constexpr char kGroupQuery[] =
    "SELECT DISTINCT グループ FROM ID_TABLE ORDER BY グループ";
// Rows of one group arrive together, ordered by name within it. The star names no column, so only
// グループ and 氏名 have to exist for this query to open.
constexpr char kMemberQuery[] = "SELECT * FROM ID_TABLE ORDER BY グループ,氏名";
// None of the fixture texts is spelled this way, so a Null cannot pass for a text in the expected
// lists.
constexpr char kNullText[] = "<Null>";

// One way of writing the test database. Each TEST_P body below runs once for every FileKind listed
// at INSTANTIATE_TEST_SUITE_P.
struct FileKind {
  const char* name;
  Format format;
  int code_page;
  // 1041 makes TheProgramsTwoQueries expect the Japanese order of kanji; the other value in use,
  // 1033, the general one.
  int sort_order;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the bytes
// of the struct.
std::ostream& operator<<(std::ostream& os, const FileKind& v) {
  return os << v.name;
}

// A test calls Write() to make a file of the current FileKind, then Open() on the path it returns.
// The databases and recordsets are locals of the test body, so they are gone before dir_ is
// destroyed.
class DaoTest : public testing::TestWithParam<FileKind> {
 protected:
  // ID_TABLE with the three columns the program reads and two it does not.
  std::string Write(std::vector<fixture::Row> rows,
                    std::vector<ColumnModel> columns = {}) {
    // No columns given means the usual five. The cells of a row are matched to columns by place,
    // so this order and that of AddressRow() must change together.
    if (columns.empty()) {
      columns = {{"グループ", Kind::kText, 50},
                 {"氏名", Kind::kText, 50},
                 {"アドレス", Kind::kText, 100},
                 {"登録日", Kind::kDateTime},
                 {"番号", Kind::kLong}};
    }
    DatabaseModel model;
    model.format = GetParam().format;
    model.code_page = GetParam().code_page;
    model.sort_order = GetParam().sort_order;
    TableModel table;
    table.name = "ID_TABLE";
    table.columns = std::move(columns);
    table.rows = std::move(rows);
    model.tables.push_back(std::move(table));
    std::string path = test_support::Utf8String(dir_ / "Kestrova.MDB");
    Status written = fixture::WriteDatabase(model, path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(written.ok()) << written.ToString();
    return path;
  }

  // Gives nullptr after recording the failure, so each caller checks with ASSERT_NE before using
  // the database.
  std::unique_ptr<Database> Open(const std::string& path) {
    Result<std::unique_ptr<Database>> db = engine_.OpenDatabase(path);
    // The streamed part is evaluated only when the check fails, so error() is not asked of a
    // successful result.
    EXPECT_TRUE(db.ok()) << db.error().ToString();
    return db.ok() ? std::move(db).value() : nullptr;
  }

  DBEngine engine_;
  test_support::TempDir dir_;
};

// Brings the three outcomes, error, Null and text, to one string, so that a whole row can be
// compared with a list of strings.
std::string Show(const Result<Variant>& v) {
  if (!v.ok()) return "error " + v.error().ToString();
  return v->IsNull() ? kNullText : v->text();
}

// The value of `field`, checked to be the same when viewed in place.
std::string ShowChecked(const Field& field) {
  // Both reads happen before the cursor can move, so they must agree on success as well as on
  // content. The contents are compared only when both succeeded, since a failed result has no
  // value to look at.
  Result<Variant> value = field.Value();
  Result<VariantView> view = field.View();
  EXPECT_EQ(view.ok(), value.ok()) << field.Name();
  if (value.ok() && view.ok()) {
    EXPECT_EQ(view->ToValue(), *value);
  }
  return Show(value);
}

// Walks a recordset as the address database does: values by name, fetched
// at the moment they are needed.
std::vector<std::vector<std::string>> Walk(
    Recordset& rs, const std::vector<std::string>& names) {
  // Stays empty for a recordset that opens with Eof() true.
  std::vector<std::vector<std::string>> rows;
  while (!rs.Eof()) {
    std::vector<std::string> row;
    for (const std::string& name : names) {
      Result<Field> field = rs.Fields().Item(name);
      // A missing column becomes an error text in its place, so each row keeps one cell per name
      // asked and callers can index it by the order of `names`.
      row.push_back(field.ok() ? ShowChecked(*field)
                               : "error " + field.error().ToString());
    }
    rows.push_back(row);
    Status moved = rs.MoveNext();
    EXPECT_TRUE(moved.ok()) << moved.ToString();
    // After a failed move Eof() may stay false, and the loop would not end.
    if (!moved.ok()) break;
  }
  return rows;
}

// Cells in the order of the default columns in Write(): group, name, address, date, number.
fixture::Row AddressRow(Cell group, Cell name, Cell address, Cell date = {},
                        Cell number = {}) {
  return {group, name, address, date, number};
}

TEST_P(DaoTest, TheProgramsTwoQueries) {
  bool japanese = GetParam().sort_order == 1041;
  // Each address occurs once, so the order of the members can be checked by address alone.
  std::string path = Write({
      AddressRow("営業", "宇野", "u1@example.jp", 45296.0, int32_t{7}),
      AddressRow("ｴｲｷﾞｮｳ", "伊藤", "i1@example.jp"),
      AddressRow(std::monostate{}, "江川", "e1@example.jp"),
      AddressRow("えいぎょう", "亜希", "a1@example.jp"),
      AddressRow("営業", "伊藤", "i2@example.jp"),
      AddressRow("弌", "尾上", "o1@example.jp"),
      AddressRow("腕", "加藤", "k1@example.jp"),
      AddressRow("Sales ", "Smith", "s1@example.com"),
      AddressRow("SALES", "adams", "s2@example.com"),
      AddressRow("エイギョウ", "亜希", "a2@example.jp"),
      AddressRow(std::monostate{}, std::monostate{}, "n1@example.jp"),
  });
  std::unique_ptr<Database> db = Open(path);
  ASSERT_NE(db, nullptr);

  Result<std::unique_ptr<Recordset>> groups = db->OpenRecordset(kGroupQuery);
  ASSERT_TRUE(groups.ok()) << groups.error().ToString();
  std::vector<std::string> group_names;
  while (!(*groups)->Eof()) {
    Result<Field> field = (*groups)->Fields().Item(int16_t{0});
    ASSERT_TRUE(field.ok());
    EXPECT_EQ(field->Name(), "グループ");
    group_names.push_back(Show(field->Value()));
    ASSERT_TRUE((*groups)->MoveNext().ok());
  }
  (*groups)->Close();
  // One Null; Sales/SALES and the four spellings of eigyou are one group
  // each, spelled as their first row; kanji in JIS order under Japanese.
  std::vector<std::string> expected_groups = {kNullText, "Sales ", "ｴｲｷﾞｮｳ",
                                              "営業"};
  // 腕 belongs to the first level of JIS kanji and 弌 to the second, so 腕 comes first. By Unicode
  // value it is the other way round: 弌 is U+5F0C and 腕 is U+8155.
  if (japanese) {
    expected_groups.insert(expected_groups.end(), {"腕", "弌"});
  } else {
    expected_groups.insert(expected_groups.end(), {"弌", "腕"});
  }
  EXPECT_EQ(group_names, expected_groups);

  Result<std::unique_ptr<Recordset>> members = db->OpenRecordset(kMemberQuery);
  ASSERT_TRUE(members.ok()) << members.error().ToString();
  EXPECT_EQ((*members)->Fields().Count(), 5);
  // The names are asked in another order than the table has them, so row[2] below is the address.
  std::vector<std::vector<std::string>> rows =
      Walk(**members, {"氏名", "グループ", "アドレス"});
  std::vector<std::string> addresses;
  for (const auto& row : rows) addresses.push_back(row[2]);
  // Null sorts first, in the group and then in the name: n1 before e1. adams comes before Smith
  // although their groups are spelled SALES and "Sales ", so the name decides only because the
  // groups compare equal. a1 and a2 tie on both keys and keep their table order.
  std::vector<std::string> expected = {
      "n1@example.jp",  "e1@example.jp", "s2@example.com",
      "s1@example.com", "a1@example.jp", "a2@example.jp",
      "i1@example.jp",  "i2@example.jp", "u1@example.jp"};
  if (japanese) {
    expected.insert(expected.end(), {"k1@example.jp", "o1@example.jp"});
  } else {
    expected.insert(expected.end(), {"o1@example.jp", "k1@example.jp"});
  }
  EXPECT_EQ(addresses, expected);
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{kNullText, kNullText, "n1@example.jp"}));
  (*members)->Close();
  EXPECT_TRUE((*members)->Eof());
}

// Groups that first appear after a repeated one: the distinct rows kept
// are not the first rows of the table, and must still be read back.
TEST_P(DaoTest, GroupsInAnyTableOrderExport) {
  const Cell null = std::monostate{};
  // In B, B, A the last row has the lowest group, so n2 is delivered first, and n0 and n1 follow
  // by name. In c, c, c, b, b, a the distinct rows are the table's rows 0, 3 and 5, delivered as
  // 5, 3, 0.
  const struct {
    std::vector<Cell> groups;  // in table order; names are n0, n1, ...
    std::vector<std::string> distinct;
    std::vector<std::string> members;  // names in delivery order
  } cases[] = {
      {{"総務部", "総務部", "営業部"},
       {"営業部", "総務部"},
       {"n2", "n0", "n1"}},
      {{"B", "B", "A"}, {"A", "B"}, {"n2", "n0", "n1"}},
      {{"営業", "営業", null}, {kNullText, "営業"}, {"n2", "n0", "n1"}},
      {{"A", "A", "B"}, {"A", "B"}, {"n0", "n1", "n2"}},
      {{"x", null, "x"}, {kNullText, "x"}, {"n1", "n0", "n2"}},
      {{"c", "c", "c", "b", "b", "a"},
       {"a", "b", "c"},
       {"n5", "n3", "n4", "n0", "n1", "n2"}},
  };
  for (const auto& c : cases) {
    std::vector<fixture::Row> rows;
    for (size_t i = 0; i < c.groups.size(); ++i) {
      // Name and address carry the same row number, so the check below notices a name delivered
      // with another row's address.
      rows.push_back(AddressRow(c.groups[i], "n" + std::to_string(i),
                                "a" + std::to_string(i) + "@x"));
    }
    // Every round writes to the same path; the database and recordsets of the round before have
    // been destroyed by then.
    std::unique_ptr<Database> db = Open(Write(rows));
    ASSERT_NE(db, nullptr);
    Result<std::unique_ptr<Recordset>> groups = db->OpenRecordset(kGroupQuery);
    ASSERT_TRUE(groups.ok()) << groups.error().ToString();
    std::vector<std::string> distinct;
    for (const auto& row : Walk(**groups, {"グループ"}))
      distinct.push_back(row[0]);
    EXPECT_EQ(distinct, c.distinct) << c.distinct.size();
    Result<std::unique_ptr<Recordset>> members =
        db->OpenRecordset(kMemberQuery);
    ASSERT_TRUE(members.ok()) << members.error().ToString();
    std::vector<std::string> names;
    for (const auto& row : Walk(**members, {"氏名", "アドレス"})) {
      names.push_back(row[0]);
      // Drops the leading n: the name n2 must come with the address a2@x.
      EXPECT_EQ(row[1], "a" + row[0].substr(1) + "@x");
    }
    EXPECT_EQ(names, c.members);
  }
}

TEST_P(DaoTest, FieldsReadTheCurrentRowAndRenderOtherTypes) {
  // A date is a count of days from 1899-12-30 with the time as a fraction: 45296 is 2024-01-05 and
  // the added 0.5 is noon.
  std::string path = Write({
      AddressRow("b", "x", "1", 45296.0 + 0.5, int32_t{-3}),
      AddressRow("a", "y", "2", std::monostate{}, int32_t{2147483647}),
  });
  std::unique_ptr<Database> db = Open(path);
  ASSERT_NE(db, nullptr);
  // Lower-case keywords and table name, a bracketed column, and a sort column that is not
  // selected. Descending order puts the row of group b first.
  Result<std::unique_ptr<Recordset>> rs = db->OpenRecordset(
      "select 番号, [登録日], 氏名 from id_table order by グループ desc");
  ASSERT_TRUE(rs.ok()) << rs.error().ToString();
  Result<Field> number = (*rs)->Fields().Item("番号");
  // Positions count the selected columns, not the table's: 登録日 is 1 here but 3 in the table.
  Result<Field> date = (*rs)->Fields().Item(int16_t{1});
  ASSERT_TRUE(number.ok() && date.ok());
  EXPECT_EQ(ShowChecked(*number), "-3");
  EXPECT_EQ(ShowChecked(*date), "2024/01/05 12:00:00");
  ASSERT_TRUE((*rs)->MoveNext().ok());
  // The same Field objects now read the second row.
  EXPECT_EQ(ShowChecked(*number), "2147483647");
  EXPECT_EQ(ShowChecked(*date), kNullText);
  // Moving off the last row succeeds and only sets Eof(); it is the next move, checked at the end,
  // that fails with 3021.
  ASSERT_TRUE((*rs)->MoveNext().ok());
  EXPECT_TRUE((*rs)->Eof());
  // The Field objects still exist, but there is no current row to read, so both kinds of read
  // fail.
  for (const Result<VariantView>& past : {number->View(), date->View()}) {
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error().number(), 3021);
  }
  Result<Variant> past = number->Value();
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error().number(), 3021);
  Status moved = (*rs)->MoveNext();
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().number(), 3021);
}

TEST_P(DaoTest, RecordsetOutlivesItsDatabase) {
  std::string path =
      Write({AddressRow("b", "x", "1"), AddressRow("a", "y", "2")});
  std::unique_ptr<Database> db = Open(path);
  ASSERT_NE(db, nullptr);
  Result<std::unique_ptr<Recordset>> sorted = db->OpenRecordset(kMemberQuery);
  // One recordset with ORDER BY and one without, so that both sorted rows and rows in table order
  // are read after the database is gone.
  Result<std::unique_ptr<Recordset>> streamed =
      db->OpenRecordset("SELECT * FROM ID_TABLE");
  ASSERT_TRUE(sorted.ok() && streamed.ok());
  // No row has been read yet; all the reading below happens without the database.
  db.reset();
  EXPECT_EQ(Walk(**sorted, {"アドレス"}),
            (std::vector<std::vector<std::string>>{{"2"}, {"1"}}));
  EXPECT_EQ(Walk(**streamed, {"アドレス"}),
            (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
}

TEST_P(DaoTest, EmptyTableAndFailures) {
  std::string path = Write({});
  std::unique_ptr<Database> db = Open(path);
  ASSERT_NE(db, nullptr);
  // A table without rows is not an error: the recordset opens and has Eof() true at once.
  for (const char* sql : {kGroupQuery, kMemberQuery}) {
    Result<std::unique_ptr<Recordset>> rs = db->OpenRecordset(sql);
    ASSERT_TRUE(rs.ok()) << rs.error().ToString();
    EXPECT_TRUE((*rs)->Eof()) << sql;
  }

  // Columns are resolved when the query opens, even on this empty table, and a column named only
  // in ORDER BY counts too, as 名前 does.
  struct {
    const char* sql;
    int number;
  } cases[] = {
      {"SELECT * FROM NO_TABLE ORDER BY グループ", 3078},
      {"SELECT DISTINCT 部署 FROM ID_TABLE ORDER BY 部署", 3061},
      {"SELECT * FROM ID_TABLE ORDER BY グループ,名前", 3061},
      {"SELECT * FROM ID_TABLE ORDER BY", 3138},
      // Syntax is checked before the table is looked for.
      {"SELECT * FROM NO_TABLE ORDER BY", 3138},
  };
  for (const auto& c : cases) {
    Result<std::unique_ptr<Recordset>> rs = db->OpenRecordset(c.sql);
    ASSERT_FALSE(rs.ok()) << c.sql;
    EXPECT_EQ(rs.error().number(), c.number)
        << c.sql << ": " << rs.error().ToString();
  }

  Result<std::unique_ptr<Recordset>> rs = db->OpenRecordset(kMemberQuery);
  ASSERT_TRUE(rs.ok());
  // Column lookup does not fold half-width kana into full-width, although the collation groups
  // ｴｲｷﾞｮｳ with エイギョウ.
  EXPECT_EQ((*rs)->Fields().Item("ｱﾄﾞﾚｽ").error().number(), 3265);
  EXPECT_EQ((*rs)->Fields().Item("住所").error().number(), 3265);
  // Five columns take positions 0 to 4, so 5 is the first one out of range.
  EXPECT_EQ((*rs)->Fields().Item(int16_t{5}).error().number(), 3265);
  EXPECT_EQ((*rs)->Fields().Item(int16_t{-1}).error().number(), 3265);
  EXPECT_TRUE((*rs)->Fields().Item("アドレス").ok());
}

// SELECT * does not name アドレス and both sort columns exist, so the query opens and delivers its
// row. The absence shows only when the field is looked up, as 3265 and not 3061.
TEST_P(DaoTest, MissingColumnOfTheMemberPassFailsOnItsFirstRow) {
  std::string path = Write(
      {{"g", "n"}}, {{"グループ", Kind::kText, 50}, {"氏名", Kind::kText, 50}});
  std::unique_ptr<Database> db = Open(path);
  ASSERT_NE(db, nullptr);
  Result<std::unique_ptr<Recordset>> rs = db->OpenRecordset(kMemberQuery);
  ASSERT_TRUE(rs.ok()) << rs.error().ToString();
  ASSERT_FALSE((*rs)->Eof());
  EXPECT_EQ(Show((*rs)->Fields().Item("氏名")->Value()), "n");
  Result<Field> address = (*rs)->Fields().Item("アドレス");
  ASSERT_FALSE(address.ok());
  EXPECT_EQ(address.error().number(), 3265);
}

// Both formats are paired with both sort orders, so a difference in results can be laid to one or
// the other.
INSTANTIATE_TEST_SUITE_P(
    Formats, DaoTest,
    testing::Values(FileKind{"Jet3_932_Japanese", Format::kJet3, 932, 1041},
                    FileKind{"Jet4_Japanese", Format::kJet4, 1252, 1041},
                    FileKind{"Jet4_General", Format::kJet4, 1252, 1033},
                    FileKind{"Jet3_932_General", Format::kJet3, 932, 1033}),
    [](const testing::TestParamInfo<FileKind>& info) {
      // GoogleTest appends this to the test name, so it must be unique and hold only letters,
      // digits and underscores.
      return info.param.name;
    });

TEST(DBEngineTest, OpenDatabaseReportsTheReadersErrors) {
  DBEngine engine;
  test_support::TempDir dir;
  Result<std::unique_ptr<Database>> db =
      engine.OpenDatabase((dir / "none.MDB").string());
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().number(), 3024);
  {
    // The inner block closes the stream, so the bytes are in the file before the engine opens it.
    std::ofstream junk(dir / "junk.MDB", std::ios::binary);
    junk << std::string(4096, 'x');
  }
  db = engine.OpenDatabase((dir / "junk.MDB").string());
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().number(), 3343);
}

// A real Access 97 file: GUIDs reach the program in the same text as the
// reference dump, and the member-style walk visits every row.
TEST(DBEngineTest, RealFileGuidsMatchTheReferenceDump) {
  // Names the folder of the dump and, with .mdb added, the database itself.
  const std::string base = std::string(KESTROVA_FIXTURES_DIR) +
                           "/real/jackcess__V1997__testIndexCodesV1997";
  std::ifstream schema(base + "/_schema.txt");
  ASSERT_TRUE(schema.good()) << base;
  // Find a table with a GUID column:
  // "table<TAB>position<TAB>name<TAB>type<TAB>size".
  std::string line, table, column;
  int position = 0;
  while (std::getline(schema, line)) {
    std::istringstream fields(line);
    std::string t, p, n, type;
    std::getline(fields, t, '\t');
    std::getline(fields, p, '\t');
    std::getline(fields, n, '\t');
    std::getline(fields, type, '\t');
    // Either type name marks a GUID column; the first one in the schema is used.
    if (type == "repid" || type == "guid") {
      table = t;
      column = n;
      position = std::stoi(p);
      break;
    }
  }
  ASSERT_FALSE(table.empty()) << "no GUID column in " << base;

  std::vector<std::string> reference;
  std::ifstream dump(base + "/" + table + ".tsv");
  while (std::getline(dump, line)) {
    std::istringstream fields(line);
    std::string field;
    // Positions in the schema count from 1: for position 3 the loop reads three fields and leaves
    // the third in `field`.
    for (int i = 0; i < position; ++i) std::getline(fields, field, '\t');
    // \N marks a Null in the dump; it is left out here as Nulls are left out of `guids` below.
    if (field != "\\N") reference.push_back(field);
  }
  // Two empty lists would compare equal and prove nothing.
  ASSERT_FALSE(reference.empty());

  DBEngine engine;
  Result<std::unique_ptr<Database>> db = engine.OpenDatabase(base + ".mdb");
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  // The brackets allow names with spaces or other special characters. Without ORDER BY the rows
  // must come in the order of the dump, as the final comparison is by position.
  Result<std::unique_ptr<Recordset>> rs =
      (*db)->OpenRecordset("SELECT [" + column + "] FROM [" + table + "]");
  ASSERT_TRUE(rs.ok()) << rs.error().ToString();
  std::vector<std::string> guids;
  while (!(*rs)->Eof()) {
    Result<Variant> v = (*rs)->Fields().Item(int16_t{0})->Value();
    ASSERT_TRUE(v.ok());
    if (!v->IsNull()) guids.push_back(v->text());
    ASSERT_TRUE((*rs)->MoveNext().ok());
  }
  EXPECT_EQ(guids, reference);
}

}  // namespace
}  // namespace kestrova::dao
