#include "engine/jet/usage_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/jet/testing/jet_testing.h"

using namespace std::string_literals;

namespace kestrova::jet {
namespace {

using test::Le;

// A file of small pages, so that a map by reference can describe pages
// beyond its first bitmap page without a large file: with 64-byte pages
// each bitmap page covers (64 - 4) * 8 = 480 pages.
constexpr size_t kPageSize = 64;
constexpr uint32_t kPageCount = 1000;
constexpr uint32_t kPagesPerBitmap = (kPageSize - 4) * 8;

PageFile SmallPages(
    const std::vector<std::pair<uint32_t, std::string>>& pages) {
  std::string image(kPageSize * kPageCount, '\0');
  for (const auto& [number, bytes] : pages)
    image.replace(number * kPageSize, bytes.size(), bytes);
  return PageFile(MemoryFile(image), kPageSize, 0);
}

std::string BitmapPage(std::initializer_list<int> bits) {
  std::string page = "\x05\x01\0\0"s;
  page.resize(kPageSize, '\0');
  for (int bit : bits) page[4 + bit / 8] |= static_cast<char>(1 << (bit % 8));
  return page;
}

Result<std::vector<uint32_t>> Read(PageFile& pages, const std::string& map) {
  return ReadUsageMap(pages, ByteView(std::string_view(map)));
}

TEST(UsageMapTest, InlineMapMarksPagesFromItsFirstPage) {
  PageFile pages = SmallPages({});
  EXPECT_EQ(*Read(pages, "\x00"s + Le(10, 4) + "\x05\x02"),
            (std::vector<uint32_t>{10, 12, 19}));
  EXPECT_EQ(*Read(pages, "\x00"s + Le(0, 4) + "\x80"),
            (std::vector<uint32_t>{7}));
  EXPECT_EQ(*Read(pages, "\x00"s + Le(0, 4)), (std::vector<uint32_t>{}));
}

TEST(UsageMapTest, MapByReferenceReadsItsBitmapPages) {
  PageFile pages =
      SmallPages({{3, BitmapPage({1, 9})}, {4, BitmapPage({0, 5})}});
  // Entry 0 is page 3, entry 1 none, entry 2 page 4.
  const std::string map = "\x01"s + Le(3, 4) + Le(0, 4) + Le(4, 4);
  EXPECT_EQ(*Read(pages, map),
            (std::vector<uint32_t>{1, 9, 2 * kPagesPerBitmap,
                                   2 * kPagesPerBitmap + 5}));
}

TEST(UsageMapTest, DamagedMapsAreReported) {
  // Entry 2 of a map begins at page 960: its bit 45 is page 1005.
  PageFile pages = SmallPages({{3, BitmapPage({1})}, {4, BitmapPage({45})}});
  const std::string kCases[] = {
      "",                                        // no type
      "\x02"s + Le(3, 4),                        // unknown type
      "\x00"s + Le(kPageCount - 1, 4) + "\x02",  // marks a page past the end
      "\x00"s + Le(0xFFFFFFFF, 4) +
          "\x80",                       // first page near the top of the range
      "\x00"s + Le(5, 2),               // first page cut short
      "\x01"s + Le(5, 4),               // page 5 is not a bitmap page
      "\x01"s + Le(kPageCount + 3, 4),  // bitmap page past the end
      "\x01"s + Le(0, 4) + Le(0, 4) + Le(4, 4),  // its marks lie past the end
  };
  for (const std::string& map : kCases)
    EXPECT_EQ(test::ErrorOf(Read(pages, map)), 3049);
}

// A file image whose size, as the system gives it now, is `size_now`.
class ResizedFile : public FileSource {
 public:
  ResizedFile(std::string image, uint64_t size_now)
      : image_(std::move(image)), size_now_(size_now) {}
  uint64_t size() const override { return image_.size(); }
  Result<uint64_t> SizeNow() override { return size_now_; }
  Status ReadAt(uint64_t offset, size_t length, uint8_t* out) override {
    return MemoryFile(image_)->ReadAt(offset, length, out);
  }

 private:
  std::string image_;
  uint64_t size_now_;
};

// What leads past the end of the file seen at open, in a file that another
// program has since made longer or shorter, is a change (3197), not
// damage; at the same size it is damage, as above.
TEST(UsageMapTest, PagesPastTheEndOfAFileThatChangedSizeAreAChange) {
  std::string image(kPageSize * kPageCount, '\0');
  image.replace(4 * kPageSize, kPageSize, BitmapPage({45}));
  const std::string kPastTheEnd[] = {
      "\x00"s + Le(kPageCount - 1, 4) + "\x02",
      "\x01"s + Le(kPageCount + 3, 4),
      "\x01"s + Le(0, 4) + Le(0, 4) + Le(4, 4),
  };
  const struct {
    const char* what;
    uint64_t size_now;
    int error;
  } kSizes[] = {
      {"grown", image.size() + 10 * kPageSize, 3197},
      {"shrunk", image.size() - kPageSize, 3197},
      {"the same", image.size(), 3049},
  };
  for (const auto& size : kSizes) {
    SCOPED_TRACE(size.what);
    PageFile pages(std::make_unique<ResizedFile>(image, size.size_now),
                   kPageSize, 0);
    for (const std::string& map : kPastTheEnd)
      EXPECT_EQ(test::ErrorOf(Read(pages, map)), size.error);
    EXPECT_EQ(test::ErrorOf(pages.Read(kPageCount)), size.error);
  }
}

}  // namespace
}  // namespace kestrova::jet
