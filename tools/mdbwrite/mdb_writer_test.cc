// The writer's output is checked with two readers that are not ours:
// mdbtools' mdb-export and the npm package mdb-reader (through
// check/dump.mjs). Each case writes a database, dumps its table with both,
// and compares the dumps with the rows it wrote.

#include "fixture/mdb_writer.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixture/format.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/test_files.h"
#include "tools/mdbdump/dump_format.h"

namespace kestrova::fixture {
namespace {

namespace fs = std::filesystem;
using test_support::CommandOutput;
using test_support::ReadFile;
using test_support::TempDir;
using ::testing::HasSubstr;

// Puts a path or table name in single quotes so the shell passes spaces, semicolons and non-ASCII
// text through as one argument. The text itself must not contain a single quote, because nothing
// is escaped.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::string CheckScript() {
  return std::string(KESTROVA_SOURCE_DIR) + "/tools/mdbwrite/check/dump.mjs";
}

// Runs mdb-export without a header line or quoting, with tabs between fields, \N for null,
// backslash escapes and one fixed date form, so its output can be compared byte for byte with
// ExpectedDump. The code page goes in through the environment because a Jet3 file stores its text
// in single- or double-byte characters that the reader must be told how to decode.
std::string MdbExport(const std::string& file, const std::string& table,
                      int jet3_code_page) {
  std::string out;
  const std::string command =
      "MDB_JET3_CHARSET=CP" + std::to_string(jet3_code_page) +
      " mdb-export -H -Q -d '\\t' -0 '\\N' -e -D '%Y-%m-%d %H:%M:%S'"
      " -T '%Y-%m-%d %H:%M:%S' " +
      Quoted(file) + " " + Quoted(table) + " 2>&1";
  int status;
  out = CommandOutput(command, &status);
  // Stderr is merged into the output, so a warning from the tool also makes the later comparison
  // fail. The check is an EXPECT because ASSERT needs a function that returns void; the caller
  // still gets whatever was printed.
  EXPECT_EQ(status, 0) << command << "\n" << out;
  return out;
}

// `what` goes into the command unquoted, since it may be an option such as --info. Callers with a
// table name therefore quote it themselves unless it is a plain word. `extra` is appended with no
// space before it.
std::string MdbReader(const std::string& file, const std::string& what,
                      const std::string& extra = "") {
  std::string out;
  const std::string command = "node " + Quoted(CheckScript()) + " " +
                              Quoted(file) + " " + what + extra + " 2>&1";
  int status;
  out = CommandOutput(command, &status);
  EXPECT_EQ(status, 0) << command << "\n"
                       << out
                       << "\n(does tools/mdbwrite/check need `npm ci --prefix "
                          "tools/mdbwrite/check`?)";
  return out;
}

// Dates used by the cases, with the text both readers print for them.
const std::map<double, std::string>& KnownDates() {
  // The key is the day count from 1899-12-30 with the time as a fraction of a day: .75 is 18:00,
  // and 45296 seconds are 12 * 3600 + 34 * 60 + 56, so 12:34:56. Lookups compare doubles exactly,
  // so a case must write its date with the same expression as here.
  static const std::map<double, std::string> dates = {
      {0.0, "1899-12-30 00:00:00"},
      {36526.75, "2000-01-01 18:00:00"},
      {37000.5, "2001-04-19 12:00:00"},
      {44197.0 + 45296.0 / 86400.0, "2021-01-01 12:34:56"},
  };
  return dates;
}

// The dump both readers should give for `rows`. mdb-export prints an
// empty string as Null (a known fault of it), so `empty_is_null` says
// which dump this is.
std::string ExpectedDump(const std::vector<Row>& rows, bool empty_is_null) {
  std::string out;
  for (const Row& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += '\t';
      const Cell& cell = row[i];
      if (std::holds_alternative<std::monostate>(cell)) {
        // The null marker is added as it stands. Passing it through EscapeText would treat its
        // backslash as data.
        out += "\\N";
      } else if (const auto* s = std::get_if<std::string>(&cell)) {
        // Only the dump for mdb-export folds an empty string into null. The one for mdb-reader
        // keeps them apart, so that reader is the one that proves the writer stored the
        // difference.
        out += s->empty() && empty_is_null ? "\\N" : dump::EscapeText(*s);
      } else if (const auto* n = std::get_if<int32_t>(&cell)) {
        out += std::to_string(*n);
      } else {
        // at() throws for a date that is not in KnownDates, so a case with a new date needs an
        // entry there first.
        out += KnownDates().at(std::get<double>(cell));
      }
    }
    out += '\n';
  }
  return out;
}

// The pages of `file` whose first byte is `type`; with `owner`, also
// those whose owner field (bytes 4..7) is that text.
int CountPages(const std::string& file, int page_size, int type,
               const std::string& owner = "") {
  // Steps through the file in whole pages, so page_size must match the file's format or every
  // offset after the first page is wrong. A trailing piece shorter than a page is not looked at.
  const std::string bytes = ReadFile(file);
  int count = 0;
  for (size_t at = 0; at + page_size <= bytes.size(); at += page_size) {
    // The cast keeps a byte of 0x80 or more from comparing as a negative number where char is
    // signed.
    if (static_cast<unsigned char>(bytes[at]) != type) continue;
    if (!owner.empty() && bytes.compare(at + 4, owner.size(), owner) != 0)
      continue;
    ++count;
  }
  return count;
}

