/*
 * Shuffles a 256-byte table under the key, then walks it to XOR one stream byte into each data
 * byte.
 */
#include "engine/jet/rc4.h"

#include <array>
#include <utility>

namespace kestrova::jet {

void ApplyRc4(std::span<const uint8_t> key, std::span<uint8_t> data) {
  if (key.empty()) return;
  std::array<uint8_t, 256> state;
  for (size_t i = 0; i < state.size(); ++i) state[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (size_t i = 0; i < state.size(); ++i) {
    j = static_cast<uint8_t>(j + state[i] + key[i % key.size()]);
    std::swap(state[i], state[j]);
  }
  uint8_t a = 0;
  uint8_t b = 0;
  for (uint8_t& byte : data) {
    a = static_cast<uint8_t>(a + 1);
    b = static_cast<uint8_t>(b + state[a]);
    std::swap(state[a], state[b]);
    // The entries add as int: without the cast, 200 + 100 would index 300, past the table, not 44.
    byte ^= state[static_cast<uint8_t>(state[a] + state[b])];
  }
}

}  // namespace kestrova::jet
