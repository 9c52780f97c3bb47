// The query layer compared with the naive reference (testing/naive_query.h)
// on many generated tables: address lists of every size from empty to past
// several batches, values that repeat or first appear late, Nulls, empty
// texts and the spellings that Jet's comparison takes as one (case, width,
// kana type, trailing spaces); in memory and in files of both formats made
// by the fixture writer; with small batches, both ways of ordering, key
// columns in one run or in runs of a few values spilled and merged, the
// program's two queries and others with DESC and several columns.
//
// A run draws its tables from one seed, printed with every failure; set
// KESTROVA_TEST_SEED to run that seed again.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "engine/jet/jet_file.h"
#include "engine/jet/page_file.h"
#include "engine/query/select_cursor.h"
#include "engine/query/sql_parser.h"
#include "engine/query/testing/address_lists.h"
#include "engine/query/testing/memory_spill_file.h"
#include "engine/query/testing/memory_table.h"
#include "engine/query/testing/naive_query.h"
#include "fixture/mdb_writer.h"
#include "testing/test_files.h"
#include "testing/test_seed.h"

namespace kestrova::query {
namespace {

using test::AddressModel;
using test::Generator;
using test::kSpellings;
using test::NaiveQuery;
using test::Rows;
using test::ScanAll;
using test::Shape;

const char* const kQueries[] = {
    "SELECT DISTINCT グループ FROM ID_TABLE ORDER BY グループ",
    "SELECT * FROM ID_TABLE ORDER BY グループ,氏名",
    "SELECT * FROM ID_TABLE ORDER BY グループ DESC",
    "SELECT アドレス, 番号 FROM ID_TABLE ORDER BY 氏名 DESC, 番号",
    "SELECT DISTINCT グループ, 氏名 FROM ID_TABLE ORDER BY 氏名 DESC",
    "SELECT DISTINCT 番号 FROM ID_TABLE",
};

std::vector<jet::Column> AddressColumns() {
  return {
      {"グループ"}, {"氏名"}, {"アドレス"}, {"番号", jet::ColumnType::kLong}};
}

jet::Value ValueOf(const fixture::Cell& cell) {
  if (const std::string* text = std::get_if<std::string>(&cell))
    return jet::Value::Text(*text);
  if (const int32_t* number = std::get_if<int32_t>(&cell))
    return jet::Value::Integer(jet::Value::Kind::kInteger, *number);
  return jet::Value::Null();
}

std::string Show(const jet::Value& value) {
  if (value.is_null()) return "Null";
  if (value.kind == jet::Value::Kind::kText) return "\"" + value.text + "\"";
  return std::to_string(value.integer);
}

std::string ShowRow(const std::vector<jet::Value>& row) {
  std::string out;
  for (const jet::Value& value : row) out += Show(value) + " ";
  return out;
}

// Every row of the cursor, every selected value read.
Result<Rows> Deliver(SelectCursor& rs) {
  Rows rows;
  while (!rs.eof()) {
    std::vector<jet::Value> row;
    for (size_t i = 0; i < rs.column_count(); ++i) {
      KESTROVA_ASSIGN_OR_RETURN(const jet::Value* value, rs.ReadValue(i));
      row.push_back(*value);
    }
    rows.push_back(std::move(row));
    KESTROVA_RETURN_IF_ERROR(rs.MoveNext());
  }
  return rows;
}

// Where a table is read from: fresh for each query.
using TableSource = std::function<Result<std::unique_ptr<jet::Table>>()>;

// How often a DISTINCT query whose row copies were spilled was delivered
// from the kept values alone or read its copies back.
struct DistinctPaths {
  size_t from_kept_values = 0;
  size_t read_back = 0;
};

// Compares every query under `options` with the reference over the rows a
// plain scan reads; true when all agree.
bool CompareQueries(const TableSource& source, const Collator& collator,
                    const std::vector<QueryOptions>& options,
                    const std::vector<const char*>& queries =
                        {std::begin(kQueries), std::end(kQueries)},
                    DistinctPaths* paths = nullptr) {
  Result<std::unique_ptr<jet::Table>> scanned = source();
  EXPECT_TRUE(scanned.ok()) << scanned.error().ToString();
  if (!scanned.ok()) return false;
  Result<Rows> rows = ScanAll(**scanned);
  EXPECT_TRUE(rows.ok()) << rows.error().ToString();
  if (!rows.ok()) return false;
  for (const char* sql : queries) {
    Result<SelectStatement> statement = ParseSelect(sql);
    EXPECT_TRUE(statement.ok());
    Result<Rows> expected =
        NaiveQuery(*statement, (*scanned)->columns(), *rows, collator);
    EXPECT_TRUE(expected.ok()) << expected.error().ToString();
    for (const QueryOptions& option : options) {
      SCOPED_TRACE(std::string(sql) + ", batches of " +
                   std::to_string(option.batch_rows) + " rows, " +
                   std::to_string(option.batch_bytes) + " bytes" +
                   (option.order_method == OrderMethod::kCompareTerms
                        ? ", terms compared"
                        : "") +
                   (option.keep_values ? "" : ", no values kept") +
                   (option.open_spill
                        ? ", runs of " +
                              std::to_string(option.dictionary_run_bytes) +
                              " bytes"
                        : ""));
      Result<std::unique_ptr<jet::Table>> table = source();
      EXPECT_TRUE(table.ok());
      if (!table.ok()) return false;
      int passes = 0;
      QueryOptions counted = option;
      counted.before_reread = [&passes] { ++passes; };
      Result<std::unique_ptr<SelectCursor>> rs =
          SelectCursor::Open(*statement, std::move(*table), collator, counted);
      Result<Rows> got = rs.ok() ? Deliver(**rs) : Result<Rows>(rs.error());
      EXPECT_TRUE(got.ok()) << got.error().ToString();
      if (!got.ok()) return false;
      if (paths != nullptr && statement->distinct &&
          option.copy_memory_bytes == 0) {
        if (passes == 0) {
          ++paths->from_kept_values;
        } else {
          ++paths->read_back;
        }
      }
      EXPECT_EQ(got->size(), expected->size());
      for (size_t i = 0; i < std::min(got->size(), expected->size()); ++i) {
        if ((*got)[i] != (*expected)[i]) {
          ADD_FAILURE() << "row " << i << ": got " << ShowRow((*got)[i])
                        << ", expected " << ShowRow((*expected)[i]);
          return false;
        }
      }
      if (got->size() != expected->size()) return false;
    }
  }
  return true;
}

// Key columns interned in runs of at most `run_bytes`, spilled to a file
// held in memory.
QueryOptions InRuns(QueryOptions option, size_t run_bytes) {
  option.dictionary_run_bytes = run_bytes;
  option.open_spill = [] {
    return Result<std::unique_ptr<SpillFile>>(MemorySpillFile());
  };
  return option;
}

// The options of one comparison: the defaults, and two others with the
// row copies spilled (always, or past a random budget) and read back in
// batches of a random size (from one row to the whole table, so that
// batch edges fall everywhere), a random way of ordering, and key columns
// in one run or in runs of a few values each.
std::vector<QueryOptions> SomeOptions(Generator& gen, size_t rows) {
  std::vector<QueryOptions> options = {QueryOptions{}};
  for (int i = 0; i < 2; ++i) {
    QueryOptions option;
    const size_t batches = 1 + gen.Below(std::min<size_t>(rows, 12) + 1);
    option.batch_rows = std::max<size_t>(1, (rows + batches - 1) / batches);
    option.order_method = gen.Below(2) == 0 ? OrderMethod::kCompareTerms
                                            : OrderMethod::kPackedWhenItFits;
    if (gen.Below(2) == 0) option.sort_in_place_rows = 0;
    option.keep_values = gen.Below(2) == 0;
    // Batches sized by bytes alone, or by bytes and rows: a budget from
    // one byte to about the whole table's.
    if (gen.Below(2) == 0) {
      if (gen.Below(2) == 0) option.batch_rows = 0;
      option.batch_bytes = 1 + gen.Below(rows * 60 + 1);
    }
    if (i == 1 || gen.Below(2) == 0)
      option = InRuns(option, 1 + gen.Below(600));
    // The row copies spilled from the first (read back in the batches
    // above), or past a budget from one byte to about the whole table's.
    option.copy_memory_bytes = i == 0 ? 0 : gen.Below(rows * 60 + 1);
    option.open_spill = [] {
      return Result<std::unique_ptr<SpillFile>>(MemorySpillFile());
    };
    options.push_back(option);
  }
  return options;
}

struct FileVariant {
  const char* name;
  fixture::Format format;
  int code_page;
  int sort_order;
};

constexpr FileVariant kFileVariants[] = {
    {"Jet4 Japanese", fixture::Format::kJet4, 1252, kSortOrderJapanese},
    {"Jet3 932 Japanese", fixture::Format::kJet3, 932, kSortOrderJapanese},
    {"Jet4 General", fixture::Format::kJet4, 1252, kSortOrderGeneral},
    {"Jet3 932 General", fixture::Format::kJet3, 932, kSortOrderGeneral},
};

// The image of a file the fixture writer makes of `rows`.
std::string FileImage(const FileVariant& variant,
                      const std::vector<fixture::Row>& rows) {
  const fixture::DatabaseModel model =
      AddressModel(variant.format, variant.code_page, variant.sort_order, rows);
  test_support::TempDir dir;
  const std::string path = (dir.path() / "t.mdb").string();
  Status written = fixture::WriteDatabase(model, path);
  EXPECT_TRUE(written.ok()) << written.ToString();
  return test_support::ReadFile(path);
}

constexpr size_t kMemoryTables = 200;
constexpr size_t kFileTables = 32;
constexpr size_t kMaxRows = 250;

TEST(QueryModelTest, SelectCursorMatchesTheNaiveReference) {
  const test_support::TestSeed seed;
  Generator gen(seed.value());
  std::vector<std::unique_ptr<Collator>> collators;
  for (int order : {kSortOrderJapanese, kSortOrderGeneral}) {
    Result<std::unique_ptr<Collator>> collator = Collator::ForSortOrder(order);
    ASSERT_TRUE(collator.ok());
    collators.push_back(std::move(*collator));
  }
  size_t tables = 0, comparisons = 0;
  DistinctPaths paths;
  for (size_t t = 0; t < kMemoryTables; ++t) {
    const Shape shape = gen.RandomShape(kMaxRows);
    std::vector<std::vector<jet::Value>> values;
    for (const fixture::Row& row : gen.Rows(shape)) {
      values.emplace_back();
      for (const fixture::Cell& cell : row)
        values.back().push_back(ValueOf(cell));
    }
    MemoryTable table("ID_TABLE", AddressColumns(), values);
    // Half the tables give stored values, so that batches keep only the
    // columns asked.
    table.set_gives_stored_values(t % 4 >= 2);
    const Collator& collator = *collators[t % 2];
    const std::vector<QueryOptions> options = SomeOptions(gen, shape.rows);
    SCOPED_TRACE("memory table " + std::to_string(t) + " of " +
                 std::to_string(shape.rows) + " rows" +
                 (table.gives_stored_values() ? ", stored values" : ""));
    ASSERT_TRUE(CompareQueries(
        [&]() -> Result<std::unique_ptr<jet::Table>> {
          return std::unique_ptr<jet::Table>(
              std::make_unique<MemoryTable>(table));
        },
        collator, options, {std::begin(kQueries), std::end(kQueries)}, &paths));
    ++tables;
    comparisons += std::size(kQueries) * options.size();
  }
  for (size_t t = 0; t < kFileTables; ++t) {
    const FileVariant& variant = kFileVariants[t % std::size(kFileVariants)];
    const Shape shape = gen.RandomShape(kMaxRows * 2);
    const std::string image = FileImage(variant, gen.Rows(shape));
    Result<std::unique_ptr<jet::JetFile>> file =
        jet::OpenJetFile(jet::MemoryFile(image));
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    Result<std::unique_ptr<Collator>> collator =
        Collator::ForSortOrder((*file)->sort_order());
    ASSERT_TRUE(collator.ok());
    const std::vector<QueryOptions> options = SomeOptions(gen, shape.rows);
    SCOPED_TRACE(std::string(variant.name) + " file " + std::to_string(t) +
                 " of " + std::to_string(shape.rows) + " rows");
    ASSERT_TRUE(CompareQueries([&] { return (*file)->OpenTable("ID_TABLE"); },
                               **collator, options));
    ++tables;
    comparisons += std::size(kQueries) * options.size();
  }
  std::cout << "query model: seed " << seed.value() << "; " << tables
            << " tables (" << kMemoryTables << " in memory of up to "
            << kMaxRows << " rows, " << kFileTables
            << " files of both formats of up to " << kMaxRows * 2 << " rows), "
            << comparisons << " query runs compared; DISTINCT "
            << paths.from_kept_values << " times from kept values, "
            << paths.read_back << " times read back\n";
  EXPECT_GT(paths.from_kept_values, 0u);
  EXPECT_GT(paths.read_back, 0u);
}

// A caller that asks different columns of different rows, some twice and
// in any order, and some rows nothing: every value it asks is the
// reference's, whichever columns the batches have copied, over memory
// tables that give stored values and files of both formats, in batches of
// a few bytes to the whole table.
TEST(QueryModelTest, ValuesAskedInAnyPatternMatchTheNaiveReference) {
  const test_support::TestSeed seed;
  Generator gen(seed.value());
  Result<std::unique_ptr<Collator>> japanese =
      Collator::ForSortOrder(kSortOrderJapanese);
  ASSERT_TRUE(japanese.ok());
  const char* const queries[] = {
      "SELECT * FROM ID_TABLE ORDER BY グループ,氏名",
      "SELECT 番号, アドレス, 氏名 FROM ID_TABLE ORDER BY アドレス DESC",
      "SELECT DISTINCT 氏名, 番号 FROM ID_TABLE ORDER BY 氏名",
  };
  size_t asked = 0;
  for (size_t t = 0; t < 60; ++t) {
    const Shape shape = gen.RandomShape(kMaxRows);
    const std::vector<fixture::Row> generated = gen.Rows(shape);
    std::string image;
    std::unique_ptr<jet::JetFile> file;
    std::unique_ptr<MemoryTable> memory;
    if (t % 3 == 2) {
      image = FileImage(kFileVariants[t % std::size(kFileVariants)], generated);
      Result<std::unique_ptr<jet::JetFile>> opened =
          jet::OpenJetFile(jet::MemoryFile(image));
      ASSERT_TRUE(opened.ok()) << opened.error().ToString();
      file = std::move(*opened);
    } else {
      std::vector<std::vector<jet::Value>> values;
      for (const fixture::Row& row : generated) {
        values.emplace_back();
        for (const fixture::Cell& cell : row)
          values.back().push_back(ValueOf(cell));
      }
      memory =
          std::make_unique<MemoryTable>("ID_TABLE", AddressColumns(), values);
      memory->set_gives_stored_values(t % 3 == 1);
    }
    auto open_table = [&]() -> Result<std::unique_ptr<jet::Table>> {
      if (file != nullptr) return file->OpenTable("ID_TABLE");
      return std::unique_ptr<jet::Table>(
          std::make_unique<MemoryTable>(*memory));
    };
    Result<std::unique_ptr<jet::Table>> scanned = open_table();
    ASSERT_TRUE(scanned.ok());
    Result<Rows> rows = ScanAll(**scanned);
    ASSERT_TRUE(rows.ok());
    Result<std::unique_ptr<Collator>> file_collator =
        Collator::ForSortOrder(file ? file->sort_order() : kSortOrderJapanese);
    ASSERT_TRUE(file_collator.ok());
    const Collator& collator = **file_collator;
    for (const char* sql : queries) {
      Result<SelectStatement> statement = ParseSelect(sql);
      ASSERT_TRUE(statement.ok());
      Result<Rows> expected =
          NaiveQuery(*statement, (*scanned)->columns(), *rows, collator);
      ASSERT_TRUE(expected.ok());
      QueryOptions option;
      option.keep_values = gen.Below(3) != 0;
      option.batch_bytes = 1 + gen.Below(shape.rows * 40 + 1);
      const bool spilled = gen.Below(2) == 0;
      if (spilled) option = InRuns(option, kDefaultDictionaryRunBytes);
      if (spilled) option.copy_memory_bytes = 0;
      SCOPED_TRACE(std::string(sql) + " on table " + std::to_string(t) +
                   ", batches of " + std::to_string(option.batch_bytes) +
                   " bytes" + (spilled ? ", copies spilled" : ""));
      Result<std::unique_ptr<jet::Table>> table = open_table();
      ASSERT_TRUE(table.ok());
      Result<std::unique_ptr<SelectCursor>> rs =
          SelectCursor::Open(*statement, std::move(*table), collator, option);
      ASSERT_TRUE(rs.ok()) << rs.error().ToString();
      size_t i = 0;
      for (; !(*rs)->eof(); ++i) {
        ASSERT_LT(i, expected->size());
        const size_t columns = (*rs)->column_count();
        for (size_t n = gen.Below(columns + 2); n > 0; --n) {
          const size_t position = gen.Below(columns);
          Result<const jet::Value*> value = (*rs)->ReadValue(position);
          ASSERT_TRUE(value.ok()) << value.error().ToString();
          ASSERT_EQ(**value, (*expected)[i][position])
              << "row " << i << ", column " << position << ": got "
              << Show(**value) << ", expected "
              << Show((*expected)[i][position]);
          ++asked;
        }
        ASSERT_TRUE((*rs)->MoveNext().ok());
      }
      EXPECT_EQ(i, expected->size());
    }
  }
  std::cout << "values asked in any pattern: seed " << seed.value() << "; "
            << asked << " values compared\n";
}

// Past the two-byte id limit: more than 65,536 distinct values, first
// appearing in falling order, in a key column whose values are kept for
// delivery (the test lowers the share of repeats that keeps them) and in
// one whose values are not.
TEST(QueryModelTest, ManyDistinctValuesMatchTheNaiveReference) {
  const test_support::TestSeed seed;
  Generator gen(seed.value());
  constexpr size_t kGroups = 66000;
  constexpr size_t kRows = 70000;
  std::vector<std::vector<jet::Value>> values;
  values.reserve(kRows);
  for (size_t r = 0; r < kRows; ++r) {
    const size_t group = r < kGroups ? kGroups - r : gen.Below(kGroups);
    values.push_back(
        {jet::Value::Text("g" + std::to_string(group)),
         jet::Value::Text(gen.Text("名", gen.Below(kSpellings.size() + 40))),
         jet::Value::Text(std::to_string(r)), jet::Value::Null()});
  }
  MemoryTable table("ID_TABLE", AddressColumns(), values);
  Result<std::unique_ptr<Collator>> collator =
      Collator::ForSortOrder(kSortOrderJapanese);
  ASSERT_TRUE(collator.ok());
  QueryOptions keep_all;
  keep_all.kept_value_rows = 1;
  keep_all.batch_rows = kRows / 3;
  auto source = [&]() -> Result<std::unique_ptr<jet::Table>> {
    return std::unique_ptr<jet::Table>(std::make_unique<MemoryTable>(table));
  };
  EXPECT_TRUE(CompareQueries(
      source, **collator, {QueryOptions{}, keep_all, InRuns(keep_all, 50000)},
      {kQueries[0]}));
  EXPECT_TRUE(CompareQueries(source, **collator,
                             {keep_all, InRuns(QueryOptions{}, 200000)},
                             {kQueries[1]}));
}

}  // namespace
}  // namespace kestrova::query
