/*
 * Fills one page from both ends: Add puts row bytes at the back and their slots behind the header,
 * and Fits keeps the two from meeting. Free space and row count are stored only by bytes(), so it
 * must be called after the last Add.
 */
#include "tools/mdbwrite/data_page.h"

#include <cassert>

namespace kestrova::fixture {
namespace {
constexpr size_t kFreeSpaceOffset = 2;
constexpr size_t kOwnerOffset = 4;
}  // namespace

DataPage::DataPage(const FormatLayout& layout, uint32_t owner)
    : layout_(layout),
      page_(layout.page_size, '\0'),
      data_start_(layout.page_size) {
  Put8(page_, 0, kPageData);
  Put8(page_, 1, 0x01);
  Put32(page_, kOwnerOffset, owner);
}

bool DataPage::Fits(size_t size) const {
  if (rows_ >= kMaxRowsPerPage) return false;
  // Counts the new row's slot too: an empty Jet3 page takes a row of up to 2048 - 12 = 2036 bytes.
  const size_t slots_end = layout_.data_header_size + 2 * (rows_ + 1);
  return slots_end + size <= data_start_;
}

int DataPage::Add(std::string_view row, uint16_t flags) {
  assert(Fits(row.size()));
  data_start_ -= row.size();
  page_.replace(data_start_, row.size(), row);
  // Offsets reach at most 4096, which leaves the high bits free for the flags.
  Put16(page_, layout_.data_header_size + 2 * rows_,
        static_cast<uint16_t>(data_start_ | flags));
  return rows_++;
}

const std::string& DataPage::bytes() {
  const size_t slots_end = layout_.data_header_size + 2 * rows_;
  Put16(page_, kFreeSpaceOffset,
        static_cast<uint16_t>(data_start_ - slots_end));
  Put16(page_, layout_.data_row_count_offset, static_cast<uint16_t>(rows_));
  return page_;
}

}  // namespace kestrova::fixture
