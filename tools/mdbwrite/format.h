// The layout constants of the two Jet versions the writer produces, one
// record per version, and the little-endian helpers that put values into
// page buffers.
//
// Every multi-byte integer in a Jet file is little endian. A "data
// pointer" (to a row) is one 32-bit value: the page number in the upper
// three bytes, the row's slot number in the low byte.
//
// Data page / long value (LVAL) page header:
//
//   OFFSET        SIZE  FIELD
//   0             1     page type (0x01)
//   1             1     always 0x01
//   2             2     free space in the page
//   4             4     page of the owning table definition ("LVAL" on
//                       long value pages, 0 on pages holding usage maps)
//   8 (Jet4)      4     write stamp (0)
//   8 / 12        2     number of row slots
//   10 / 14       2*n   row slot offsets; rows fill the page from its end
//
// Table definition (TDEF) page header: page type 0x02, 0x01, then two
// bytes ("VC" in Jet3, the page's free space in Jet4), then the next TDEF
// page of the same definition (0 on the last).

#ifndef KESTROVA_TOOLS_MDBWRITE_FORMAT_H_
#define KESTROVA_TOOLS_MDBWRITE_FORMAT_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "tools/mdbwrite/mdb_writer.h"

namespace kestrova::fixture {

// Page types (first byte of every page).
inline constexpr uint8_t kPageHeader = 0x00;
inline constexpr uint8_t kPageData = 0x01;
inline constexpr uint8_t kPageTableDefinition = 0x02;
inline constexpr uint8_t kPageUsageBitmap = 0x05;

// Column types as a table definition stores them.
inline constexpr uint8_t kTypeInteger = 0x03;
inline constexpr uint8_t kTypeLong = 0x04;
inline constexpr uint8_t kTypeDateTime = 0x08;
inline constexpr uint8_t kTypeBinary = 0x09;
inline constexpr uint8_t kTypeText = 0x0A;
inline constexpr uint8_t kTypeOle = 0x0B;
inline constexpr uint8_t kTypeMemo = 0x0C;

// Column flags of a table definition.
inline constexpr uint8_t kColumnFixed = 0x01;
inline constexpr uint8_t kColumnUpdatable = 0x02;
inline constexpr uint8_t kColumnHidden = 0x10;      // catalog columns
inline constexpr uint8_t kColumnSid = 0x20;         // MSysObjects.Owner
inline constexpr uint8_t kColumnCompressed = 0x01;  // Jet4 extra flags byte

// Table types.
inline constexpr uint8_t kTableUser = 0x4E;
inline constexpr uint8_t kTableSystem = 0x53;

// Row slot flag bits and mask.
inline constexpr uint16_t kSlotOffsetMask = 0x1FFF;

// A row can be referred to by a one-byte slot number only.
inline constexpr int kMaxRowsPerPage = 255;

struct FormatLayout {
  Format format;
  int page_size;
  uint8_t version_byte;  // header offset 0x14

  // Header page.
  int header_masked_size;  // bytes masked with RC4 from 0x18
  int header_sort_order_offset;
  int password_size;

  // Data page header.
  int data_row_count_offset;  // then the slot table
  int data_header_size;       // up to the first slot

  // Table definition.
  int tdef_block_size;        // fixed part before the column blocks
  int tdef_column_size;       // one column block
  int tdef_name_length_size;  // bytes of a name's length prefix
  // Offsets inside the fixed part.
  int tdef_row_count;
  int tdef_table_type;
  int tdef_max_columns;
  int tdef_var_columns;
  int tdef_columns;
  int tdef_index_count;
  int tdef_real_index_count;
  int tdef_used_pages;
  int tdef_free_pages;
  // Offsets inside a column block.
  int col_type;
  int col_number;
  int col_var_offset;
  int col_id;
  int col_sort_order;
  int col_code_page;  // Jet3 only, -1 in Jet4
  int col_flags;
  int col_extra_flags;  // Jet4 only, -1 in Jet3
  int col_fixed_offset;
  int col_length;

  // Rows.
  int row_count_size;   // column count and var_len: 1 (Jet3) or 2 (Jet4)
  int row_offset_size;  // one var offset entry: 1 (Jet3) or 2 (Jet4)

