/*
 * One scan finds the largest word and tests whether the low bits are already in order; counting
 * passes, lowest digit first, then move the words back and forth between the caller's vector and a
 * second buffer.
 */
#include "engine/query/radix_sort.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace kestrova::query {

void RadixSort(std::vector<uint64_t>* keys, int ordered_low_bits) {
  constexpr int kDigitBits = 11;
  constexpr size_t kBuckets = size_t{1} << kDigitBits;
  // A shift by 64 is undefined, so 64 and above take the full mask directly.
  const uint64_t low_mask = ordered_low_bits <= 0 ? 0
                            : ordered_low_bits >= 64
                                ? ~uint64_t{0}
                                : (uint64_t{1} << ordered_low_bits) - 1;
  uint64_t largest = 0;
  bool ordered_below = true;
  uint64_t previous_low = 0;
  for (uint64_t key : *keys) {
    largest = std::max(largest, key);
    ordered_below = ordered_below && (key & low_mask) >= previous_low;
    previous_low = key & low_mask;
  }
  const int bits = std::bit_width(largest);
  const int first = ordered_below ? std::clamp(ordered_low_bits, 0, 64) : 0;
  if (bits <= first) return;  // nothing above what is in order already
  std::vector<uint64_t> other(keys->size());
  std::vector<size_t> count(kBuckets);
  // A largest word of 25 bits takes passes at shifts 0, 11 and 22; with 20 low bits in order, one
  // at shift 20.
  for (int shift = first; shift < bits; shift += kDigitBits) {
    std::fill(count.begin(), count.end(), 0);
    for (uint64_t key : *keys) ++count[(key >> shift) & (kBuckets - 1)];
    size_t sum = 0;
    // Counts become start offsets: 3, 0, 2 turns into 0, 3, 3.
    for (size_t& c : count) {
      const size_t here = c;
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
