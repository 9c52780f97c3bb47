// What the queries of one run are checked against. Access holds the file
// with shared access, so another program may change the table between two
// queries of the same run. Each key scan takes a stamp of all its rows, of
// each row's locator and whole image, which jet::Table::CheckScanStamp
// compares with the earlier scans of the same open file: a later query
// that finds other rows fails rather than mixing states.

#ifndef KESTROVA_ENGINE_QUERY_ROW_CHECK_H_
#define KESTROVA_ENGINE_QUERY_ROW_CHECK_H_

#include <cstdint>
#include <string_view>

#include "engine/jet/table.h"

namespace kestrova::query {

// The eight bytes a row gives the stamp, from its locator and its image.
uint64_t RowHash(jet::RowLocator locator, std::string_view image);
// The stamp of a scan (jet::Table::CheckScanStamp) with one more row, in
// scan order: a row added, removed, moved or changed gives another stamp.
uint64_t FoldIntoStamp(uint64_t stamp, uint64_t row_hash);

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_ROW_CHECK_H_