// Repeats the whole unit, so a multi-byte UTF-8 character is never cut. `times` counts units, not
// bytes or characters: "memo " five times is 25 characters.
std::string Repeat(const std::string& s, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

ColumnModel Text(const std::string& name, int length = 255,
                 Compression compression = Compression::kAccess) {
  return ColumnModel{name, Kind::kText, length, compression};
}
// For kinds other than sized text; length and compression keep the defaults of ColumnModel.
ColumnModel Column(const std::string& name, Kind kind) {
  ColumnModel c;
  c.name = name;
  c.kind = kind;
  return c;
}

struct ReadBackCase {
  std::string label;
  Format format;
  int code_page;
  int sort_order;
  TableModel table;
  // Whether the table has more data pages than an inline usage map spans.
  bool reference_map = false;
};

// GoogleTest finds this by argument lookup and prints the label when a case fails, instead of the
// raw bytes of the struct.
void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.label; }

// A TableModel carries its rows either as a list or as a count with a generator. A row_count of 0
// means the list is used, so an empty table also takes that path and gives no rows.
std::vector<Row> RowsOf(const TableModel& table) {
  if (table.row_count == 0) return table.rows;
  std::vector<Row> rows;
  for (int64_t i = 0; i < table.row_count; ++i) rows.push_back(table.row_at(i));
  return rows;
}

// The lengths 50 and 100 are checked again in the --info output of SeveralTablesAndTheirColumns,
// so a change here has to be made there too.
TableModel AddressTable(std::vector<Row> rows) {
  TableModel t;
  t.name = "ID_TABLE";
  t.columns = {Text("グループ", 50), Text("氏名", 50), Text("アドレス", 100)};
  t.rows = std::move(rows);
  return t;
}

// Between them the rows hold nulls and empty strings in different columns, half-width katakana,
// which take one byte in code page 932, full-width characters, which take two, and 髙 and ①, which
// that code page has but plain Shift JIS lacks.
const std::vector<Row> kJapaneseRows = {
    {std::string("営業部"), std::string("山田 太郎"),
     std::string("taro@example.jp")},
    {std::string("総務"), std::string("髙橋　①子"),
     std::string("hanako@example.jp")},
    {std::monostate{}, std::string("ｶﾀｶﾅ ～ 全角"), std::string("")},
    {std::string(""), std::monostate{}, std::monostate{}},
};

// Rows big enough that Jet3 needs its jump table (over 256 bytes), many
// enough to fill many data pages.
TableModel ManyRows(int64_t count, const std::string& tail) {
  TableModel t;
  t.name = "Many";
  t.columns = {Column("n", Kind::kLong), Text("a"), Text("b"),
               Column("d", Kind::kDateTime), Text("c")};
  // A nonzero count is what makes row_at the source of the rows; t.rows stays empty.
  t.row_count = count;
  // `tail` is captured by value because the generator is called long after ManyRows has returned.
  // The result depends on i alone, so the writer and RowsOf see the same rows. Column b is null in
  // every third row and otherwise i % 200 letters long: row 199 has 199, while row 200 has an
  // empty string. Columns a and c hold at most 255, so tail must leave room: 40 times 長い行 is 240
  // bytes in code page 932, and "row 3299" adds 8.
  t.row_at = [tail](int64_t i) {
    return Row{
        static_cast<int32_t>(i * 7 - 1000), "row " + std::to_string(i) + tail,
        i % 3 == 0 ? Cell{} : Cell{Repeat("b", static_cast<size_t>(i % 200))},
        Cell{37000.5}, tail + "!"};
  };
  return t;
}

TableModel MemoTable(const std::string& unit) {
  TableModel t;
  t.name = "Memos";
  t.columns = {Column("id", Kind::kLong), Column("m", Kind::kMemo)};
  // LongValuePagesFollowMemoSizes picks rows out of this list by position (the first one, the
  // first two, and indexes 1 and 6), so new rows belong at the end. With the unit "memo " the
  // sizes are 25, 1500 and 45000 characters, and the sixth row is 9 * 400 = 3600 characters full
  // of things a dump must escape.
  t.rows = {
      {int32_t{1}, Repeat(unit, 5)},     // inline
      {int32_t{2}, Repeat(unit, 300)},   // one long value row
      {int32_t{3}, Repeat(unit, 9000)},  // chained over pages
      {int32_t{4}, std::string("")},
      {int32_t{5}, std::monostate{}},
      {int32_t{6}, Repeat(unit + "\t\\\r\n", 400)},
      {int32_t{7}, Repeat(unit, 150)},  // shares row 2's page
  };
  return t;
}

TableModel WideTable() {
  // Long names make the definition span several pages.
  TableModel t;
  t.name = "Wide";
  Row row;
  // The names are 34 to 36 characters long, 4210 in all. That is more than a 2048-byte Jet3 page
  // at one byte each, and 8420 bytes, more than two 4096-byte Jet4 pages, at two. Every fourth
  // column is null, which spreads nulls over the whole row.
  for (int i = 0; i < 120; ++i) {
    t.columns.push_back(
        Text("a_rather_long_column_name_number_" + std::to_string(i), 10));
    row.push_back(i % 4 == 0 ? Cell{} : Cell{std::to_string(i)});
  }
  t.rows = {row, row};
  return t;
}

