// Tables as years of editing leave them: deleted rows among live ones and
// overflow rows (a slot holding a pointer to where a grown row now lives),
// in files of both versions made by the fixture writer. Rows come in the
// order Access lists them: slot order, an overflow row where its pointer
// is, not where its bytes lie.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/jet/jet_file.h"
#include "engine/jet/table.h"
#include "engine/jet/testing/jet_testing.h"
#include "engine/jet/testing/written_tables.h"
#include "fixture/mdb_writer.h"
#include "testing/test_seed.h"

namespace kestrova::jet {
namespace {

using fixture::Cell;
using fixture::ColumnModel;
using fixture::Compression;
using fixture::Format;
using fixture::Kind;
using fixture::Row;
using fixture::TableModel;
using test::TempDir;

constexpr char kTable[] = "ID_TABLE";

Value Expected(const Cell& cell) {
  if (const auto* s = std::get_if<std::string>(&cell)) return Value::Text(*s);
  if (const auto* n = std::get_if<int32_t>(&cell))
    return Value::Integer(Value::Kind::kInteger, *n);
  if (const auto* d = std::get_if<double>(&cell))
    return Value::Real(Value::Kind::kDateTime, *d);
  return Value::Null();
}

// The rows of `table` that are not deleted, in the order given.
std::vector<std::vector<Value>> LiveRows(const TableModel& table) {
  std::vector<std::vector<Value>> rows;
  const int64_t count = table.row_count > 0
                            ? table.row_count
                            : static_cast<int64_t>(table.rows.size());
  for (int64_t i = 0; i < count; ++i) {
    if (table.deleted_rows.count(i) != 0) continue;
    const Row row = table.row_count > 0 ? table.row_at(i) : table.rows[i];
    std::vector<Value> values;
    for (const Cell& cell : row) values.push_back(Expected(cell));
    rows.push_back(std::move(values));
  }
  return rows;
}

std::string Repeat(const std::string& s, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

TableModel SmallTable() {
  TableModel t;
  t.name = kTable;
  t.columns = {{"グループ", Kind::kText, 50},
               {"氏名", Kind::kText, 50},
               {"アドレス", Kind::kText, 100}};
  for (int i = 0; i < 12; ++i) {
    t.rows.push_back(
        {"営業" + std::to_string(i % 3), "山田 " + std::to_string(i) + "郎",
         i % 4 == 3 ? Cell{}
                    : Cell{"taro" + std::to_string(i) + "@example.jp"}});
  }
  // The first slot overflowed, the last deleted, neighbours of each.
  t.deleted_rows = {1, 4, 11};
  t.overflow_rows = {0, 5, 6};
  return t;
}

// Over many data pages, with memo values inline and in long value pages,
// so that moved rows fill pages of their own that lie before some of the
// pages holding pointers to them.
TableModel ManyPagesTable(int64_t count) {
  TableModel t;
  t.name = kTable;
  t.columns = {{"番号", Kind::kLong},
               {"氏名", Kind::kText, 255},
               {"メモ", Kind::kMemo},
               {"登録日", Kind::kDateTime}};
  t.row_count = count;
  t.row_at = [](int64_t i) {
    return Row{static_cast<int32_t>(i), "氏名" + Repeat("長", i % 90),
               i % 6 == 1
                   ? Cell{}
                   : Cell{Repeat("メモ", static_cast<size_t>(i % 4) * 40)},
               Cell{37000.5 + static_cast<double>(i)}};
  };
  for (int64_t i = 0; i < count; ++i) {
    if (i % 7 == 2) {
      t.deleted_rows.insert(i);
    } else if (i % 3 == 0) {
      t.overflow_rows.insert(i);
    }
  }
  t.overflow_rows.insert(count - 1);
  return t;
}

// Every live row once, none deleted, overflow rows where their pointer
// is; and each row's copied image, decoded after the scan, is the row the
// scan gave.
TEST(JetRowsTest, ScanListsLiveRowsInSlotOrderFollowingOverflowPointers) {
  TableModel all_deleted = SmallTable();
  all_deleted.overflow_rows.clear();
  for (int64_t i = 0; i < 12; ++i) all_deleted.deleted_rows.insert(i);
  TableModel all_overflow = SmallTable();
  all_overflow.deleted_rows.clear();
  for (int64_t i = 0; i < 12; ++i) all_overflow.overflow_rows.insert(i);
  struct Case {
    std::string label;
    TableModel table;
  };
  const std::vector<Case> cases = {
      {"one page", SmallTable()},
      {"many pages", ManyPagesTable(700)},
      {"every row deleted", all_deleted},
      {"every row overflowed", all_overflow},
  };
  for (const test::FileVariant& v : test::kFileVariants) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(v.label) + ", " + c.label);
      TempDir dir;
      auto file = JetFile::Open(test::WriteTableFile(dir, v, c.table));
      ASSERT_TRUE(file.ok()) << file.error().ToString();
      auto table = (*file)->OpenTable(kTable);
      ASSERT_TRUE(table.ok()) << table.error().ToString();
      auto cursor = (*table)->Scan();
      ASSERT_TRUE(cursor.ok()) << cursor.error().ToString();
      std::vector<std::vector<Value>> rows;
      std::vector<std::string> images;
      while (true) {
        Result<bool> more = (*cursor)->Next();
        ASSERT_TRUE(more.ok()) << more.error().ToString();
        if (!*more) break;
        rows.push_back((*cursor)->values());
        images.emplace_back();
        const Status copied = (*cursor)->CopyRow(&images.back());
        ASSERT_TRUE(copied.ok()) << copied.ToString();
      }
      cursor->reset();
      const std::vector<std::vector<Value>> expected = LiveRows(c.table);
      ASSERT_EQ(rows.size(), expected.size());
      std::vector<size_t> all((*table)->columns().size());
      for (size_t k = 0; k < all.size(); ++k) all[k] = k;
      for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i], expected[i]) << "row " << i;
        std::vector<Value> again;
        const Status read = (*table)->DecodeValues(images[i], all, &again);
        ASSERT_TRUE(read.ok()) << read.ToString();
        EXPECT_EQ(again, rows[i]) << "row " << i;
      }
    }
  }
}

