// The export over a table that another program saves while it is read:
// the file (or the linked table's file) is given the bytes of another
// version of the table just before the N-th read of the run, for every N
// an unchanged run makes. Each run must write the book of one version, or
// fail with 3197 and keep the earlier book; made again, the export must
// write the book of the version saved. A read that fails names the file.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "addressbook/address_book_writer.h"
#include "addressdb/address_database.h"
#include "engine/dao/dao.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/page_file.h"
#include "engine/jet/testing/memory_files.h"
#include "engine/jet/testing/written_tables.h"
#include "fixture/mdb_writer.h"
#include "platform/system.h"
#include "run/write_address_book.h"
#include "testing/test_files.h"
#include "text/collation.h"

namespace kestrova {
namespace {

using fixture::Format;
using jet::test::ImageOf;
using test_support::TempDir;

constexpr char kFront[] = "front.mdb";
constexpr char kBack[] = "back.mdb";
constexpr char kStoredBack[] = "C:\\data\\back.mdb";

// Just before read number `swap_at` (from 1, over all the files) the
// file `target` takes the bytes `next`, read number `fail_at` fails as a
// disk does (3043), and read number `out_of_memory_at` finds no memory
// (std::bad_alloc).
struct SwappedFiles : jet::test::MemoryFiles {
  int swap_at = 0;
  int fail_at = 0;
  int out_of_memory_at = 0;
  std::string target;
  std::string next;

