/*
 * Opens a data page and finds the bytes of its rows through the table of two-byte entries, each
 * holding an offset and flag bits. Open checks the page type and that the whole table fits, and
 * Deleted and Row build on that. Row offsets are checked only when a row is read, so one bad row
 * does not stop the others from being read.
 */
#include "platform/jet/data_page.h"

#include "platform/jet/corruption.h"

namespace kestrova::jet {
namespace {

constexpr size_t kOwnerOffset = 4;
constexpr uint32_t kLongValueMark = 0x4C41564C;  // "LVAL", little endian
constexpr size_t kRowTableEntrySize = 2;

std::string Where(uint32_t page, uint16_t row) {
  return "ページ " + std::to_string(page) + " の行 " + std::to_string(row);
}

}  // namespace

// The low byte is the row and the upper three are the page: 0x00001203 is page 18, row 3.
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
  // The page is moved from here on, so later messages take the number from data.
  DataPage data(format, std::move(page));
  KESTROVA_ASSIGN_OR_RETURN(data.owner_, view.U32(kOwnerOffset));
  // The owner field doubles as a marker: on a long-value page it holds the mark instead of an
  // owner.
  data.long_values_ = data.owner_ == kLongValueMark;
  KESTROVA_ASSIGN_OR_RETURN(data.row_count_,
                            view.U16(format.data_row_count_offset));
  if (!view.Contains(format.data_row_table_offset,
                     size_t{data.row_count_} * kRowTableEntrySize)) {
    return Corruption("ページ " + std::to_string(data.number()) +
                      " の行の表がページに収まりません。");
  }
  return data;
}

Result<bool> DataPage::Deleted(uint16_t row) const {
  if (row >= row_count_) {
    return Corruption(Where(number(), row) + " がありません (行は " +
                      std::to_string(row_count_) + " 個)。");
  }
  // Looks at the entry's flag alone, so it answers even for a row whose offset is bad.
  KESTROVA_ASSIGN_OR_RETURN(
      uint16_t entry, page_->view().U16(format_->data_row_table_offset +
                                        size_t{row} * kRowTableEntrySize));
  return (entry & kDeletedRow) != 0;
}

Result<RowSlot> DataPage::Row(uint16_t row, bool ignore_flags) const {
  if (row >= row_count_) {
    return Corruption(Where(number(), row) + " がありません (行は " +
                      std::to_string(row_count_) + " 個)。");
  }
  const ByteView view = page_->view();
  const size_t entry_offset =
      format_->data_row_table_offset + size_t{row} * kRowTableEntrySize;
  KESTROVA_ASSIGN_OR_RETURN(uint16_t entry, view.U16(entry_offset));
  RowSlot slot;
  slot.deleted = (entry & kDeletedRow) != 0;
  slot.lookup = (entry & kLookupRow) != 0;
  // A deleted row returns with its flags set and no bytes, its offset unchecked. With ignore_flags
  // the bytes are read too, and the flags are still reported.
  if (slot.deleted && !ignore_flags) return slot;

  const size_t start = entry & kRowOffsetMask;
  // Rows are stored from the end of the page downwards, so each ends where the one before it
  // starts. With offsets 4000 and 3900 in a 4096-byte page, row 0 has 96 bytes and row 1 has 100.
  size_t end = view.size();
  if (row > 0) {
    KESTROVA_ASSIGN_OR_RETURN(uint16_t previous,
                              view.U16(entry_offset - kRowTableEntrySize));
    // The mask drops the neighbour's flags; even a deleted row's offset still marks this boundary.
    end = previous & kRowOffsetMask;
  }
  const size_t table_end =
      format_->data_row_table_offset + size_t{row_count_} * kRowTableEntrySize;
  // A row must not overlap the row table or run backwards, which would make end - start wrap.
  // Equal start and end are accepted as an empty row.
  if (start < table_end || start > end || end > view.size()) {
    return Corruption(Where(number(), row) + " がページの外にあります。");
  }
  KESTROVA_ASSIGN_OR_RETURN(slot.bytes, view.Sub(start, end - start));
  return slot;
}

}  // namespace kestrova::jet
