// The export over a file that another program saves in place while it is
// read, as Access saves a file it has not compacted: the new rows go into
// free pages, so the file keeps its size while its definitions, maps and
// several data pages change, one page written after another. The pages
// that differ between two versions of one size are written one at a time
// between the reads of a run (and one during each pause), in page order
// and in reverse order, the first just before read N, for every N an
// unchanged run makes. Each export must write the book of one version or
// fail with 3197, never call the file damaged (3049); a file that is
// damaged still fails with 3049, after its second look.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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
constexpr char kEarlierBook[] = "earlier book\r\n";

// A save in place: the file `target` goes from its bytes to `next`, the
// pages of `order` written one by one, the first just before read
// `start_at` (from 1) of any file, one more before each read after it and
// one during each pause. `start_at` 0: nothing is written. The files say
// another program may write them unless `may_change` is cleared, as an
// image in memory would say.
struct Save : jet::test::MemoryFiles {
  std::string target;
  std::string next;
  size_t page_size = 0;
  std::vector<uint32_t> order;
  int start_at = 0;
  size_t written = 0;  // pages of `order` written so far
  int looks_paused = 0;
  int runs_paused = 0;

  Save() { may_change = true; }
  void WriteOnePage() {
    if (start_at == 0 || reads < start_at || written == order.size()) return;
    const size_t at = size_t{order[written++]} * page_size;
    files.at(target)->replace(at, page_size, next, at, page_size);
  }
  Status BeforeRead(const Read&) override {
    WriteOnePage();
    return Status::Ok();
  }
  jet::OpenOptions Options() {
    jet::OpenOptions options = MemoryFiles::Options(kBack);
    options.second_look.wait = [this](std::chrono::milliseconds) {
      ++looks_paused;
      WriteOnePage();
    };
    return options;
  }
  RetryPolicy Retries() {
    RetryPolicy policy(8, std::chrono::milliseconds(100));
    policy.wait = [this](std::chrono::milliseconds) {
      ++runs_paused;
      WriteOnePage();
    };
    return policy;
  }
};

fixture::DatabaseModel TableModel(Format format, int rows) {
  fixture::DatabaseModel model;
  model.format = format;
  model.code_page = 932;
  model.sort_order = kSortOrderJapanese;
  fixture::TableModel table;
  table.name = "ID_TABLE";
  table.columns = {{"グループ", fixture::Kind::kText, 40},
                   {"氏名", fixture::Kind::kText, 40},
                   {"アドレス", fixture::Kind::kText, 60}};
  const char* const groups[] = {"総務部", "営業部", "開発部"};
  for (int i = 0; i < rows; ++i) {
    table.rows.push_back({std::string(groups[i % 3]),
                          "氏名" + std::to_string(i),
                          "a" + std::to_string(i) + "@example.jp"});
  }
  model.tables.push_back(std::move(table));
  return model;
}

fixture::DatabaseModel FrontEndModel(Format format) {
  fixture::DatabaseModel model;
  model.format = format;
  model.code_page = 932;
  model.sort_order = kSortOrderJapanese;
  model.links.push_back({"ID_TABLE", fixture::LinkModel::Kind::kAccess,
                         std::string("C:\\data\\back.mdb"), std::nullopt,
                         std::string("ID_TABLE")});
  return model;
}

struct FileSetup {
  const char* what;
  Format format;
  bool linked;
};
const FileSetup kSetups[] = {
    {"Jet3, local", Format::kJet3, false},
    {"Jet4, local", Format::kJet4, false},
    {"Jet3, linked", Format::kJet3, true},
    {"Jet4, linked", Format::kJet4, true},
};

// More rows than the reader keeps pages of; the second version has
// rows added, in pages that the first version's file has free (zeros at
// its end, as a file not compacted keeps them).
constexpr int kRows = 3000;
constexpr int kRowsAdded = 300;

struct Versions {
  std::string front;  // empty when not linked
  std::string first;
  std::string second;
  size_t page_size;
  std::vector<uint32_t> differing;  // in page order
};

