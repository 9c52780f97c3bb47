// Files made by the fixture writer, read back: the values that went in
// come out, and the dump equals what mdbtools' mdb-export (a reader
// independent of ours) makes of the same file.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/jet/data_page.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/table.h"
#include "fixture/mdb_writer.h"
#include "testing/test_files.h"
#include "tools/mdbdump/dump_format.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using fixture::Cell;
using fixture::ColumnModel;
using fixture::Compression;
using fixture::DatabaseModel;
using fixture::Format;
using fixture::Kind;
using fixture::Row;
using fixture::TableModel;
using test_support::TempDir;

#ifndef _WIN32
// Runs mdb-export through the shell and returns its output. The single quotes hand `\t` and `\N`
// over as written, but they also mean that a path or table name must not itself hold a single
// quote. The code page goes in through the environment, since a Jet3 file's text is stored in
// bytes of that page.
std::string MdbExport(const fs::path& file, const std::string& table,
                      int jet3_code_page) {
  return test_support::CommandOutput(
      "MDB_JET3_CHARSET=CP" + std::to_string(jet3_code_page) + " '" +
      test_support::ToolOnPath("mdb-export") +
      "' -H -Q -d '\\t' -0 '\\N' -e -b hex -D '%Y-%m-%d %H:%M:%S'"
      " -T '%Y-%m-%d %H:%M:%S' '" +
      file.string() + "' '" + table + "'");
}
#endif

// Scans the whole table into one string, one formatted row after another. The checks are EXPECT,
// because ASSERT returns without a value and so does not compile in a function that returns a
// string. A failed open gives an empty dump, and a failed Next gives the rows read so far, so the
// caller's comparison still runs.
std::string OurDump(jet::JetFile& file, const std::string& name) {
  auto table = file.OpenTable(name);
  EXPECT_TRUE(table.ok()) << table.error().ToString();
  if (!table.ok()) return {};
  auto cursor = (*table)->Scan();
  EXPECT_TRUE(cursor.ok()) << cursor.error().ToString();
  std::string dump;
  while (true) {
    auto more = (*cursor)->Next();
    EXPECT_TRUE(more.ok()) << more.error().ToString();
    if (!more.ok() || !*more) return dump;
    dump += dump::FormatRow((*cursor)->values());
  }
}

// What the reader must give for a cell the writer was given.
jet::Value Expected(const Cell& cell) {
  // An empty string still matches here and becomes an empty text; std::monostate matches none of
  // the three tests and falls through to null.
  if (const auto* text = std::get_if<std::string>(&cell))
    return jet::Value::Text(*text);
  if (const auto* integer = std::get_if<int32_t>(&cell))
    return jet::Value::Integer(jet::Value::Kind::kInteger, *integer);
  if (const auto* date = std::get_if<double>(&cell))
    return jet::Value::Real(jet::Value::Kind::kDateTime, *date);
  return jet::Value::Null();
}

// Text that exercises a code page: `japanese` texts mix kanji, kana,
// half-width kana and ASCII; the others Latin-1 letters and ASCII.
std::string SampleText(int i, bool japanese, size_t length) {
  // Both arrays must keep exactly seven entries, the modulus used below. The last three Latin
  // texts hold a backslash, a tab and a line break, which the dump has to escape to keep its
  // columns and lines apart.
  static const char* kJapanese[] = {"営業部", "山田 太郎", "ｶﾀｶﾅ", "ａｂｃ",
                                    "ー～",   "㈱",        "髙"};
  static const char* kLatin[] = {"Müller", "café", "£5",          "Ærø",
                                 "x\\y",   "a\tb", "line\r\nnext"};
  std::string text;
  // `length` is a minimum in UTF-8 bytes, not characters, and the last piece may overshoot it.
  // SampleText(0, false, 10) takes "Müller0" (8 bytes), then entry 8 % 7 = 1, "café0", and stops
  // at 14 bytes.
  while (text.size() < length) {
    text += japanese ? kJapanese[(i + text.size()) % 7]
                     : kLatin[(i + text.size()) % 7];
    text += std::to_string(i);
  }
  return text;
}

// One way of writing the sample table. `name` labels failures and names the file; `japanese` picks
// the table and column names as well as the cell texts.
struct Variant {
  const char* name;
  Format format;
  int code_page;
  Compression compression;
  bool japanese;
};

// Japanese text goes with code page 932 in Jet3, which can store nothing outside its page. Jet4
// stores Unicode, so there it may stand beside 1252.
const Variant kVariants[] = {
    {"jet3-932", Format::kJet3, 932, Compression::kAccess, true},
    {"jet3-1252", Format::kJet3, 1252, Compression::kAccess, false},
    {"jet4-access", Format::kJet4, 1252, Compression::kAccess, true},
    {"jet4-mixed", Format::kJet4, 1252, Compression::kMixed, true},
    {"jet4-none", Format::kJet4, 1252, Compression::kNone, false},
};

