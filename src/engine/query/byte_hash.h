// The hash the query layer takes of a run of bytes: eight bytes at a time,
// each word mixed in by a multiply. The row checks (row_check.h) and the
// key dictionary's slots (key_dictionary.h) both use it, each with a seed
// of its own.

#ifndef KESTROVA_ENGINE_QUERY_BYTE_HASH_H_
#define KESTROVA_ENGINE_QUERY_BYTE_HASH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kestrova::query {

inline constexpr uint64_t kByteHashMultiplier = 0x9E3779B97F4A7C15u;

// Mixes `bytes` into `seed`, which carries what goes before them and their
// length. Inline: it runs for every row of a key scan and every key value.
inline uint64_t HashBytes(uint64_t seed, std::string_view bytes) {
  uint64_t hash = seed;
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    hash = (hash ^ word) * kByteHashMultiplier;
    hash ^= hash >> 32;
  }
  // The last bytes: the last eight (overlapping words already mixed, the
  // length being in the seed), or fewer one by one.
  uint64_t tail = 0;
  if (bytes.size() >= 8) {
    std::memcpy(&tail, bytes.data() + bytes.size() - 8, 8);
  } else {
    for (; at < bytes.size(); ++at)
      tail = (tail << 8) | static_cast<uint8_t>(bytes[at]);
  }
  hash = (hash ^ tail) * kByteHashMultiplier;
  hash ^= hash >> 29;
  return hash;
}

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_BYTE_HASH_H_
