// A data page: the row table and the rows it locates. Data pages hold the
// rows of one table, the pieces of long values (memo and OLE; the page is
// then marked "LVAL") and the rows that hold usage maps.
//
//   OFFSET   SIZE  FIELD
//   0        1     page type 0x01
//   1        1     0x01
//   2        2     free space
//   4        4     table definition page that owns the rows, or "LVAL"
//   8        4     Jet4 only: write stamp
//   8 / 12   2     row count (Jet3 / Jet4)
//   10 / 14  2*n   row table, one entry per row: the row's offset in the
//                  page (low 13 bits) and its flags (kDeletedRow,
//                  kLookupRow)
//
// Rows are stored from the end of the page towards its start: row 0 runs
// from its offset to the end of the page, row i from its offset to the
// offset of row i-1.
//
// A row pointer (in a lookup row, a long value, a table definition) is 4
// bytes: byte 0 the row number, bytes 1 to 3 the page number.

#ifndef KESTROVA_ENGINE_JET_DATA_PAGE_H_
#define KESTROVA_ENGINE_JET_DATA_PAGE_H_

#include <cstdint>

#include "base/error.h"
#include "engine/jet/byte_view.h"
#include "engine/jet/format.h"
#include "engine/jet/page_file.h"

namespace kestrova::jet {

inline constexpr uint16_t kDeletedRow = 0x8000;
// The row holds only a row pointer to where the row is stored (an
// overflow row); the row stored there carries kDeletedRow, so that it is
// reached only through the pointer.
inline constexpr uint16_t kLookupRow = 0x4000;
inline constexpr uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr size_t kRowTableEntrySize = 2;

struct RowPointer {
  uint32_t page = 0;
  uint8_t row = 0;
  bool is_null() const { return page == 0 && row == 0; }
};

RowPointer DecodeRowPointer(uint32_t stored);

struct RowSlot {
  ByteView bytes;  // the row's bytes; empty for a deleted row
  bool deleted = false;
  bool lookup = false;
};

class DataPage {
 public:
  // Fails with 3049 when `page` is not a data page or its row table does
  // not fit in it.
  static Result<DataPage> Open(const Format& format, PageRef page);

  uint32_t number() const { return page_->number; }
  // The page itself, which the views of its rows look into.
  const PageRef& page() const { return page_; }
  // The owning table definition page (meaningless on an LVAL page).
  uint32_t owner() const { return owner_; }
  uint16_t row_count() const { return row_count_; }

  // Row `row`; a live row whose bounds lie outside the page is a 3049.
  // With `ignore_flags` a deleted row's bytes are given too (the rows
  // that overflow rows point to, and the rows of long values, are read
  // whatever their flags say).
  Result<RowSlot> Row(uint16_t row, bool ignore_flags = false) const;

  // What a scan reads of every row, without the checks it has made once:
  // the row table entry of row `row`, which must be below row_count()
  // (Open() has checked that the table lies inside the page).
  uint16_t Entry(uint16_t row) const {
    const uint8_t* at = row_table_ + size_t{row} * kRowTableEntrySize;
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
  }
  // The bytes of row `row` (below row_count()) whose entry is `entry`,
  // whatever its flags; a row whose bounds lie outside the page is a 3049.
  Result<ByteView> RowBytes(uint16_t row, uint16_t entry) const {
    const size_t start = entry & kRowOffsetMask;
    const size_t end = row > 0 ? Entry(row - 1) & kRowOffsetMask : size_;
    if (start < row_table_end_ || start > end || end > size_)
      return OutsidePage(row);
    return ByteView(data_ + start, end - start);
  }

 private:
  explicit DataPage(PageRef page) : page_(std::move(page)) {}
  [[gnu::cold]] Error OutsidePage(uint16_t row) const;

  PageRef page_;
  // The page's bytes and its row table, checked once by Open().
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  const uint8_t* row_table_ = nullptr;
  size_t row_table_end_ = 0;
  uint32_t owner_ = 0;
  uint16_t row_count_ = 0;
};

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_DATA_PAGE_H_