// A table with several text columns (rows over 256 bytes, so that Jet3
// rows need their jump table), a long, a date and a memo, some memos
// long enough to be chained over several long value pages.
TableModel SampleTable(const Variant& variant, int rows) {
  TableModel table;
  table.name = variant.japanese ? "ID_TABLE" : "Samples";
  // Jet3 counts the declared length in bytes, Jet4 in characters of two bytes, so 120 there
  // already means 240 bytes.
  const int text_length = variant.format == Format::kJet3 ? 200 : 120;
  for (const char* name : {"グループ", "氏名", "アドレス"}) {
    table.columns.push_back(ColumnModel{
        .name = variant.japanese ? name
                                 : "col" + std::to_string(table.columns.size()),
        .kind = Kind::kText,
        .text_length = text_length,
        .compression = variant.compression});
  }
  table.columns.push_back(ColumnModel{.name = "n", .kind = Kind::kLong});
  table.columns.push_back(ColumnModel{.name = "d", .kind = Kind::kDateTime});
  table.columns.push_back(ColumnModel{
      .name = "m", .kind = Kind::kMemo, .compression = variant.compression});
  for (int i = 0; i < rows; ++i) {
    Row row;
    for (int c = 0; c < 3; ++c) {
      // The null wanders through the columns: row 2 has it in the third, row 3 in the second, row
      // 4 in the first, and rows 5 and 6 have none.
      if ((i + c) % 5 == 4) {
        row.push_back(std::monostate{});
      } else {
        // In Jet3 932 a character may take two bytes.
        const size_t length = (i % 3 == 0) ? 60 : 10 + i % 7;
        row.push_back(SampleText(i + c, variant.japanese, length));
      }
    }
    // Gives both signs: row 12 is -4972, row 13 is 2947.
    row.push_back(int32_t{i * 7919 - 100000});
    // Dates count in days, so the fractions test the time of day: row 3 lies 3.75 days and 3
    // seconds after row 0, at 18:00:03.
    row.push_back(36526.0 + i * 1.25 + (i % 4) / 86400.0);
    // Null memos (rows 5, 11, 17 and so on) never fall on the long ones, since rows 0, 10, 20 and
    // 30 leave remainders of 0, 4, 2 and 0 by 6.
    if (i % 6 == 5) {
      row.push_back(std::monostate{});
    } else {
      row.push_back(SampleText(i, variant.japanese, i % 10 == 0 ? 9000 : 40));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

// A table without rows, for tests that look only at what opening the file gives.
TableModel OneColumnTable() {
  TableModel table;
  table.name = "T";
  table.columns = {ColumnModel{.name = "t"}};
  return table;
}

// Each variant is written, then checked twice: value by value against the model, and as a dump
// against mdb-export. A failed ASSERT ends the whole test, so the variants after it do not run.
TEST(WrittenFileTest, ReadsBackWhatWasWrittenAsMdbExportDoes) {
  TempDir dir;
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    DatabaseModel model;
    model.format = variant.format;
    model.code_page = variant.code_page;
    // Forty rows cover the 30-row cycle in which the null and long memos repeat.
    model.tables.push_back(SampleTable(variant, 40));
    const fs::path path = dir / (std::string(variant.name) + ".mdb");
    const Status written = fixture::WriteDatabase(model, path.string());
    ASSERT_TRUE(written.ok()) << written.ToString();

    auto file = jet::JetFile::Open(path.string());
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    EXPECT_EQ((*file)->code_page(), variant.code_page);
    const TableModel& table_model = model.tables[0];
    // Comparing the whole list also shows that no catalog table passes for a user table.
    EXPECT_EQ(*(*file)->UserTableNames(),
              std::vector<std::string>{table_model.name});
    auto table = (*file)->OpenTable(table_model.name);
    ASSERT_TRUE(table.ok());
    ASSERT_EQ((*table)->columns().size(), table_model.columns.size());
    for (size_t c = 0; c < table_model.columns.size(); ++c) {
      EXPECT_EQ((*table)->columns()[c].name, table_model.columns[c].name);
    }
    auto cursor = (*table)->Scan();
    ASSERT_TRUE(cursor.ok());
    for (const Row& row : table_model.rows) {
      ASSERT_TRUE(*(*cursor)->Next());
      std::vector<jet::Value> expected;
      for (const Cell& cell : row) expected.push_back(Expected(cell));
      EXPECT_EQ((*cursor)->values(), expected);
    }
    // The scan must end here; a surplus row would go unnoticed in the loop above.
    EXPECT_FALSE(*(*cursor)->Next());

#ifndef _WIN32
    // mdbtools is a Linux program: the native tests alone ask it.
    EXPECT_EQ(OurDump(**file, table_model.name),
              MdbExport(path, table_model.name, variant.code_page));
#endif
  }
}

TEST(WrittenFileTest, ZeroLengthTextIsEmptyNotNull) {
  TempDir dir;
  for (Format format : {Format::kJet3, Format::kJet4}) {
    DatabaseModel model;
    model.format = format;
    TableModel table;
    table.name = "T";
    table.columns = {ColumnModel{.name = "t"},
                     ColumnModel{.name = "m", .kind = Kind::kMemo}};
    // Text and memo each get an empty, a null and a filled cell; the lone space shows that blanks
    // are not trimmed to nothing.
    table.rows = {{std::string(), std::string()},
                  {std::monostate{}, std::monostate{}},
                  {std::string(" "), std::string("x")}};
    model.tables.push_back(table);
    const fs::path path = dir / "empty.mdb";
    ASSERT_TRUE(fixture::WriteDatabase(model, path.string()).ok());
    auto file = jet::JetFile::Open(path.string());
    ASSERT_TRUE(file.ok());
    // Only the second row prints `\N`; the first is just the tab between two empty fields.
    EXPECT_EQ(OurDump(**file, "T"), "\t\n\\N\t\\N\n \tx\n");
  }
}

TEST(WrittenFileTest, DatabaseWithPasswordIsRefused) {
  TempDir dir;
  for (Format format : {Format::kJet3, Format::kJet4}) {
    DatabaseModel model;
    model.format = format;
    model.password = "secret";
    model.tables.push_back(OneColumnTable());
    const fs::path path = dir / "locked.mdb";
    ASSERT_TRUE(fixture::WriteDatabase(model, path.string()).ok());
    auto file = jet::JetFile::Open(path.string());
    // The refusal must come from Open itself, before a table is asked for.
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().number(), 3031);
  }
}

TEST(WrittenFileTest, HeaderGivesCodePageAndSortOrder) {
  TempDir dir;
  // The cases pair 1252 with two sort orders and 1041 with two code pages, so a reader that
  // derived one value from the other would fail.
  const struct {
    Format format;
    int code_page;
    int sort_order;
  } kCases[] = {{Format::kJet3, 932, 1041},
                {Format::kJet3, 1252, 1033},
                {Format::kJet4, 1252, 1041}};
  for (const auto& c : kCases) {
    DatabaseModel model;
    model.format = c.format;
    model.code_page = c.code_page;
    model.sort_order = c.sort_order;
    model.tables.push_back(OneColumnTable());
    const fs::path path = dir / "header.mdb";
    ASSERT_TRUE(fixture::WriteDatabase(model, path.string()).ok());
    auto file = jet::JetFile::Open(path.string());
    ASSERT_TRUE(file.ok());
    EXPECT_EQ((*file)->code_page(), c.code_page);
    EXPECT_EQ((*file)->sort_order(), c.sort_order);
  }
}

// Tables of more pages than an inline usage map can mark (1024 pages in
// Jet3, 512 in Jet4) are found through a map by reference; every row
// comes back, in order.
TEST(WrittenFileTest, LargeTablesAreReadWhole) {
  TempDir dir;
  for (Format format : {Format::kJet3, Format::kJet4}) {
    // Enough for either format: a row takes at least 206 bytes with its id and slot, so a Jet3
    // page holds at most 9 rows and a Jet4 page 19, which makes at least 1334 and 632 pages.
    constexpr int64_t rows = 12000;
    DatabaseModel model;
    model.format = format;
    TableModel big;
    big.name = "Big";
    big.columns = {ColumnModel{.name = "id", .kind = Kind::kLong},
                   ColumnModel{.name = "t", .text_length = 255}};
    // The rows are computed from their index on demand instead of being held in `rows`.
    big.row_count = rows;
    big.row_at = [](int64_t i) {
      return Row{int32_t(i),
                 std::string(200 + i % 30, static_cast<char>('a' + i % 26))};
    };
    model.tables.push_back(big);
    const fs::path path = dir / "big.mdb";
    ASSERT_TRUE(fixture::WriteDatabase(model, path.string()).ok());
    auto file = jet::JetFile::Open(path.string());
    ASSERT_TRUE(file.ok());
    auto table = (*file)->OpenTable("Big");
    ASSERT_TRUE(table.ok());
    auto cursor = (*table)->Scan();
    ASSERT_TRUE(cursor.ok());
    int64_t seen = 0;
    std::vector<uint32_t> pages;
    while (true) {
      auto more = (*cursor)->Next();
      ASSERT_TRUE(more.ok()) << more.error().ToString();
      if (!*more) break;
      // The ids run from 0 without gaps, so this catches lost, repeated and misplaced rows alike.
      ASSERT_EQ((*cursor)->values()[0].integer, seen);
      ASSERT_EQ((*cursor)->values()[1].text,
                std::string(200 + seen % 30, 'a' + seen % 26));
      // Counts changes of page, which equals the number of pages as long as the scan finishes one
      // before moving on.
      if (pages.empty() || pages.back() != (*cursor)->locator().page) {
        pages.push_back((*cursor)->locator().page);
      }
      ++seen;
    }
    EXPECT_EQ(seen, rows);
    // Guards the test itself: with fewer pages an inline map would do, and the map by reference
    // would go untested.
    EXPECT_GT(pages.size(), format == Format::kJet3 ? 1024u : 512u);
  }
}

}  // namespace
}  // namespace kestrova
