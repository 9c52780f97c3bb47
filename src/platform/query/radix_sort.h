// An LSD radix sort of 64-bit words, the sort of the query layer's packed
// keys. It takes as many passes as the largest word needs, so that no
// caller can ask for too few.

#ifndef KESTROVA_PLATFORM_QUERY_RADIX_SORT_H_
#define KESTROVA_PLATFORM_QUERY_RADIX_SORT_H_

#include <cstdint>
#include <vector>

namespace kestrova::query {

// Sorts `keys` ascending as unsigned integers, eleven bits a pass; it
// takes a second buffer of the same size.
void RadixSort(std::vector<uint64_t>* keys);

}  // namespace kestrova::query

#endif  // KESTROVA_PLATFORM_QUERY_RADIX_SORT_H_
