// PageFile's read path: the pages it gives, against the plainest way to
// the same bytes (the file's bytes at the page's offset, unmasked), over
// many generated files, in windows and kept whole; what it reads of the
// file (counted through the FileSource); and the second look that
// confirms a file kept whole.

#include "engine/jet/page_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/jet/rc4.h"
#include "engine/jet/testing/counting_file_source.h"
#include "engine/jet/testing/shared_bytes_file.h"

namespace kestrova::jet {
namespace {

using test::CountingFileSource;
using test::ReadCounts;
using test::SharedBytesFile;

// Page `number` of `image` as it reads: its bytes, unmasked after page 0
// of an encoded file.
std::string NaivePage(const std::string& image, size_t page_size, uint32_t key,
                      uint32_t number) {
  std::string page = image.substr(size_t{number} * page_size, page_size);
  if (key != 0 && number != 0) {
    const uint32_t k = key ^ number;
    const std::array<uint8_t, 4> bytes = {
        static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8),
        static_cast<uint8_t>(k >> 16), static_cast<uint8_t>(k >> 24)};
    ApplyRc4(bytes, std::span<uint8_t>(reinterpret_cast<uint8_t*>(page.data()),
                                       page.size()));
  }
  return page;
}

std::string RandomImage(std::mt19937& random, size_t size) {
  std::string image(size, '\0');
  for (char& c : image) c = static_cast<char>(random() & 0xFF);
  return image;
}

std::unique_ptr<FileSource> Counted(std::shared_ptr<std::string> bytes,
                                    ReadCounts& counts) {
  return std::make_unique<CountingFileSource>(
      std::make_unique<SharedBytesFile>(std::move(bytes)), counts);
}

TEST(PageFileTest, PagesMatchTheFileOverManyFilesAndReadOrders) {
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const size_t page_size = random() % 2 == 0 ? 2048 : 4096;
    const size_t window_pages = PageFile::kWindowBytes / page_size;
    // Up to about three windows, and a partial page at the end at times.
    const uint32_t pages = 1 + random() % (3 * window_pages + 2);
    const size_t tail = random() % 3 == 0 ? random() % page_size : 0;
    const uint32_t key = random() % 2 == 0 ? 0 : random() | 1;
    const bool whole = random() % 2 == 0;
    auto image = std::make_shared<std::string>(
        RandomImage(random, pages * page_size + tail));
    ReadCounts counts;
    PageFile file(Counted(image, counts), page_size, key,
                  whole ? PageFile::kReadCacheBytes : 0);
    ASSERT_EQ(file.kept_whole(), whole);
    ASSERT_EQ(file.page_count(), pages);
    if (random() % 2 == 0) {
      // The reader's first read, before it knows the page size.
      std::vector<uint8_t> first(
          image->begin(),
          image->begin() + std::min(image->size(), PageFile::kWindowBytes));
      file.AdoptFirstWindow(std::move(first));
    }
    // Pages held for a while, as a cursor holds its page, must keep
    // their bytes while the windows move on.
    std::map<uint32_t, PageRef> held;
    uint32_t last = 0;
    for (int step = 0; step < 400; ++step) {
      // Mostly the next page, as a scan reads; at times any page, or one
      // past the end.
      const uint32_t number =
          random() % 4 != 0 ? (last + 1) % pages : random() % (pages + 1);
      last = number;
      Result<PageRef> page = file.Read(number);
      if (number >= pages) {
        ASSERT_FALSE(page.ok());
        EXPECT_EQ(page.error().number(), 3049);
        continue;
      }
      ASSERT_TRUE(page.ok()) << page.error().ToString();
      ASSERT_EQ((*page)->number, number);
      ASSERT_EQ(std::string_view(reinterpret_cast<const char*>((*page)->data),
                                 (*page)->size),
                NaivePage(*image, page_size, key, number));
      if (random() % 4 == 0) held[number] = *page;
      if (held.size() > 20) held.erase(held.begin());
    }
    for (const auto& [number, page] : held) {
      ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(page->data),
                                 page->size),
                NaivePage(*image, page_size, key, number));
    }
    // Never more than a window a read.
    EXPECT_LE(counts.bytes, counts.calls * PageFile::kWindowBytes);
    if (whole) {
      // Each window at most once.
      EXPECT_LE(counts.calls, (pages + window_pages - 1) / window_pages);
      EXPECT_LE(counts.bytes, uint64_t{pages} * page_size);
    }
    EXPECT_TRUE(file.ConfirmCachedState().ok());
  }
}

