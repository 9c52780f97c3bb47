// The program's two queries over generated Jet files that the reader
// keeps whole in memory (page_file.h): every pass after the first reads
// the copy, so the rows must still be exactly those the naive reference
// gives over the same file, the file must be read at most twice in all
// (the first read and the second look), and a change made while the rows
// are read back must end the member query with 3197.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/jet/jet_file.h"
#include "engine/jet/page_file.h"
#include "engine/jet/testing/counting_file_source.h"
#include "engine/jet/testing/shared_bytes_file.h"
#include "engine/jet/testing/written_tables.h"
#include "engine/query/select_cursor.h"
#include "engine/query/sql_parser.h"
#include "engine/query/testing/naive_query.h"
#include "fixture/mdb_writer.h"
#include "testing/test_files.h"
#include "text/collation.h"

namespace kestrova::query {
namespace {

using jet::Value;
using jet::test::ImageOf;

constexpr char kGroups[] =
    "SELECT DISTINCT グループ FROM ID_TABLE ORDER BY グループ";
constexpr char kMembers[] = "SELECT * FROM ID_TABLE ORDER BY グループ,氏名";

std::string Shown(const Value& value) {
  if (value.is_null()) return "<Null>";
  return value.kind == Value::Kind::kText ? value.text : "<other>";
}

using Shown2D = std::vector<std::vector<std::string>>;

// Every selected value of every row of `sql` through the cursor.
Result<Shown2D> Query(jet::JetFile& file, const std::string& sql,
                      const QueryOptions& options) {
  KESTROVA_ASSIGN_OR_RETURN(SelectStatement statement, ParseSelect(sql));
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<Collator> collator,
                            Collator::ForSortOrder(file.sort_order()));
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<jet::Table> table,
                            file.OpenTable(statement.table));
  KESTROVA_ASSIGN_OR_RETURN(
      std::unique_ptr<SelectCursor> cursor,
      SelectCursor::Open(statement, std::move(table), *collator, options));
  Shown2D rows;
  while (!cursor->eof()) {
    rows.emplace_back();
    for (size_t c = 0; c < cursor->column_count(); ++c) {
      KESTROVA_ASSIGN_OR_RETURN(const Value* value, cursor->ReadValue(c));
      rows.back().push_back(Shown(*value));
    }
    KESTROVA_RETURN_IF_ERROR(cursor->MoveNext());
  }
  return rows;
}

// The same through the naive reference: a plain scan, a stable sort.
Result<Shown2D> Naive(jet::JetFile& file, const std::string& sql) {
  KESTROVA_ASSIGN_OR_RETURN(SelectStatement statement, ParseSelect(sql));
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<Collator> collator,
                            Collator::ForSortOrder(file.sort_order()));
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<jet::Table> table,
                            file.OpenTable(statement.table));
  KESTROVA_ASSIGN_OR_RETURN(test::Rows all, test::ScanAll(*table));
  KESTROVA_ASSIGN_OR_RETURN(
      test::Rows rows,
      test::NaiveQuery(statement, table->columns(), all, *collator));
  Shown2D shown;
  for (const std::vector<Value>& row : rows) {
    shown.emplace_back();
    for (const Value& value : row) shown.back().push_back(Shown(value));
  }
  return shown;
}

fixture::DatabaseModel AddressTable(std::mt19937& random, size_t rows,
                                    fixture::Format format) {
  // Groups and names that tie under the Japanese order in several
  // spellings, so that which row comes first among equals matters.
  const std::vector<std::string> groups = {"営業部", "総務部",     "Sales",
                                           "SALES",  "ｓａｌｅｓ", "開発"};
  const std::vector<std::string> names = {"伊藤", "いとう", "佐藤", "亜希",
                                          "Ito",  "ITO",    "鈴木"};
  fixture::TableModel t;
  t.name = "ID_TABLE";
  t.columns = {{"グループ", fixture::Kind::kText, 50},
               {"氏名", fixture::Kind::kText, 50},
               {"アドレス", fixture::Kind::kText, 100}};
  const bool many_names = random() % 2 == 0;
  for (size_t i = 0; i < rows; ++i) {
    std::string name = names[random() % names.size()];
    if (many_names) name += std::to_string(random() % (rows + 1));
    t.rows.push_back({groups[random() % groups.size()], name,
                      "a" + std::to_string(i) + "@example.jp"});
  }
  for (size_t i = 0; i < rows / 50; ++i) t.deleted_rows.insert(random() % rows);
  fixture::DatabaseModel model;
  model.format = format;
  model.code_page = 932;
  model.sort_order = kSortOrderJapanese;
  model.tables = {t};
  return model;
}

