// Linked tables: the real files Access wrote, and front and back ends made
// by the fixture writer, followed through the catalog lookup.

#include "engine/jet/link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/jet/testing/jet_testing.h"
#include "fixture/mdb_writer.h"
#include "testing/test_seed.h"
#ifdef _WIN32
#include "text/wide.h"
#endif

namespace kestrova::jet {
namespace {

namespace fs = std::filesystem;
using test::ErrorOf;
using test::ReadAll;
using test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path kLinksDir = fs::path(KESTROVA_FIXTURES_DIR) / "links";

// The rows of a table as "v1|v2" lines, Null as \N.
std::vector<std::string> Lines(const std::vector<std::vector<Value>>& rows) {
  std::vector<std::string> lines;
  for (const auto& row : rows) {
    std::string line;
    for (const Value& value : row) {
      if (!line.empty()) line += "|";
      if (value.kind == Value::Kind::kNull)
        line += "\\N";
      else if (value.kind == Value::Kind::kText)
        line += value.text;
      else
        line += std::to_string(value.integer);
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ColumnNames(Table& table) {
  std::vector<std::string> names;
  for (const Column& column : table.columns()) names.push_back(column.name);
  return names;
}

// The linker's Table2 names Z:\jackcess_test\linkeeTest.accdb; the test
// puts that file where the fixture folder keeps it.
OpenOptions RealLinkee() {
  OpenOptions options;
  options.link_path = [](std::string_view stored,
                         std::string_view) -> Result<std::string> {
    if (stored == "Z:\\jackcess_test\\linkeeTest.accdb")
      return (kLinksDir / "jackcess__linkeeTest.accdb").string();
    return MakeError(ErrorNumber::kInvalidPath, stored);
  };
  return options;
}

TEST(RealLinkTest, AccessLinkReadsTheOtherFilesTable) {
  auto file = JetFile::Open(
      (kLinksDir / "jackcess__V2007__linkerTestV2007.accdb").string(),
      RealLinkee());
  ASSERT_TRUE(file.ok()) << file.error().ToString();
  ASSERT_TRUE((*file)->UserTableNames().ok());
  EXPECT_THAT(*(*file)->UserTableNames(), ::testing::ElementsAre("Table1"));
  auto links = (*file)->LinkedTables();
  ASSERT_TRUE(links.ok());
  ASSERT_EQ(links->size(), 1u);
  EXPECT_EQ((*links)[0].name, "Table2");
  EXPECT_EQ((*links)[0].kind, LinkKind::kAccess);
  EXPECT_EQ((*links)[0].source, "Z:\\jackcess_test\\linkeeTest.accdb");
  EXPECT_EQ((*links)[0].foreign_name, "Table1");

  // Through the link: the linkee's Table1 (bar), not the linker's (foo);
  // the name is found as the catalog finds names, in any letter case.
  for (const char* name : {"Table2", "TABLE2", "table2"}) {
    SCOPED_TRACE(name);
    auto table = (*file)->OpenTable(name);
    ASSERT_TRUE(table.ok()) << table.error().ToString();
    EXPECT_THAT(ColumnNames(**table), ::testing::ElementsAre("ID", "Field1"));
    auto rows = ReadAll(**file, name);
    ASSERT_TRUE(rows.ok());
    EXPECT_THAT(Lines(*rows), ::testing::ElementsAre("1|bar"));
  }
  auto local = ReadAll(**file, "Table1");
  ASSERT_TRUE(local.ok());
  EXPECT_THAT(Lines(*local), ::testing::ElementsAre("1|foo"));
}

TEST(RealLinkTest, DriveLetterWithoutAMapIsNotAPathHere) {
  auto file = JetFile::Open(
      (kLinksDir / "jackcess__V2007__linkerTestV2007.accdb").string());
  ASSERT_TRUE(file.ok());
  auto table = (*file)->OpenTable("Table2");
  ASSERT_EQ(ErrorOf(table), 3044);
  EXPECT_THAT(table.error().description(),
              HasSubstr("'Z:\\jackcess_test\\linkeeTest.accdb' は正しいパス"));
  EXPECT_THAT(table.error().description(), HasSubstr("'Table2'"));
}

TEST(RealLinkTest, OdbcLinkIsRefusedNamingOnlyTheDataSource) {
  auto file = JetFile::Open(
      (kLinksDir / "jackcess__V2007__odbcLinkerTestV2007.accdb").string());
  ASSERT_TRUE(file.ok());
  auto links = (*file)->LinkedTables();
  ASSERT_TRUE(links.ok());
  ASSERT_EQ(links->size(), 1u);
  EXPECT_EQ((*links)[0].kind, LinkKind::kOdbc);
  EXPECT_EQ((*links)[0].source, "Magnapinna");
  EXPECT_EQ((*links)[0].foreign_name, "dbo.Ordrar");

  auto table = (*file)->OpenTable("Ordrar");
  ASSERT_EQ(ErrorOf(table), 3151);
  EXPECT_THAT(table.error().description(), HasSubstr("'Magnapinna'"));
  EXPECT_THAT(table.error().description(), HasSubstr("'Ordrar'"));
  EXPECT_THAT(table.error().description(), Not(HasSubstr("DummyPassword")));
  EXPECT_THAT(table.error().description(), Not(HasSubstr("PWD")));
  EXPECT_THAT(table.error().description(), Not(HasSubstr("safexit")));
}

// Front and back ends made by the fixture writer.

fixture::TableModel Addresses(std::vector<fixture::Row> rows) {
  fixture::TableModel table;
  table.name = "ID_TABLE";
  table.columns = {{"グループ", fixture::Kind::kText, 50},
                   {"氏名", fixture::Kind::kText, 50},
                   {"番号", fixture::Kind::kLong}};
  table.rows = std::move(rows);
  return table;
}

fixture::DatabaseModel Model(fixture::Format format) {
  fixture::DatabaseModel model;
  model.format = format;
  if (format == fixture::Format::kJet3) {
    model.code_page = 932;
    model.sort_order = 1041;
  }
  return model;
}

fixture::LinkModel Link(std::string name, std::string database,
                        std::string foreign_name,
                        std::optional<std::string> connect = std::nullopt) {
  fixture::LinkModel link;
  link.name = std::move(name);
  link.database = std::move(database);
  link.foreign_name = std::move(foreign_name);
  link.connect = std::move(connect);
  return link;
}

void Write(const fixture::DatabaseModel& model, const fs::path& path) {
  fs::create_directories(path.parent_path());
  const Status status =
      fixture::WriteDatabase(model, test_support::Utf8String(path));
  ASSERT_TRUE(status.ok()) << status.ToString();
}

const std::vector<fixture::Row> kBackRows = {
    {"営業", "山田 太郎", int32_t{1}},
    {std::monostate(), "鈴木", int32_t{2}},
    {"総務", "", int32_t{3}},
};
const std::vector<std::string> kBackLines = {"営業|山田 太郎|1", "\\N|鈴木|2",
                                             "総務||3"};

TEST(WrittenLinkTest, FrontEndReadsTheBackEndInEitherFormat) {
  using fixture::Format;
  const struct {
    const char* what;
    Format front;
    Format back;
    bool relative;
    const char* back_folder;  // below the temporary folder
  } cases[] = {
      {"Jet4 to Jet4, absolute", Format::kJet4, Format::kJet4, false, "data"},
      {"Jet3 to Jet3, relative", Format::kJet3, Format::kJet3, true, "data"},
      {"Jet3 to Jet4, absolute", Format::kJet3, Format::kJet4, false, "data"},
      {"Jet4 to Jet3, relative", Format::kJet4, Format::kJet3, true, "data"},
      {"Jet4, Japanese folder", Format::kJet4, Format::kJet4, true,
       "共有/住所録"},
      {"Jet3, Japanese folder, absolute", Format::kJet3, Format::kJet4, false,
       "共有/住所録"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path back_path =
        dir / (std::string(c.back_folder) + "/バックエンド.mdb");
    fixture::DatabaseModel back = Model(c.back);
    back.tables.push_back(Addresses(kBackRows));
    Write(back, back_path);

    // Stored as Windows writes a path: backslashes, and for an absolute
    // one a drive letter, which the test's seam puts in its folder.
    std::string stored = (c.relative ? std::string() : std::string("Z:\\")) +
                         c.back_folder + "/バックエンド.mdb";
    for (char& ch : stored) {
      if (ch == '/') ch = '\\';
    }
    fixture::DatabaseModel front = Model(c.front);
    front.links.push_back(Link("ID_TABLE", stored, "id_table"));
    const fs::path front_path = dir / "Kestrova.MDB";
    Write(front, front_path);

    OpenOptions options;
    options.link_path = MapLinkPrefixes({{"Z:", dir.path().string()}});
    auto file = JetFile::Open(front_path.string(), options);
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    EXPECT_TRUE((*file)->UserTableNames()->empty());
    auto rows = ReadAll(**file, "ID_TABLE");
    ASSERT_TRUE(rows.ok()) << rows.error().ToString();
    EXPECT_EQ(Lines(*rows), kBackLines);
    auto table = (*file)->OpenTable("id_table");
    ASSERT_TRUE(table.ok());
    EXPECT_EQ((*table)->sort_order(), back.sort_order);
  }
}

// The rows of the decoy that stands where a link read on the wrong drive
// would lead.
const std::vector<fixture::Row> kDecoyRows = {{"偽物", "C: の表", int32_t{9}}};

// The front end links ID_TABLE to \\fileserver\共有\中継.mdb, which links
// it on to \住所録\back.mdb: the share's own file, not the one of that
// name at the root of C:, the front end's drive.
TEST(WrittenLinkTest, RootedLinkInAFileOnAShareReadsThatShare) {
  TempDir dir;
  const fs::path drive_c = dir / "c";
  const fs::path share = dir / "share";
  fixture::DatabaseModel front = Model(fixture::Format::kJet4);
  front.links.push_back(
      Link("ID_TABLE", "\\\\fileserver\\共有\\中継.mdb", "ID_TABLE"));
  const fs::path front_path = drive_c / "A_NEW" / "KESTROVA" / "Kestrova.MDB";
  Write(front, front_path);
  fixture::DatabaseModel relay = Model(fixture::Format::kJet3);
  relay.links.push_back(Link("ID_TABLE", "\\住所録\\back.mdb", "ID_TABLE"));
  Write(relay, share / test_support::Utf8Path("中継.mdb"));
  fixture::DatabaseModel decoy = Model(fixture::Format::kJet4);
  decoy.tables.push_back(Addresses(kDecoyRows));
  Write(decoy, drive_c / test_support::Utf8Path("住所録/back.mdb"));
  const fs::path back_path = share / test_support::Utf8Path("住所録/back.mdb");

  OpenOptions options;
  options.link_path = MapLinkPrefixes(
      {{"C:", test_support::Utf8String(drive_c)},
       {"\\\\fileserver\\共有", test_support::Utf8String(share)}});
  auto read = [&] {
    auto file = JetFile::Open(test_support::Utf8String(front_path), options);
    if (!file.ok())
      return Result<std::vector<std::vector<Value>>>(file.error());
    return ReadAll(**file, "ID_TABLE");
  };
  // Without the share's folder, the error names the path stored and the
  // share's file it led to.
  auto missing = read();
  ASSERT_EQ(ErrorOf(missing), 3044);
  EXPECT_THAT(
      missing.error().description(),
      HasSubstr("'\\住所録\\back.mdb' (" + test_support::Utf8String(share) +
                "/住所録/back.mdb) は正しいパスではありません。"));

  fixture::DatabaseModel back = Model(fixture::Format::kJet4);
  back.tables.push_back(Addresses(kBackRows));
  Write(back, back_path);
  auto rows = read();
  ASSERT_TRUE(rows.ok()) << rows.error().ToString();
  EXPECT_EQ(Lines(*rows), kBackLines);
}

#ifdef _WIN32
std::string WithBackslashes(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// A holder named in \\?\ form, whose paths Windows takes as they are, not
// taking out "..": its ..\ link is read all the same.
TEST(WrittenLinkTest, DotDotLinkInAVerbatimHolderIsRead) {
  TempDir dir;
  const std::string folder = WithBackslashes(dir.Utf8());
  ASSERT_TRUE(folder.size() > 2 && folder[1] == ':') << folder;
  fixture::DatabaseModel front = Model(fixture::Format::kJet4);
  front.links.push_back(
      Link("ID_TABLE", "\\\\?\\" + folder + "\\中継\\中継.mdb", "ID_TABLE"));
  Write(front, dir / "Kestrova.MDB");
  fixture::DatabaseModel relay = Model(fixture::Format::kJet3);
  relay.links.push_back(Link("ID_TABLE", "..\\住所録\\back.mdb", "ID_TABLE"));
  Write(relay, dir / "中継/中継.mdb");
  fixture::DatabaseModel back = Model(fixture::Format::kJet4);
  back.tables.push_back(Addresses(kBackRows));
  Write(back, dir / "住所録/back.mdb");

  auto file = JetFile::Open(folder + "\\Kestrova.MDB");
  ASSERT_TRUE(file.ok()) << file.error().ToString();
  auto rows = ReadAll(**file, "ID_TABLE");
  ASSERT_TRUE(rows.ok()) << rows.error().ToString();
  EXPECT_EQ(Lines(*rows), kBackLines);
}
#endif

// A front end whose link `ID_TABLE` is made by `link`, opened with the
// link path rules of this system; the error of reading it.
struct Linked {
  TempDir dir;
  fs::path front_path;

  Result<std::vector<std::vector<Value>>> Read(
      const std::vector<fixture::LinkModel>& links,
      fixture::Format format = fixture::Format::kJet4) {
    fixture::DatabaseModel front = Model(format);
    front.links = links;
    front_path = dir / "front.mdb";
    Write(front, front_path);
    auto file = JetFile::Open(front_path.string());
    if (!file.ok()) return file.error();
    return ReadAll(**file, "ID_TABLE");
  }
};

TEST(WrittenLinkTest, ErrorsNameTheLinkAndThePathToFix) {
  const struct {
    const char* what;
    std::function<void(const fs::path& dir)> prepare;
    fixture::LinkModel link;
    int number;
    std::vector<std::string> in_text;
  } cases[] = {
      {"no such file",
       [](const fs::path&) {},
       Link("ID_TABLE", "missing.mdb", "ID_TABLE"),
       3024,
       {"ファイル 'missing.mdb", "が見つかりません", "'ID_TABLE'"}},
      {"no such folder",
       [](const fs::path&) {},
       Link("ID_TABLE", "nowhere\\back.mdb", "ID_TABLE"),
       3044,
       {"'nowhere\\back.mdb", "は正しいパスではありません"}},
      {"a folder, not a file",
       [](const fs::path& d) { fs::create_directory(d / "back.mdb"); },
       Link("ID_TABLE", "back.mdb", "ID_TABLE"),
       3044,
       {"'back.mdb"}},
      {"not a database",
       [](const fs::path& d) {
         test::WriteBytes(d / "back.mdb", std::string(4096, 'x'));
       },
       Link("ID_TABLE", "back.mdb", "ID_TABLE"),
       3343,
       {"'back.mdb", "データベースの形式を認識できません"}},
      {"table missing there",
       [](const fs::path& d) {
         fixture::DatabaseModel back = Model(fixture::Format::kJet4);
         back.tables.push_back(Addresses(kBackRows));
         Write(back, d / "back.mdb");
       },
       Link("ID_TABLE", "back.mdb", "住所録"),
       3078,
       {"入力テーブルまたはクエリ '住所録' が見つかりません", "'back.mdb"}},
      {"no database named",
       [](const fs::path&) {},
       Link("ID_TABLE", "", "ID_TABLE"),
       3044,
       {"'ID_TABLE'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Linked linked;
    c.prepare(linked.dir.path());
    auto rows = linked.Read({c.link});
    ASSERT_EQ(ErrorOf(rows), c.number)
        << (rows.ok() ? "" : rows.error().ToString());
    for (const std::string& text : c.in_text)
      EXPECT_THAT(rows.error().description(), HasSubstr(text));
  }
}

TEST(WrittenLinkTest, PasswordOfTheConnectMustMatchTheBackEnds) {
  using fixture::Format;
  const struct {
    const char* what;
    Format back_format;
    std::optional<std::string> back_password;
    std::optional<std::string> connect;
    int number;  // 0: the rows are read
  } cases[] = {
      {"right password, Jet4", Format::kJet4, "秘密pw", ";PWD=秘密pw", 0},
      {"right password, Jet3", Format::kJet3, "Secret", "MS Access;PWD=Secret",
       0},
      {"letter case counts", Format::kJet4, "Secret", ";PWD=secret", 3031},
      {"wrong password, Jet3", Format::kJet3, "Secret", ";PWD=Other", 3031},
      {"no password given", Format::kJet4, "Secret", std::nullopt, 3031},
      {"empty Connect", Format::kJet3, "Secret", "", 3031},
      {"password given, none needed", Format::kJet4, std::nullopt,
       ";PWD=Secret", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Linked linked;
    fixture::DatabaseModel back = Model(c.back_format);
    back.password = c.back_password;
    back.tables.push_back(Addresses(kBackRows));
    Write(back, linked.dir / "back.mdb");
    auto rows =
        linked.Read({Link("ID_TABLE", "back.mdb", "ID_TABLE", c.connect)});
    ASSERT_EQ(ErrorOf(rows), c.number)
        << (rows.ok() ? "" : rows.error().ToString());
    if (c.number == 0) {
      EXPECT_EQ(Lines(*rows), kBackLines);
      continue;
    }
    EXPECT_THAT(rows.error().description(), HasSubstr("パスワード"));
    EXPECT_THAT(rows.error().description(), HasSubstr("'back.mdb"));
    for (const std::string secret : {"Secret", "secret", "Other"})
      EXPECT_THAT(rows.error().description(), Not(HasSubstr(secret)));
  }
}

TEST(WrittenLinkTest, ChainsAreFollowedAFewLinksAndLoopsFail) {
  // files[i] links ID_TABLE to files[i + 1]; the last holds the table.
  auto chain = [](const fs::path& dir, int links) {
    for (int i = 0; i < links; ++i) {
      fixture::DatabaseModel model =
          Model(i % 2 == 0 ? fixture::Format::kJet3 : fixture::Format::kJet4);
      // Relative to the folder of the file that holds each link.
      model.links.push_back(Link(
          "ID_TABLE", "..\\f" + std::to_string(i + 1) + "\\f.mdb", "ID_TABLE"));
      Write(model, dir / ("f" + std::to_string(i)) / "f.mdb");
    }
    fixture::DatabaseModel last = Model(fixture::Format::kJet4);
    last.tables.push_back(Addresses(kBackRows));
    Write(last, dir / ("f" + std::to_string(links)) / "f.mdb");
    return JetFile::Open((dir / "f0" / "f.mdb").string());
  };
  for (int links = 1; links <= kMaxLinkSteps + 1; ++links) {
    SCOPED_TRACE(links);
    TempDir dir;
    auto file = chain(dir.path(), links);
    ASSERT_TRUE(file.ok());
    auto rows = ReadAll(**file, "ID_TABLE");
    if (links <= kMaxLinkSteps) {
      ASSERT_TRUE(rows.ok()) << rows.error().ToString();
      EXPECT_EQ(Lines(*rows), kBackLines);
    } else {
      EXPECT_EQ(ErrorOf(rows), 3078);
    }
  }

  // Two files that link to each other, and a file linking to itself.
  TempDir dir;
  fixture::DatabaseModel a = Model(fixture::Format::kJet4);
  a.links.push_back(Link("ID_TABLE", "b.mdb", "T"));
  Write(a, dir / "a.mdb");
  fixture::DatabaseModel b = Model(fixture::Format::kJet3);
  b.links.push_back(Link("T", "a.mdb", "ID_TABLE"));
  b.links.push_back(Link("SELF", "b.mdb", "self"));
  Write(b, dir / "b.mdb");
  for (const auto& [path, table] : {std::pair{dir / "a.mdb", "ID_TABLE"},
                                    std::pair{dir / "b.mdb", "SELF"}}) {
    auto file = JetFile::Open(path.string());
    ASSERT_TRUE(file.ok());
    auto rows = ReadAll(**file, table);
    ASSERT_EQ(ErrorOf(rows), 3078);
    EXPECT_THAT(rows.error().description(), HasSubstr("循環"));
  }
}

TEST(WrittenLinkTest, LinksWeDoNotReadAreRefusedWithoutTheirPassword) {
  fixture::LinkModel odbc;
  odbc.name = "ID_TABLE";
  odbc.kind = fixture::LinkModel::Kind::kOdbc;
  odbc.connect = "DSN=住所サーバ;UID=admin;PWD=hunter2;DATABASE=addr";
  odbc.foreign_name = "dbo.addresses";
  const struct {
    const char* what;
    fixture::LinkModel link;
    int number;
    std::string named;
    LinkKind kind;
  } cases[] = {
      {"ODBC", odbc, 3151, "'住所サーバ'", LinkKind::kOdbc},
      {"Excel",
       Link("ID_TABLE", "C:\\data\\book.xls", "Sheet1$",
            "Excel 8.0;HDR=YES;PWD=hunter2"),
       3170, "'Excel 8.0'", LinkKind::kDriver},
      {"Text", Link("ID_TABLE", "C:\\data", "addr.csv", "Text;FMT=Delimited"),
       3170, "'Text'", LinkKind::kDriver},
      {"ODBC through type 6",
       Link("ID_TABLE", "", "t", "ODBC;DSN=dsn1;PWD=hunter2"), 3151, "'dsn1'",
       LinkKind::kOdbc},
  };
  for (const auto& c : cases) {
    for (fixture::Format format :
         {fixture::Format::kJet3, fixture::Format::kJet4}) {
      SCOPED_TRACE(c.what);
      Linked linked;
      auto rows = linked.Read({c.link}, format);
      ASSERT_EQ(ErrorOf(rows), c.number);
      EXPECT_THAT(rows.error().description(), HasSubstr(c.named));
      EXPECT_THAT(rows.error().description(), HasSubstr("'ID_TABLE'"));
      EXPECT_THAT(rows.error().description(), Not(HasSubstr("hunter2")));
      auto file = JetFile::Open(linked.front_path.string());
      ASSERT_TRUE(file.ok());
      auto links = (*file)->LinkedTables();
      ASSERT_TRUE(links.ok());
      ASSERT_EQ(links->size(), 1u);
      EXPECT_EQ((*links)[0].kind, c.kind);
      EXPECT_EQ("'" + (*links)[0].source + "'", c.named);
      EXPECT_THAT((*links)[0].source, Not(HasSubstr("hunter2")));
    }
  }
}

// Every spelling of a Connect string that holds a password, on every
// text the link can give: the kind and number the spelling leads to, the
// name it may show, and never the password.
TEST(WrittenLinkTest, NoTextShowsThePasswordWhateverTheConnectLooksLike) {
  constexpr const char* kPlain = "Himitsu81";
  constexpr const char* kWrapped = "Him;itsu81";
  const struct {
    const char* connect;
    const char* database;  // the link's Database column
    int number;            // 0: as the back end's state gives it
    const char* shown;     // in the listing, and quoted in the text
    const char* password;  // the back end's, for a link that is followed
  } forms[] = {
      {"PWD=Himitsu81", "back.mdb", 3170, "", nullptr},
      {"PWD=Himitsu81;DATABASE=back.mdb", "back.mdb", 3170, "", nullptr},
      {" PWD=Himitsu81", "back.mdb", 3170, "", nullptr},
      {"MS Access PWD=Himitsu81", "back.mdb", 3170, "", nullptr},
      {"pwd=Himitsu81;UID=admin", "back.mdb", 3170, "", nullptr},
      {"Excel 8.0;PWD=Himitsu81", "back.mdb", 3170, "Excel 8.0", nullptr},
      {"ODBC;DSN=住所;UID=Himitsu81;PWD=Himitsu81", "", 3151, "住所", nullptr},
      {"ODBC;DSN=住所 PWD=Himitsu81", "", 3151, "", nullptr},
      {";DATABASE=back.mdb PWD=Himitsu81", "", 3024, "", nullptr},
      {"MS Access;PWD=Himitsu81", "back.mdb", 0, "back.mdb", kPlain},
      {";pwd=Himitsu81", "back.mdb", 0, "back.mdb", kPlain},
      {"; PWD=Himitsu81", "back.mdb", 0, "back.mdb", kPlain},
      {";UID=Himitsu81;PWD=Himitsu81;", "back.mdb", 0, "back.mdb", kPlain},
      {"MS ACCESS;Pwd=Himitsu81;DATABASE=other.mdb", "back.mdb", 0, "back.mdb",
       kPlain},
      {";DATABASE=back.mdb;PWD=Himitsu81", "", 0, "back.mdb", kPlain},
      {";PWD={Him;itsu81}", "back.mdb", 0, "back.mdb", kWrapped},
      {";PWD=\"Him;itsu81\"", "back.mdb", 0, "back.mdb", kWrapped},
      {"MS Access;PWD='Him;itsu81'", "back.mdb", 0, "back.mdb", kWrapped},
  };
  // What the back end is, for a link that is followed: the number, and
  // a back end at "back.mdb" made with the link's own password.
  using Prepare =
      std::function<void(const fs::path& dir, const std::string& password)>;
  auto back_end = [](const char* table, std::optional<std::string> password) {
    return [=](const fs::path& dir, const std::string& given) {
      fixture::DatabaseModel back = Model(fixture::Format::kJet4);
      back.password = password ? *password : given;
      fixture::TableModel rows = Addresses(kBackRows);
      rows.name = table;
      back.tables.push_back(rows);
      Write(back, dir / "back.mdb");
    };
  };
  const struct {
    const char* what;
    Prepare prepare;
    int number;
    bool names_target = true;  // false: the text names only the link
  } states[] = {
      {"no such file", [](const fs::path&, const std::string&) {}, 3024},
      {"a folder",
       [](const fs::path& d, const std::string&) {
         fs::create_directory(d / "back.mdb");
       },
       3044},
      {"not a database",
       [](const fs::path& d, const std::string&) {
         test::WriteBytes(d / "back.mdb", std::string(8192, 'x'));
       },
       3343},
      {"damaged",
       [&](const fs::path& d, const std::string& given) {
         back_end("ID_TABLE", std::nullopt)(d, given);
         fs::resize_file(d / "back.mdb", 4096);
       },
       3049},
      {"table missing there", back_end("他の表", std::nullopt), 3078},
      {"another password", back_end("ID_TABLE", "Other123"), 3031},
      {"a loop back to the front end",
       [](const fs::path& d, const std::string&) {
         fixture::DatabaseModel back = Model(fixture::Format::kJet3);
         back.links.push_back(Link("ID_TABLE", "front.mdb", "ID_TABLE"));
         Write(back, d / "back.mdb");
       },
       3078, false},
      {"read", back_end("ID_TABLE", std::nullopt), 0},
  };
  for (const auto& form : forms) {
    for (const auto& state : states) {
      SCOPED_TRACE(std::string(form.connect) + " / " + state.what);
      Linked linked;
      state.prepare(linked.dir.path(),
                    form.password != nullptr ? form.password : "");
      fixture::LinkModel link =
          Link("ID_TABLE", form.database, "ID_TABLE", form.connect);
      if (*form.database == '\0') link.database = std::nullopt;
      auto rows = linked.Read({link});
      const int number = form.number != 0 ? form.number : state.number;
      ASSERT_EQ(ErrorOf(rows), number)
          << (rows.ok() ? "" : rows.error().ToString());
      if (number == 0) {
        EXPECT_EQ(Lines(*rows), kBackLines);
      } else {
        const std::string& text = rows.error().description();
        EXPECT_THAT(text, Not(HasSubstr("itsu81")));
        EXPECT_THAT(text, HasSubstr("'ID_TABLE'"));
        if (*form.shown != '\0' && (form.number != 0 || state.names_target)) {
          EXPECT_THAT(text, HasSubstr(std::string("'") + form.shown + "'"));
        }
      }

      auto file = JetFile::Open(linked.front_path.string());
      ASSERT_TRUE(file.ok());
      auto links = (*file)->LinkedTables();
      ASSERT_TRUE(links.ok());
      ASSERT_EQ(links->size(), 1u);
      EXPECT_EQ((*links)[0].source, form.shown);
      if (form.number != 0) break;  // the back end plays no part
    }
  }
}

// What a text that names no driver, source or path says in its place.
TEST(WrittenLinkTest, AConnectThatMayNotBeShownIsToldOfWithoutIt) {
  const struct {
    const char* connect;
    const char* database;
    const char* text;
  } cases[] = {
      {"PWD=Himitsu81", "back.mdb",
       "インストール可能な ISAM が見つかりません。リンク テーブル 'ID_TABLE' "
       "の接続文字列は、このプログラムが読むドライバ名で始まっていません。"
       "Access のファイルへのリンクの接続文字列は ';' で始まります。"},
      {";DATABASE=back.mdb PWD=Himitsu81", nullptr,
       "ファイル （接続文字列で指定されたパス） が見つかりません。リンク "
       "テーブル 'ID_TABLE' のリンク先のファイル名を確認してください。"},
      // No path given at all is no hidden one.
      {";PWD=Himitsu81", nullptr,
       "'' は正しいパスではありません。リンク テーブル 'ID_TABLE' のリンク先の"
       "パス名が正しいか、パスが示すサーバーまたはドライブに接続されているかを"
       "確認してください。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connect);
    Linked linked;
    fixture::LinkModel link = Link("ID_TABLE", "", "ID_TABLE", c.connect);
    link.database = c.database == nullptr
                        ? std::nullopt
                        : std::optional<std::string>(c.database);
    auto rows = linked.Read({link});
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error().description(), c.text);
  }
}

// A file whose read number `fail_at` (counted in `reads`) fails as a
// disk would.
class FailingReads : public FileSource {
 public:
  FailingReads(std::unique_ptr<FileSource> file, int fail_at, int* reads)
      : file_(std::move(file)), fail_at_(fail_at), reads_(reads) {}
  uint64_t size() const override { return file_->size(); }
  Result<uint64_t> SizeNow() override { return file_->SizeNow(); }
  Status ReadAt(uint64_t offset, size_t length, uint8_t* out) override {
    if ((*reads_)++ == fail_at_) return MakeError(ErrorNumber::kDiskOrNetwork);
    return file_->ReadAt(offset, length, out);
  }

 private:
  std::unique_ptr<FileSource> file_;
  int fail_at_;
  int* reads_;
};

// A path in Connect that may not be shown is not shown either when a read
// of its file fails, though the error of a read names where a link led.
TEST(WrittenLinkTest, AReadFailureDoesNotShowAHiddenPath) {
  Linked linked;
  const std::string folder = "x PWD=Himitsu81";
  // Rows enough for reads after the file is opened: more than the one
  // window the open reads.
  std::vector<fixture::Row> many;
  for (int32_t i = 0; i < 20000; ++i)
    many.push_back({"営業", "社員 " + std::to_string(i), i});
  fixture::DatabaseModel back = Model(fixture::Format::kJet4);
  back.tables.push_back(Addresses(many));
  Write(back, linked.dir / (folder + "/back.mdb"));
  fixture::LinkModel link =
      Link("ID_TABLE", "", "ID_TABLE",
           ";DATABASE=" + linked.dir.File(folder + "/back.mdb"));
  link.database = std::nullopt;
  fixture::DatabaseModel front = Model(fixture::Format::kJet4);
  front.links = {link};
  Write(front, linked.dir / "front.mdb");

  int failures = 0;
  int later_failures = 0;
  for (int fail_at = 0;; ++fail_at) {
    SCOPED_TRACE(fail_at);
    int reads = 0;
    OpenOptions options;
    options.open_file =
        [&](const std::string& path) -> Result<std::unique_ptr<FileSource>> {
      KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<FileSource> file,
                                OpenSharedFile(path));
      if (!path.ends_with("back.mdb")) return file;
      return std::unique_ptr<FileSource>(
          std::make_unique<FailingReads>(std::move(file), fail_at, &reads));
    };
    auto file = JetFile::Open(linked.dir.File("front.mdb"), options);
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    auto rows = ReadAll(**file, "ID_TABLE");
    if (reads <= fail_at) {
      ASSERT_TRUE(rows.ok()) << rows.error().ToString();
      break;
    }
    ++failures;
    ASSERT_EQ(ErrorOf(rows), 3043);
    if (rows.error().description().find("を開けません") == std::string::npos)
      ++later_failures;
    EXPECT_THAT(rows.error().description(), Not(HasSubstr("Himitsu81")));
    EXPECT_THAT(rows.error().description(), HasSubstr("'ID_TABLE'"));
    EXPECT_THAT(rows.error().description(), HasSubstr(kHiddenPath));
  }
  // Some reads failed while the file was opened, some after.
  EXPECT_GT(failures, later_failures);
  EXPECT_GT(later_failures, 0);
}

// Connect strings made of the parts people write, spelled well and with
// the slips people make, each holding a random password: no text of the
// link and no listing ever shows it, and a well-spelled Access link gives
// it whole to the other file. The seed is printed with every failure; set
// KESTROVA_TEST_SEED to run it again.
TEST(LinkTargetPropertyTest, GeneratedConnectStringsNeverShowTheirPassword) {
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  auto pick = [&](auto&& options) -> decltype(auto) {
    return options[random() % std::size(options)];
  };
  auto chance = [&](int percent) {
    return static_cast<int>(random() % 100) < percent;
  };
  auto spaces = [&] { return std::string(random() % 3 == 0 ? 1 : 0, ' '); };

  const char* const drivers[] = {"",          "",     "MS Access", "ms access",
                                 "Excel 8.0", "ODBC", "Text"};
  const char* const others[] = {"DATABASE=back.mdb", "DSN=住所", "HDR=YES",
                                "FILEDSN=f.dsn", "DRIVER={SQL Server}"};
  const std::string core = "QZqz0189";
  for (int round = 0; round < 2000; ++round) {
    // The password: a core that no fixed text holds, and more.
    std::string password;
    for (int i = 0; i < 8; ++i) password += core[random() % core.size()];
    const int wrapping = static_cast<int>(random() % 4);  // none, {}, "", ''
    std::string written;
    if (wrapping == 0) {
      const char* const plain_tail[] = {"", "x", "!#", " y", "{"};
      password += pick(plain_tail);
      written = password;
    } else {
      const char* const wrapped_tail[] = {"", ";", "; x=y", "}", "\"", "'"};
      password += pick(wrapped_tail);
      const char open = "?{\"'"[wrapping];
      const char close = open == '{' ? '}' : open;
      written = std::string(1, open);
      for (char c : password) {
        written += c;
        if (c == close) written += c;
      }
      written += close;
    }
    std::string key = pick(std::array{"PWD", "pwd", "Pwd", "UID", "uid"});
    const bool is_password = key[0] == 'P' || key[0] == 'p';

    // The parts around it, each after a ';', or with a slip: no ';'.
    const bool slips = chance(30);
    auto separator = [&] { return slips && chance(40) ? " " : ";"; };
    std::vector<std::string> parts;
    for (int i = static_cast<int>(random() % 3); i > 0; --i)
      parts.push_back(pick(others));
    parts.insert(
        parts.begin() + static_cast<ptrdiff_t>(random() % (parts.size() + 1)),
        spaces() + key + spaces() + "=" + written);
    const std::string driver = pick(drivers);
    std::string connect =
        slips && chance(30) ? driver + " " : driver + separator();
    if (slips && driver.empty() && chance(50)) connect = spaces();
    for (size_t i = 0; i < parts.size(); ++i)
      connect += (i == 0 ? "" : separator()) + parts[i];
    if (chance(20)) connect += ";";

    CatalogEntry entry;
    entry.name = "ID_TABLE";
    entry.type = chance(10) ? kOdbcLinkObject : kAccessLinkObject;
    entry.database = chance(50) ? "back.mdb" : "";
    entry.connect = connect;
    SCOPED_TRACE(connect);
    const LinkTarget target = ReadLinkTarget(entry);

    std::vector<std::string> texts = {target.shown};
    if (target.kind != LinkKind::kAccess) {
      texts.push_back(UnreadLinkError("ID_TABLE", target).description());
    } else {
      // Each cause as the file layer makes it: naming where it led.
      for (ErrorNumber cause :
           {ErrorNumber::kDatabaseFileNotFound, ErrorNumber::kInvalidPath,
            ErrorNumber::kUnrecognizedFormat, ErrorNumber::kInvalidPassword,
            ErrorNumber::kFileInUse, ErrorNumber::kExclusiveOrNoPermission,
            ErrorNumber::kDiskOrNetwork, ErrorNumber::kDatabaseDamaged}) {
        const Error error = MakeError(cause, target.path);
        for (bool given : {false, true}) {
          texts.push_back(LinkedFileError(error, "ID_TABLE", target.shown,
                                          target.path, given)
                              .description());
        }
      }
      texts.push_back(
          ForeignTableMissing("ID_TABLE", "ID_TABLE", target.shown, target.path)
              .description());
    }
    for (const std::string& text : texts) {
      ASSERT_THAT(text, Not(HasSubstr(password))) << "round " << round;
    }

    const bool well_spelled =
        !slips && (driver.empty() || driver[0] == 'M' || driver[0] == 'm');
    if (well_spelled && is_password && entry.type == kAccessLinkObject) {
      ASSERT_EQ(target.kind, LinkKind::kAccess) << "round " << round;
      ASSERT_EQ(target.password, password) << "round " << round;
    }
  }
}

// How often `part` stands in `text`.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1))
    ++count;
  return count;
}

// A device name is refused as a database and as a link's file alike, on
// every system, even where a file of that name is there (POSIX); the text
// names the path once. Names that only look like one are files.
TEST(WrittenLinkTest, DeviceNamesAreNoFileAsADatabaseOrALinksFile) {
  const struct {
    const char* name;
    bool device;
  } cases[] = {
      {"CON", true},
      {"nul", true},
      {"Aux.mdb", true},
      {"PRN.accdb", true},
      {"COM1", true},
      {"com9.mdb", true},
      {"LPT1.MDB", true},
      {"lpt9", true},
      {"CON .mdb", true},
      {"NUL.tar.gz", true},
      {"COM\xC2\xB9.mdb", true},
      {"CONSOLE.mdb", false},
      {"COM10.mdb", false},
      {"COM0.mdb", false},
      {"NULL.mdb", false},
      {"LPT.mdb", false},
      {"xCON.mdb", false},
      {"CON_back.mdb", false},
  };
  const std::string reason =
      "'CON'、'NUL'、'COM1' などの装置の名前は、ファイル名に使えません。";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Linked linked;
    fixture::DatabaseModel back = Model(fixture::Format::kJet4);
    back.tables.push_back(Addresses(kBackRows));
    const fs::path path = linked.dir / c.name;
    // Windows makes no file of a device's name; elsewhere the file stands,
    // so that its name alone refuses it.
#ifdef _WIN32
    if (!c.device) Write(back, path);
#else
    Write(back, path);
#endif

    auto opened = JetFile::Open(path.string());
    auto rows = linked.Read({Link("ID_TABLE", c.name, "ID_TABLE")});
    if (!c.device) {
      EXPECT_TRUE(opened.ok()) << opened.error().ToString();
      ASSERT_TRUE(rows.ok()) << rows.error().ToString();
      EXPECT_EQ(Lines(*rows), kBackLines);
      continue;
    }
    ASSERT_EQ(ErrorOf(opened), 3044);
    EXPECT_EQ(opened.error().description(),
              "'" + path.string() + "' は正しいパスではありません。" + reason);
    ASSERT_EQ(ErrorOf(rows), 3044);
    const std::string& text = rows.error().description();
    EXPECT_EQ(Occurrences(text, path.string()), 1u) << text;
    EXPECT_THAT(text, HasSubstr(std::string("'") + c.name + "' ("));
    EXPECT_THAT(text, HasSubstr("リンク テーブル 'ID_TABLE'"));
    EXPECT_TRUE(text.ends_with(reason)) << text;
  }
}

// The files that hold links, one of each kind of Windows path, with the
// root that a rooted path and ".." stop at, and the local folder that the
// POSIX map puts that root in.
struct HolderKind {
  const char* what;
  const char* root;
  const char* local;
};
constexpr HolderKind kHolderKinds[] = {
    {"drive", "C:", "/c"},
    {"UNC", "\\\\fileserver\\共有", "/share"},
    {"\\\\?\\ drive", "\\\\?\\C:", "/verbatim-c"},
    {"\\\\?\\UNC", "\\\\?\\UNC\\fileserver\\共有", "/verbatim-share"},
};
// Each holder is ROOT\中継\中継.mdb.
constexpr char kHolderBelowRoot[] = "\\中継\\中継.mdb";

// What each form of stored path names, whichever holder holds it; '@'
// stands for the holder's root.
constexpr struct {
  const char* what;
  const char* stored;
  const char* names;
} kLinkForms[] = {
    {"absolute", "D:\\データ\\back.mdb", "D:\\データ\\back.mdb"},
    {"absolute, with ..", "D:\\データ\\古い\\..\\.\\back.mdb",
     "D:\\データ\\back.mdb"},
    {"UNC", "\\\\other\\d\\back.mdb", "\\\\other\\d\\back.mdb"},
    {"UNC, in slashes with ..", "//other/d/x/../back.mdb",
     "\\\\other\\d\\back.mdb"},
    {"rooted", "\\住所録\\back.mdb", "@\\住所録\\back.mdb"},
    {"rooted, with ..", "\\住所録\\..\\..\\back.mdb", "@\\back.mdb"},
    {"relative", "住所録\\back.mdb", "@\\中継\\住所録\\back.mdb"},
    {"relative, in slashes", "住所録/./back.mdb", "@\\中継\\住所録\\back.mdb"},
    {"..\\", "..\\住所録\\back.mdb", "@\\住所録\\back.mdb"},
    {"..\\ in slashes, doubled separators", "..//住所録//back.mdb",
     "@\\住所録\\back.mdb"},
    {"..\\ above the root", "..\\..\\..\\..\\back.mdb", "@\\back.mdb"},
};

std::string WithRoot(std::string_view pattern, std::string_view root) {
  std::string path;
  for (char c : pattern) {
    if (c == '@') {
      path += root;
    } else {
      path += c;
    }
  }
  return path;
}

// The maps of the POSIX resolver: each holder kind's root, and the drive
// and share that absolute links name.
LinkPrefixMap HolderMaps() {
  LinkPrefixMap maps;
  for (const HolderKind& kind : kHolderKinds)
    maps.emplace_back(kind.root, kind.local);
  maps.emplace_back("D:", "/d");
  maps.emplace_back("\\\\other\\d", "/other");
  return maps;
}

// The local path of `windows`, a path under one of HolderMaps' roots,
// written out by hand.
std::string LocalPath(const std::string& windows) {
  for (const auto& [root, folder] : HolderMaps()) {
    if (!windows.starts_with(root + "\\")) continue;
    std::string rest = windows.substr(root.size());
    for (char& c : rest) {
      if (c == '\\') c = '/';
    }
    return folder + rest;
  }
  ADD_FAILURE() << windows << " is under no map";
  return "";
}

// Every form of link in every kind of holder, by Windows' rules, and by
// the POSIX resolver over a map of each root to a folder (the Windows
// build's own rules are Windows').
TEST(LinkPathTest, EveryLinkFormInEveryKindOfHolder) {
  const LinkPathResolver mapped = MapLinkPrefixes(HolderMaps());
  for (const HolderKind& kind : kHolderKinds) {
    const std::string holder = std::string(kind.root) + kHolderBelowRoot;
    const std::string local_holder = LocalPath(holder);
    for (const auto& form : kLinkForms) {
      SCOPED_TRACE(std::string(kind.what) + " holder, " + form.what);
      const std::string names = WithRoot(form.names, kind.root);
      auto windows = ResolveWindowsLinkPath(form.stored, holder);
      ASSERT_TRUE(windows.ok()) << windows.error().ToString();
      EXPECT_EQ(*windows, names);
      auto local = mapped(form.stored, local_holder);
      ASSERT_TRUE(local.ok()) << local.error().ToString();
      EXPECT_EQ(*local, LocalPath(names));
#ifdef _WIN32
      // This build's own rules are Windows'.
      auto own = DefaultLinkPath(form.stored, holder);
      ASSERT_TRUE(own.ok()) << own.error().ToString();
      EXPECT_EQ(*own, names);
#endif
    }
  }
}

#ifdef _WIN32
// The full path Windows itself makes of `path` (one not in \\?\ form).
std::string WindowsFullPath(const std::string& path) {
  const std::wstring wide = Utf8ToWide(path);
  std::wstring full(32768, L'\0');
  const DWORD length = GetFullPathNameW(
      wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  EXPECT_GT(length, 0u) << path;
  full.resize(length < full.size() ? length : 0);
  return WideToUtf8(full);
}

// Over many generated links in holders on a drive and on a share: the path
// made of each is the one Windows makes of the holder's folder (or root)
// and the link joined as they are, and in the holder's \\?\ form the same
// path in that form, though Windows takes out nothing there.
TEST(LinkPathTest, LinksResolveAsWindowsMakesFullPaths) {
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  auto pick = [&](const auto& options) {
    return options[std::uniform_int_distribution<size_t>(
        0, std::size(options) - 1)(random)];
  };
  constexpr const char* kNames[] = {"a", "データ", "b.mdb", "..", ".", ""};
  constexpr const char* kFirstNames[] = {"a", "データ", "..", "."};
  constexpr const char* kFolders[] = {"a", "データ", "中継"};
  constexpr const char* kSeparators[] = {"\\", "/"};
  constexpr const char* kStarts[] = {"",  "",     "\\",
                                     "/", "D:\\", "\\\\other\\d\\"};
  const struct {
    const char* plain;
    const char* verbatim;
  } kRoots[] = {{"C:", "\\\\?\\C:"},
                {"\\\\fileserver\\共有", "\\\\?\\UNC\\fileserver\\共有"}};
  for (int i = 0; i < 2000; ++i) {
    const auto& root = pick(kRoots);
    std::string below;
    const int depth = std::uniform_int_distribution<int>(0, 3)(random);
    for (int d = 0; d < depth; ++d) below += std::string("\\") + pick(kFolders);
    below += "\\中継.mdb";
    const std::string start = pick(kStarts);
    std::string stored = start + pick(kFirstNames);
    const int names = std::uniform_int_distribution<int>(0, 5)(random);
    for (int n = 0; n < names; ++n)
      stored += std::string(pick(kSeparators)) + pick(kNames);
    const std::string holder = root.plain + below;
    std::string joined;
    if (start.size() > 1) {
      joined = stored;
    } else if (start.size() == 1) {
      joined = root.plain + stored;
    } else {
      joined = holder.substr(0, holder.rfind('\\') + 1) + stored;
    }
    const std::string expected = WindowsFullPath(joined);
    SCOPED_TRACE("'" + stored + "' in " + holder + ": " + expected);
    auto plain = ResolveWindowsLinkPath(stored, holder);
    ASSERT_TRUE(plain.ok()) << plain.error().ToString();
    EXPECT_EQ(*plain, expected);
    auto verbatim = ResolveWindowsLinkPath(stored, root.verbatim + below);
    ASSERT_TRUE(verbatim.ok()) << verbatim.error().ToString();
    if (start.size() > 1) {
      EXPECT_EQ(*verbatim, expected);
    } else {
      EXPECT_EQ(*verbatim, root.verbatim +
                               expected.substr(std::string(root.plain).size()));
    }
  }
}
#endif

TEST(LinkPathTest, PathsWindowsLeavesToItself) {
  const struct {
    const char* stored;
    const char* holder;
    const char* windows;  // nullptr: 3044
  } cases[] = {
      // A verbatim path is taken as it is, dots and slashes and all.
      {"\\\\?\\D:\\a\\..\\b.mdb", "C:\\x\\f.mdb", "\\\\?\\D:\\a\\..\\b.mdb"},
      {"\\\\?\\UNC\\srv\\d\\.\\b.mdb", "C:\\x\\f.mdb",
       "\\\\?\\UNC\\srv\\d\\.\\b.mdb"},
      // A verbatim holder's own slashes are part of its names, not
      // separators; the stored path's are separators.
      {"..\\b.mdb", "\\\\?\\C:\\x/y\\f.mdb", "\\\\?\\C:\\b.mdb"},
      {"z/b.mdb", "\\\\?\\C:\\x/y\\f.mdb", "\\\\?\\C:\\x/y\\z\\b.mdb"},
      // A device path other than \\?\ is normalised below its device.
      {"..\\..\\b.mdb", "\\\\.\\C:\\x\\f.mdb", "\\\\.\\C:\\b.mdb"},
      // Windows takes these in a current folder: the holder's is not
      // known, or the link names a drive's own.
      {"C:b.mdb", "\\\\srv\\d\\f.mdb", "C:b.mdb"},
      {"..\\b.mdb", "data\\f.mdb", "data\\..\\b.mdb"},
      {"b.mdb", "f.mdb", "b.mdb"},
      {"\\a\\..\\b.mdb", "f.mdb", "\\b.mdb"},
      {"\\b.mdb", "C:f.mdb", "C:\\b.mdb"},
      {"", "C:\\A\\f.mdb", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " in " + c.holder);
    auto windows = ResolveWindowsLinkPath(c.stored, c.holder);
    if (c.windows == nullptr) {
      EXPECT_EQ(ErrorOf(windows), 3044);
    } else {
      ASSERT_TRUE(windows.ok()) << windows.error().ToString();
      EXPECT_EQ(*windows, c.windows);
    }
  }
  EXPECT_EQ(ErrorOf(ResolveWindowsLinkPath(std::string_view("a\0b", 3),
                                           "C:\\A\\f.mdb")),
            3044);
}

TEST(LinkPathTest, PosixPathsTakeDotsOutAndRefuseWindowsRoots) {
  const struct {
    const char* stored;
    const char* holder;
    const char* posix;  // nullptr: 3044
  } cases[] = {
      {"D:\\Data\\back.mdb", "/srv/front/f.mdb", nullptr},
      {"\\\\server\\share\\back.mdb", "/srv/front/f.mdb", nullptr},
      {"\\\\?\\C:\\back.mdb", "/srv/front/f.mdb", nullptr},
      {"C:back.mdb", "/srv/front/f.mdb", nullptr},
      {"\\住所録\\.\\back.mdb", "/srv/front/f.mdb", "/住所録/back.mdb"},
      {"データ\\住所.mdb", "/srv/front/f.mdb", "/srv/front/データ/住所.mdb"},
      {"..\\back.mdb", "/srv/front/f.mdb", "/srv/back.mdb"},
      {"..\\..\\..\\back.mdb", "/srv/front/f.mdb", "/back.mdb"},
      {"..\\back.mdb", "front/f.mdb", "front/../back.mdb"},
      {"back.mdb", "f.mdb", "back.mdb"},
      {"", "/srv/f.mdb", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    auto posix = ResolvePosixLinkPath(c.stored, c.holder);
    if (c.posix == nullptr) {
      EXPECT_EQ(ErrorOf(posix), 3044);
    } else {
      ASSERT_TRUE(posix.ok()) << posix.error().ToString();
      EXPECT_EQ(*posix, c.posix);
    }
  }
}

TEST(LinkPathTest, MappedPrefixesAndWhatLiesOutsideThem) {
  const LinkPathResolver mapped =
      MapLinkPrefixes({{"Z:\\share", "/mnt/z"}, {"\\\\srv\\d", "/mnt/srv"}});
  EXPECT_EQ(*mapped("z:\\SHARE\\a\\b.mdb", "f.mdb"), "/mnt/z/a/b.mdb");
  EXPECT_EQ(*mapped("\\\\srv\\d\\b.mdb", "f.mdb"), "/mnt/srv/b.mdb");
  EXPECT_EQ(*mapped("\\\\SRV\\d\\x\\..\\b.mdb", "f.mdb"), "/mnt/srv/b.mdb");
  // A path taken in a holder's folder is taken in the holder's Windows
  // name: a rooted one in a file on the mapped share is on that share.
  EXPECT_EQ(*mapped("\\a\\b.mdb", "/mnt/srv/x/f.mdb"), "/mnt/srv/a/b.mdb");
  EXPECT_EQ(*mapped("..\\b.mdb", "/mnt/z/x/f.mdb"), "/mnt/z/b.mdb");
  // Paths outside the map follow this system's own rules, among them a
  // rooted path on Z:, of which only Z:\\share is mapped.
#ifdef _WIN32
  EXPECT_EQ(*mapped("Z:\\shared\\b.mdb", "f.mdb"), "Z:\\shared\\b.mdb");
  EXPECT_EQ(*mapped("rel\\b.mdb", "C:\\x\\f.mdb"), "C:\\x\\rel\\b.mdb");
  EXPECT_EQ(*mapped("\\a\\b.mdb", "/mnt/z/x/f.mdb"), "\\a\\b.mdb");
#else
  EXPECT_EQ(ErrorOf(mapped("Z:\\shared\\b.mdb", "f.mdb")), 3044);
  EXPECT_EQ(*mapped("rel\\b.mdb", "/x/f.mdb"), "/x/rel/b.mdb");
  EXPECT_EQ(*mapped("\\a\\b.mdb", "/mnt/z/x/f.mdb"), "/a/b.mdb");
#endif
}

}  // namespace
}  // namespace kestrova::jet