// A table of random columns and rows: texts of every stored form (ASCII,
// Japanese, compressed, mixed, plain), long enough in places that Jet3
// rows need a jump table, Nulls, memos inline and on long value pages, and
// deleted and overflow rows anywhere.
TableModel GeneratedTable(std::mt19937_64& random) {
  static const char* const kPieces[] = {"a",  "Z",  "7", "@",  ".",    " ",
                                        "山", "田", "ｱ", "ー", "漢字", "mail"};
  const Kind kKinds[] = {Kind::kText, Kind::kText, Kind::kMemo, Kind::kLong,
                         Kind::kDateTime};
  const Compression kForms[] = {Compression::kAccess, Compression::kMixed,
                                Compression::kNone};
  TableModel t;
  t.name = kTable;
  const size_t width = 1 + random() % 6;
  for (size_t c = 0; c < width; ++c) {
    ColumnModel column;
    column.name = "列" + std::to_string(c);
    column.kind = kKinds[random() % 5];
    column.text_length = 20 + static_cast<int>(random() % 236);
    column.compression = kForms[random() % 3];
    t.columns.push_back(column);
  }
  const size_t rows = random() % 150;
  for (size_t r = 0; r < rows; ++r) {
    Row row;
    for (const ColumnModel& column : t.columns) {
      if (random() % 5 == 0) {
        row.emplace_back();
      } else if (column.kind == Kind::kLong) {
        row.emplace_back(static_cast<int32_t>(random()));
      } else if (column.kind == Kind::kDateTime) {
        row.emplace_back(36000.25 + static_cast<double>(random() % 5000));
      } else {
        // At most text_length / 2 pieces of at most two double-byte
        // characters: within the field size in both versions.
        const bool ascii = random() % 2 == 0;
        const size_t count = random() % (size_t(column.text_length) / 4 + 1);
        std::string text;
        for (size_t i = 0; i < count; ++i)
          text += kPieces[ascii ? random() % 6 : random() % 12];
        row.emplace_back(text);
      }
    }
    t.rows.push_back(std::move(row));
  }
  for (size_t r = 0; r < rows; ++r) {
    const unsigned roll = random() % 6;
    if (roll == 0) t.deleted_rows.insert(static_cast<int64_t>(r));
    if (roll == 1) t.overflow_rows.insert(static_cast<int64_t>(r));
  }
  return t;
}