Versions VersionsOf(const FileSetup& setup) {
  Versions v;
  v.page_size = setup.format == Format::kJet3 ? 2048 : 4096;
  v.first = ImageOf(TableModel(setup.format, kRows));
  v.second = ImageOf(TableModel(setup.format, kRows + kRowsAdded));
  EXPECT_GT(v.second.size(), v.first.size());
  v.first.resize(v.second.size(), '\0');
  for (uint32_t page = 0; page < v.second.size() / v.page_size; ++page) {
    const size_t at = size_t{page} * v.page_size;
    if (v.first.compare(at, v.page_size, v.second, at, v.page_size) != 0)
      v.differing.push_back(page);
  }
  if (setup.linked) v.front = ImageOf(FrontEndModel(setup.format));
  return v;
}

Save SaveOf(const FileSetup& setup, const Versions& v, std::string table) {
  Save save;
  save.target = setup.linked ? kBack : kFront;
  save.files[save.target] = std::make_shared<std::string>(std::move(table));
  if (setup.linked) save.files[kFront] = std::make_shared<std::string>(v.front);
  save.next = v.second;
  save.page_size = v.page_size;
  return save;
}

struct Outcome {
  Status status;
  std::string book;
  int runs = 0;
  bool only_the_book = true;  // the folder holds one file, the book
};

// One export through `save` into a folder holding an earlier book.
Outcome Export(Save& save) {
  TempDir dir;
  const std::filesystem::path book = dir.path() / "book.adr";
  { std::ofstream(book, std::ios::binary) << kEarlierBook; }
  std::unique_ptr<System> system = NewPlatformSystem("save_in_place_test");
  dao::DBEngine engine(save.Options());
  Outcome outcome;
  outcome.status =
      ExportFromOneState(
          [&] { return AddressDatabase::Open(engine, kFront); },
          [&] { return AddressBookWriter::Create(*system, book.string()); },
          save.Retries(), &outcome.runs)
          .status();
  outcome.book = test_support::ReadFile(book);
  outcome.only_the_book =
      std::distance(std::filesystem::directory_iterator(dir.path()),
                    std::filesystem::directory_iterator()) == 1;
  return outcome;
}

class SaveInPlaceTest : public ::testing::TestWithParam<FileSetup> {};

TEST_P(SaveInPlaceTest, EveryRunWritesTheBookOfOneVersionOr3197Never3049) {
  const FileSetup& setup = GetParam();
  const Versions v = VersionsOf(setup);
  // A save of several pages, among them pages the first version does not
  // use yet: what the first version's maps call free.
  ASSERT_GE(v.differing.size(), 4u);
  Save a_alone = SaveOf(setup, v, v.first);
  const Outcome a = Export(a_alone);
  ASSERT_TRUE(a.status.ok()) << a.status.ToString();
  const int reads = a_alone.reads;
  Save b_alone = SaveOf(setup, v, v.second);
  const Outcome b = Export(b_alone);
  ASSERT_TRUE(b.status.ok()) << b.status.ToString();
  ASSERT_NE(a.book, b.book);

  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "pages written last to first"
                         : "pages written first to last");
    std::vector<uint32_t> order = v.differing;
    if (reverse) std::reverse(order.begin(), order.end());
    int book_a = 0, book_b = 0, changed = 0, runs_more = 0, looks = 0;
    int most_runs = 1;
    // Per N: the book's version and the runs it took, with the paused
    // looks after a slash where there were any ("B2/1").
    std::string per_read;
    for (int n = 1; n <= reads; ++n) {
      SCOPED_TRACE("save started before read " + std::to_string(n) + " of " +
                   std::to_string(reads));
      Save save = SaveOf(setup, v, v.first);
      save.order = order;
      save.start_at = n;
      const Outcome made = Export(save);
      EXPECT_TRUE(made.only_the_book);
      if (!made.status.ok()) {
        // Only a save still going at the last run may end the export.
        ASSERT_EQ(made.status.error().number(), 3197) << made.status.ToString();
        EXPECT_EQ(made.book, kEarlierBook);
        ++changed;
        continue;
      }
      ASSERT_TRUE(made.book == a.book || made.book == b.book)
          << "a book of neither version";
      (made.book == a.book ? book_a : book_b) += 1;
      per_read +=
          " " + std::to_string(n) + ":" + (made.book == a.book ? "A" : "B") +
          std::to_string(made.runs) +
          (save.looks_paused > 0 ? "/" + std::to_string(save.looks_paused)
                                 : "");
      runs_more += made.runs - 1;
      most_runs = std::max(most_runs, made.runs);
      looks += save.looks_paused;
      // A book of the first version is written only by a run that the
      // save did not reach.
      if (made.book == a.book) {
        EXPECT_EQ(made.runs, 1);
      }
    }
    std::printf(
        "%s, %zu pages saved %s, from each of %d reads: book A %d, book B "
        "%d, 3197 %d; runs made again %d (at most %d runs), second looks "
        "paused %d times; by N (book, runs/paused looks):%s\n",
        setup.what, order.size(), reverse ? "last to first" : "first to last",
        reads, book_a, book_b, changed, runs_more, most_runs, looks,
        per_read.c_str());
    EXPECT_EQ(changed, 0) << "a save of a few pages outlasted every run";
    EXPECT_GT(book_b, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveInPlaceTest, ::testing::ValuesIn(kSetups), [](const auto& info) {
      return std::string(info.param.format == Format::kJet3 ? "Jet3" : "Jet4") +
             (info.param.linked ? "Linked" : "Local");
    });

