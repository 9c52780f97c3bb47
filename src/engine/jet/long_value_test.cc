#include "engine/jet/long_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/jet/data_page.h"
#include "engine/jet/testing/jet_testing.h"

namespace kestrova::jet {
namespace {

using namespace std::string_literals;
using test::DataPageImage;
using test::Le;

constexpr uint32_t kLval = 0x4C41564C;
constexpr uint32_t kInline = 0x80000000;
constexpr uint32_t kSingleRow = 0x40000000;

const Format& kFormat = FormatFor(JetVersion::kJet4);

std::string Pointer(uint32_t page, uint8_t row) {
  return Le(page << 8 | row, 4);
}

std::string Field(uint32_t length_and_storage, const std::string& pointer) {
  return Le(length_and_storage, 4) + pointer + Le(0, 4);
}

// Pages 1 and 2 hold long value rows; page 3 is a table definition.
PageFile Pages(const std::vector<std::string>& page1,
               const std::vector<std::string>& page2,
               const std::vector<uint16_t>& page1_flags = {}) {
  std::string image(kFormat.page_size, '\0');
  image += DataPageImage(kFormat.page_size, kFormat.data_row_count_offset,
                         kLval, page1, page1_flags);
  image += DataPageImage(kFormat.page_size, kFormat.data_row_count_offset,
                         kLval, page2);
  std::string tdef(kFormat.page_size, '\0');
  tdef[0] = 0x02;
  image += tdef;
  return PageFile(MemoryFile(image), kFormat.page_size, 0);
}

Result<std::string> Read(PageFile& pages, const std::string& field) {
  return ReadLongValue(pages, kFormat, ByteView(std::string_view(field)));
}

TEST(LongValueTest, StoredInlineInOneRowOrChained) {
  PageFile pages = Pages({"hello world"}, {});
  EXPECT_EQ(*Read(pages, Field(kInline | 4, Pointer(0, 0)) + "memo"), "memo");
  EXPECT_EQ(*Read(pages, Field(kInline | 0, Pointer(0, 0))), "");
  EXPECT_EQ(*Read(pages, Field(kSingleRow | 5, Pointer(1, 0))), "hello");
  // 1,0 -> 2,0 -> 2,1, each link a next pointer and a piece.
  PageFile chain = Pages({Pointer(2, 0) + "abc"},
                         {Pointer(2, 1) + "de", Pointer(0, 0) + "fghij"});
  EXPECT_EQ(*Read(chain, Field(7, Pointer(1, 0))),
            "abcdefg");  // the last piece is cut to the length
  EXPECT_EQ(*Read(chain, Field(10, Pointer(1, 0))), "abcdefghij");
}

TEST(LongValueTest, RowsAreReadWhateverTheirFlags) {
  PageFile pages = Pages({"freed?"}, {}, {kDeletedRow | kLookupRow});
  EXPECT_EQ(*Read(pages, Field(kSingleRow | 6, Pointer(1, 0))), "freed?");
}

TEST(LongValueTest, DamagedValuesAreReported) {
  PageFile pages = Pages(
      {Pointer(2, 0) + "abc", Pointer(1, 1) + "self", Pointer(2, 1) + "x"},
      {Pointer(1, 0) + "def", Pointer(1, 2) + "y"});
  const std::string kCases[] = {
      Field(kInline | 10, Pointer(0, 0)) + "short",  // inline value cut short
      Field(0xC0000000 | 3, Pointer(1, 0)),          // unknown storage
      Field(kSingleRow | 50, Pointer(1, 0)),         // longer than its row
      Field(kSingleRow | 3, Pointer(3, 0)),          // a table definition page
      Field(kSingleRow | 3, Pointer(9, 0)),          // past the end of the file
      Field(kSingleRow | 3, Pointer(1, 7)),          // no such row
      Field(100, Pointer(1, 0)),                     // 1,0 -> 2,0 -> 1,0 loops
      Field(100, Pointer(1, 1)),                     // points to itself
      Field(100, Pointer(1, 2)),                     // 1,2 -> 2,1 -> 1,2 loops
      Field(0x3FFFFFFF, Pointer(1, 0)),              // longer than the file
      Field(5, Pointer(0, 0)),                       // no first link
      Le(1, 2),                                      // field cut short
  };
  for (const std::string& field : kCases)
    EXPECT_EQ(test::ErrorOf(Read(pages, field)), 3049);
  PageFile ends_early = Pages({Pointer(0, 0) + "abc"}, {});
  EXPECT_EQ(test::ErrorOf(Read(ends_early, Field(9, Pointer(1, 0)))), 3049);
}

}  // namespace
}  // namespace kestrova::jet