// Every way the queries read rows gives the rows the table holds: a full
// scan, a scan of some columns, a scan that decodes nothing and is asked
// for the stored bytes of the text columns and for row images, one that
// decodes nothing and passes rows a random number at a time, and images
// decoded at once and again after every scan has ended.
TEST(JetRowsTest, GeneratedTablesReadAlikeEveryWay) {
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  for (const test::FileVariant& v : test::kFileVariants) {
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(std::string(v.label) + ", table " + std::to_string(round));
      const TableModel model = GeneratedTable(random);
      TempDir dir;
      auto file = JetFile::Open(test::WriteTableFile(dir, v, model));
      ASSERT_TRUE(file.ok()) << file.error().ToString();
      auto opened = (*file)->OpenTable(kTable);
      ASSERT_TRUE(opened.ok()) << opened.error().ToString();
      Table& table = **opened;
      const std::vector<std::vector<Value>> expected = LiveRows(model);
      const size_t width = model.columns.size();
      std::vector<size_t> all(width), texts, some;
      for (size_t c = 0; c < width; ++c) {
        all[c] = c;
        if (table.columns()[c].type == ColumnType::kText) texts.push_back(c);
        if (random() % 2 == 0) some.push_back(c);
      }

      auto full = table.Scan();
      auto partial = table.ScanColumns(some);
      auto bare = table.ScanColumns({});
      ASSERT_TRUE(full.ok() && partial.ok() && bare.ok());
      std::vector<std::optional<std::string_view>> stored;
      std::string image;
      std::vector<Value> decoded, again;
      std::vector<std::string> kept;
      for (size_t r = 0;; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        Result<bool> more_full = (*full)->Next();
        Result<bool> more_partial = (*partial)->Next();
        Result<bool> more_bare = (*bare)->Next();
        ASSERT_TRUE(more_full.ok()) << more_full.error().ToString();
        ASSERT_TRUE(more_partial.ok()) << more_partial.error().ToString();
        ASSERT_TRUE(more_bare.ok()) << more_bare.error().ToString();
        ASSERT_EQ(*more_full, r < expected.size());
        ASSERT_EQ(*more_partial, *more_full);
        ASSERT_EQ(*more_bare, *more_full);
        if (!*more_full) break;
        EXPECT_EQ((*full)->values(), expected[r]);
        for (size_t c : some)
          EXPECT_EQ((*partial)->values()[c], expected[r][c]);
        ASSERT_EQ((*bare)->locator(), (*full)->locator());

        ASSERT_TRUE((*bare)->StoredValues(texts, &stored).ok());
        ASSERT_EQ(stored.size(), texts.size());
        for (size_t k = 0; k < texts.size(); ++k) {
          const Value& want = expected[r][texts[k]];
          ASSERT_EQ(stored[k].has_value(), !want.is_null())
              << "column " << texts[k];
          if (!stored[k]) continue;
          Value value;
          ASSERT_TRUE(
              table.DecodeStoredValue(texts[k], *stored[k], &value).ok());
          EXPECT_EQ(value, want) << "column " << texts[k];
        }
        auto view = (*bare)->RowImage();
        ASSERT_TRUE(view.ok());
        image.clear();
        ASSERT_TRUE((*bare)->CopyRow(&image).ok());
        EXPECT_EQ(*view, image);
        decoded.clear();
        ASSERT_TRUE(table.DecodeValues(image, all, &decoded).ok());
        EXPECT_EQ(decoded, expected[r]);
        kept.push_back(image);
      }
      full->reset();
      partial->reset();
      bare->reset();
      auto skipping = table.ScanColumns({});
      ASSERT_TRUE(skipping.ok());
      for (size_t r = 0;; ++r) {
        const size_t skipped = random() % 8;
        Result<bool> more = (*skipping)->NextAfter(skipped);
        ASSERT_TRUE(more.ok()) << more.error().ToString();
        r += skipped;
        ASSERT_EQ(*more, r < kept.size()) << "row " << r;
        if (!*more) break;
        auto view = (*skipping)->RowImage();
        ASSERT_TRUE(view.ok());
        EXPECT_EQ(*view, kept[r]) << "row " << r;
      }
      skipping->reset();
      for (size_t r = 0; r < kept.size(); ++r) {
        ASSERT_TRUE(table.DecodeValues(kept[r], all, &again).ok());
        EXPECT_EQ(again, expected[r]) << "row " << r;
      }
    }
  }
}

