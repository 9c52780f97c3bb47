/*
 * Hashes one row, and folds such hashes one at a time into a running value that depends on their
 * order.
 */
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

uint64_t FoldIntoStamp(uint64_t stamp, uint64_t row_hash) {
  constexpr uint64_t kMultiplier = 0xD6E8FEB86659FD93u;
  // The multiplier is odd, so from one stamp two different row hashes never give the same result.
  return ((stamp ^ row_hash) + 1) * kMultiplier;
}

}  // namespace kestrova::query
