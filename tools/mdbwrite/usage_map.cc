/*
 * Encodes a set of page numbers as a bitmap inside the row itself or, when they spread too far, as
 * a row of pointers to separate bitmap pages. Only the second form allocates and writes pages in
 * the file.
 */
#include "tools/mdbwrite/usage_map.h"

namespace kestrova::fixture {
namespace {

constexpr uint8_t kInlineMap = 0x00;
constexpr uint8_t kReferenceMap = 0x01;
constexpr size_t kInlineBitmapOffset = 5;
constexpr size_t kBitmapPageHeader = 4;

void SetBit(std::string& bytes, size_t at, uint32_t bit) {
  bytes[at + bit / 8] =
      static_cast<char>(bytes[at + bit / 8] | (1 << (bit % 8)));
}

}  // namespace

Result<std::string> WriteUsageMap(const FormatLayout& layout,
                                  const std::vector<uint32_t>& pages,
                                  PageFile& file) {
  const size_t bitmap_bits =
      static_cast<size_t>(layout.usage_map_bitmap_size) * 8;
  std::string row(kInlineBitmapOffset + layout.usage_map_bitmap_size, '\0');
  const uint32_t first = pages.empty() ? 0 : pages.front();
  // The span decides, not the count: with a 64-byte bitmap, pages 100 and 611 fit (511 < 512), but
  // 100 and 612 do not. An empty set gives an all-zero row.
  if (pages.empty() || pages.back() - first < bitmap_bits) {
    Put8(row, 0, kInlineMap);
    Put32(row, 1, first);
    for (uint32_t page : pages) SetBit(row, kInlineBitmapOffset, page - first);
    return row;
  }

  Put8(row, 0, kReferenceMap);
  const size_t pointers = (row.size() - 1) / 4;
  const uint32_t per_page =
      static_cast<uint32_t>(layout.page_size - kBitmapPageHeader) * 8;
  // Checked before the loop allocates anything, so this failure leaves the file unchanged.
  if (pages.back() / per_page >= pointers) {
    return MakeError(ErrorNumber::kInternalFault,
                     "file too large for a usage map");
  }
  size_t next = 0;
  for (size_t j = 0; j < pointers && next < pages.size(); ++j) {
    const uint32_t base = static_cast<uint32_t>(j) * per_page;
    // A range without pages gets no bitmap page, and its pointer stays 0.
    if (pages[next] >= base + per_page) continue;
    std::string bitmap(layout.page_size, '\0');
    Put8(bitmap, 0, kPageUsageBitmap);
    Put8(bitmap, 1, 0x01);
    while (next < pages.size() && pages[next] < base + per_page) {
      SetBit(bitmap, kBitmapPageHeader, pages[next] - base);
      ++next;
    }
    const uint32_t bitmap_page = file.Allocate();
    KESTROVA_RETURN_IF_ERROR(file.Write(bitmap_page, bitmap));
    Put32(row, 1 + 4 * j, bitmap_page);
  }
  return row;
}

}  // namespace kestrova::fixture
