// A usage map: the set of pages that a table owns, stored as a row of a
// data page (the table definition holds a row pointer to it). It comes in
// two kinds.
//
// Inline (type 0), for files whose owned pages fit in the bitmap:
//
//   OFFSET  SIZE  FIELD
//   0       1     map type 0x00
//   1       4     first page that the bitmap describes
//   5       n     bitmap: bit i (least significant bit of each byte first)
//                 set means page first + i belongs to the table
//
// By reference (type 1), for large files:
//
//   OFFSET  SIZE  FIELD
//   0       1     map type 0x01
//   1       4*n   numbers of usage bitmap pages, 0 for none; bitmap page k
//                 describes pages from k * (page size - 4) * 8
//
// A usage bitmap page:
//
//   OFFSET  SIZE  FIELD
//   0       1     page type 0x05
//   1       1     0x01
//   2       2     unused
//   4       ...   bitmap, as in an inline map, to the end of the page

#ifndef KESTROVA_ENGINE_JET_USAGE_MAP_H_
#define KESTROVA_ENGINE_JET_USAGE_MAP_H_

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "engine/jet/byte_view.h"
#include "engine/jet/page_file.h"

namespace kestrova::jet {

// The pages that `map` marks, in ascending order. A map of an unknown
// type, a bitmap page of the wrong type, or a mark for a page beyond the
// end of the file is a 3049.
Result<std::vector<uint32_t>> ReadUsageMap(PageFile& pages, ByteView map);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_USAGE_MAP_H_