TEST(ReadOnceTest, QueriesOverAFileKeptWholeMatchTheNaiveReference) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const fixture::Format format =
        seed % 2 == 0 ? fixture::Format::kJet4 : fixture::Format::kJet3;
    // Up to a few windows of the file.
    const size_t rows = random() % 3 == 0 ? random() % 20 : random() % 6000;
    fixture::DatabaseModel model = AddressTable(random, rows, format);
    auto image = std::make_shared<std::string>(ImageOf(model));
    ASSERT_LE(image->size(), jet::PageFile::kReadCacheBytes);

    auto reference_file = jet::OpenJetFile(jet::MemoryFile(*image));
    ASSERT_TRUE(reference_file.ok()) << reference_file.error().ToString();
    auto want_groups = Naive(**reference_file, kGroups);
    auto want_members = Naive(**reference_file, kMembers);
    ASSERT_TRUE(want_groups.ok()) << want_groups.error().ToString();
    ASSERT_TRUE(want_members.ok()) << want_members.error().ToString();

    jet::test::ReadCounts counts;
    auto file =
        jet::OpenJetFile(std::make_unique<jet::test::CountingFileSource>(
            std::make_unique<jet::test::SharedBytesFile>(image), counts));
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    QueryOptions options;
    // Row copies in memory, or spilled and read back in small batches:
    // neither reads the file again.
    options.batch_rows = 1 + random() % 700;
    if (random() % 2 == 0) options.copy_memory_bytes = 0;
    auto groups = Query(**file, kGroups, options);
    ASSERT_TRUE(groups.ok()) << groups.error().ToString();
    EXPECT_EQ(*groups, *want_groups);
    auto members = Query(**file, kMembers, options);
    ASSERT_TRUE(members.ok()) << members.error().ToString();
    EXPECT_EQ(*members, *want_members);
    // The file once, and once more for the second look.
    EXPECT_LE(counts.bytes, 2 * image->size());
    const uint64_t windows = (image->size() + jet::PageFile::kWindowBytes - 1) /
                             jet::PageFile::kWindowBytes;
    EXPECT_LE(counts.calls, 2 * windows);

    // The same file rewritten in place (an address of the same length)
    // while the member query reads its spilled row copies back: the copy
    // of the file the scans read is no longer the file, which the second
    // look finds.
    if (rows < 2) continue;
    fixture::TableModel& table = model.tables[0];
    const size_t changed_row = random() % rows;
    std::string& address = std::get<std::string>(table.rows[changed_row][2]);
    address[0] = 'b';
    const std::string changed = ImageOf(model);
    ASSERT_EQ(changed.size(), image->size());
    auto live = std::make_shared<std::string>(*image);
    auto watched =
        jet::OpenJetFile(std::make_unique<jet::test::SharedBytesFile>(live));
    ASSERT_TRUE(watched.ok());
    ASSERT_TRUE(Query(**watched, kGroups, options).ok());
    QueryOptions changing = options;
    changing.copy_memory_bytes = 0;
    changing.before_reread = [&] { *live = changed; };
    auto seen = Query(**watched, kMembers, changing);
    ASSERT_FALSE(seen.ok());
    EXPECT_EQ(seen.error().number(), 3197) << seen.error().ToString();
  }
}

}  // namespace
}  // namespace kestrova::query
