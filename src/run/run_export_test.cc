// Whole runs in the test process: the fake System stands for Windows, the
// database engine and the address book writer are the real ones, and the
// databases are made by the fixture writer.

#include "run/run_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addressbook/address_book_writer.h"
#include "addressdb/address_database.h"
#include "engine/dao/dao.h"
#include "fixture/mdb_writer.h"
#include "platform/system.h"
#include "platform/testing/fake_system.h"
#include "run/write_address_book.h"
#include "testing/test_files.h"

namespace kestrova {
namespace {

using test_support::Utf8Path;

using test::FakeSystem;
using test::ProcessEnded;
using test::ShownBox;
using test_support::TempDir;
using ::testing::ElementsAreArray;

const std::string kBook = "常用アドレス.adr";
const std::string kEarlierBook = "earlier book\r\n";
const std::string kFolder = "C:\\A_NEW\\KESTROVA";
const std::string kExe = kFolder + "\\Kestrova.exe";
const std::string kClosingText =
    "EdMax用のアドレス帳(常用アドレス.adr)を作成しました。\r\n"
    "C:\\Program Files\\EdMax\\Address フォルダにコピーしてください。";

const fixture::Cell kNull = std::monostate();

fixture::TableModel Table(std::string name,
                          std::vector<fixture::ColumnModel> columns,
                          std::vector<fixture::Row> rows) {
  fixture::TableModel table;
  table.name = std::move(name);
  table.columns = std::move(columns);
  table.rows = std::move(rows);
  return table;
}

fixture::TableModel AddressTable(std::vector<fixture::Row> rows) {
  return Table("ID_TABLE", {{"グループ"}, {"氏名"}, {"アドレス"}},
               std::move(rows));
}

fixture::DatabaseModel Database(fixture::TableModel table) {
  fixture::DatabaseModel database;
  database.tables.push_back(std::move(table));
  return database;
}

fixture::DatabaseModel Jet3InCodePage932(fixture::TableModel table) {
  fixture::DatabaseModel database = Database(std::move(table));
  database.format = fixture::Format::kJet3;
  database.code_page = 932;
  database.sort_order = 1041;
  return database;
}

// One run's world: a folder standing for the program folder, and the fake
// System that enters it.
struct Scene {
  Scene() : fake(folder.Utf8()) {}

  // Runs the program to its end; the exit status.
  int Run() {
    try {
      RunProgram(fake);
    } catch (const ProcessEnded& end) {
      return end.exit_status;
    }
    ADD_FAILURE() << "the run did not end the process";
    return -1;
  }

  // Writes the database where the run looks for it: the presence check
  // asks for the bare file name, the engine is given program folder + "\"
  // + file name. On POSIX that full Windows path is a single file name in
  // the current directory, so it is made a link to the database; on
  // Windows the folder is the program folder itself, and the path names
  // the database already.
  void PutDatabase(const fixture::DatabaseModel& database,
                   const std::string& program_folder = kFolder,
                   const std::string& file_name = "Kestrova.MDB") {
    ASSERT_TRUE(fixture::WriteDatabase(database, folder.File(file_name)).ok());
    LinkDatabase(program_folder, file_name);
  }
  void LinkDatabase(const std::string& program_folder = kFolder,
                    const std::string& file_name = "Kestrova.MDB") {
#ifndef _WIN32
    std::filesystem::create_symlink(
        file_name, folder.File(program_folder + "\\" + file_name));
#endif
  }

  void PutMarker() { folder.Write("id.txt", ""); }

