#include "engine/query/row_check.h"

#include "engine/query/byte_hash.h"

namespace kestrova::query {

uint64_t RowHash(jet::RowLocator locator, std::string_view image) {
  // The locator and the image's length go first.
  const uint64_t seed =
      ((uint64_t{locator.page} << 16) | locator.slot) * kByteHashMultiplier ^
      image.size();
  return HashBytes(seed, image);
}

uint16_t FingerprintOf(uint64_t hash) {
  return static_cast<uint16_t>(hash ^ (hash >> 16) ^ (hash >> 32) ^
                               (hash >> 48));
}

uint16_t RowFingerprint(jet::RowLocator locator, std::string_view image) {
  return FingerprintOf(RowHash(locator, image));
}

uint64_t AddToRowSum(uint64_t sum, uint64_t row_hash) {
  // A bijective mix (the finalizer of MurmurHash3), so that rows whose
  // hashes differ in a few bits do not cancel out in the sum.
  uint64_t x = row_hash;
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDu;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53u;
  x ^= x >> 33;
  return sum + x;
}

uint64_t FoldIntoStamp(uint64_t stamp, uint64_t row_hash) {
  constexpr uint64_t kMultiplier = 0xD6E8FEB86659FD93u;
  return ((stamp ^ row_hash) + 1) * kMultiplier;
}

}  // namespace kestrova::query
