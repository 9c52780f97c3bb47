// kestrova-export, run as a command: the book it writes, and how it fails.

#include <gtest/gtest.h>

#include <string>

#include "testing/test_files.h"
#include "tools/mdbwrite/mdb_writer.h"

namespace kestrova {
namespace {

using test_support::CommandOutput;
using test_support::ReadFile;
using test_support::TempDir;

// The command is run from the build folder, so it must be built before this test runs.
const std::string kCommand =
    std::string(KESTROVA_BINARY_DIR) + "/src/run/kestrova-export";

// The command's standard error, then "exit N".
std::string RunExportCommand(const std::string& arguments) {
  // The order of the redirections matters: standard error is first joined to the captured output,
  // and only then is standard output dropped. The other way round, both would be lost. Arguments
  // go to the shell unquoted, so paths must hold no spaces.
  return CommandOutput(kCommand + " " + arguments +
                       " 2>&1 >/dev/null; echo \"exit $?\"");
}

// The table name is a parameter so that the same rows under another name make a database without
// ID_TABLE. A failed ASSERT leaves only this helper, and the calling test goes on.
void WriteAddressDatabase(const std::string& path, const std::string& table) {
  fixture::DatabaseModel model;
  model.sort_order = 1041;
  fixture::TableModel t;
  t.name = table;
  t.columns = {{"グループ"}, {"氏名"}, {"アドレス"}};
  // The row with the Null group stands second here but comes first in the expected book, so
  // copying the rows in table order would fail the test.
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
  // The failures run after the good export, so there is a finished book for each of them to leave
  // unchanged.
  const std::string earlier = ReadFile(book);
  for (const auto& c : failures) {
    SCOPED_TRACE(c.what);
    const std::string out = RunExportCommand(c.arguments);
    // rfind from position 0 can match only at the start, so this checks the error number and
    // leaves the wording after it free.
    EXPECT_EQ(out.rfind(c.stderr_start, 0), 0u) << out;
    EXPECT_TRUE(out.ends_with(c.exit)) << out;
    EXPECT_EQ(ReadFile(book), earlier);
  }
}

}  // namespace
}  // namespace kestrova