  // Usage maps: bytes of bitmap in an inline (type 0) map row.
  int usage_map_bitmap_size;

  // Bytes of text per character of declared length.
  int text_bytes_per_char;

  // The format's size limit: 1 GiB (Jet3), 2 GiB (Jet4).
  int64_t max_file_size;

  // The largest row a data page can hold (page minus header and one slot).
  int max_row_size() const { return page_size - data_header_size - 2; }
};

inline constexpr FormatLayout kJet3Layout = {
    .format = Format::kJet3,
    .page_size = 2048,
    .version_byte = 0x00,
    .header_masked_size = 126,
    .header_sort_order_offset = 0x3A,
    .password_size = 20,
    .data_row_count_offset = 8,
    .data_header_size = 10,
    .tdef_block_size = 43,
    .tdef_column_size = 18,
    .tdef_name_length_size = 1,
    .tdef_row_count = 12,
    .tdef_table_type = 20,
    .tdef_max_columns = 21,
    .tdef_var_columns = 23,
    .tdef_columns = 25,
    .tdef_index_count = 27,
    .tdef_real_index_count = 31,
    .tdef_used_pages = 35,
    .tdef_free_pages = 39,
    .col_type = 0,
    .col_number = 1,
    .col_var_offset = 3,
    .col_id = 5,
    .col_sort_order = 9,
    .col_code_page = 11,
    .col_flags = 13,
    .col_extra_flags = -1,
    .col_fixed_offset = 14,
    .col_length = 16,
    .row_count_size = 1,
    .row_offset_size = 1,
    .usage_map_bitmap_size = 128,
    .text_bytes_per_char = 1,
    .max_file_size = int64_t{1} << 30,
};

inline constexpr FormatLayout kJet4Layout = {
    .format = Format::kJet4,
    .page_size = 4096,
    .version_byte = 0x01,
    .header_masked_size = 128,
    .header_sort_order_offset = 0x6E,
    .password_size = 40,
    .data_row_count_offset = 12,
    .data_header_size = 14,
    .tdef_block_size = 63,
    .tdef_column_size = 25,
    .tdef_name_length_size = 2,
    .tdef_row_count = 16,
    .tdef_table_type = 40,
    .tdef_max_columns = 41,
    .tdef_var_columns = 43,
    .tdef_columns = 45,
    .tdef_index_count = 47,
    .tdef_real_index_count = 51,
    .tdef_used_pages = 55,
    .tdef_free_pages = 59,
    .col_type = 0,
    .col_number = 5,
    .col_var_offset = 7,
    .col_id = 9,
    .col_sort_order = 11,
    .col_code_page = -1,
    .col_flags = 15,
    .col_extra_flags = 16,
    .col_fixed_offset = 21,
    .col_length = 23,
    .row_count_size = 2,
    .row_offset_size = 2,
    .usage_map_bitmap_size = 64,
    .text_bytes_per_char = 2,
    .max_file_size = int64_t{1} << 31,
};

inline const FormatLayout& LayoutFor(Format format) {
  return format == Format::kJet3 ? kJet3Layout : kJet4Layout;
}

// A data pointer: page in the upper three bytes, slot in the low byte.
inline uint32_t DataPointer(uint32_t page, int slot) {
  return (page << 8) | static_cast<uint32_t>(slot);
}

// Little-endian stores into a byte buffer (std::string used as bytes).
inline void Put8(std::string& b, size_t at, uint8_t v) {
  b[at] = static_cast<char>(v);
}
inline void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
inline void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutDouble(std::string& b, size_t at, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i)
    b[at + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Little-endian appends.
inline void Append8(std::string& b, uint8_t v) {
  b.push_back(static_cast<char>(v));
}
inline void Append16(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>(v >> 8));
}
inline void Append32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void AppendDouble(std::string& b, double v) {
  b.resize(b.size() + 8);
  PutDouble(b, b.size() - 8, v);
}

}  // namespace kestrova::fixture

#endif  // KESTROVA_TOOLS_MDBWRITE_FORMAT_H_
