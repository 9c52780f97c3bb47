// What a row read back is checked against. The rows of a sorted query are
// read in a later scan than the one that keyed them, and another program
// (Access holds the file with shared access) may change the table in
// between; a later query of the same run may also find other rows. So the
// key scan takes a fingerprint of each row it keyed, of its locator and
// its whole image, which the row must match when it is read back, and a
// stamp of all its rows, which jet::Table::CheckScanStamp compares with
// the earlier scans of the same open file.

#ifndef KESTROVA_ENGINE_QUERY_ROW_CHECK_H_
#define KESTROVA_ENGINE_QUERY_ROW_CHECK_H_

#include <cstdint>
#include <string_view>

#include "engine/jet/table.h"

namespace kestrova::query {

// The fingerprint of a row, from its locator and its image: two bytes, so
// that a changed row goes unnoticed once in 65,536 times, and a row added,
// deleted or moved, which shifts every row after it, practically never.
uint16_t RowFingerprint(jet::RowLocator locator, std::string_view image);
// The eight bytes the fingerprint is folded from, and the fold.
uint64_t RowHash(jet::RowLocator locator, std::string_view image);
uint16_t FingerprintOf(uint64_t row_hash);
// The stamp of a scan (jet::Table::CheckScanStamp) with one more row, in
// scan order: a row added, removed, moved or changed gives another stamp.
uint64_t FoldIntoStamp(uint64_t stamp, uint64_t row_hash);
// A sum of rows with one more, each row's hash mixed and added mod 2^64:
// the same rows give the same sum in any order, so that the rows read back
// in batches, in table order batch by batch, are checked on all eight
// bytes of each row's hash against the sum the key scan took of them.
uint64_t AddToRowSum(uint64_t sum, uint64_t row_hash);

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_ROW_CHECK_H_
