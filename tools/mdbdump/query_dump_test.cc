// The command `mdbdump FILE --sql SELECT`, run as a program over a file
// made by the fixture writer: rows in the query's order, through the DAO
// surface (every value a text or \N), escaped as the table dump escapes;
// errors on stderr with status 1, wrong arguments with status 2; the older
// forms of the command unchanged.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_files.h"
#include "tools/mdbwrite/mdb_writer.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using fixture::ColumnModel;
using fixture::DatabaseModel;
using fixture::Kind;
using fixture::TableModel;
using test_support::ReadFile;
using test_support::TempDir;

const fs::path kMdbdump =
    fs::path(KESTROVA_BINARY_DIR) / "tools" / "mdbdump" / "mdbdump";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs mdbdump with `args`, each single-quoted for the shell.
Outcome RunMdbdump(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = "'" + kMdbdump.string() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  const fs::path out = dir / "out.txt";
  const fs::path err = dir / "err.txt";
  command += " >'" + out.string() + "' 2>'" + err.string() + "'";
  Outcome outcome;
  const int raw = std::system(command.c_str());
  if (raw != -1 && WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
  outcome.out = ReadFile(out);
  outcome.err = ReadFile(err);
  return outcome;
}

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

}  // namespace
}  // namespace kestrova