// A damaged file, which no save mends, is damaged after every look: 3049
// from the first run, after the looks of the policy, the earlier book
// kept. An image in memory, which nobody writes, is not looked at again.
TEST(SaveInPlaceDamageTest, DamageFoundAgainIn3049AfterItsLooks) {
  struct Case {
    const char* what;
    std::function<void(std::string*, const Versions&)> damage;
  };
  const Case cases[] = {
      {"the table definition's page type zeroed",
       [](std::string* image, const Versions& v) {
         // Page 3: ID_TABLE's definition, read when the table is opened.
         ASSERT_EQ((*image)[3 * v.page_size], 2);
         (*image)[3 * v.page_size] = '\0';
       }},
      {"a data page in the middle of the table, its page type zeroed",
       [](std::string* image, const Versions& v) {
         // The data pages of ID_TABLE: type 1, owned by its definition
         // (page 3).
         std::vector<size_t> pages;
         for (size_t at = 0; at + v.page_size <= image->size();
              at += v.page_size) {
           if ((*image)[at] == 1 && (*image)[at + 4] == 3 &&
               image->compare(at + 5, 3, std::string(3, '\0')) == 0)
             pages.push_back(at);
         }
         ASSERT_GE(pages.size(), 3u);
         (*image)[pages[pages.size() / 2]] = '\0';
       }},
      {"the table's usage map of an unknown type",
       [](std::string* image, const Versions& v) {
         auto byte = [&](size_t at) {
           return static_cast<size_t>(static_cast<uint8_t>((*image)[at]));
         };
         // The definition (page 3) points to the map: a row of a data
         // page, as page << 8 | row.
         const bool jet3 = v.page_size == 2048;
         const size_t pointer_at = 3 * v.page_size + (jet3 ? 35 : 55);
         const size_t row = byte(pointer_at);
         const size_t page = byte(pointer_at + 1) | byte(pointer_at + 2) << 8;
         const size_t entry_at =
             page * v.page_size + (jet3 ? 10 : 14) + 2 * row;
         const size_t map =
             page * v.page_size +
             ((byte(entry_at) | byte(entry_at + 1) << 8) & 0x1FFF);
         ASSERT_LE(byte(map), 1u);  // inline (0) or by reference (1)
         (*image)[map] = 7;
       }},
  };
  for (const FileSetup& setup : {kSetups[0], kSetups[3]}) {
    const Versions v = VersionsOf(setup);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(setup.what) + ", " + c.what);
      std::string damaged = v.first;
      c.damage(&damaged, v);
      for (bool may_change : {true, false}) {
        Save save = SaveOf(setup, v, damaged);
        save.may_change = may_change;
        const Outcome outcome = Export(save);
        ASSERT_FALSE(outcome.status.ok());
        EXPECT_EQ(outcome.status.error().number(), 3049)
            << outcome.status.ToString();
        EXPECT_EQ(outcome.runs, 1);
        EXPECT_EQ(save.looks_paused, may_change ? 2 : 0);
        EXPECT_EQ(save.runs_paused, 0);
        EXPECT_EQ(outcome.book, kEarlierBook);
        EXPECT_TRUE(outcome.only_the_book);
        std::printf("%s, %s%s: %s after %d run, %d paused looks\n", setup.what,
                    c.what, may_change ? "" : " (in memory)",
                    outcome.status.ToString().c_str(), outcome.runs,
                    save.looks_paused);
      }
    }
  }
}

}  // namespace
}  // namespace kestrova
