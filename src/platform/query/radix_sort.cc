/*
 * Sorts by counting passes from the lowest digit up; each pass is stable, so keys with equal
 * digits keep the order of earlier passes.
 */
#include "platform/query/radix_sort.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace kestrova::query {

void RadixSort(std::vector<uint64_t>* keys) {
  constexpr int kDigitBits = 11;
  constexpr size_t kBuckets = size_t{1} << kDigitBits;
  uint64_t largest = 0;
  for (uint64_t key : *keys) largest = std::max(largest, key);
  const int bits = std::bit_width(largest);
  // Covers an empty vector and all zeros.
  if (bits == 0) return;
  std::vector<uint64_t> other(keys->size());
  std::vector<size_t> count(kBuckets);
  for (int shift = 0; shift < bits; shift += kDigitBits) {
    std::fill(count.begin(), count.end(), 0);
    for (uint64_t key : *keys) ++count[(key >> shift) & (kBuckets - 1)];
    size_t sum = 0;
    for (size_t& c : count) {
      const size_t here = c;
      // Counts become bucket starts: 3, 0, 2 turn into 0, 3, 3.
      c = sum;
      sum += here;
    }
    for (uint64_t key : *keys) {
      other[count[(key >> shift) & (kBuckets - 1)]++] = key;
    }
    keys->swap(other);
  }
}

}  // namespace kestrova::query
