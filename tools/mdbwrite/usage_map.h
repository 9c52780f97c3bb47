// Usage maps: the set of pages that belong to a table (or hold one
// column's long values), stored as one row of a data page.
//
// Inline map (type 0), 5 + 128 (Jet3) or 5 + 64 (Jet4) bytes:
//   OFFSET  SIZE  FIELD
//   0       1     0x00
//   1       4     first page the bitmap describes
//   5       n     bitmap: bit i (least significant first) marks page
//                 first + i
//
// Reference map (type 1), the same length, for pages an inline bitmap
// cannot span:
//   0       1     0x01
//   1       4*k   bitmap pages; the j-th covers pages from
//                 j * (page size - 4) * 8 on
//
// Bitmap page (page type 0x05): 05 01 00 00, then the bitmap.

#ifndef KESTROVA_TOOLS_MDBWRITE_USAGE_MAP_H_
#define KESTROVA_TOOLS_MDBWRITE_USAGE_MAP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "tools/mdbwrite/format.h"
#include "tools/mdbwrite/page_file.h"

namespace kestrova::fixture {

// The map row for `pages` (ascending, no repeats). When they do not fit an
// inline map, allocates and writes the bitmap pages of a reference map.
Result<std::string> WriteUsageMap(const FormatLayout& layout,
                                  const std::vector<uint32_t>& pages,
                                  PageFile& file);

}  // namespace kestrova::fixture

#endif  // KESTROVA_TOOLS_MDBWRITE_USAGE_MAP_H_
