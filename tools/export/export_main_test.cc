// kestrova-export, run as a command: the book it writes, and how it fails.
// The command is the native build's alone (on Windows, Kestrova.exe is the
// program, and the Wine suite runs it), so these tests are too.

#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "fixture/mdb_writer.h"
#include "testing/test_files.h"

namespace kestrova {
namespace {

using test_support::CommandOutput;
using test_support::ReadFile;
using test_support::TempDir;

namespace fs = std::filesystem;

const std::string kCommand =
    std::string(KESTROVA_BINARY_DIR) + "/tools/export/kestrova-export";

// The command's standard error, then "exit N".
std::string RunExportCommand(const std::string& arguments) {
  return CommandOutput(kCommand + " " + arguments +
                       " 2>&1 >/dev/null; echo \"exit $?\"");
}

void WriteAddressDatabase(const std::string& path, const std::string& table) {
  fixture::DatabaseModel model;
  model.sort_order = 1041;
  fixture::TableModel t;
  t.name = table;
  t.columns = {{"グループ"}, {"氏名"}, {"アドレス"}};
  t.rows = {{std::string("営業"), std::string("山田"), std::string("y@a.jp")},
            {std::monostate{}, std::string("佐藤"), std::string("s@a.jp")}};
  model.tables = {t};
  ASSERT_TRUE(fixture::WriteDatabase(model, path).ok());
}

TEST(ExportCommandTest, WritesTheBookOrFailsWithTheErrorAndKeepsTheEarlierOne) {
  TempDir dir;
  const std::string database = (dir / "list.mdb").string();
  const std::string other = (dir / "other.mdb").string();
  const std::string book = (dir / "book.adr").string();
  WriteAddressDatabase(database, "ID_TABLE");
  WriteAddressDatabase(other, "OTHER");

  EXPECT_EQ(RunExportCommand(database + " " + book), "exit 0\n");
  // Null, then 営業 (group records); then 佐藤 (Null group), then 山田.
  EXPECT_EQ(ReadFile(book),
            "Null\r\n\t\r\n\r\n"
            "\x89\x63\x8b\xc6\r\n\t\r\n\r\n"
            "\x8d\xb2\x93\xa1\t\t\r\ns@a.jp\r\n\r\n"
            "\x8e\x52\x93\x63\t\t\x89\x63\x8b\xc6\r\ny@a.jp\r\n\r\n");

  const struct {
    const char* what;
    std::string arguments;
    std::string stderr_start;
    std::string exit;
  } failures[] = {
      {"no such database", (dir / "missing.mdb").string() + " " + book,
       "3024: ", "exit 1\n"},
      {"no ID_TABLE", other + " " + book, "3078: ", "exit 1\n"},
      {"one argument", database, "usage: ", "exit 2\n"},
  };
  const std::string earlier = ReadFile(book);
  for (const auto& c : failures) {
    SCOPED_TRACE(c.what);
    const std::string out = RunExportCommand(c.arguments);
    EXPECT_EQ(out.rfind(c.stderr_start, 0), 0u) << out;
    EXPECT_TRUE(out.ends_with(c.exit)) << out;
    EXPECT_EQ(ReadFile(book), earlier);
  }
}

// Every file in `dir` and its bytes, for "nothing was touched".
std::string Picture(const fs::path& dir) {
  std::string picture;
  for (const auto& e : fs::directory_iterator(dir)) {
    picture += e.path().filename().string() + "=" +
               (e.is_symlink() ? "->" + fs::read_symlink(e.path()).string()
                               : ReadFile(e.path())) +
               ";";
  }
  return picture;
}

// OUTPUT that is the database under another spelling would replace it
// with the book (or, for its temporary name, remove it).
TEST(ExportCommandTest, RefusesAnOutputThatIsTheDatabaseUnderAnySpelling) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string database;  // relative to the folder, where the command runs
    std::string output;
  } cases[] = {
      {"the same name", nullptr, "list.mdb", "list.mdb"},
      {"./ before it", nullptr, "list.mdb", "./list.mdb"},
      {"through another folder",
       [](const fs::path& d) { fs::create_directory(d / "sub"); }, "list.mdb",
       "sub/../list.mdb"},
      {"an absolute path", nullptr, "list.mdb", "<dir>/list.mdb"},
      {"a symbolic link",
       [](const fs::path& d) {
         fs::create_symlink("list.mdb", d / "link.adr");
       },
       "list.mdb", "link.adr"},
      {"a symbolic link given as the database",
       [](const fs::path& d) {
         fs::create_symlink("list.mdb", d / "link.mdb");
       },
       "link.mdb", "list.mdb"},
      {"a hard link",
       [](const fs::path& d) {
         fs::create_hard_link(d / "list.mdb", d / "hard.adr");
       },
       "list.mdb", "hard.adr"},
      {"the output's temporary name",
       [](const fs::path& d) {
         fs::rename(d / "list.mdb", d / "book.adr.tmp");
       },
       "book.adr.tmp", "book.adr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteAddressDatabase((dir / "list.mdb").string(), "ID_TABLE");
    if (c.make) c.make(dir.path());
    std::string output = c.output;
    if (output.starts_with("<dir>")) {
      output = dir.path().string() + output.substr(5);
    }
    const std::string before = Picture(dir.path());
    const std::string out = CommandOutput(
        "cd '" + dir.path().string() + "' && " + kCommand + " " + c.database +
        " " + output + " 2>&1 >/dev/null; echo \"exit $?\"");
    EXPECT_EQ(out.rfind("75: ", 0), 0u) << out;
    EXPECT_NE(out.find("OUTPUT is the database"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("exit 1\n")) << out;
    EXPECT_EQ(Picture(dir.path()), before);
  }
}

// A FIFO without a writer, a device or a socket as the database fails at
// once with a number; `timeout` turns a blocked open into exit 124.
TEST(ExportCommandTest, DatabaseThatIsNoRegularFileFailsAtOnce) {
  TempDir dir;
  const std::string fifo = (dir / "fifo.mdb").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string socket_path = (dir / "socket.mdb").string();
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address),
            0);
  const std::string book = (dir / "book.adr").string();
  for (const std::string& database :
       {fifo, socket_path, std::string("/dev/null"), std::string("/dev/zero"),
        dir.path().string()}) {
    SCOPED_TRACE(database);
    const std::string out =
        CommandOutput("timeout 10 " + kCommand + " " + database + " " + book +
                      " 2>&1 >/dev/null; echo \"exit $?\"");
    EXPECT_EQ(out.rfind("3044: ", 0), 0u) << out;
    EXPECT_TRUE(out.ends_with("exit 1\n")) << out;
    EXPECT_FALSE(fs::exists(book));
  }
  ::close(sock);
}

