// The whole export over files of the fixture writer: the book the engine's
// two queries give, compared byte for byte with the book the naive
// reference's rows give through the same writer; and a database changed
// by another program while the member pass runs.

#include "run/write_address_book.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "addressbook/address_book_writer.h"
#include "addressdb/address_database.h"
#include "engine/dao/jet_database.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/page_file.h"
#include "engine/query/sql_parser.h"
#include "engine/query/testing/address_lists.h"
#include "engine/query/testing/naive_query.h"
#include "fixture/mdb_writer.h"
#include "platform/system.h"
#include "testing/test_files.h"
#include "testing/test_seed.h"

namespace kestrova {
namespace {

using query::test::AddressModel;
using query::test::Rows;

// A file image that a test can replace while it is open, as another
// program rewrites a file held with shared access.
class ReplaceableFile : public jet::FileSource {
 public:
  explicit ReplaceableFile(std::shared_ptr<std::string> image)
      : image_(std::move(image)) {}
  uint64_t size() const override { return image_->size(); }
  Status ReadAt(uint64_t offset, size_t length, uint8_t* out) override {
    if (offset > image_->size() || length > image_->size() - offset)
      return MakeError(ErrorNumber::kDiskOrNetwork, "past the end");
    std::memcpy(out, image_->data() + offset, length);
    return Status::Ok();
  }

 private:
  std::shared_ptr<std::string> image_;
};

// The two queries answered with the reference's rows.
class NaiveRecordset : public dao::Recordset {
 public:
  NaiveRecordset(std::vector<std::string> names, Rows rows)
      : names_(std::move(names)), rows_(std::move(rows)) {}
  bool Eof() const override { return at_ >= rows_.size(); }
  Status MoveNext() override {
    ++at_;
    return Status::Ok();
  }
  void Close() override { at_ = rows_.size(); }
  int16_t ColumnCount() const override {
    return static_cast<int16_t>(names_.size());
  }
  std::string_view ColumnName(int16_t position) const override {
    return names_[position];
  }
  Result<FieldValue> ColumnValue(int16_t position) const override {
    const jet::Value& value = rows_[at_][position];
    if (value.is_null()) return FieldValue::Null();
    if (value.kind == jet::Value::Kind::kText)
      return FieldValue::Text(value.text);
    return FieldValue::Text(std::to_string(value.integer));
  }

 private:
  std::vector<std::string> names_;
  Rows rows_;
  size_t at_ = 0;
};

class NaiveDatabase : public dao::Database {
 public:
  NaiveDatabase(std::vector<jet::Column> columns, Rows rows,
                const Collator& collator)
      : columns_(std::move(columns)),
        rows_(std::move(rows)),
        collator_(collator) {}
  Result<std::unique_ptr<dao::Recordset>> OpenRecordset(
      std::string_view sql) override {
    KESTROVA_ASSIGN_OR_RETURN(query::SelectStatement statement,
                              query::ParseSelect(sql));
    KESTROVA_ASSIGN_OR_RETURN(
        Rows rows,
        query::test::NaiveQuery(statement, columns_, rows_, collator_));
    std::vector<std::string> names;
    if (statement.all_columns) {
      for (const jet::Column& column : columns_) names.push_back(column.name);
    } else {
      names = statement.columns;
    }
    return std::unique_ptr<dao::Recordset>(
        std::make_unique<NaiveRecordset>(std::move(names), std::move(rows)));
  }

