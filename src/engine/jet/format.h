// The Jet file format's constants, and the places where Jet3 and Jet4
// differ, kept as data: one Format record per version, which the readers
// of each structure (header, data page, table definition, row) consult
// instead of asking which version they read.
//
// A Jet file is a sequence of pages of one fixed size; page n starts at
// byte n * page_size. Jet3 (Access 97) uses 2048-byte pages and keeps
// text in the code page named in the header; Jet4 (Access 2000 to 2003)
// and the ACE files of Access 2007 and later, which keep Jet4's layout,
// use 4096-byte pages and keep text in UCS-2. Byte 0 of every page gives
// its type.
//
// The tables of each structure's fields, with these offsets, open the
// file that reads the structure: header.h, data_page.h, row.h,
// table_def.h, usage_map.h, long_value.h.

#ifndef KESTROVA_ENGINE_JET_FORMAT_H_
#define KESTROVA_ENGINE_JET_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/jet/version.h"

namespace kestrova::jet {

inline constexpr size_t kJet3PageSize = 2048;
inline constexpr size_t kJet4PageSize = 4096;

// Byte 0 of a page.
enum class PageType : uint8_t {
  kDatabaseDefinition = 0x00,  // page 0 only
  kData = 0x01,                // rows, long values and usage maps
  kTableDefinition = 0x02,
  kIndexNode = 0x03,
  kIndexLeaf = 0x04,
  kUsageBitmap = 0x05,  // pages of a by-reference usage map
};
inline constexpr size_t kPageTypeOffset = 0;

// How text columns and names are stored.
enum class TextEncoding {
  kCodePage,  // Jet3: single or double byte text in the header's code page
  kUcs2,      // Jet4: UTF-16LE, optionally in the compressed form
};

// Page 0 from kMaskedHeaderOffset (Format::masked_header_length bytes) is
// masked with RC4 under this key, the same in every file. (The fixture
// writer states its own copy, as it does every offset: it checks the reader.)
inline constexpr size_t kMaskedHeaderOffset = 0x18;
inline constexpr std::array<uint8_t, 4> kHeaderMaskKey = {0xC7, 0xDA, 0x39,
                                                          0x6B};

struct Format {
  JetVersion version;
  size_t page_size;
  TextEncoding text;

  // Page 0 (header.h).
  size_t masked_header_length;   // bytes masked by the RC4 key from 0x18
  size_t password_length;        // bytes of the password field at 0x42
  bool password_masked_by_date;  // the password is also masked by the date
  size_t sort_order_offset;      // the database's sort order (locale id)

  // Data page (data_page.h).
  size_t data_row_count_offset;  // 2 bytes: slots in the row table
  size_t data_row_table_offset;  // 2 bytes per slot from here

  // Table definition (table_def.h), offsets from the start of the
  // definition (that is, of its first page).
  size_t tdef_row_count_offset;         // 4 bytes
  size_t tdef_var_column_count_offset;  // 2 bytes: variable slots
  size_t tdef_column_count_offset;      // 2 bytes
  size_t tdef_real_index_count_offset;  // 4 bytes
  size_t tdef_usage_map_offset;         // 4 bytes: row pointer
  size_t tdef_columns_offset;           // first byte after the header block
  size_t tdef_real_index_entry_size;    // bytes per physical index before the
                                        // columns

  // Column entry of a table definition (table_def.h).
  size_t column_entry_size;
  size_t column_number_offset;        // 2 bytes: place in the null mask
  size_t column_var_index_offset;     // 2 bytes: place in the variable table
  size_t column_misc_offset;          // 2 bytes: precision and scale
  size_t column_flags_offset;         // 1 byte
  size_t column_fixed_offset_offset;  // 2 bytes: place among fixed data
  size_t column_length_offset;        // 2 bytes
  size_t column_name_length_size;     // 1 or 2 bytes before each name

  // Row (row.h): width of the column count, the variable column count,
  // the end-of-data offset and each variable offset; Jet3 rows also
  // carry a jump table because its offsets are one byte wide.
  size_t row_field_size;
  bool row_has_jump_table;
};

// The record for `version` (every ACE version shares Jet4's).
const Format& FormatFor(JetVersion version);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_FORMAT_H_