std::vector<ReadBackCase> ReadBackCases() {
  TableModel western;
  western.name = "Western";
  western.columns = {Text("name", 40), Column("n", Kind::kLong),
                     Column("d", Kind::kDateTime), Column("note", Kind::kMemo)};
  // The long column runs through 0, both ends of the 32-bit range and null. The minimum is written
  // as -2147483647 - 1 because 2147483648 does not fit an int before the minus sign is applied.
  western.rows = {
      {std::string("Café £5 €"), int32_t{0}, 0.0, std::string("naïve façade")},
      {std::string("tab\there\\back"), int32_t{-2147483647 - 1}, 36526.75,
       std::string("line\r\nbreak")},
      {std::string(""), int32_t{2147483647}, std::monostate{}, std::string("")},
      {std::monostate{}, std::monostate{}, 44197.0 + 45296.0 / 86400.0,
       std::monostate{}},
  };

  TableModel compression;
  compression.name = "Compression";
  compression.columns = {Text("access"),
                         Text("mixed", 255, Compression::kMixed),
                         Text("none", 255, Compression::kNone)};
  // Each string goes into all three columns, so one row compares the three storage forms of the
  // same text. The set has pure ASCII, pure Japanese, switches between the two, Latin-1 letters
  // and a very short string.
  for (const char* s :
       {"plain ASCII text", "日本語のテキスト", "mixed ascii 日本 text here",
        "Ünïcödé Latin-1", "ab", "x日本語y"}) {
    compression.rows.push_back(
        {std::string(s), std::string(s), std::string(s)});
  }

  // The rows with many pages pass true for reference_map. At about three rows a page, 3300 rows
  // need some 1100 pages in Jet3 and 1700 rows some 567 in Jet4, just past the spans of 1024 and
  // 512. Fewer or shorter rows would fall back to an inline map and fail the bitmap check.
  return {
      {"Jet3Western1252", Format::kJet3, 1252, 1033, western},
      {"Jet4Western", Format::kJet4, 1252, 1033, western},
      {"Jet3Japanese932", Format::kJet3, 932, 1041,
       AddressTable(kJapaneseRows)},
      {"Jet4Japanese", Format::kJet4, 932, 1041, AddressTable(kJapaneseRows)},
      {"Jet4Compression", Format::kJet4, 1252, 1033, compression},
      {"Jet3MemoSizes", Format::kJet3, 1252, 1033, MemoTable("memo ")},
      {"Jet4MemoSizesCompressible", Format::kJet4, 1252, 1033,
       MemoTable("memo ")},
      {"Jet4MemoSizesWide", Format::kJet4, 932, 1041, MemoTable("メモ")},
      // About three rows a page: past the 1024 (Jet3) or 512 (Jet4) pages
      // an inline map spans.
      {"Jet3ManyRows", Format::kJet3, 932, 1041,
       ManyRows(3300, Repeat("長い行", 40)), true},
      {"Jet4ManyRows", Format::kJet4, 1252, 1033,
       ManyRows(1700, Repeat("長い行", 80)), true},
      {"Jet3WideDefinition", Format::kJet3, 1252, 1033, WideTable()},
      {"Jet4WideDefinition", Format::kJet4, 1252, 1033, WideTable()},
  };
}

class ReadBackTest : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBackTest, BothReadersSeeTheRowsWritten) {
  const ReadBackCase& c = GetParam();
  TempDir dir;
  const std::string file = (dir / "db.mdb").string();
  DatabaseModel model;
  model.format = c.format;
  model.code_page = c.code_page;
  model.sort_order = c.sort_order;
  model.tables = {c.table};
  // The streamed message is evaluated only when the assertion fails, so the second WriteDatabase
  // call runs just to get the error text.
  ASSERT_TRUE(WriteDatabase(model, file).ok())
      << WriteDatabase(model, file).ToString();

  const std::vector<Row> rows = RowsOf(c.table);
  // One expectation per reader, differing only in how an empty string is shown. Row order counts
  // here, unlike in the test with overflow rows.
  EXPECT_EQ(MdbExport(file, c.table.name, c.code_page),
            ExpectedDump(rows, true));
  EXPECT_EQ(MdbReader(file, Quoted(c.table.name)), ExpectedDump(rows, false));

  std::string tables;
  int status;
  // No character set is passed because every table name in ReadBackCases is ASCII. The tests with
  // Japanese names set it.
  tables = CommandOutput("mdb-tables -1 " + Quoted(file), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(tables, c.table.name + "\n");

  // Bitmap pages: one for the database's own map on page 1 (which spans
  // the whole file) once the file is big, and one for the table's.
  const int page_size = c.format == Format::kJet3 ? 2048 : 4096;
  const int bitmaps = CountPages(file, page_size, 0x05);
  // An equality of two truth values: a case marked with reference_map must have at least two
  // bitmap pages, and any other case at most one. A table that moves to a reference map too early
  // fails just like one that never does.
  EXPECT_EQ(bitmaps >= 2, c.reference_map) << bitmaps << " bitmap pages";
}

// The labels become part of the test names, so they must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, ReadBackTest,
                         ::testing::ValuesIn(ReadBackCases()),
                         [](const auto& info) { return info.param.label; });

