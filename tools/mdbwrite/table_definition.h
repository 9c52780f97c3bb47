// Table definition (TDEF) pages.
//
// The definition is one byte stream that starts on its first page and
// continues on later pages after their 8-byte headers (type 0x02, 0x01,
// "VC" in Jet3 or the page's free space in Jet4, next page).
//
//   Jet3 OFF  Jet4 OFF  SIZE  FIELD
//   8         8         4     length of the definition (stream bytes - 8)
//   -         12        4     structure tag 1625
//   12        16        4     rows in the table
//   16        20        4     next autonumber (0)
//   -         24        1     0x01
//   20        40        1     table type: 0x4E user, 0x53 system
//   21        41        2     highest column count (columns, none deleted)
//   23        43        2     variable columns
//   25        45        2     columns
//   27        47        4     logical indexes (0)
//   31        51        4     index entries (0)
//   35        55        4     data pointer to the "used pages" usage map
//   39        59        4     data pointer to the "free space" usage map
//   43        63              column blocks, 18 (Jet3) or 25 (Jet4) bytes
//                             each, then the column names (a 1-byte length
//                             and code page bytes in Jet3, a 2-byte length
//                             and UCS-2 in Jet4), then for each memo or OLE
//                             column its number and the pointers to the
//                             usage maps of its long value pages, closed
//                             by column number 0xFFFF.
//
// Column block:
//   Jet3 OFF  Jet4 OFF  SIZE  FIELD
//   0         0         1     type
//   -         1         4     structure tag 1625
//   1         5         2     column number
//   3         7         2     slot among the variable columns
//   5         9         2     column id (the number again)
//   7         -         2     0x0001
//   9         11        2     sort order (locale id)
//   11        -         2     code page (text)
//   13        15        1     flags: 0x01 fixed, 0x02 updatable, 0x10 hidden
//   -         16        1     0x01: Unicode compression
//   14        21        2     offset among the fixed columns
//   16        23        2     length in bytes (0 for memo and OLE)

#ifndef KESTROVA_TOOLS_MDBWRITE_TABLE_DEFINITION_H_
#define KESTROVA_TOOLS_MDBWRITE_TABLE_DEFINITION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "tools/mdbwrite/format.h"
#include "tools/mdbwrite/table_layout.h"

namespace kestrova::fixture {

// What a definition records besides the columns.
struct DefinitionFacts {
  int code_page = 1252;
  int sort_order = 1033;
  uint32_t row_count = 0;
  uint32_t used_pages = 0;  // data pointers to usage map rows
  uint32_t free_pages = 0;
  // One pair per memo / OLE column, in column order.
  struct LongValueMaps {
    int column = 0;
    uint32_t used_pages = 0;
    uint32_t free_pages = 0;
  };
  std::vector<LongValueMaps> long_value_maps;
};

// The definition stream (without the per-page headers after the first).
// Fails (3000) if a column name cannot be encoded.
Result<std::string> EncodeTableDefinition(const FormatLayout& layout,
                                          const TableLayout& table,
                                          const DefinitionFacts& facts);

// How many pages a stream of `size` bytes takes.
int DefinitionPageCount(const FormatLayout& layout, size_t size);

// Splits the stream over `pages` (as many as DefinitionPageCount says),
// setting each page's header.
std::vector<std::string> SplitTableDefinition(
    const FormatLayout& layout, const std::string& stream,
    const std::vector<uint32_t>& pages);

}  // namespace kestrova::fixture

#endif  // KESTROVA_TOOLS_MDBWRITE_TABLE_DEFINITION_H_