// A file that another program shortens while a scan reads it ends the
// scan as a table changed under it (3197: the file is no longer the size
// it had at open), never a crash, a damaged file or rows made of bytes the
// file no longer holds; the rows before are those of the table.
TEST(JetRowsTest, FileShortenedUnderAScanIsAChange) {
  for (const test::FileVariant& v : test::kFileVariants) {
    SCOPED_TRACE(v.label);
    TempDir dir;
    const TableModel model = ManyPagesTable(3000);
    const std::string path = test::WriteTableFile(dir, v, model);
    auto file = JetFile::Open(path);
    ASSERT_TRUE(file.ok()) << file.error().ToString();
    auto table = (*file)->OpenTable(kTable);
    ASSERT_TRUE(table.ok()) << table.error().ToString();
    auto cursor = (*table)->ScanColumns({});
    ASSERT_TRUE(cursor.ok());
    const std::vector<std::vector<Value>> expected = LiveRows(model);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    std::vector<Value> values;
    std::string image;
    size_t rows = 0;
    Status ended;
    while (ended.ok()) {
      Result<bool> more = (*cursor)->Next();
      if (!more.ok()) {
        ended = more.status();
        break;
      }
      ASSERT_TRUE(*more) << "the scan ended as if the file were whole";
      image.clear();
      ended = (*cursor)->CopyRow(&image);
      if (!ended.ok()) break;
      ended = (*table)->DecodeValues(image, {0, 1}, &values);
      if (!ended.ok()) break;
      ASSERT_LT(rows, expected.size());
      EXPECT_EQ(values[0], expected[rows][0]) << "row " << rows;
      EXPECT_EQ(values[1], expected[rows][1]) << "row " << rows;
      ++rows;
    }
    EXPECT_EQ(ended.error().number(), 3197) << ended.ToString();
    EXPECT_LT(rows, expected.size());
  }
}

// The slot of the one overflow pointer in the data pages of `image`
// (pages of `page_size` bytes, the row count at `count_at`): the byte
// offset of the pointer it holds.
size_t PointerOffset(const std::string& image, size_t page_size,
                     size_t count_at) {
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(image[at]) |
                                 static_cast<uint8_t>(image[at + 1]) << 8);
  };
  for (size_t page = 0; page + page_size <= image.size(); page += page_size) {
    if (image[page] != 0x01) continue;
    for (uint16_t i = 0; i < u16(page + count_at); ++i) {
      const uint16_t entry = u16(page + count_at + 2 + 2 * i);
      if ((entry & 0xC000) == 0x4000) return page + (entry & 0x1FFF);
    }
  }
  ADD_FAILURE() << "no overflow pointer";
  return 0;
}

// A damaged pointer is a damaged database (3049), never a read elsewhere
// or a loop.
TEST(JetRowsTest, DamagedOverflowPointersAreDamage) {
  TableModel t = SmallTable();
  t.deleted_rows.clear();
  t.overflow_rows = {2};
  struct Case {
    std::string label;
    // The new pointer, from the page holding the slot and its own value.
    std::function<uint32_t(uint32_t slot_page, uint32_t pointer)> pointer;
  };
  const std::vector<Case> cases = {
      {"to itself",
       [](uint32_t slot_page, uint32_t) { return slot_page << 8 | 2; }},
      {"to a row past the moved page's rows",
       [](uint32_t, uint32_t pointer) { return pointer | 0xC8; }},
      {"to the catalog's definition page",
       [](uint32_t, uint32_t) { return uint32_t{2} << 8; }},
      {"to a page past the end of the file",
       [](uint32_t, uint32_t) { return uint32_t{0xFFFF} << 8; }},
      {"to page 0", [](uint32_t, uint32_t) { return uint32_t{0}; }},
  };
  for (const test::FileVariant& v : test::kFileVariants) {
    TempDir dir;
    const std::string image = test::ReadFile(test::WriteTableFile(dir, v, t));
    const size_t page_size = v.format == Format::kJet3 ? 2048 : 4096;
    const size_t count_at = v.format == Format::kJet3 ? 8 : 12;
    const size_t at = PointerOffset(image, page_size, count_at);
    uint32_t pointer = 0;
    for (int i = 0; i < 4; ++i)
      pointer |= uint32_t{static_cast<uint8_t>(image[at + i])} << (8 * i);
    {
      auto intact = test::OpenImage(image);
      ASSERT_TRUE(intact.ok());
      EXPECT_EQ(test::ErrorOf(test::ReadAll(**intact, kTable)), 0);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(v.label) + ", " + c.label);
      std::string damaged = image;
      test::Put32(&damaged, at,
                  c.pointer(static_cast<uint32_t>(at / page_size), pointer));
      auto file = test::OpenImage(damaged);
      ASSERT_TRUE(file.ok()) << file.error().ToString();
      EXPECT_EQ(test::ErrorOf(test::ReadAll(**file, kTable)), 3049);
    }
  }
}

