// RC4, the stream cipher that masks part of a Jet header page.

#ifndef KESTROVA_TOOLS_MDBWRITE_RC4_H_
#define KESTROVA_TOOLS_MDBWRITE_RC4_H_

#include <cstdint>
#include <span>
#include <string>

namespace kestrova::fixture {

// XORs bytes [begin, begin + length) of `data` with the RC4 key stream of
// `key`. Applying it twice restores the data.
void Rc4Mask(std::span<const uint8_t> key, std::string& data, size_t begin,
             size_t length);

}  // namespace kestrova::fixture

#endif  // KESTROVA_TOOLS_MDBWRITE_RC4_H_