TEST(PageFileTest, FileKeptWholeIsReadOnceAndConfirmedByASecondLook) {
  for (size_t page_size : {size_t{2048}, size_t{4096}}) {
    SCOPED_TRACE("page size " + std::to_string(page_size));
    std::mt19937 random(static_cast<uint32_t>(page_size));
    const uint32_t pages =
        static_cast<uint32_t>(2 * PageFile::kWindowBytes / page_size + 7);
    auto image =
        std::make_shared<std::string>(RandomImage(random, pages * page_size));
    ReadCounts counts;
    PageFile file(Counted(image, counts), page_size, 0);
    ASSERT_TRUE(file.kept_whole());
    for (int pass = 0; pass < 3; ++pass) {
      for (uint32_t n = 0; n < pages; ++n) ASSERT_TRUE(file.Read(n).ok());
    }
    // Three passes, one read of each window: two whole, one of 7 pages.
    EXPECT_EQ(counts.calls, 3u);
    EXPECT_EQ(counts.bytes, image->size());
    // The second look reads it all again, once.
    ASSERT_TRUE(file.ConfirmCachedState().ok());
    EXPECT_EQ(counts.calls, 6u);
    EXPECT_EQ(counts.bytes, 2 * image->size());
    // Nothing read since: nothing to look at again. The kept bytes stay
    // the state confirmed, whatever the file holds now.
    const uint8_t before = static_cast<uint8_t>((*image)[5 * page_size + 1]);
    (*image)[5 * page_size + 1] ^= 1;
    ASSERT_TRUE(file.ConfirmCachedState().ok());
    EXPECT_EQ(counts.calls, 6u);
    EXPECT_EQ(file.Read(5).value()->data[1], before);
  }
}

TEST(PageFileTest, SecondLookFindsAChangeAnywhereItRead) {
  const size_t page_size = 4096;
  const uint32_t pages = 150;  // three windows, the last of 22 pages
  std::mt19937 random(7);
  const std::string original = RandomImage(random, pages * page_size);
  struct Case {
    const char* what;
    size_t offset;  // the byte changed; npos: the file grows instead
    bool found;
  };
  const Case cases[] = {
      {"first page", 10, true},
      {"last page read", 100 * page_size + 4095, true},
      {"a window never read", 140 * page_size, false},
      {"the file grew", std::string::npos, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = std::make_shared<std::string>(original);
    ReadCounts counts;
    PageFile file(Counted(image, counts), page_size, 0x5A5A5A5A);
    for (uint32_t n = 0; n <= 100; ++n) ASSERT_TRUE(file.Read(n).ok());
    if (c.offset == std::string::npos) {
      image->append(page_size, '\0');
    } else {
      (*image)[c.offset] ^= 0x40;
    }
    const Status confirmed = file.ConfirmCachedState();
    if (c.found) {
      ASSERT_FALSE(confirmed.ok());
      EXPECT_EQ(confirmed.error().number(), 3197);
    } else {
      EXPECT_TRUE(confirmed.ok()) << confirmed.ToString();
    }
  }
}

TEST(PageFileTest, LargerFileIsReadInWindowsOfTheSameBytesForEitherPageSize) {
  for (size_t page_size : {size_t{2048}, size_t{4096}}) {
    SCOPED_TRACE("page size " + std::to_string(page_size));
    const uint32_t pages =
        static_cast<uint32_t>(5 * PageFile::kWindowBytes / page_size + 1);
    std::mt19937 random(3);
    auto image =
        std::make_shared<std::string>(RandomImage(random, pages * page_size));
    ReadCounts counts;
    PageFile file(Counted(image, counts), page_size, 0, /*read_cache_bytes=*/0);
    ASSERT_FALSE(file.kept_whole());
    for (int pass = 0; pass < 2; ++pass) {
      for (uint32_t n = 0; n < pages; ++n) ASSERT_TRUE(file.Read(n).ok());
    }
    // Each pass reads the file again, in six reads of at most a window.
    EXPECT_EQ(counts.calls, 12u);
    EXPECT_EQ(counts.bytes, 2 * image->size());
    // Each pass was read from the file itself: nothing to confirm.
    ASSERT_TRUE(file.ConfirmCachedState().ok());
    EXPECT_EQ(counts.calls, 12u);
  }
}

}  // namespace
}  // namespace kestrova::jet