 private:
  std::vector<jet::Column> columns_;
  Rows rows_;
  const Collator& collator_;
};

std::string ImageOf(const fixture::DatabaseModel& model) {
  test_support::TempDir dir;
  const std::string path = (dir.path() / "t.mdb").string();
  Status written = fixture::WriteDatabase(model, path);
  EXPECT_TRUE(written.ok()) << written.ToString();
  return test_support::ReadFile(path);
}

// Writes the book of `database` to `folder`/book.adr; the book's bytes,
// or the failure (the book then as it was).
Status Export(AddressDatabase& database, const std::filesystem::path& book) {
  std::unique_ptr<System> system = NewPlatformSystem("write_address_book_test");
  KESTROVA_ASSIGN_OR_RETURN(AddressBookWriter writer,
                            AddressBookWriter::Create(*system, book.string()));
  return WriteAddressBook(database, writer);
}

Result<std::unique_ptr<dao::Database>> EngineOver(
    std::shared_ptr<std::string> image, query::QueryOptions options = {}) {
  KESTROVA_ASSIGN_OR_RETURN(
      std::unique_ptr<jet::JetFile> file,
      jet::OpenJetFile(std::make_unique<ReplaceableFile>(std::move(image))));
  return dao::JetDatabase::Over(std::move(file), std::move(options));
}

TEST(WriteAddressBookTest, BookOfEveryGeneratedListMatchesTheNaiveBook) {
  const test_support::TestSeed seed;
  query::test::Generator gen(seed.value());
  Result<std::unique_ptr<Collator>> collator =
      Collator::ForSortOrder(kSortOrderJapanese);
  ASSERT_TRUE(collator.ok());
  test_support::TempDir dir;
  constexpr int kLists = 16;
  for (int list = 0; list < kLists; ++list) {
    const fixture::Format format =
        list % 2 == 0 ? fixture::Format::kJet4 : fixture::Format::kJet3;
    const query::test::Shape shape = gen.RandomShape(400);
    SCOPED_TRACE("list " + std::to_string(list) + " of " +
                 std::to_string(shape.rows) + " rows");
    auto image = std::make_shared<std::string>(ImageOf(
        AddressModel(format, 932, kSortOrderJapanese, gen.Rows(shape))));
    query::QueryOptions options;
    options.batch_rows = 1 + gen.Below(shape.rows + 1);
    // Row copies kept in memory, or spilled and read back in batches.
    if (list % 4 >= 2) options.copy_memory_bytes = 0;
    Result<std::unique_ptr<dao::Database>> engine = EngineOver(image, options);
    ASSERT_TRUE(engine.ok()) << engine.error().ToString();

    Result<std::unique_ptr<jet::JetFile>> file =
        jet::OpenJetFile(jet::MemoryFile(*image));
    ASSERT_TRUE(file.ok());
    Result<std::unique_ptr<jet::Table>> table = (*file)->OpenTable("ID_TABLE");
    ASSERT_TRUE(table.ok());
    Result<Rows> rows = query::test::ScanAll(**table);
    ASSERT_TRUE(rows.ok());
    AddressDatabase naive(std::make_unique<NaiveDatabase>(
        (*table)->columns(), std::move(*rows), **collator));
    AddressDatabase real(std::move(*engine));

    ASSERT_TRUE(Export(naive, dir.path() / "naive.adr").ok());
    Status exported = Export(real, dir.path() / "real.adr");
    ASSERT_TRUE(exported.ok()) << exported.ToString();
    ASSERT_EQ(test_support::ReadFile(dir.path() / "real.adr"),
              test_support::ReadFile(dir.path() / "naive.adr"));
  }
}

// Another program changes the table after the member pass has keyed its
// rows, while it reads their copies back: the run stops with 3197 (the
// copy of the file the passes read is no longer the file) and the earlier
// book stays as it was.
TEST(WriteAddressBookTest, TableChangedDuringTheMemberPassKeepsTheEarlierBook) {
  std::vector<fixture::Row> rows;
  // More pages than the reader caches, so that re-reads reach the file.
  for (int i = 0; i < 5000; ++i) {
    rows.push_back({std::string(i % 3 == 0 ? "総務部" : "営業部"),
                    "n" + std::to_string(i), "a" + std::to_string(i) + "@x",
                    int32_t{i}});
  }
  const struct {
    const char* what;
    std::function<void(fixture::DatabaseModel*)> change;
  } cases[] = {
      {"an address rewritten in place",
       [](fixture::DatabaseModel* model) {
         std::get<std::string>(model->tables[0].rows[7][2]) = "b7@x";
       }},
      {"a row deleted",
       [](fixture::DatabaseModel* model) {
         model->tables[0].deleted_rows.insert(3);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (fixture::Format format :
         {fixture::Format::kJet4, fixture::Format::kJet3}) {
      fixture::DatabaseModel model =
          AddressModel(format, 932, kSortOrderJapanese, rows);
      auto image = std::make_shared<std::string>(ImageOf(model));
      c.change(&model);
      const std::string changed = ImageOf(model);
      ASSERT_EQ(changed.size(), image->size());
      int rereads = 0;
      query::QueryOptions options;
      options.batch_rows = 1000;
      options.copy_memory_bytes = 0;
      // The group pass is delivered from its kept values; the first pass
      // over spilled row copies is the member pass's.
      options.before_reread = [&] {
        if (++rereads == 1) *image = changed;
      };
      Result<std::unique_ptr<dao::Database>> engine =
          EngineOver(image, options);
      ASSERT_TRUE(engine.ok()) << engine.error().ToString();
      AddressDatabase database(std::move(*engine));
      test_support::TempDir dir;
      const std::filesystem::path book = dir.path() / "book.adr";
      { std::ofstream(book, std::ios::binary) << "earlier book\r\n"; }
      Status exported = Export(database, book);
      ASSERT_FALSE(exported.ok());
      EXPECT_EQ(exported.error().number(), 3197) << exported.error().ToString();
      EXPECT_EQ(test_support::ReadFile(book), "earlier book\r\n");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                              std::filesystem::directory_iterator()),
                1);
    }
  }
}

// The runs after a change are spread over seconds, so that a save on a
// slow share is over before the last; the first pause is short, so that
// a short save costs a short wait. The second look at a damaged-looking
// file takes about a second, so that damage is reported soon.
TEST(RetryPolicyTest, RunsAreSpreadOverSecondsAndDamageIsToldWithinOne) {
  const RetryPolicy policy;
  std::chrono::milliseconds total{0};
  std::vector<std::chrono::milliseconds> pauses;
  for (int run = 2; run <= policy.runs; ++run) {
    pauses.push_back(policy.PauseBefore(run));
    total += pauses.back();
  }
  EXPECT_GE(total, std::chrono::seconds(5));
  EXPECT_LE(total, std::chrono::seconds(10));
  EXPECT_LE(pauses.front(), std::chrono::milliseconds(250));
  EXPECT_TRUE(std::is_sorted(pauses.begin(), pauses.end()));
  EXPECT_LE(pauses.back(), policy.longest_pause);

  const jet::SecondLookPolicy looks;
  std::chrono::milliseconds looking{0};
  for (std::chrono::milliseconds pause : looks.pauses) looking += pause;
  EXPECT_GE(looking, std::chrono::milliseconds(500));
  EXPECT_LE(looking, std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace kestrova
