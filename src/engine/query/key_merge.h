// The sorted runs of a key column spilled to a file, and their merge
// (key_dictionary.h).
//
// A spilled run is its distinct values' sort keys in ascending order, each
// a record: the key's length (length_prefix.h), the key, and the value's
// id in its run (four bytes, little-endian). The merge reads every run at
// once, a buffer each, and ranks the keys across them: 1 for the least,
// equal keys sharing a rank.

#ifndef KESTROVA_ENGINE_QUERY_KEY_MERGE_H_
#define KESTROVA_ENGINE_QUERY_KEY_MERGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/query/spill_file.h"

namespace kestrova::query {

// The first eight bytes of a sort key as one big-endian integer, a
// shorter key padded with zero bytes: a < b between two prefixes means
// the same of their keys (a key that ends where the other has a byte is
// the lesser), so a sort compares the integers first and the keys' bytes
// only where the prefixes are equal.
inline uint64_t KeyPrefix(std::string_view key) {
  uint64_t prefix = 0;
  const size_t n = key.size() < 8 ? key.size() : 8;
  for (size_t i = 0; i < n; ++i)
    prefix |= uint64_t{static_cast<uint8_t>(key[i])} << (8 * (7 - i));
  return prefix;
}

// Appends the record of `key` and `id` to `out`.
void AppendRunRecord(std::string_view key, uint32_t id, std::string* out);

// Where a run lies in the spill file, and its values (ids 1 to values).
struct SpilledRun {
  uint64_t begin = 0;
  uint64_t end = 0;
  uint32_t values = 0;
  // Where the ranks of its ids start in the merge's array of ranks.
  size_t ranks_at = 0;
};

// Merges `runs` of `file`, reading each through a buffer of a share of
// `buffer_bytes`: the rank of id i of run r goes to
// (*ranks)[runs[r].ranks_at + i], which must be 0 before. Gives the number
// of ranks, 0 counted. 3000 for a record that does not parse, an id out
// of its run or met twice; else the spill file's error.
Result<uint32_t> MergeRuns(SpillFile* file, const std::vector<SpilledRun>& runs,
                           size_t buffer_bytes, std::vector<uint32_t>* ranks);

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_KEY_MERGE_H_