// A page that the table's usage map lists but that is no data page of the
// table is damage (3049): read without it, the table would lose that
// page's rows and the scan would still end as if it were whole. Each case
// spoils one page in the middle of the table, in both versions, and every
// way of scanning it (all columns, some, only counting) stops there.
TEST(JetRowsTest, ForeignPageInTheUsageMapIsDamage) {
  struct Case {
    const char* label;
    // Spoils the page that starts at byte `page` of `image`.
    std::function<void(std::string* image, size_t page)> spoil;
  };
  const std::vector<Case> cases = {
      {"page type zeroed",
       [](std::string* image, size_t page) { (*image)[page] = 0; }},
      {"page type of an index leaf",
       [](std::string* image, size_t page) { (*image)[page] = 4; }},
      {"owned by the catalog's table",
       [](std::string* image, size_t page) {
         test::Put32(image, page + 4, 2);
       }},
      {"marked as a long value page",
       [](std::string* image, size_t page) {
         image->replace(page + 4, 4, "LVAL");
       }},
  };
  const TableModel model = ManyPagesTable(600);
  const std::vector<std::vector<Value>> expected = LiveRows(model);
  for (const test::FileVariant& v : test::kFileVariants) {
    TempDir dir;
    const std::string image =
        test::ReadFile(test::WriteTableFile(dir, v, model));
    const size_t page_size = v.format == Format::kJet3 ? 2048 : 4096;
    // The table's data pages, from a scan of the sound file.
    std::vector<uint32_t> pages;
    {
      auto file = test::OpenImage(image);
      ASSERT_TRUE(file.ok()) << file.error().ToString();
      auto rows = test::ReadAll(**file, kTable);
      ASSERT_TRUE(rows.ok()) << rows.error().ToString();
      EXPECT_EQ(*rows, expected);
      auto table = (*file)->OpenTable(kTable);
      ASSERT_TRUE(table.ok());
      auto cursor = (*table)->ScanColumns({});
      ASSERT_TRUE(cursor.ok());
      while (true) {
        auto more = (*cursor)->Next();
        ASSERT_TRUE(more.ok()) << more.error().ToString();
        if (!*more) break;
        const uint32_t page = (*cursor)->locator().page;
        if (pages.empty() || pages.back() != page) pages.push_back(page);
      }
    }
    ASSERT_GE(pages.size(), 5u);
    const size_t middle = size_t{pages[pages.size() / 2]} * page_size;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(v.label) + ", " + c.label);
      std::string damaged = image;
      c.spoil(&damaged, middle);
      auto file = test::OpenImage(damaged);
      ASSERT_TRUE(file.ok()) << file.error().ToString();
      const auto rows = test::ReadAll(**file, kTable);
      EXPECT_EQ(test::ErrorOf(rows), 3049);
      if (!rows.ok()) {
        EXPECT_NE(
            rows.error().description().find(std::to_string(middle / page_size)),
            std::string::npos)
            << rows.error().ToString();
      }
      for (const std::vector<size_t>& positions :
           {std::vector<size_t>{1}, std::vector<size_t>{}}) {
        auto table = (*file)->OpenTable(kTable);
        ASSERT_TRUE(table.ok());
        auto cursor = (*table)->ScanColumns(positions);
        ASSERT_TRUE(cursor.ok());
        Status ended;
        size_t count = 0;
        while (true) {
          auto more =
              positions.empty() ? (*cursor)->NextAfter(7) : (*cursor)->Next();
          if (!more.ok()) {
            ended = more.status();
            break;
          }
          if (!*more) break;
          ++count;
        }
        EXPECT_EQ(test::ErrorOf(ended), 3049)
            << positions.size() << " columns, " << count << " rows";
      }
    }
  }
}

}  // namespace
}  // namespace kestrova::jet
