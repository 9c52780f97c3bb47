/*
 * Masks a slice of a string in place: the key shuffles a 256-byte permutation, which then yields
 * one key stream byte per data byte.
 */
#include "tools/mdbwrite/rc4.h"

#include <array>
#include <utility>

namespace kestrova::fixture {

void Rc4Mask(std::span<const uint8_t> key, std::string& data, size_t begin,
             size_t length) {
  std::array<uint8_t, 256> s;
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    // The key repeats, so i = 5 with a 5-byte key reads byte 0 again; it must not be empty.
    j = static_cast<uint8_t>(j + s[i] + key[i % key.size()]);
    std::swap(s[i], s[j]);
  }
  uint8_t a = 0;
  uint8_t b = 0;
  for (size_t n = 0; n < length; ++n) {
    a = static_cast<uint8_t>(a + 1);
    b = static_cast<uint8_t>(b + s[a]);
    std::swap(s[a], s[b]);
    const uint8_t k = s[static_cast<uint8_t>(s[a] + s[b])];
    data[begin + n] =
        static_cast<char>(static_cast<uint8_t>(data[begin + n]) ^ k);
  }
}

}  // namespace kestrova::fixture
