// A data page being filled with rows (also the form of long value pages
// and of the pages that hold usage maps); see format.h for its header.
// Rows are placed from the end of the page towards the slot table.

#ifndef KESTROVA_TOOLS_MDBWRITE_DATA_PAGE_H_
#define KESTROVA_TOOLS_MDBWRITE_DATA_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/mdbwrite/format.h"

namespace kestrova::fixture {

// The owner field of a long value page: the bytes "LVAL".
inline constexpr uint32_t kLongValueOwner = 0x4C41564C;

// Flags in the high bits of a slot. Access marks a deleted row with both
// (kRowDeleted | kRowOverflowPointer); a slot whose row moved to another
// page holds a data pointer to it and carries kRowOverflowPointer; the
// moved row carries kRowDeleted, so that it is reached only through the
// pointer.
inline constexpr uint16_t kRowDeleted = 0x8000;
inline constexpr uint16_t kRowOverflowPointer = 0x4000;

class DataPage {
 public:
  // `owner`: the table's first TDEF page, kLongValueOwner, or 0.
  DataPage(const FormatLayout& layout, uint32_t owner);

  int row_count() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  // Whether a row of `size` bytes (and its slot) still fits.
  bool Fits(size_t size) const;
  // Adds a row that fits, its slot carrying `flags`; returns its slot
  // number.
  int Add(std::string_view row, uint16_t flags = 0);
  // The finished page.
  const std::string& bytes();

 private:
  const FormatLayout& layout_;
  std::string page_;
  int rows_ = 0;
  size_t data_start_;  // lowest byte used by rows
};

}  // namespace kestrova::fixture

#endif  // KESTROVA_TOOLS_MDBWRITE_DATA_PAGE_H_