// Lines of a dump, sorted: readers that list moved rows where they are
// stored rather than where their pointer is give the same lines in
// another order.
std::vector<std::string> SortedLines(const std::string& dump) {
  // Duplicates are kept, so a row that a reader lists twice still makes the comparison fail. Both
  // sides of a comparison must go through this function.
  std::vector<std::string> lines;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Slot flags of the data pages of `file` that hold a user table's rows
// (owner past the catalog's definition on page 2, not a long value page),
// counted by flag bits (0x8000, 0x4000, both).
std::map<int, int> UserSlotFlags(const std::string& file, Format format) {
  const std::string bytes = ReadFile(file);
  const size_t page_size = format == Format::kJet3 ? 2048 : 4096;
  // Where the page's row count stands: offset 8 in Jet3 and 12 in Jet4. The two-byte slots follow
  // it directly, hence count_at + 2 + 2 * i below.
  const size_t count_at = format == Format::kJet3 ? 8 : 12;
  // Reads a little-endian 16-bit number. The casts to unsigned char keep a byte of 0x80 or more
  // from spreading its sign bit over the upper half.
  auto u16 = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1])
                                     << 8);
  };
  std::map<int, int> flags;
  for (size_t at = 0; at + page_size <= bytes.size(); at += page_size) {
    const uint32_t owner = u16(at + 4) | u16(at + 6) << 16;
    // The text LVAL in the owner field reads as a large number, so the test for owner <= 2 would
    // let long value pages through. They need the comparison of their own.
    if (bytes[at] != 0x01 || owner <= 2 ||
        bytes.compare(at + 4, 4, "LVAL") == 0)
      continue;
    // The two top bits of a slot are its flags and the rest is masked off. A flag value that never
    // occurs gets no entry at all, rather than an entry of 0.
    for (unsigned i = 0; i < u16(at + count_at); ++i)
      ++flags[static_cast<int>(u16(at + count_at + 2 + 2 * i) & 0xC000)];
  }
  return flags;
}

