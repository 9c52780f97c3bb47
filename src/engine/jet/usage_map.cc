/*
 * Turns a stored usage map into a list of page numbers. The type byte picks the path: an inline
 * bitmap is scanned where it lies, while a reference list is walked entry by entry, each nonzero
 * entry naming a page whose bitmap is scanned the same way. Both paths append to one vector, and
 * the first error abandons it, so callers get no partial list.
 */
#include "engine/jet/usage_map.h"

#include "engine/jet/corruption.h"
#include "engine/jet/format.h"

namespace kestrova::jet {
namespace {

constexpr size_t kMapTypeOffset = 0;
constexpr uint8_t kInlineMap = 0x00;
constexpr uint8_t kReferenceMap = 0x01;
constexpr size_t kInlineFirstPageOffset = 1;
constexpr size_t kInlineBitmapOffset = 5;
constexpr size_t kReferenceListOffset = 1;
constexpr size_t kReferenceEntrySize = 4;
constexpr size_t kBitmapPageBitmapOffset = 4;

// Adds the pages marked in `bitmap`, whose bit 0 stands for `first`.
Status AddMarkedPages(ByteView bitmap, uint64_t first, PageFile& pages,
                      std::vector<uint32_t>* out) {
  const uint32_t page_count = pages.page_count();
  for (size_t i = 0; i < bitmap.size(); ++i) {
    const uint8_t byte = *bitmap.U8(i);
    if (byte == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if ((byte & (1u << bit)) == 0) continue;
      // Summed in 64 bits, so a first page near 0xFFFFFFFF cannot wrap round to a small number
      // that passes the check below. With first 10, byte 1 and bit 1 this gives 10 + 8 + 1 = 19.
      const uint64_t page = first + uint64_t{i} * 8 + bit;
      if (page >= page_count) {
        return pages.PastTheEnd(
            "使用状況マップがファイルの終わりを越えたページ " +
            std::to_string(page) + " を示しています。");
      }
      out->push_back(static_cast<uint32_t>(page));
    }
  }
  return Status::Ok();
}

}  // namespace

Result<std::vector<uint32_t>> ReadUsageMap(PageFile& pages, ByteView map) {
  std::vector<uint32_t> owned;
  KESTROVA_ASSIGN_OR_RETURN(uint8_t type, map.U8(kMapTypeOffset));
  if (type == kInlineMap) {
    KESTROVA_ASSIGN_OR_RETURN(uint32_t first, map.U32(kInlineFirstPageOffset));
    KESTROVA_ASSIGN_OR_RETURN(ByteView bitmap, map.From(kInlineBitmapOffset));
    KESTROVA_RETURN_IF_ERROR(AddMarkedPages(bitmap, first, pages, &owned));
    return owned;
  }
  if (type != kReferenceMap) {
    return Corruption("使用状況マップの種類 " + std::to_string(type) +
                      " は不明です。");
  }
  const uint64_t pages_per_bitmap =
      uint64_t{pages.page_size() - kBitmapPageBitmapOffset} * 8;
  KESTROVA_ASSIGN_OR_RETURN(ByteView list, map.From(kReferenceListOffset));
  // Bytes left over after the last whole entry are ignored.
  for (size_t k = 0; k + kReferenceEntrySize <= list.size();
       k += kReferenceEntrySize) {
    KESTROVA_ASSIGN_OR_RETURN(uint32_t bitmap_page, list.U32(k));
    // An empty entry still uses up its place, since the first page is worked out from k: with
    // 64-byte pages, the entry at k = 8 starts at 2 * 480 = 960.
    if (bitmap_page == 0) continue;
    KESTROVA_ASSIGN_OR_RETURN(PageRef page, pages.Read(bitmap_page));
    const ByteView view = page->view();
    KESTROVA_ASSIGN_OR_RETURN(uint8_t page_type, view.U8(kPageTypeOffset));
    if (page_type != static_cast<uint8_t>(PageType::kUsageBitmap)) {
      return Corruption("ページ " + std::to_string(bitmap_page) +
                        " は使用状況ビットマップのページではありません。");
    }
    KESTROVA_ASSIGN_OR_RETURN(ByteView bitmap,
                              view.From(kBitmapPageBitmapOffset));
    KESTROVA_RETURN_IF_ERROR(AddMarkedPages(
        bitmap, (k / kReferenceEntrySize) * pages_per_bitmap, pages, &owned));
  }
  return owned;
}

}  // namespace kestrova::jet