  std::string Appended() const {
    std::string all;
    for (const std::string& bytes : fake.appends) all += bytes;
    return all;
  }

#ifdef _WIN32
  TempDir folder{Utf8Path(kFolder)};
#else
  TempDir folder;
#endif
  FakeSystem fake;
};

// The notices of the four start-up checks, and what comes before each.
TEST(RunExportTest, StartUpConditionsAreCheckedInOrder) {
  const std::string folder_notice =
      "このプログラムのフォルダは C:\\A_NEW\\KESTROVA でなければなりません。";
  const std::vector<std::string> up_to_folder = {"PreviousInstanceRunning",
                                                 "ExecutablePath"};
  const std::vector<std::string> up_to_marker = {
      "PreviousInstanceRunning", "ExecutablePath", "ChangeDrive " + kFolder,
      "ChangeDirectory " + kFolder, "OrdinaryFilePresent id.txt"};
  auto then = [](std::vector<std::string> calls, const std::string& call) {
    calls.push_back(call);
    return calls;
  };
  const struct {
    const char* what;
    bool previous_instance;
    std::string executable_path;
    std::vector<std::string> files;
    std::vector<std::string> calls_before_box;
    ShownBox box;
  } cases[] = {
      {"second copy, even from a wrong folder and with nothing present",
       true,
       "D:\\Elsewhere\\Kestrova.exe",
       {},
       {"PreviousInstanceRunning"},
       {"すでに起動されています。", "二重起動", 64}},
      {"sub-folder",
       false,
       kFolder + "\\SUB\\Kestrova.exe",
       {"id.txt", "Kestrova.MDB"},
       up_to_folder,
       {folder_notice, "プログラムフォルダエラー", 16}},
      {"other drive",
       false,
       "D:\\A_NEW\\KESTROVA\\Kestrova.exe",
       {},
       up_to_folder,
       {folder_notice, "プログラムフォルダエラー", 16}},
      {"network path",
       false,
       "\\\\server\\A_NEW\\KESTROVA\\Kestrova.exe",
       {},
       up_to_folder,
       {folder_notice, "プログラムフォルダエラー", 16}},
      {"short name of the folder",
       false,
       "C:\\A_NEW\\KESTRO~1\\Kestrova.exe",
       {},
       up_to_folder,
       {folder_notice, "プログラムフォルダエラー", 16}},
      {"folder with a trailing separator",
       false,
       kFolder + "\\\\Kestrova.exe",
       {},
       up_to_folder,
       {folder_notice, "プログラムフォルダエラー", 16}},
      {"marker and database both missing",
       false,
       kExe,
       {"id.txt.bak"},
       up_to_marker,
       {"id.txt ファイルが見つかりません。", "id.txt ファイルエラー", 16}},
      {"database missing",
       false,
       kExe,
       {"ID.TXT", "Kestrova.MDB.bak"},
       then(up_to_marker, "OrdinaryFilePresent Kestrova.MDB"),
       {"Kestrova.MDB ファイルが見つかりません。", "ファイルエラー", 16}},
      {"renamed program looks for its own database",
       false,
       kFolder + "\\Other.exe",
       {"id.txt", "Kestrova.MDB"},
       then(up_to_marker, "OrdinaryFilePresent Other.MDB"),
       {"Other.MDB ファイルが見つかりません。", "ファイルエラー", 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    scene.fake.previous_instance = c.previous_instance;
    scene.fake.executable_path = c.executable_path;
    for (const std::string& name : c.files) scene.folder.Write(name, "x");
    scene.folder.Write(kBook, kEarlierBook);
    const std::string listing = scene.folder.Listing();

    EXPECT_EQ(scene.Run(), 1);

    EXPECT_THAT(
        scene.fake.calls,
        ElementsAreArray(then(then(c.calls_before_box, "Box " + c.box.title),
                              "EndProcess 1")));
    ASSERT_EQ(scene.fake.boxes.size(), 1u);
    EXPECT_EQ(scene.fake.boxes[0].text, c.box.text);
    EXPECT_EQ(scene.fake.boxes[0].icon_flag, c.box.icon_flag);
    EXPECT_EQ(scene.folder.Listing(), listing);
    EXPECT_EQ(scene.folder.Read(kBook), kEarlierBook);
  }
}

TEST(RunExportTest, MarkerMustBeAnOrdinaryFile) {
  Scene scene;
  std::filesystem::create_directory(Utf8Path(scene.folder.File("id.txt")));
  scene.PutDatabase(Database(AddressTable({})));
  EXPECT_EQ(scene.Run(), 1);
  ASSERT_EQ(scene.fake.boxes.size(), 1u);
  EXPECT_EQ(scene.fake.boxes[0].title, "id.txt ファイルエラー");
}

TEST(RunExportTest, ClosingMessageIsShownOverTheFinishedBook) {
  Scene scene;
  scene.PutMarker();
  scene.PutDatabase(Database(AddressTable({{"G", "N", "A"}})));
  scene.folder.Write(kBook, kEarlierBook);
  const std::string listing = scene.folder.Listing();
  std::string book_while_shown;
  std::string listing_while_shown;
  scene.fake.on_box = [&](const ShownBox&) {
    book_while_shown = scene.folder.Read(kBook);
    listing_while_shown = scene.folder.Listing();
  };

  EXPECT_EQ(scene.Run(), 0);

  EXPECT_THAT(
      scene.fake.calls,
      ElementsAreArray<std::string>(
          {"PreviousInstanceRunning", "ExecutablePath",
           "ChangeDrive " + kFolder, "ChangeDirectory " + kFolder,
           "OrdinaryFilePresent id.txt", "OrdinaryFilePresent Kestrova.MDB",
           "CreateReplacement " + kBook, "Commit", "Box 処理完了",
           "EndProcess 0"}));
  ASSERT_EQ(scene.fake.boxes.size(), 1u);
  EXPECT_EQ(scene.fake.boxes[0].text, kClosingText);
  EXPECT_EQ(scene.fake.boxes[0].icon_flag, 64);
  const std::string expected = "G\r\n\t\r\n\r\nN\t\tG\r\nA\r\n\r\n";
  EXPECT_EQ(book_while_shown, expected);
  EXPECT_EQ(listing_while_shown, listing);  // no temporary file left
  EXPECT_EQ(scene.folder.Read(kBook), expected);
}

// The run's book is the writer's book of the database's rows: the file
// beside the program, both queries, and the book put in place. (The rules
// of each record are tabled in the writer's tests, the order of the rows
// in the query layer's.)
TEST(RunExportTest, BookIsTheWritersBookOfTheDatabasesRows) {
  const struct {
    const char* what;
    fixture::DatabaseModel database;
  } cases[] = {
      {"empty table", Database(AddressTable({}))},
      {"groups and members out of order, Nulls, line breaks",
       Database(AddressTable({{"B", "y", "y@b"},
                              {"A", "x\r\nz", kNull},
                              {kNull, "w", "w@b"},
                              {"A", "v", "v\ta"}}))},
      {"Japanese text, columns beyond the three",
       Database(Table(
           "ID_TABLE",
           {{"番号", fixture::Kind::kLong},
            {"アドレス"},
            {"氏名"},
            {"備考", fixture::Kind::kMemo},
            {"グループ"}},
           {{int32_t{7}, "taro@example.jp", "山田 太郎", "memo", "営業部"},
            {int32_t{8}, "b@x", "b", "", "総務部"},
            {int32_t{9}, "c@x", "c", "", "営業部"}}))},
      {"Access 97 file in code page 932",
       Jet3InCodePage932(AddressTable(
           {{"総務", "N", "a@b"}, {"B", "b", "b@x"}, {kNull, "c", "c@x"}}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    scene.PutMarker();
    scene.PutDatabase(c.database);
    scene.folder.Write(kBook, kEarlierBook);
    ASSERT_EQ(scene.Run(), 0)
        << (scene.fake.boxes.empty() ? "" : scene.fake.boxes.back().text);

    dao::DBEngine engine;
    Result<AddressDatabase> database =
        AddressDatabase::Open(engine, scene.folder.File("Kestrova.MDB"));
    ASSERT_TRUE(database.ok()) << database.error().ToString();
    std::unique_ptr<System> system = NewPlatformSystem("run_export_test");
    Result<AddressBookWriter> writer =
        AddressBookWriter::Create(*system, scene.folder.File("writer.adr"));
    ASSERT_TRUE(writer.ok()) << writer.error().ToString();
    ASSERT_TRUE(WriteAddressBook(*database, *writer).ok());
    const std::string writers_book = scene.folder.Read("writer.adr");
    EXPECT_EQ(writers_book.empty(), c.database.tables[0].rows.empty());
    EXPECT_EQ(scene.folder.Read(kBook), writers_book);
  }
}

TEST(RunExportTest, LowerCaseFolderAndRenamedProgramPass) {
  Scene scene;
  const std::string folder = "c:\\a_new\\kestrova";
  scene.fake.executable_path = folder + "\\Other.exe";
  scene.PutMarker();
  scene.PutDatabase(Database(AddressTable({{"G", "N", "A"}})), folder,
                    "Other.MDB");
  EXPECT_EQ(scene.Run(), 0);
  EXPECT_THAT(scene.fake.calls,
              ::testing::Contains("ChangeDirectory " + folder));
  EXPECT_EQ(scene.folder.Read(kBook), "G\r\n\t\r\n\r\nN\t\tG\r\nA\r\n\r\n");
}

// A failure from the database on: the error report, and the earlier book
// kept as it was, however far the new one had got.
TEST(RunExportTest, FailureIsReportedAndLeavesTheEarlierBook) {
  const auto one_row = AddressTable({{"G", "N", "A"}});
  const struct {
    const char* what;
    std::string program;
    std::function<void(Scene&)> prepare;
    int number;
    // The description, spelled out here rather than taken from the
    // program's table, so that a wrong text is caught.
    std::string description;
    std::string written;  // bytes handed to the new book before the failure
  } cases[] = {
      {"not an Access file", "Kestrova",
       [](Scene& s) {
         s.folder.Write("Kestrova.MDB", std::string(4096, 'x'));
         s.LinkDatabase();
       },
       3343,
       "データベースの形式 'C:\\A_NEW\\KESTROVA\\Kestrova.MDB' "
       "を認識できません。"
       "Access のデータベースではありません。",
       ""},
      {"no ID_TABLE, renamed program", "Other",
       [](Scene& s) {
         s.PutDatabase(Database(Table("OTHER", {{"グループ"}}, {})), kFolder,
                       "Other.MDB");
       },
       3078, "入力テーブルまたはクエリ 'ID_TABLE' が見つかりません。", ""},
      {"no グループ column", "Kestrova",
       [](Scene& s) {
         s.PutDatabase(Database(
             Table("ID_TABLE", {{"氏名"}, {"アドレス"}}, {{"N", "A"}})));
       },
       3061, "パラメータが少なすぎます。列 'グループ' が見つかりません。", ""},
      {"no 氏名 column", "Kestrova",
       [](Scene& s) {
         s.PutDatabase(Database(
             Table("ID_TABLE", {{"グループ"}, {"アドレス"}}, {{"G", "A"}})));
       },
       3061, "パラメータが少なすぎます。列 '氏名' が見つかりません。",
       "G\r\n\t\r\n\r\n"},
      {"no アドレス column", "Kestrova",
       [](Scene& s) {
         s.PutDatabase(Database(
             Table("ID_TABLE", {{"グループ"}, {"氏名"}}, {{"G", "N"}})));
       },
       3265, "アイテム 'アドレス' はこのコレクションにありません。",
       "G\r\n\t\r\n\r\nN\t\tG\r\n"},
      {"disk full while writing", "Kestrova",
       [&](Scene& s) {
         s.PutDatabase(Database(one_row));
         s.fake.failing_append = 4;
       },
       61,
       "ディスクの空き容量が不足しているため、ファイル '常用アドレス.adr' "
       "に書き込めません。",
       "G\r\n\t\r\n\r\nN\t\tG\r\nA\r\n"},
      {"earlier book read-only", "Kestrova",
       [&](Scene& s) {
         s.PutDatabase(Database(one_row));
         std::filesystem::permissions(Utf8Path(s.folder.File(kBook)),
                                      std::filesystem::perms::owner_read);
       },
       75,
       "ファイル '常用アドレス.adr' "
       "にアクセスできません。パス名またはファイル名が"
       "正しくないか、書き込みが許可されていません。",
       ""},
      {"a directory where the book is written first", "Kestrova",
       [&](Scene& s) {
         s.PutDatabase(Database(one_row));
         std::filesystem::create_directory(
             Utf8Path(s.folder.File(kBook) + ".tmp"));
       },
       75,
       "ファイル '常用アドレス.adr.tmp' "
       "にアクセスできません。パス名またはファイル名が"
       "正しくないか、書き込みが許可されていません。",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    scene.fake.executable_path = kFolder + "\\" + c.program + ".exe";
    scene.PutMarker();
    scene.folder.Write(kBook, kEarlierBook);
    c.prepare(scene);
    const std::string listing = scene.folder.Listing();

    EXPECT_EQ(scene.Run(), 2);

    ASSERT_EQ(scene.fake.boxes.size(), 1u);
    EXPECT_EQ(scene.fake.boxes[0].text, "実行時エラー '" +
                                            std::to_string(c.number) +
                                            "':\r\n\r\n" + c.description);
    EXPECT_EQ(scene.fake.boxes[0].title, "Kestrova");
    EXPECT_EQ(scene.fake.boxes[0].icon_flag, 16);
    EXPECT_EQ(scene.Appended(), c.written);
    EXPECT_EQ(scene.folder.Read(kBook), kEarlierBook);
    EXPECT_EQ(scene.folder.Listing(), listing);
  }
}

// A platform that cannot say whether another copy runs, or where the
// program is, or cannot enter the program folder (as Windows reports it:
// 75, of the drive or of the folder), ends the run in the error report
// with the number: never in the wrong-folder notice, never by going on as
// if all were well, and before any file is looked for; the earlier book
// is kept.
TEST(RunExportTest, PlatformFailuresAtTheStartEndInTheErrorReport) {
  const Error fault =
      MakeError(ErrorNumber::kInternalFault, {}, "テストで起こした失敗です。");
  const std::string internal_fault =
      "実行時エラー '3000':\r\n\r\n"
      "内部エラーです。テストで起こした失敗です。";
  const std::vector<std::string> up_to_drive = {
      "PreviousInstanceRunning", "ExecutablePath", "ChangeDrive " + kFolder};
  const struct {
    const char* what;
    std::function<void(FakeSystem&)> fail;
    std::vector<std::string> calls;
    std::string text;
  } cases[] = {
      {"the instance check",
       [&](FakeSystem& f) { f.previous_instance_error = fault; },
       {"PreviousInstanceRunning"},
       internal_fault},
      {"the program's path",
       [&](FakeSystem& f) { f.executable_path_error = fault; },
       {"PreviousInstanceRunning", "ExecutablePath"},
       internal_fault},
      {"the drive",
       [](FakeSystem& f) {
         f.change_drive_error = MakeError(ErrorNumber::kPathFileAccess, "C:");
       },
       up_to_drive,
       "実行時エラー '75':\r\n\r\n"
       "ファイル 'C:' にアクセスできません。パス名またはファイル名が"
       "正しくないか、書き込みが許可されていません。"},
      {"the directory",
       [](FakeSystem& f) {
         f.change_directory_error =
             MakeError(ErrorNumber::kPathFileAccess, kFolder);
       },
       {"PreviousInstanceRunning", "ExecutablePath", "ChangeDrive " + kFolder,
        "ChangeDirectory " + kFolder},
       "実行時エラー '75':\r\n\r\n"
       "ファイル 'C:\\A_NEW\\KESTROVA' にアクセスできません。パス名または"
       "ファイル名が正しくないか、書き込みが許可されていません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    scene.PutMarker();
    scene.PutDatabase(Database(AddressTable({{"G", "N", "A"}})));
    scene.folder.Write(kBook, kEarlierBook);
    c.fail(scene.fake);
    const std::string listing = scene.folder.Listing();

    EXPECT_EQ(scene.Run(), 2);

    std::vector<std::string> calls = c.calls;
    calls.push_back("Box Kestrova");
    calls.push_back("EndProcess 2");
    EXPECT_EQ(scene.fake.calls, calls);
    ASSERT_EQ(scene.fake.boxes.size(), 1u);
    EXPECT_EQ(scene.fake.boxes[0].text, c.text);
    EXPECT_EQ(scene.fake.boxes[0].icon_flag, 16);
    EXPECT_TRUE(scene.fake.appends.empty());
    EXPECT_EQ(scene.folder.Read(kBook), kEarlierBook);
    EXPECT_EQ(scene.folder.Listing(), listing);
  }
}

// The folder cannot be flushed once the new book has its name (a device
// error, as the POSIX system reports it): the book stands in place whole,
// no temporary file is left, and the run reports the error instead of the
// closing message, since the new name may not survive a crash.
TEST(RunExportTest, FolderFlushFailingAfterTheRenameIsReported) {
  Scene scene;
  scene.PutMarker();
  scene.PutDatabase(Database(AddressTable({{"G", "N", "A"}})));
  scene.folder.Write(kBook, kEarlierBook);
  const std::string listing = scene.folder.Listing();
  scene.fake.folder_flush_error = MakeError(ErrorNumber::kDeviceIo, kBook);

  EXPECT_EQ(scene.Run(), 2);

  ASSERT_EQ(scene.fake.boxes.size(), 1u);
  EXPECT_EQ(scene.fake.boxes[0].text,
            "実行時エラー '57':\r\n\r\nファイル '常用アドレス.adr' "
            "の読み書き中にデバイス I/O エラーが発生しました。");
  EXPECT_EQ(scene.fake.boxes[0].title, "Kestrova");
  EXPECT_THAT(scene.fake.calls, ::testing::Contains("Commit"));
  EXPECT_THAT(scene.fake.calls,
              ::testing::Not(::testing::Contains("Box 処理完了")));
  EXPECT_EQ(scene.folder.Read(kBook), "G\r\n\t\r\n\r\nN\t\tG\r\nA\r\n\r\n");
  EXPECT_EQ(scene.folder.Listing(), listing);
}

TEST(RunExportTest, EarlierBookHeldOpenFailsBeforeAnythingIsWritten) {
  Scene scene;
  scene.PutMarker();
  scene.PutDatabase(Database(AddressTable({{"G", "N", "A"}})));
  scene.folder.Write(kBook, kEarlierBook);
  test_support::FileHolder holder(Utf8Path(scene.folder.File(kBook)));
  ASSERT_TRUE(holder.held());

  EXPECT_EQ(scene.Run(), 2);
  holder.Release();

  ASSERT_EQ(scene.fake.boxes.size(), 1u);
  EXPECT_THAT(scene.fake.boxes[0].text,
              ::testing::StartsWith("実行時エラー '70':\r\n\r\n"));
  EXPECT_THAT(scene.fake.calls, ::testing::Not(::testing::Contains("Commit")));
  EXPECT_TRUE(scene.fake.appends.empty());
  EXPECT_EQ(scene.folder.Read(kBook), kEarlierBook);
}

// A front end whose ID_TABLE is a link to a back end in a folder below the
// program folder (the path stored relative to the front end, as Windows
// writes it); the book is that of the back end's rows, or the link's
// error when the back end is gone.
TEST(RunExportTest, LinkedIdTableIsReadFromTheBackEnd) {
  for (const bool back_end_present : {true, false}) {
    SCOPED_TRACE(back_end_present ? "back end present" : "back end missing");
    Scene scene;
    scene.PutMarker();
    scene.folder.Write(kBook, kEarlierBook);
    std::filesystem::create_directory(Utf8Path(scene.folder.File("共有")));
    if (back_end_present) {
      ASSERT_TRUE(fixture::WriteDatabase(
                      Jet3InCodePage932(AddressTable(
                          {{"総務", "N", "a@b"}, {"営業", "M", "c@d"}})),
                      scene.folder.File("共有/住所録.mdb"))
                      .ok());
    }
    fixture::DatabaseModel front;
    fixture::LinkModel link;
    link.name = "ID_TABLE";
    link.database = "共有\\住所録.mdb";
    link.foreign_name = "ID_TABLE";
    front.links.push_back(link);
    scene.PutDatabase(front);

    if (back_end_present) {
      ASSERT_EQ(scene.Run(), 0)
          << (scene.fake.boxes.empty() ? "" : scene.fake.boxes.back().text);
      // 営業 before 総務 in the back end's Japanese order.
      EXPECT_EQ(scene.folder.Read(kBook),
                "\x89\x63\x8b\xc6\r\n\t\r\n\r\n"
                "\x91\x8d\x96\xb1\r\n\t\r\n\r\n"
                "M\t\t\x89\x63\x8b\xc6\r\nc@d\r\n\r\n"
                "N\t\t\x91\x8d\x96\xb1\r\na@b\r\n\r\n");
      continue;
    }
    EXPECT_EQ(scene.Run(), 2);
    ASSERT_EQ(scene.fake.boxes.size(), 1u);
    EXPECT_THAT(scene.fake.boxes[0].text,
                ::testing::StartsWith("実行時エラー '3024':\r\n\r\n"));
    EXPECT_THAT(scene.fake.boxes[0].text,
                ::testing::HasSubstr("'共有\\住所録.mdb"));
    EXPECT_THAT(scene.fake.boxes[0].text, ::testing::HasSubstr("'ID_TABLE'"));
    EXPECT_EQ(scene.folder.Read(kBook), kEarlierBook);
  }
}

}  // namespace
}  // namespace kestrova
