// Every user table of every real Access file in the shared fixtures must
// dump exactly as its reference dump, except for the reference values
// known to be wrong (the fixtures' README lists them), which are checked
// against the right values instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/jet/jet_file.h"
#include "engine/jet/table.h"
#include "testing/test_files.h"
#include "tools/mdbdump/dump_format.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;

// Each NAME.mdb here has a folder NAME beside it, holding one TABLE.tsv for each user table and a
// _schema.txt.
const fs::path kRealDir = fs::path(KESTROVA_FIXTURES_DIR) / "real";
// This name and the next are compared with file names without their extension, so they must match
// exactly for the special handling to apply.
constexpr const char kIndexCodes[] = "jackcess__V1997__testIndexCodesV1997";
constexpr const char kOverflow[] = "jackcess__V2000__overflowTestV2000";

// An empty part after the last separator is not returned: "a\n" gives one part and an empty text
// gives none. The LF that ends a reference file therefore adds no extra line.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// Writes one or two bytes, so the code point must be below 0x800. U+0081 becomes C2 81: 0x81 >> 6
// is 2, and its low six bits are 1.
std::string Utf8(char32_t code_point) {
  std::string out;
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

// Field `field` (from 0) of the row whose first field is `row` holds
// `right`, not what the reference dump says.
struct Correction {
  std::string table;
  std::string row;
  int field;
  std::string right;
};

// For any other file the list is empty and the reference is compared as it stands.
std::vector<Correction> CorrectionsFor(const std::string& file) {
  std::vector<Correction> corrections;
  if (file != kIndexCodes) return corrections;
  // Bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D, which code page 1252 leaves
  // unassigned, decode as Windows decodes them, to U+0081 ... U+009D; the
  // row is named after the byte. The reference has '?' in their place.
  const std::map<std::string, std::string> c1_fields = {
      {"Table1", "AA?AA"},
      {"Table1_desc", "AA?AA"},
      {"Table14", "a?a"},
      {"Table14_desc", "a?a"}};
  for (const auto& [table, field] : c1_fields) {
    for (char32_t byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
      std::string right = field;
      // The pattern must contain a '?'; without one, find returns npos and replace throws.
      right.replace(right.find('?'), 1, Utf8(byte));
      // The number is decimal: byte 0x81 belongs to "row129".
      corrections.push_back({table, "row" + std::to_string(byte), 1, right});
    }
  }
  // Dates before 1899-12-30: the whole part counts days, the fraction the
  // time of day forwards.
  for (const char* table : {"Table6", "Table6_desc"}) {
    corrections.push_back({table, "row3", 1, "1899-12-07 00:00:00"});
    corrections.push_back({table, "row4", 1, "1805-06-12 00:00:00"});
    corrections.push_back({table, "row8", 1, "1668-07-20 00:00:00"});
    // The DateTimes test in dump_format_test.cc reaches this same text from -94.430034722222, and
    // the row19 text from -1.1.
    corrections.push_back({table, "row14", 1, "1899-09-27 10:19:15"});
    corrections.push_back({table, "row19", 1, "1899-12-29 02:24:00"});
  }
  return corrections;
}

// The reference dump of `table`, with the corrections applied.
std::vector<std::string> ExpectedLines(
    const std::string& file, const std::string& table,
    const std::vector<Correction>& corrections) {
  std::vector<std::string> lines =
      Split(ReadFile(kRealDir / file / (table + ".tsv")), '\n');
  for (const Correction& correction : corrections) {
    if (correction.table != table) continue;
    bool found = false;
    for (std::string& line : lines) {
      std::vector<std::string> fields = Split(line, '\t');
      // An empty line splits into no fields, so this is tested before fields[0] is read.
      if (fields.empty() || fields[0] != correction.row) continue;
      // at() throws if the row has too few fields, so a wrong field number cannot write out of
      // bounds.
      fields.at(correction.field) = correction.right;
      line.clear();
      for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "\t" : "") + fields[i];
      found = true;
    }
    // A correction that matches no row fails the test, so a misspelled or outdated entry cannot go
    // unnoticed.
    EXPECT_TRUE(found) << "no row " << correction.row << " in " << table;
  }
  return lines;
}