// OUTPUT names of up to 255 bytes, the file system's limit, are written;
// the temporary name is shortened to fit beside them.
TEST(ExportCommandTest, WritesOutputNamesUpToTheLimit) {
  TempDir dir;
  const std::string database = (dir / "list.mdb").string();
  WriteAddressDatabase(database, "ID_TABLE");
  const std::string book = (dir / "book.adr").string();
  ASSERT_EQ(RunExportCommand(database + " " + book), "exit 0\n");
  const std::string expected = ReadFile(book);
  fs::remove(book);
  for (size_t bytes = 250; bytes <= 255; ++bytes) {
    SCOPED_TRACE(bytes);
    const std::string name(bytes, 'b');
    const std::string out =
        RunExportCommand(database + " " + (dir / name).string());
    EXPECT_EQ(out, "exit 0\n");
    EXPECT_EQ(ReadFile(dir / name), expected);
    fs::remove(dir / name);
  }
  EXPECT_EQ(Picture(dir.path()), "list.mdb=" + ReadFile(database) + ";");
}

// The folder is flushed once the book has its name (seen by strace: an
// fsync() of the folder after the rename).
TEST(ExportCommandTest, FlushesTheFolderAfterTheRename) {
  ASSERT_EQ(CommandOutput("command -v strace >/dev/null && echo yes"), "yes\n")
      << "strace is missing: run scripts/setup.sh";
  TempDir dir;
  const std::string database = (dir / "list.mdb").string();
  WriteAddressDatabase(database, "ID_TABLE");
  const std::string log = (dir / "trace").string();
  const std::string folder = fs::canonical(dir.path()).string();
  // LeakSanitizer cannot run under ptrace.
  EXPECT_EQ(CommandOutput("ASAN_OPTIONS=detect_leaks=0 strace -f -y -qq -o " +
                          log + " -e trace=rename,renameat,renameat2,fsync " +
                          kCommand + " " + database + " " + folder +
                          "/book.adr >/dev/null 2>&1; echo $?"),
            "0\n");
  const std::string trace = ReadFile(log);
  const size_t rename = trace.find("\"book.adr.tmp\"");
  ASSERT_NE(rename, std::string::npos) << trace;
  EXPECT_NE(trace.find("fsync(", rename), std::string::npos) << trace;
  EXPECT_NE(trace.find("<" + folder + ">) = 0", rename), std::string::npos)
      << trace;
}

}  // namespace
}  // namespace kestrova

#endif  // !_WIN32
