// The command `mdbdump FILE --sql SELECT`, run as a program over a file
// made by the fixture writer: rows in the query's order, through the DAO
// surface (every value a text or \N), escaped as the table dump escapes;
// errors on stderr with status 1, wrong arguments with status 2; the older
// forms of the command unchanged.

#include <gtest/gtest.h>
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixture/mdb_writer.h"
#include "testing/test_files.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using fixture::ColumnModel;
using fixture::DatabaseModel;
using fixture::Kind;
using fixture::TableModel;
using test_support::ReadFile;
using test_support::TempDir;

#ifdef _WIN32
constexpr const char* kExe = ".exe";
#else
constexpr const char* kExe = "";
#endif
const fs::path kMdbdump = fs::path(KESTROVA_BINARY_DIR) / "tools" / "mdbdump" /
                          (std::string("mdbdump") + kExe);
const fs::path kMdbwrite = fs::path(KESTROVA_BINARY_DIR) / "tools" /
                           "mdbwrite" / (std::string("mdbwrite") + kExe);
const fs::path kLinksDir = fs::path(KESTROVA_FIXTURES_DIR) / "links";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

#ifdef _WIN32
// One argument of a Windows command line, quoted as the C runtime's and
// CommandLineToArgvW's parsing takes it back: backslashes doubled only
// before a quote.
std::wstring QuotedArgument(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// Runs mdbdump (or `program`) with `args`, its output and error streams
// sent to files; with `unwritable_output`, its output to a handle open
// for reading only, which refuses every write.
Outcome RunMdbdump(const TempDir& dir, const std::vector<std::string>& args,
                   const fs::path& program = kMdbdump,
                   bool unwritable_output = false) {
  std::wstring command = QuotedArgument(program.wstring());
  for (const std::string& arg : args) {
    command +=
        L" " + QuotedArgument(
                   fs::path(std::u8string(arg.begin(), arg.end())).wstring());
  }
  const fs::path out = dir / "out.txt";
  const fs::path err = dir / "err.txt";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto create = [&](const fs::path& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE out_handle =
      create(out, unwritable_output ? GENERIC_READ : GENERIC_WRITE);
  const HANDLE err_handle = create(err, GENERIC_WRITE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_handle;
  startup.hStdError = err_handle;
  PROCESS_INFORMATION process{};
  Outcome outcome;
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                     nullptr, nullptr, &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) {
      outcome.status = static_cast<int>(code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(out_handle);
  CloseHandle(err_handle);
  outcome.out = ReadFile(out);
  outcome.err = ReadFile(err);
  return outcome;
}
#else
// Runs mdbdump (or `program`) with `args`, each single-quoted for the
// shell; with `unwritable_output`, its output to /dev/full, which refuses
// every write.
Outcome RunMdbdump(const TempDir& dir, const std::vector<std::string>& args,
                   const fs::path& program = kMdbdump,
                   bool unwritable_output = false) {
  std::string command = "'" + program.string() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  const fs::path out = dir / "out.txt";
  const fs::path err = dir / "err.txt";
  std::ofstream(out).close();
  command += " >'" + (unwritable_output ? "/dev/full" : out.string()) +
             "' 2>'" + err.string() + "'";
  Outcome outcome;
  const int raw = std::system(command.c_str());
  if (raw != -1 && WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
  outcome.out = ReadFile(out);
  outcome.err = ReadFile(err);
  return outcome;
}
#endif

// A Jet4 Japanese-sorted table whose texts need escaping, with Null, a
// half-width and a full-width spelling of one kana, and a long and a memo.
fs::path WriteSample(const TempDir& dir) {
  DatabaseModel model;
  model.sort_order = 1041;
  TableModel table;
  table.name = "名簿";
  table.columns = {ColumnModel{.name = "番号", .kind = Kind::kLong},
                   ColumnModel{.name = "氏名"},
                   ColumnModel{.name = "備考", .kind = Kind::kMemo}};
  table.rows = {{int32_t{3}, std::string("c\\d"), std::string("line\r\nnext")},
                {int32_t{1}, std::monostate{}, std::string("x\ty")},
                {int32_t{2}, std::string("ｶﾞ"), std::monostate{}},
                {int32_t{4}, std::string("ガ"), std::string("")}};
  model.tables.push_back(table);
  const fs::path path = dir / "sample.mdb";
  const Status written = fixture::WriteDatabase(model, path.string());
  EXPECT_TRUE(written.ok()) << written.ToString();
  return path;
}

TEST(QueryDumpTest, PrintsTheRowsOfAQuery) {
  TempDir dir;
  const fs::path file = WriteSample(dir);
  const struct {
    const char* sql;
    const char* rows;
  } kCases[] = {
      {"SELECT 氏名, 番号 FROM 名簿 ORDER BY 番号 DESC",
       "ガ\t4\nc\\\\d\t3\nｶﾞ\t2\n\\N\t1\n"},
      // Null first; the two spellings of ガ are one, the first in table
      // order kept.
      {"SELECT DISTINCT 氏名 FROM 名簿", "\\N\nc\\\\d\nｶﾞ\n"},
      {"SELECT 備考 FROM 名簿", "line\\r\\nnext\nx\\ty\n\\N\n\n"},
      {"SELECT * FROM 名簿 ORDER BY 氏名, 番号",
       "1\t\\N\tx\\ty\n3\tc\\\\d\tline\\r\\nnext\n2\tｶﾞ\t\\N\n4\tガ\t\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sql);
    const Outcome outcome = RunMdbdump(dir, {file.string(), "--sql", c.sql});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, c.rows);
    EXPECT_EQ(outcome.err, "");
  }
}

TEST(QueryDumpTest, FailuresAndWrongArguments) {
  TempDir dir;
  const fs::path file = WriteSample(dir);
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message_part;  // found in the message on stderr
  } kCases[] = {
      {{file.string(), "--sql", "SELECT x FROM 無い表"}, 1, "3078"},
      {{file.string(), "--sql", "SELECT 無い列 FROM 名簿"}, 1, "3061"},
      {{(dir / "missing.mdb").string(), "--sql", "SELECT * FROM 名簿"}, 1, ""},
      // Two arguments are FILE TABLE, as before: there is no table "--sql".
      {{file.string(), "--sql"}, 1, "3078"},
      {{file.string(), "--table", "SELECT * FROM 名簿"}, 2, "usage"},
      {{file.string(), "--sql", "SELECT * FROM 名簿", "extra"}, 2, "usage"},
      {{}, 2, "usage"},
  };
  for (const auto& c : kCases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const Outcome outcome = RunMdbdump(dir, c.args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(outcome.err.empty());
    EXPECT_NE(outcome.err.find(c.message_part), std::string::npos)
        << outcome.err;
  }
}

TEST(QueryDumpTest, OutputThatCannotBeWrittenIsAFailure) {
  // Each form of the command, with output that fits the C runtime's buffer
  // and with output that overflows it many times (written while the
  // table is still read), ends with status 1 and says so on stderr.
  TempDir dir;
  const fs::path small = WriteSample(dir);
  DatabaseModel model;
  TableModel table;
  table.name = "大表";
  table.columns = {ColumnModel{.name = "番号", .kind = Kind::kLong},
                   ColumnModel{.name = "名前"}};
  for (int32_t i = 0; i < 3000; ++i) {
    table.rows.push_back({i, std::string("行の名前 ") + std::to_string(i)});
  }
  model.tables.push_back(table);
  const fs::path large = dir / "large.mdb";
  ASSERT_TRUE(fixture::WriteDatabase(model, large.string()).ok());
  const std::vector<std::string> kCases[] = {
      {small.string()},
      {small.string(), "名簿"},
      {small.string(), "--sql", "SELECT * FROM 名簿"},
      {large.string(), "大表"},
      {large.string(), "--sql", "SELECT 名前 FROM 大表 ORDER BY 番号 DESC"},
  };
  for (const auto& args : kCases) {
    SCOPED_TRACE(args.back());
    const Outcome outcome = RunMdbdump(dir, args, kMdbdump, true);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("mdbdump: cannot write the output"),
              std::string::npos)
        << outcome.err;
  }
}

TEST(QueryDumpTest, TableListAndTableDumpAreUnchanged) {
  TempDir dir;
  const fs::path file = WriteSample(dir);
  Outcome outcome = RunMdbdump(dir, {file.string()});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "名簿\n");
  outcome = RunMdbdump(dir, {file.string(), "名簿"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "3\tc\\\\d\tline\\r\\nnext\n1\t\\N\tx\\ty\n2\tｶﾞ\t\\N\n4\tガ\t\n");
}

// Links written by the mdbwrite command: the list shows them after the
// local tables, a dump and a query read through them, and a link that is
// not followed fails on stderr without its password.
TEST(QueryDumpTest, LinkedTablesAreListedAndReadThroughTheLink) {
  TempDir dir;
  WriteSample(dir);  // sample.mdb, the back end
  const fs::path front = dir / "front.mdb";
  Outcome outcome =
      RunMdbdump(dir,
                 {"--jet3", "--code-page", "932", front.string(), "--link",
                  "住所", "sample.mdb", "名簿", "--odbc-link", "遠隔",
                  "DSN=本社;UID=u;PWD=hunter2", "dbo.t", "--link", "表計算",
                  "C:\\a.xls", "Sheet1$", "--connect", "Excel 8.0;PWD=hunter2"},
                 kMdbwrite);
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  outcome = RunMdbdump(dir, {front.string()});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "住所\taccess\tsample.mdb\t名簿\n"
            "遠隔\todbc\t本社\tdbo.t\n"
            "表計算\tdriver\tExcel 8.0\tSheet1$\n");
  outcome = RunMdbdump(dir, {front.string(), "住所"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "3\tc\\\\d\tline\\r\\nnext\n1\t\\N\tx\\ty\n2\tｶﾞ\t\\N\n4\tガ\t\n");
  outcome = RunMdbdump(dir, {front.string(), "--sql",
                             "SELECT 番号 FROM 住所 ORDER BY 氏名, 番号"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "1\n3\n2\n4\n");
  for (const char* table : {"遠隔", "表計算"}) {
    outcome = RunMdbdump(dir, {front.string(), table});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(std::string("'") + table + "'"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("hunter2"), std::string::npos) << outcome.err;
  }

  // The real linker's Z: path, mapped to the fixture folder.
  const std::string linker =
      (kLinksDir / "jackcess__V2007__linkerTestV2007.accdb").string();
  outcome =
      RunMdbdump(dir, {"--link-map",
                       "Z:\\jackcess_test\\linkeeTest.accdb=" +
                           (kLinksDir / "jackcess__linkeeTest.accdb").string(),
                       linker, "Table2"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "1\tbar\n");
  outcome = RunMdbdump(dir, {"--link-map", "nothing", linker});
  EXPECT_EQ(outcome.status, 2);
}

// A password in a Connect string however it is spelled: neither the list
// nor the failure of reading through the link shows it.
TEST(QueryDumpTest, NoListingOrFailureShowsAConnectsPassword) {
  TempDir dir;
  const fs::path front = dir / "front.mdb";
  std::vector<std::string> args = {"--jet4", front.string()};
  const char* const connects[] = {"PWD=Himitsu81",
                                  "PWD=Himitsu81;DATABASE=back.mdb",
                                  " PWD=Himitsu81",
                                  "MS Access PWD=Himitsu81",
                                  ";PWD={Him;itsu81}",
                                  ";pwd=\"Him;itsu81\"",
                                  "MS Access;UID=Himitsu81;PWD=Himitsu81"};
  std::vector<std::string> tables;
  for (const char* connect : connects) {
    tables.push_back("t" + std::to_string(tables.size()));
    args.insert(args.end(), {"--link", tables.back(), "back.mdb", "ID_TABLE",
                             "--connect", connect});
  }
  tables.push_back("odbc");
  args.insert(args.end(), {"--odbc-link", "odbc",
                           "DSN=本社 PWD=Himitsu81;UID=Himitsu81", "dbo.t"});
  Outcome outcome = RunMdbdump(dir, args, kMdbwrite);
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  outcome = RunMdbdump(dir, {front.string()});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "t0\tdriver\t\tID_TABLE\n"
            "t1\tdriver\t\tID_TABLE\n"
            "t2\tdriver\t\tID_TABLE\n"
            "t3\tdriver\t\tID_TABLE\n"
            "t4\taccess\tback.mdb\tID_TABLE\n"
            "t5\taccess\tback.mdb\tID_TABLE\n"
            "t6\taccess\tback.mdb\tID_TABLE\n"
            "odbc\todbc\t\tdbo.t\n");
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    outcome = RunMdbdump(dir, {front.string(), table});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("'" + table + "'"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("itsu81"), std::string::npos) << outcome.err;
  }
}

}  // namespace
}  // namespace kestrova