// Deleted and overflow rows, in small tables on one page and in tables
// over many pages: both readers see every live row once, and no deleted
// one.
TEST(WriterTest, DeletedAndOverflowRowsAreSeenAsAccessLeavesThem) {
  struct Case {
    std::string label;
    Format format;
    int code_page;
    TableModel table;
  };
  std::vector<Row> address_rows;
  for (int i = 0; i < 12; ++i) {
    address_rows.push_back(
        {std::string("営業" + std::to_string(i % 3)),
         std::string("山田 " + std::to_string(i) + "郎"),
         i % 4 == 3 ? Cell{}
                    : Cell{"taro" + std::to_string(i) + "@example.jp"}});
  }
  TableModel small = AddressTable(address_rows);
  // Takes in the first row as an overflow row and the last as a deleted one. With 12 rows, 3
  // deleted and 3 overflow, 9 are live. The page then has 15 slots: 6 plain, 3 pointers, 3 moved
  // rows and 3 deleted.
  small.deleted_rows = {1, 4, 11};
  small.overflow_rows = {0, 5, 6};
  TableModel many = ManyRows(400, Repeat("長い行", 40));
  // The else keeps the two sets apart, because the writer refuses a row that is in both. Row 30 is
  // such a clash: 30 % 7 is 2 and 30 % 5 is 0, and it ends up deleted only. Of the 400 rows, 57
  // are deleted and 69 become overflow rows here.
  for (int64_t i = 0; i < many.row_count; ++i) {
    if (i % 7 == 2)
      many.deleted_rows.insert(i);
    else if (i % 5 == 0)
      many.overflow_rows.insert(i);
  }
  // Makes the last row an overflow row as well. Row 399 is not deleted, since 399 % 7 is 0, so the
  // sets stay disjoint.
  many.overflow_rows.insert(many.row_count - 1);
  const std::vector<Case> cases = {
      {"Jet3 one page", Format::kJet3, 932, small},
      {"Jet4 one page", Format::kJet4, 932, small},
      {"Jet3 many pages", Format::kJet3, 932, many},
      {"Jet4 many pages", Format::kJet4, 1252, many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string file = (dir / "db.mdb").string();
    DatabaseModel model;
    model.format = c.format;
    model.code_page = c.code_page;
    model.tables = {c.table};
    ASSERT_TRUE(WriteDatabase(model, file).ok())
        << WriteDatabase(model, file).ToString();

    std::vector<Row> live;
    const std::vector<Row> all = RowsOf(c.table);
    for (size_t i = 0; i < all.size(); ++i) {
      // Indexes in deleted_rows refer to the full list, so the filter has to run over all rows
      // before any is dropped.
      if (c.table.deleted_rows.count(static_cast<int64_t>(i)) == 0)
        live.push_back(all[i]);
    }
    EXPECT_EQ(SortedLines(MdbExport(file, c.table.name, c.code_page)),
              SortedLines(ExpectedDump(live, true)));
    EXPECT_EQ(SortedLines(MdbReader(file, Quoted(c.table.name))),
              SortedLines(ExpectedDump(live, false)));
    // The stored row count must leave out the deleted rows: 9 for the small table, not 12.
    EXPECT_THAT(MdbReader(file, "--info"),
                HasSubstr("\"rowCount\": " + std::to_string(live.size())));

    // Deleted slots carry both flags; a pointer slot the overflow flag,
    // the moved row it points to the deleted flag.
    const int overflow = static_cast<int>(c.table.overflow_rows.size());
    // Maps are compared whole, so each of the four flag values must occur in every case; an
    // expected count of 0 would not match a missing entry. An overflow row takes two slots, its
    // pointer and the moved row, which is why it is counted under both 0x4000 and 0x8000 and taken
    // off the plain ones.
    const std::map<int, int> expected_flags = {
        {0x0000, static_cast<int>(live.size()) - overflow},
        {0x4000, overflow},
        {0x8000, overflow},
        {0xC000, static_cast<int>(c.table.deleted_rows.size())}};
    EXPECT_EQ(UserSlotFlags(file, c.format), expected_flags);
  }
}

// Memo values go inline, into one long value row or into a chain of
// long value pages by their size.
TEST(WriterLayoutTest, LongValuePagesFollowMemoSizes) {
  struct Case {
    std::string label;
    Format format;
    TableModel table;
    // Both bounds are inclusive; equal bounds ask for an exact number of pages.
    int min_lval_pages;
    int max_lval_pages;
  };
  TableModel small_memos = MemoTable("m");
  small_memos.rows.resize(1);  // only the inline value
  TableModel one_row_memos = MemoTable("m");
  one_row_memos.rows.resize(2);  // inline and one long value row
  TableModel shared_page = MemoTable("m");
  // The rows of 300 and 150 characters without the large ones, so that the only long value page is
  // the one they share.
  shared_page.rows = {shared_page.rows[1], shared_page.rows[6]};
  // For the chains, 45000 characters need at least 22 pages in either format: 45000 bytes over
  // pages of 2048, or 90000 bytes over pages of 4096. The range leaves room for page headers and
  // for the smaller values.
  const std::vector<Case> cases = {
      {"inline only", Format::kJet4, small_memos, 0, 0},
      {"one long value row", Format::kJet4, one_row_memos, 1, 1},
      {"two rows on one page", Format::kJet3, shared_page, 1, 1},
      // 45000 and 3600 characters, chained over about 20 pages.
      {"Jet4 chains", Format::kJet4, MemoTable("memo "), 20, 30},
      {"Jet3 chains", Format::kJet3, MemoTable("memo "), 20, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string file = (dir / "db.mdb").string();
    DatabaseModel model;
    model.format = c.format;
    model.tables = {c.table};
    ASSERT_TRUE(WriteDatabase(model, file).ok());
    const int page_size = c.format == Format::kJet3 ? 2048 : 4096;
    // Long value pages have the same type byte, 0x01, as ordinary data pages; only the LVAL text
    // in the owner field tells them apart.
    const int lval = CountPages(file, page_size, 0x01, "LVAL");
    EXPECT_GE(lval, c.min_lval_pages);
    EXPECT_LE(lval, c.max_lval_pages);
  }
}

TEST(WriterLayoutTest, TextIsStoredInTheChosenForm) {
  TableModel t;
  t.name = "T";
  t.columns = {Text("access"), Text("mixed", 255, Compression::kMixed),
               Text("none", 255, Compression::kNone)};
  t.rows = {{std::string("compress me"), std::string("abc日本def"),
             std::string("plain")}};
  TempDir dir;
  const std::string file = (dir / "db.mdb").string();
  DatabaseModel model;
  // The format is left at the model's default. The byte patterns below are those of Jet4, with its
  // two-byte text and its compressed form, so the test depends on that default.
  model.tables = {t};
  ASSERT_TRUE(WriteDatabase(model, file).ok());
  const std::string bytes = ReadFile(file);
  // Compressed text starts with FF FE and then has one byte per character. The literal is split
  // after \xFE because a hex escape takes in every hex digit that follows, and the c of "compress"
  // is one.
  EXPECT_NE(bytes.find(std::string("\xFF\xFE"
                                   "compress me")),
            std::string::npos);
  // One-byte run, a switch, two UCS-2 characters, a switch, one-byte run.
  EXPECT_NE(bytes.find(std::string("\xFF\xFE"
                                   "abc\0"
                                   "\xE5\x65\x2C\x67\0"
                                   "def",
                                   13)),
            std::string::npos);
  // Uncompressed text has two bytes per character, low byte first. The length is given because a
  // string built from the bare literal would end at the first zero byte.
  EXPECT_NE(bytes.find(std::string("p\0l\0a\0i\0n\0", 10)), std::string::npos);
  EXPECT_EQ(MdbReader(file, "T"), "compress me\tabc日本def\tplain\n");
}

TEST(WriterTest, PasswordIsSeenByReaders) {
  for (Format format : {Format::kJet3, Format::kJet4}) {
    // No password, a short one and one of 20 characters, each in both formats. The reader must
    // return the text in full, and null rather than an empty string when none was set.
    for (const std::optional<std::string>& password :
         {std::optional<std::string>(), std::optional<std::string>("s3cret!"),
          std::optional<std::string>("12345678901234567890")}) {
      SCOPED_TRACE(password.value_or("(none)"));
      TempDir dir;
      const std::string file = (dir / "db.mdb").string();
      DatabaseModel model;
      model.format = format;
      model.code_page = 932;
      model.password = password;
      model.tables = {AddressTable(
          {{std::string("g"), std::string("n"), std::string("a")}})};
      ASSERT_TRUE(WriteDatabase(model, file).ok());
      const std::string info = MdbReader(file, "--info");
      EXPECT_THAT(info,
                  HasSubstr(password ? "\"password\": \"" + *password + "\""
                                     : "\"password\": null"));
      // The password guards nothing on disk: the rows are still there.
      if (password) {
        EXPECT_EQ(MdbExport(file, "ID_TABLE", 932), "g\tn\ta\n");
      }
    }
  }
}

TEST(WriterTest, SeveralTablesAndTheirColumns) {
  TempDir dir;
  const std::string file = (dir / "db.mdb").string();
  DatabaseModel model;
  model.format = Format::kJet3;
  model.code_page = 932;
  model.sort_order = 1041;
  // A table without rows must still be listed, export as nothing at all and report its columns and
  // a count of 0.
  TableModel empty;
  empty.name = "空のテーブル";
  empty.columns = {Column("日付", Kind::kDateTime),
                   Column("メモ", Kind::kMemo)};
  model.tables = {AddressTable(kJapaneseRows), empty};
  ASSERT_TRUE(WriteDatabase(model, file).ok());
  std::string tables;
  int status;
  // The table name is stored in code page 932 in a Jet3 file, so mdb-tables needs the character
  // set here to print it.
  tables = CommandOutput("MDB_JET3_CHARSET=CP932 mdb-tables -1 " + Quoted(file),
                         &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(tables, "ID_TABLE\n空のテーブル\n");
  EXPECT_EQ(MdbExport(file, "空のテーブル", 932), "");
  const std::string info = MdbReader(file, "--info");
  // These strings include line breaks and indentation, so they depend on the exact JSON layout and
  // key order that dump.mjs prints. Matching name, type and size in one string ties the size to
  // its own column.
  for (const char* expected :
       {"\"name\": \"グループ\",\n     \"type\": \"text\",\n     \"size\": 50",
        "\"name\": \"アドレス\",\n     \"type\": \"text\",\n     \"size\": 100",
        "\"name\": \"日付\",\n     \"type\": \"datetime\"",
        "\"name\": \"メモ\",\n     \"type\": \"memo\"", "\"rowCount\": 4",
        "\"rowCount\": 0"}) {
    EXPECT_THAT(info, HasSubstr(expected));
  }
}

// Links are catalog rows only: mdbtools lists the local tables alone and
// reads the link rows' Name, Type, Flags, Database, Connect and
// ForeignName as written, a long Connect included (a memo value of its own
// page).
TEST(WriterTest, LinksAreCatalogRowsOtherReadersSee) {
  const std::string long_connect =
      "DSN=住所;UID=u;PWD=p;APP=" + Repeat("x", 120) + ";DATABASE=addr";
  for (Format format : {Format::kJet3, Format::kJet4}) {
    SCOPED_TRACE(format == Format::kJet3 ? "Jet3" : "Jet4");
    TempDir dir;
    const std::string file = (dir / "front.mdb").string();
    DatabaseModel model;
    model.format = format;
    model.code_page = 932;
    model.tables = {AddressTable(kJapaneseRows)};
    // The three links differ in what they fill in: an Access link with all fields, an ODBC link
    // without a database, and one with just a name and a database. Two of them leave `kind` alone
    // and are expected as type 6, which pins the default.
    LinkModel access;
    access.name = "住所録";
    access.database = "D:\\共有\\back.mdb";
    access.connect = ";PWD=秘密";
    access.foreign_name = "ID_TABLE";
    LinkModel odbc;
    odbc.name = "遠隔";
    odbc.kind = LinkModel::Kind::kOdbc;
    odbc.connect = long_connect;
    odbc.foreign_name = "dbo.t";
    LinkModel bare;
    bare.name = "Bare";
    bare.database = "b.mdb";
    model.links = {access, odbc, bare};
    ASSERT_TRUE(WriteDatabase(model, file).ok());

    std::string tables;
    int status;
    tables = CommandOutput(
        "MDB_JET3_CHARSET=CP932 mdb-tables -1 " + Quoted(file), &status);
    ASSERT_EQ(status, 0);
    // A reader that took links for local tables would list four names here.
    EXPECT_EQ(tables, "ID_TABLE\n");
    // Name, Type, Flags, Database, Connect, ForeignName of the user rows.
    std::vector<std::string> rows;
    std::istringstream lines(MdbExport(file, "MSysObjects", 932));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');)
        fields.push_back(cell);
      // Lines with fewer than 11 fields are dropped before any index up to 10 is used. The number
      // is the Flags value with only the top bit set, which marks the system objects, so what
      // remains is the table and the three links.
      if (fields.size() < 11 || fields[7] == "-2147483648") continue;
      rows.push_back(fields[2] + "|" + fields[3] + "|" + fields[7] + "|" +
                     fields[8] + "|" + fields[9] + "|" + fields[10]);
    }
    // ElementsAre also checks the order: the table first, then the links as they stand in the
    // model. \N stands for null or empty alike, since mdb-export prints both that way.
    EXPECT_THAT(
        rows, ::testing::ElementsAre(
                  "ID_TABLE|1|0|\\N|\\N|\\N",
                  // mdb-export -e doubles a backslash.
                  "住所録|6|2097152|D:\\\\共有\\\\back.mdb|;PWD=秘密|ID_TABLE",
                  "遠隔|4|537919488|\\N|" + long_connect + "|dbo.t",
                  "Bare|6|2097152|b.mdb|\\N|\\N"));
  }

  // Tables and links share one set of names, compared without regard to case: id_table clashes
  // with ID_TABLE. The refused write must leave no file.
  DatabaseModel clash;
  clash.tables = {AddressTable(kJapaneseRows)};
  LinkModel same;
  same.name = "id_table";
  clash.links = {same};
  TempDir dir;
  const Status status = WriteDatabase(clash, (dir / "clash.mdb").string());
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(fs::exists(dir / "clash.mdb"));
}

TEST(WriterTest, BadModelsFailClearlyAndLeaveNoFile) {
  struct Case {
    std::string label;
    Format format;
    int code_page;
    TableModel table;
    std::string message;
  };
  auto table = [](std::vector<ColumnModel> columns, std::vector<Row> rows) {
    TableModel t;
    t.name = "T";
    t.columns = std::move(columns);
    t.rows = std::move(rows);
    return t;
  };
  // Adds the row marks to a finished table, so that cases about deleted and overflow rows can
  // reuse the helper above.
  auto marked = [](TableModel t, std::set<int64_t> deleted,
                   std::set<int64_t> overflow) {
    t.deleted_rows = std::move(deleted);
    t.overflow_rows = std::move(overflow);
    return t;
  };
  // A text length counts characters in Jet4 but bytes in Jet3: 日本語 is 3 characters yet 6 bytes in
  // code page 932, too long for a column of 5. The oversized row is nine texts of 255 characters
  // at two bytes each, 4590 bytes against 4080. Column names are encoded even when there are no
  // rows, and names that differ only in case count as duplicates.
  const std::vector<Case> cases = {
      {"Jet4 text too long", Format::kJet4, 1252,
       table({Text("a", 3)}, {{std::string("日本語x")}}),
       "longer than the 3 characters of column a"},
      {"Jet3 text too long in bytes", Format::kJet3, 932,
       table({Text("a", 5)}, {{std::string("日本語")}}),
       "longer than the 5 bytes of column a"},
      {"not in 932", Format::kJet3, 932,
       table({Text("a")}, {{std::string("é")}}),
       "U+00E9 is not in code page 932"},
      {"not in 1252", Format::kJet3, 1252,
       table({Text("a")}, {{std::string("日")}}),
       "U+65E5 is not in code page 1252"},
      {"column name not in 1252", Format::kJet3, 1252,
       table({Text("名前")}, {}), "U+540D is not in code page 1252"},
      {"unknown Jet3 code page", Format::kJet3, 437, table({Text("a")}, {}),
       "code page must be 932 or 1252"},
      {"duplicate column", Format::kJet4, 1252,
       table({Text("a"), Text("A")}, {}), "duplicate column A"},
      {"bad text length", Format::kJet4, 1252, table({Text("a", 0)}, {}),
       "text length must be 1..255"},
      {"cell of the wrong type", Format::kJet4, 1252,
       table({Column("n", Kind::kLong)}, {{std::string("1")}}),
       "row 0, column n: expected a long"},
      {"wrong cell count", Format::kJet4, 1252,
       table({Text("a")}, {{std::string("x"), int32_t{1}}}),
       "row 0: 2 cells for 1 columns"},
      {"row larger than a page", Format::kJet4, 1252,
       table({Text("a"), Text("b"), Text("c"), Text("d"), Text("e"), Text("f"),
              Text("g"), Text("h"), Text("i")},
             {Row(9, Cell{Repeat("日", 255)})}),
       "more than the 4080 a data page holds"},
      {"invalid UTF-8", Format::kJet4, 1252,
       table({Text("a")}, {{std::string("\xFF")}}), "invalid UTF-8"},
      {"deleted row past the end", Format::kJet4, 1252,
       marked(table({Text("a")}, {{std::string("x")}}), {1}, {}),
       "deleted or overflow row 1 is not one of its 1 rows"},
      {"negative overflow row", Format::kJet3, 1252,
       marked(table({Text("a")}, {{std::string("x")}}), {}, {-1}),
       "deleted or overflow row -1 is not one of its 1 rows"},
      {"deleted and overflow", Format::kJet4, 1252,
       marked(table({Text("a")}, {{std::string("x")}, {std::string("y")}}),
              {0, 1}, {1}),
       "row 1 cannot be both deleted and an overflow row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string file = (dir / "db.mdb").string();
    DatabaseModel model;
    model.format = c.format;
    model.code_page = c.code_page;
    model.tables = {c.table};
    const Status status = WriteDatabase(model, file);
    ASSERT_FALSE(status.ok());
    // Every refusal carries the same error number, so the description is what shows that the model
    // failed for the intended reason.
    EXPECT_EQ(status.error().number(), 3000);
    EXPECT_THAT(status.error().description(), HasSubstr(c.message));
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST(WriterTest, TheFileStopsAtItsSizeLimit) {
  for (Format format : {Format::kJet3, Format::kJet4}) {
    SCOPED_TRACE(format == Format::kJet3 ? "Jet3" : "Jet4");
    const int page_size = LayoutFor(format).page_size;
    TempDir dir;
    DatabaseModel model;
    model.format = format;
    // Mixes long value pages with many data pages, so that the limits tried below fall on
    // different kinds of page.
    model.tables = {MemoTable("x"), ManyRows(3000, "")};
    const std::string free_file = (dir / "free.mdb").string();
    ASSERT_TRUE(WriteDatabase(model, free_file).ok());
    const auto size = static_cast<int64_t>(fs::file_size(free_file));
    ASSERT_EQ(size % page_size, 0);
    // Keeps the file big enough for half its size to be a limit reached in the middle of writing,
    // not at the very start.
    ASSERT_GT(size / page_size, 20);

    // Exactly at the limit: the same file.
    model.max_file_size = size;
    const std::string at_limit = (dir / "at.mdb").string();
    ASSERT_TRUE(WriteDatabase(model, at_limit).ok());
    // A limit that is just met must not change a single byte, so the limit itself leaves no trace
    // in the file.
    EXPECT_EQ(ReadFile(at_limit), ReadFile(free_file));

    // One page short (or less than a page more than that): refused,
    // whatever page is the one past the limit, and no file left.
    for (int64_t limit : {size - page_size, size - 1, size / 2, int64_t{0}}) {
      model.max_file_size = limit;
      const std::string file = (dir / "over.mdb").string();
      const Status status = WriteDatabase(model, file);
      ASSERT_FALSE(status.ok()) << limit;
      EXPECT_EQ(status.error().number(), 3000);
      EXPECT_THAT(
          status.error().description(),
          HasSubstr("outgrows its limit of " +
                    std::to_string(limit / page_size * page_size) + " bytes"));
      EXPECT_FALSE(fs::exists(file));
    }
    // No limit past the format's own.
    model.max_file_size = LayoutFor(format).max_file_size + 1;
    const Status status = WriteDatabase(model, (dir / "big.mdb").string());
    ASSERT_FALSE(status.ok());
    EXPECT_THAT(status.error().description(),
                HasSubstr("the file size limit must be"));
  }
}

// Two separate writes must agree in every byte, so nothing in the output may depend on the time,
// on chance or on the file's name.
TEST(WriterTest, SameModelSameBytes) {
  TempDir dir;
  DatabaseModel model;
  model.tables = {MemoTable("x"), ManyRows(500, "")};
  ASSERT_TRUE(WriteDatabase(model, (dir / "a.mdb").string()).ok());
  ASSERT_TRUE(WriteDatabase(model, (dir / "b.mdb").string()).ok());
  EXPECT_EQ(ReadFile((dir / "a.mdb").string()),
            ReadFile((dir / "b.mdb").string()));
}

std::string Command() {
  return std::string(KESTROVA_BINARY_DIR) + "/tools/mdbwrite/mdbwrite";
}

TEST(MdbwriteCommandTest, TsvInIsTsvOut) {
  // The command's input form is the dump form, so rows come back as given.
  const std::string rows =
      "営業\t山田\\t太郎\ta\\\\b\\r\\nc\t-5\t2001-04-19 12:00:00\n"
      "\\N\t\t\\N\t\\N\t\\N\n"
      "x\ty\tz\t2147483647\t1899-12-30 00:00:00\n";
  for (const std::string options :
       {"--jet4", "--jet3 --code-page 932 --sort-order 1041",
        "--jet4 --compression mixed"}) {
    SCOPED_TRACE(options);
    TempDir dir;
    const std::string input = (dir / "rows.tsv").string();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the command reads it. The header ends in CR LF and the rows in LF alone, so both
    // line ends have to be accepted.
    std::ofstream(input)
        << "グループ:text:20\t氏名:text\tアドレス:memo\tn:long\td:datetime\r\n"
        << rows;
    const std::string file = (dir / "db.mdb").string();
    std::string out;
    int status;
    out = CommandOutput(Command() + " " + options + " " + Quoted(file) +
                            " ID_TABLE < " + Quoted(input) + " 2>&1",
                        &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(MdbReader(file, "ID_TABLE"), rows);
  }
}

TEST(MdbwriteCommandTest, SeveralTablesFromFiles) {
  TempDir dir;
  std::ofstream((dir / "a.tsv").string()) << "k:long\n1\n2\n";
  std::ofstream((dir / "b.tsv").string()) << "v:text:5\nabc\n";
  const std::string file = (dir / "db.mdb").string();
  std::string out;
  int status;
  // Here each table comes as NAME=file instead of through standard input, and with no format
  // option the command's default is used.
  out = CommandOutput(Command() + " " + Quoted(file) +
                          " A=" + Quoted((dir / "a.tsv").string()) +
                          " B=" + Quoted((dir / "b.tsv").string()) + " 2>&1",
                      &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(MdbReader(file, "A"), "1\n2\n");
  EXPECT_EQ(MdbReader(file, "B"), "abc\n");
}

TEST(MdbwriteCommandTest, BadInputIsReportedWithItsLine) {
  struct Case {
    std::string input;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a:text\tb:long\nx\t12x\n", "<stdin>:2: bad long in column b: 12x"},
      {"a:datetime\n2001-02-29 00:00:00\n", "<stdin>:2: bad date/time"},
      {"a:text\tb:text\nonly one\n", "<stdin>:2: 1 fields for 2 columns"},
      {"a:number\n", "<stdin>:1: bad column 'a:number'"},
      {"a:text\nbad \\q escape\n", "<stdin>:2: bad escape in column a"},
      {"a:text:2\nabc\n", "longer than the 2 characters of column a"},
      {"", "<stdin>:0: no header line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    std::ofstream((dir / "in.tsv").string()) << c.input;
    const std::string file = (dir / "db.mdb").string();
    std::string out;
    int status;
    out = CommandOutput(Command() + " " + Quoted(file) + " T < " +
                            Quoted((dir / "in.tsv").string()) + " 2>&1",
                        &status);
    // Bad input ends with status 1 and a bad option, below, with status 2, so scripts can tell the
    // two apart.
    EXPECT_EQ(status, 1);
    EXPECT_THAT(out, HasSubstr(c.message));
    EXPECT_FALSE(fs::exists(file));
  }
  std::string out;
  int status;
  out = CommandOutput(Command() + " --jet5 x.mdb T 2>&1", &status);
  EXPECT_EQ(status, 2);
  EXPECT_THAT(out, HasSubstr("usage: mdbwrite"));
}

}  // namespace
}  // namespace kestrova::fixture
