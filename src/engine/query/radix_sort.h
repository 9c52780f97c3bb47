// An LSD radix sort of 64-bit words, the sort of the query layer's packed
// keys. It takes as many passes as the largest word needs, so that no
// caller can ask for too few.

#ifndef KESTROVA_ENGINE_QUERY_RADIX_SORT_H_
#define KESTROVA_ENGINE_QUERY_RADIX_SORT_H_

#include <cstdint>
#include <vector>

namespace kestrova::query {

// Sorts `keys` ascending as unsigned integers, eleven bits a pass; it
// takes a second buffer of the same size.
//
// Words that come already in ascending order of their lowest
// `ordered_low_bits` bits (a row number counted up, with what rides below
// it) are sorted on the bits above only: the passes are stable, so the
// order below is kept. Should the words not be in that order, all bits are
// sorted, so the result is the same either way.
void RadixSort(std::vector<uint64_t>* keys, int ordered_low_bits = 0);

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_RADIX_SORT_H_
