/*
 * Checks fixed key, text and ciphertext triples in both directions, and the empty key.
 */
#include "engine/jet/rc4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::jet {
namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // High four bits first, zeros kept: byte 4 gives 04.
  for (uint8_t b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Rc4Test, KnownKeyStreams) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } kCases[] = {
      {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
      {"Wiki", "pedia", "1021BF0420"},
      {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
  };
  for (const auto& c : kCases) {
    std::vector<uint8_t> data = Bytes(c.plain);
    ApplyRc4(Bytes(c.key), data);
    EXPECT_EQ(Hex(data), c.cipher) << c.key;
    // Each call rebuilds its state from the key, so the same stream cancels the first XOR.
    ApplyRc4(Bytes(c.key), data);
    EXPECT_EQ(data, Bytes(c.plain));
  }
}

TEST(Rc4Test, EmptyKeyLeavesDataAlone) {
  std::vector<uint8_t> data = Bytes("abc");
  // The early return matters here: the key schedule takes an index modulo the key size, zero for
  // this key.
  ApplyRc4({}, data);
  EXPECT_EQ(data, Bytes("abc"));
}

}  // namespace
}  // namespace kestrova::jet
