/*
 * Splits the first four bytes of the field into a length and a storage kind, then copies the value
 * from behind the field, from the front of one row, or piece by piece along a chain. Both row
 * forms fetch through LongValueRow(), whose views stay valid only while the page is held. The
 * result is an owned string, so it outlives the pages.
 */
#include "engine/jet/long_value.h"

#include <algorithm>
#include <unordered_set>

#include "engine/jet/corruption.h"
#include "engine/jet/data_page.h"

namespace kestrova::jet {
namespace {

constexpr size_t kLengthOffset = 0;
constexpr size_t kPointerOffset = 4;
constexpr size_t kInlineDataOffset = kLongValueFieldSize;
constexpr uint32_t kInlineValue = 0x80000000;
constexpr uint32_t kSingleRowValue = 0x40000000;
constexpr uint32_t kStorageMask = 0xC0000000;
constexpr uint32_t kLengthMask = 0x3FFFFFFF;
constexpr size_t kLinkNextOffset = 0;
constexpr size_t kLinkDataOffset = 4;

// The view returned points into the page kept by `holder`. Reusing the same holder for the next
// link may free the bytes of the previous row, so copy them first.
Result<ByteView> LongValueRow(PageFile& pages, const Format& format,
                              RowPointer pointer, PageRef* holder) {
  KESTROVA_ASSIGN_OR_RETURN(*holder, pages.Read(pointer.page));
  KESTROVA_ASSIGN_OR_RETURN(DataPage page, DataPage::Open(format, *holder));
  KESTROVA_ASSIGN_OR_RETURN(RowSlot slot,
                            page.Row(pointer.row, /*ignore_flags=*/true));
  return slot.bytes;
}

}  // namespace

Result<std::string> ReadLongValue(PageFile& pages, const Format& format,
                                  ByteView field) {
  KESTROVA_ASSIGN_OR_RETURN(uint32_t stored, field.U32(kLengthOffset));
  // 0x40000005 gives length 5 and kSingleRowValue; plain 7 gives length 7 and a chain.
  const uint32_t length = stored & kLengthMask;
  const uint32_t storage = stored & kStorageMask;
  if (storage == kInlineValue) {
    KESTROVA_ASSIGN_OR_RETURN(ByteView data,
                              field.Sub(kInlineDataOffset, length));
    return data.ToString();
  }
  if (storage == kStorageMask)
    return Corruption(
        "メモ型または OLE オブジェクト型の値の格納方法が不明です。");
  // Bounds the length before any row is followed; the 64-bit product cannot wrap where size_t has
  // 32 bits.
  if (length > uint64_t{pages.page_count()} * pages.page_size()) {
    return pages.PastTheEnd(
        "メモ型または OLE オブジェクト型の値がファイルより長くなっています。");
  }
  KESTROVA_ASSIGN_OR_RETURN(uint32_t first, field.U32(kPointerOffset));
  RowPointer pointer = DecodeRowPointer(first);
  PageRef holder;
  if (storage == kSingleRowValue) {
    KESTROVA_ASSIGN_OR_RETURN(ByteView row,
                              LongValueRow(pages, format, pointer, &holder));
    // The row may be longer than the value: length 5 of "hello world" gives "hello". A shorter row
    // is an error.
    KESTROVA_ASSIGN_OR_RETURN(ByteView data, row.Sub(0, length));
    return data.ToString();
  }

  std::string value;
  std::unordered_set<uint32_t> seen;
  // Length 0 ends here with "", even when the pointer is null.
  while (value.size() < length) {
    if (pointer.is_null())
      return Corruption(
          "メモ型または OLE "
          "オブジェクト型の値のつながりが途中で終わっています。");
    // Page 2, row 1 becomes key 0x201. Without this test a loop would fill the value with repeated
    // pieces until the length was reached.
    if (!seen.insert(pointer.page << 8 | pointer.row).second) {
      return Corruption(
          "メモ型または OLE オブジェクト型の値のつながりがページ " +
          std::to_string(pointer.page) + " で循環しています。");
    }
    KESTROVA_ASSIGN_OR_RETURN(ByteView row,
                              LongValueRow(pages, format, pointer, &holder));
    KESTROVA_ASSIGN_OR_RETURN(uint32_t next, row.U32(kLinkNextOffset));
    KESTROVA_ASSIGN_OR_RETURN(ByteView piece, row.From(kLinkDataOffset));
    if (piece.empty())
      return Corruption(
          "メモ型または OLE "
          "オブジェクト型の値のつながりに空の部分があります。");
    // Length 7 with pieces of 3, 2 and 5 bytes takes 3, 2 and 2.
    const size_t wanted = std::min<size_t>(piece.size(), length - value.size());
    value.append(piece.chars().substr(0, wanted));
    pointer = DecodeRowPointer(next);
  }
  return value;
}

}  // namespace kestrova::jet