// Failures are recorded with EXPECT and followed by a return, because GoogleTest's ASSERT macros
// only work in functions returning void. After a failed Next, the rows read so far are still
// returned and compared.
std::vector<std::string> DumpedLines(jet::JetFile& file,
                                     const std::string& table_name) {
  auto table = file.OpenTable(table_name);
  EXPECT_TRUE(table.ok()) << table.error().ToString();
  if (!table.ok()) return {};
  auto cursor = (*table)->Scan();
  EXPECT_TRUE(cursor.ok()) << cursor.error().ToString();
  if (!cursor.ok()) return {};
  std::vector<std::string> lines;
  while (true) {
    // Two outcomes end the loop: an error in the result, or a false value once the rows run out.
    // values() is read only after a Next that gave true.
    auto more = (*cursor)->Next();
    EXPECT_TRUE(more.ok()) << more.error().ToString();
    if (!more.ok() || !*more) break;
    std::string line = dump::FormatRow((*cursor)->values());
    // FormatRow ends every line with LF, even an empty row, so there is always a character to
    // remove. The expected lines lost theirs in Split.
    line.pop_back();  // the LF
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> RealFileNames() {
  std::vector<std::string> names;
  // Without the folder the list is empty and the tests that loop over it check nothing;
  // RealFixturesArePresent is what fails then.
  if (!fs::is_directory(kRealDir)) return names;
  for (const auto& entry : fs::directory_iterator(kRealDir)) {
    if (entry.path().extension() == ".mdb")
      names.push_back(entry.path().stem().string());
  }
  // The order of a directory iterator is unspecified; sorting makes runs repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FidelityTest, RealFixturesArePresent) {
  ASSERT_TRUE(fs::is_directory(kRealDir))
      << "the real Access files are missing: expected them in " << kRealDir
      << " (set KESTROVA_FIXTURES_DIR when configuring)";
  // The count must be changed together with the set of .mdb files in the folder.
  EXPECT_EQ(RealFileNames().size(), 8u);
}

TEST(FidelityTest, EveryTableDumpsAsItsReference) {
  for (const std::string& name : RealFileNames()) {
    SCOPED_TRACE(name);
    auto file = jet::JetFile::Open((kRealDir / (name + ".mdb")).string());
    // ASSERT leaves the whole test, so the files after one that cannot be opened are not checked
    // in that run.
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    auto tables = (*file)->UserTableNames();
    ASSERT_TRUE(tables.ok()) << tables.error().ToString();

    std::set<std::string> reference_tables;
    for (const auto& entry : fs::directory_iterator(kRealDir / name)) {
      if (entry.path().extension() == ".tsv")
        reference_tables.insert(entry.path().stem().string());
    }
    // Compared as sets, so a table missing on either side fails while the listing order does not
    // matter. _schema.txt stays out because only .tsv files are collected.
    EXPECT_EQ(std::set<std::string>(tables->begin(), tables->end()),
              reference_tables);

    const std::vector<Correction> corrections = CorrectionsFor(name);
    for (const std::string& table : *tables) {
      SCOPED_TRACE(table);
      std::vector<std::string> expected =
          ExpectedLines(name, table, corrections);
      std::vector<std::string> dumped = DumpedLines(**file, table);
      if (name == kOverflow) {
        // The reference lists the two overflow rows where they are stored;
        // following the pointers lists them in Access's order.
        for (size_t i = 0; i < dumped.size(); ++i) {
          // The order is checked here because the sort below destroys it. Including "col" keeps
          // the numbers apart: "row1col" is not found in a line holding "row10col".
          EXPECT_NE(dumped[i].find("row" + std::to_string(i + 1) + "col"),
                    std::string::npos)
              << dumped[i];
        }
        // Both sides are sorted, so the comparison below covers the contents of the rows but not
        // their order.
        std::sort(expected.begin(), expected.end());
        std::sort(dumped.begin(), dumped.end());
      }
      EXPECT_EQ(dumped, expected);
    }
  }
}

// Gives the type names used in _schema.txt, which differ from the enumerators in places: kSingle
// is "float" and kGuid "repid".
std::string TypeName(jet::ColumnType type) {
  using T = jet::ColumnType;
  static const std::map<T, std::string> kNames = {
      {T::kBoolean, "boolean"},   {T::kByte, "byte"},
      {T::kInteger, "integer"},   {T::kLong, "long"},
      {T::kCurrency, "currency"}, {T::kSingle, "float"},
      {T::kDouble, "double"},     {T::kDateTime, "datetime"},
      {T::kBinary, "binary"},     {T::kText, "text"},
      {T::kOle, "ole"},           {T::kMemo, "memo"},
      {T::kGuid, "repid"},        {T::kNumeric, "numeric"},
      {T::kComplex, "complex"},   {T::kBigInt, "bigint"}};
  auto it = kNames.find(type);
  // A type not in the map yields "unknown", which then shows up in the column comparison.
  return it == kNames.end() ? "unknown" : it->second;
}

TEST(FidelityTest, ColumnsMatchTheReferenceSchema) {
  for (const std::string& name : RealFileNames()) {
    SCOPED_TRACE(name);
    auto file = jet::JetFile::Open((kRealDir / (name + ".mdb")).string());
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    std::map<std::string, std::vector<std::string>> expected;
    for (const std::string& line :
         Split(ReadFile(kRealDir / name / "_schema.txt"), '\n')) {
      std::vector<std::string> fields = Split(line, '\t');
      // Guards the indexes 0 to 4 below: table, position, column name, type and size. A blank line
      // has no fields and fails here too.
      ASSERT_EQ(fields.size(), 5u) << line;
      // Columns are appended in file order under their table, so the lines of one table must be in
      // column order.
      expected[fields[0]].push_back(fields[1] + " " + fields[2] + " " +
                                    fields[3] + " " + fields[4]);
    }
    for (const auto& [table_name, columns] : expected) {
      auto table = (*file)->OpenTable(table_name);
      ASSERT_TRUE(table.ok()) << table.error().ToString();
      std::vector<std::string> actual;
      int position = 0;
      for (const jet::Column& column : (*table)->columns()) {
        // Positions are counted from 1 in the order columns() returns, so a column out of place
        // fails even if its name, type and size are right.
        actual.push_back(std::to_string(++position) + " " + column.name + " " +
                         TypeName(column.type) + " " +
                         std::to_string(column.size));
      }
      EXPECT_EQ(actual, columns) << table_name;
    }
  }
}

}  // namespace
}  // namespace kestrova
