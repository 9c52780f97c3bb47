/*
 * Opens a data page and hands out its rows. Open() checks the page type and that the whole row
 * table lies inside the page, then caches raw pointers that Entry() and RowBytes() use without
 * repeating those checks. Row() adds the row number check and the handling of deleted rows.
 */
#include "engine/jet/data_page.h"

#include "engine/jet/corruption.h"

namespace kestrova::jet {
namespace {

constexpr size_t kOwnerOffset = 4;

std::string Where(uint32_t page, uint16_t row) {
  return "ページ " + std::to_string(page) + " の行 " + std::to_string(row);
}

}  // namespace

// The row number is the low byte: 0x00000203 is row 3 of page 2.
RowPointer DecodeRowPointer(uint32_t stored) {
  return RowPointer{.page = stored >> 8,
                    .row = static_cast<uint8_t>(stored & 0xFF)};
}

Result<DataPage> DataPage::Open(const Format& format, PageRef page) {
  const ByteView view = page->view();
  KESTROVA_ASSIGN_OR_RETURN(uint8_t type, view.U8(kPageTypeOffset));
  if (type != static_cast<uint8_t>(PageType::kData)) {
    return Corruption("ページ " + std::to_string(page->number) +
                      " はデータ ページではありません (種類 " +
                      std::to_string(type) + ")。");
  }
  // data takes over the page reference and so keeps alive the bytes that view looks into.
  DataPage data(std::move(page));
  KESTROVA_ASSIGN_OR_RETURN(data.owner_, view.U32(kOwnerOffset));
  KESTROVA_ASSIGN_OR_RETURN(data.row_count_,
                            view.U16(format.data_row_count_offset));
  // This must pass before the pointers below are set, because Entry() reads the table without a
  // bounds check.
  if (!view.Contains(format.data_row_table_offset,
                     size_t{data.row_count_} * kRowTableEntrySize)) {
    return Corruption("ページ " + std::to_string(data.number()) +
                      " の行の表がページに収まりません。");
  }
  const std::string_view chars = view.chars();
  data.data_ = reinterpret_cast<const uint8_t*>(chars.data());
  data.size_ = chars.size();
  data.row_table_ = data.data_ + format.data_row_table_offset;
  // No row may start before this offset, or its bytes would overlap the table.
  data.row_table_end_ = format.data_row_table_offset +
                        size_t{data.row_count_} * kRowTableEntrySize;
  return data;
}

Error DataPage::OutsidePage(uint16_t row) const {
  return Corruption(Where(number(), row) + " がページの外にあります。");
}

Result<RowSlot> DataPage::Row(uint16_t row, bool ignore_flags) const {
  if (row >= row_count_) {
    return Corruption(Where(number(), row) + " がありません (行は " +
                      std::to_string(row_count_) + " 個)。");
  }
  const uint16_t entry = Entry(row);
  RowSlot slot;
  slot.deleted = (entry & kDeletedRow) != 0;
  slot.lookup = (entry & kLookupRow) != 0;
  // Returning here leaves the bounds of a deleted row unchecked, so a bad offset in one is no
  // error unless its bytes are asked for.
  if (slot.deleted && !ignore_flags) return slot;
  KESTROVA_ASSIGN_OR_RETURN(slot.bytes, RowBytes(row, entry));
  return slot;
}

}  // namespace kestrova::jet