  Status BeforeRead(const Read& read) override {
    if (read.number == swap_at) *files.at(target) = next;
    if (read.number == fail_at) return MakeError(ErrorNumber::kDiskOrNetwork);
    if (read.number == out_of_memory_at) throw std::bad_alloc();
    return Status::Ok();
  }
  jet::OpenOptions Options() { return MemoryFiles::Options(kBack); }
};

// ID_TABLE of `rows`, in a file of its own or in a back end that the
// front end links to.
fixture::DatabaseModel TableModel(Format format,
                                  const std::vector<fixture::Row>& rows) {
  fixture::DatabaseModel model;
  model.format = format;
  model.code_page = 932;
  model.sort_order = kSortOrderJapanese;
  fixture::TableModel table;
  table.name = "ID_TABLE";
  table.columns = {{"グループ", fixture::Kind::kText, 40},
                   {"氏名", fixture::Kind::kText, 40},
                   {"アドレス", fixture::Kind::kText, 60}};
  table.rows = rows;
  model.tables.push_back(std::move(table));
  return model;
}

fixture::DatabaseModel FrontEndModel(Format format) {
  fixture::DatabaseModel model;
  model.format = format;
  model.code_page = 932;
  model.sort_order = kSortOrderJapanese;
  fixture::TableModel other;
  other.name = "メモ";
  other.columns = {{"内容", fixture::Kind::kText, 40}};
  model.tables.push_back(std::move(other));
  model.links.push_back({"ID_TABLE", fixture::LinkModel::Kind::kAccess,
                         std::string(kStoredBack), std::nullopt,
                         std::string("ID_TABLE")});
  return model;
}

// More rows than the reader keeps pages of, so that the second pass reads
// the file again.
constexpr int kRows = 3000;
const char* const kGroups[] = {"総務部", "営業部", "開発部"};

std::vector<fixture::Row> Version(
    const std::function<void(int, fixture::Row*)>& change = {},
    int rows = kRows) {
  std::vector<fixture::Row> list;
  for (int i = 0; i < rows; ++i) {
    fixture::Row row = {std::string(kGroups[i % 3]), "氏名" + std::to_string(i),
                        "a" + std::to_string(i) + "@example.jp"};
    if (change) change(i, &row);
    list.push_back(std::move(row));
  }
  return list;
}

struct Change {
  const char* what;
  std::vector<fixture::Row> rows;
  bool same_size;
};

std::vector<Change> Changes() {
  return {
      {"one row moved to a new group", Version([](int i, fixture::Row* row) {
         if (i == kRows / 2) (*row)[0] = std::string("経理部");
       }),
       true},
      {"rows appended", Version({}, kRows + 1500), false},
      {"every group renamed", Version([](int i, fixture::Row* row) {
         std::string& group = std::get<std::string>((*row)[0]);
         group.replace(group.size() - std::strlen("部"), std::strlen("部"),
                       "課");
       }),
       true},
  };
}

struct FileSetup {
  const char* what;
  Format format;
  bool linked;
};
const FileSetup kSetups[] = {
    {"Jet4, local", Format::kJet4, false},
    {"Jet3, local", Format::kJet3, false},
    {"Jet4, linked", Format::kJet4, true},
    {"Jet3, linked", Format::kJet3, true},
};

constexpr char kEarlierBook[] = "earlier book\r\n";

struct Outcome {
  Status status;
  std::string book;
  int runs = 0;
  // Whether the folder held the earlier book alone after the export, and
  // before every run after the first (that is, after each failed run).
  bool only_the_book = true;
};

bool OnlyTheEarlierBook(const std::filesystem::path& dir,
                        const std::filesystem::path& book) {
  return test_support::ReadFile(book) == kEarlierBook &&
         std::distance(std::filesystem::directory_iterator(dir),
                       std::filesystem::directory_iterator()) == 1;
}

// One export through `files` into a folder holding an earlier book.
Outcome Export(SwappedFiles& files, const RetryPolicy& policy) {
  TempDir dir;
  const std::filesystem::path book = dir.path() / "book.adr";
  { std::ofstream(book, std::ios::binary) << kEarlierBook; }
  std::unique_ptr<System> system = NewPlatformSystem("one_state_test");
  dao::DBEngine engine(files.Options());
  Outcome outcome;
  int run = 0;
  outcome.status =
      ExportFromOneState(
          [&] {
            if (run++ > 0)
              outcome.only_the_book &= OnlyTheEarlierBook(dir.path(), book);
            return AddressDatabase::Open(engine, kFront);
          },
          [&] { return AddressBookWriter::Create(*system, book.string()); },
          policy, &outcome.runs)
          .status();
  outcome.book = test_support::ReadFile(book);
  outcome.only_the_book &=
      std::distance(std::filesystem::directory_iterator(dir.path()),
                    std::filesystem::directory_iterator()) == 1;
  return outcome;
}

// The files of a setup: the front end, and for a link the back end, which
// is then the file that changes; each written once, then copied.
struct Images {
  std::string front;
  std::string table;  // the front end itself when not linked
};

Images ImagesOf(const FileSetup& setup, const std::vector<fixture::Row>& rows) {
  Images images;
  images.table = ImageOf(TableModel(setup.format, rows));
  if (setup.linked) images.front = ImageOf(FrontEndModel(setup.format));
  return images;
}

SwappedFiles FilesOf(const FileSetup& setup, const Images& images) {
  SwappedFiles files;
  files.target = setup.linked ? kBack : kFront;
  files.files[files.target] = std::make_shared<std::string>(images.table);
  if (setup.linked)
    files.files[kFront] = std::make_shared<std::string>(images.front);
  return files;
}

class OneStateTest : public ::testing::TestWithParam<FileSetup> {};

TEST_P(OneStateTest, EveryRunWritesTheBookOfOneVersionOrKeepsTheEarlierOne) {
  const FileSetup& setup = GetParam();
  const RetryPolicy once{1, std::chrono::milliseconds(0)};
  const RetryPolicy retried{3, std::chrono::milliseconds(0)};
  const Images first = ImagesOf(setup, Version());
  for (const Change& change : Changes()) {
    SCOPED_TRACE(change.what);
    SwappedFiles unchanged = FilesOf(setup, first);
    const Outcome a = Export(unchanged, once);
    ASSERT_TRUE(a.status.ok()) << a.status.ToString();
    const int reads = unchanged.reads;
    // Both passes read one open file.
    EXPECT_EQ(unchanged.opens[unchanged.target], 1);
    SwappedFiles second = FilesOf(setup, ImagesOf(setup, change.rows));
    const Outcome b = Export(second, once);
    ASSERT_TRUE(b.status.ok()) << b.status.ToString();
    ASSERT_NE(a.book, b.book);
    const std::string next = *second.files.at(second.target);
    ASSERT_EQ(next.size() == unchanged.files.at(unchanged.target)->size(),
              change.same_size);

    // A run that saw a change (3197) is followed by a second one, before
    // which the earlier book must stand alone; a single swap leaves the
    // second run one state to read.
    int book_a = 0, book_b = 0, changed = 0;
    for (int n = 1; n <= reads; ++n) {
      SCOPED_TRACE("swapped before read " + std::to_string(n) + " of " +
                   std::to_string(reads));
      SwappedFiles files = FilesOf(setup, first);
      files.swap_at = n;
      files.next = next;
      const Outcome made = Export(files, retried);
      ASSERT_TRUE(made.status.ok()) << made.status.ToString();
      EXPECT_TRUE(made.only_the_book);
      ASSERT_LE(made.runs, 2);
      // Each run opens the file afresh.
      EXPECT_EQ(files.opens[files.target], made.runs);
      if (made.runs == 2) {
        EXPECT_EQ(made.book, b.book);
        ++changed;
      } else {
        EXPECT_TRUE(made.book == a.book || made.book == b.book)
            << "a book of neither version";
        (made.book == a.book ? book_a : book_b) += 1;
      }
    }
    std::printf(
        "%s, %s: swapped before each of %d reads: first run book A %d, "
        "book B %d, 3197 %d (then book B in a second run)\n",
        setup.what, change.what, reads, book_a, book_b, changed);
    // The swap must have been seen by some runs: a change between the
    // passes, or within one, that went unnoticed shows as a book of
    // neither version above.
    EXPECT_GT(changed, 0);
  }
}

// Without a retry the run that saw a change fails with 3197 and keeps the
// earlier book.
TEST_P(OneStateTest, RunThatSeesAChangeFailsWith3197AndKeepsTheEarlierBook) {
  const FileSetup& setup = GetParam();
  const Images first = ImagesOf(setup, Version());
  SwappedFiles measured = FilesOf(setup, first);
  ASSERT_TRUE(Export(measured, RetryPolicy{1, {}}).status.ok());
  SwappedFiles files = FilesOf(setup, first);
  // Half way: after the group pass, before the member pass is done. (A
  // small file is read in very few reads, the last of them the check of
  // what was read: half way is then that check.)
  files.swap_at = (measured.reads + 1) / 2 + 1;
  files.next = ImagesOf(setup, Changes()[0].rows).table;
  const Outcome outcome = Export(files, RetryPolicy{1, {}});
  ASSERT_FALSE(outcome.status.ok());
  EXPECT_EQ(outcome.status.error().number(), 3197) << outcome.status.ToString();
  EXPECT_EQ(outcome.book, kEarlierBook);
  EXPECT_TRUE(outcome.only_the_book);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OneStateTest, ::testing::ValuesIn(kSetups), [](const auto& info) {
      return std::string(info.param.format == Format::kJet3 ? "Jet3" : "Jet4") +
             (info.param.linked ? "Linked" : "Local");
    });

// A file that changes before every run: each run sees a change, and after
// the last the export fails with 3197, the earlier book kept.
TEST(OneStateRetryTest, ChangeInEveryRunEndsWith3197AndTheEarlierBook) {
  const FileSetup& setup = kSetups[0];
  const Images first = ImagesOf(setup, Version());
  const std::string images[2] = {
      first.table, ImageOf(TableModel(setup.format, Changes()[2].rows))};
  SwappedFiles files = FilesOf(setup, first);
  files.target = kFront;
  // Each run is a fresh open of the file; the file changes half way
  // through the reads an unchanged run makes.
  SwappedFiles measured = FilesOf(setup, first);
  ASSERT_TRUE(Export(measured, RetryPolicy{1, {}}).status.ok());
  const int per_run = measured.reads;
  int run = 0;
  Outcome outcome;
  {
    TempDir dir;
    const std::filesystem::path book = dir.path() / "book.adr";
    { std::ofstream(book, std::ios::binary) << kEarlierBook; }
    std::unique_ptr<System> system = NewPlatformSystem("one_state_test");
    dao::DBEngine engine(files.Options());
    outcome.status =
        ExportFromOneState(
            [&]() -> Result<AddressDatabase> {
              // The file as the last run left it, and the next swap half
              // way through this run.
              *files.files[kFront] = images[run % 2];
              files.next = images[(run + 1) % 2];
              files.swap_at = files.reads + (per_run + 1) / 2 + 1;
              ++run;
              return AddressDatabase::Open(engine, kFront);
            },
            [&] { return AddressBookWriter::Create(*system, book.string()); },
            RetryPolicy{3, {}}, &outcome.runs)
            .status();
    outcome.book = test_support::ReadFile(book);
    outcome.only_the_book =
        std::distance(std::filesystem::directory_iterator(dir.path()),
                      std::filesystem::directory_iterator()) == 1;
  }
  ASSERT_FALSE(outcome.status.ok());
  EXPECT_EQ(outcome.status.error().number(), 3197);
  EXPECT_EQ(outcome.runs, 3);
  EXPECT_EQ(outcome.book, kEarlierBook);
  EXPECT_TRUE(outcome.only_the_book);
}

// A read that fails while the passes run names the database file, or the
// linked table and its file, and keeps its number.
TEST(OneStateReadTest, ReadFailureNamesTheFileOrTheLinkAndItsFile) {
  const struct {
    const FileSetup& setup;
    const char* text;
  } cases[] = {
      {kSetups[0],
       "データベース 'front.mdb' の読み取り中にディスクまたはネットワークの"
       "エラーが発生しました。"},
      {kSetups[3],
       "リンク テーブル 'ID_TABLE' のリンク先 'C:\\data\\back.mdb' (back.mdb) "
       "の読み取り中にディスクまたはネットワークのエラーが発生しました。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup.what);
    const Images images = ImagesOf(c.setup, Version());
    SwappedFiles measured = FilesOf(c.setup, images);
    ASSERT_TRUE(Export(measured, RetryPolicy{1, {}}).status.ok());
    // The last read is one of the member pass.
    SwappedFiles files = FilesOf(c.setup, images);
    files.fail_at = measured.reads;
    const Outcome outcome = Export(files, RetryPolicy{3, {}});
    ASSERT_FALSE(outcome.status.ok());
    EXPECT_EQ(outcome.status.error().number(), 3043);
    EXPECT_EQ(outcome.status.error().description(), c.text);
    EXPECT_EQ(outcome.runs, 1);
    EXPECT_EQ(outcome.book, kEarlierBook);
  }
}

// Memory that runs out at any point of the export ends it with 7, not
// with the process: the earlier book stays, alone in its folder, and the
// export is not made again.
TEST(OneStateReadTest, MemoryRunningOutAnywhereKeepsTheEarlierBook) {
  for (const FileSetup& setup : {kSetups[0], kSetups[3]}) {
    SCOPED_TRACE(setup.what);
    const Images images = ImagesOf(setup, Version());
    SwappedFiles measured = FilesOf(setup, images);
    ASSERT_TRUE(Export(measured, RetryPolicy{1, {}}).status.ok());
    for (int at = 1; at <= measured.reads; ++at) {
      SCOPED_TRACE(at);
      SwappedFiles files = FilesOf(setup, images);
      files.out_of_memory_at = at;
      const Outcome outcome = Export(files, RetryPolicy{3, {}});
      ASSERT_FALSE(outcome.status.ok());
      EXPECT_EQ(outcome.status.error().number(), 7);
      EXPECT_EQ(outcome.runs, 1);
      EXPECT_EQ(outcome.book, kEarlierBook);
      EXPECT_TRUE(outcome.only_the_book);
    }
  }
}

}  // namespace
}  // namespace kestrova
