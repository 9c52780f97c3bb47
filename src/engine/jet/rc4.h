// RC4, the stream cipher with which Jet masks part of page 0 and, in an
// encoded database, every later page. Masking and unmasking are the same
// operation.

#ifndef KESTROVA_ENGINE_JET_RC4_H_
#define KESTROVA_ENGINE_JET_RC4_H_

#include <cstdint>
#include <span>

namespace kestrova::jet {

// XORs `data` with the RC4 key stream of `key` (1 to 256 bytes; an empty
// key leaves `data` unchanged).
void ApplyRc4(std::span<const uint8_t> key, std::span<uint8_t> data);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_RC4_H_
