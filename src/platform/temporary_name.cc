/*
 * Appends the suffix to a name, cutting one too long for it and marking the cut with a hash; equal
 * names give equal results.
 */
#include "platform/temporary_name.h"

#include <cstdint>
#include <cstdio>

namespace kestrova {
namespace {

// "~" and eight hex digits.
constexpr size_t kHashMarkBytes = 9;

uint32_t Fnv1a(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string TemporaryNameFor(std::string_view name) {
  if (name.size() + kTemporarySuffix.size() <= kMaxNameBytes) {
    return std::string(name) + std::string(kTemporarySuffix);
  }
  // name[kept] is the first byte dropped: while it is a continuation byte, the cut would split a
  // UTF-8 character.
  size_t kept = kMaxNameBytes - kTemporarySuffix.size() - kHashMarkBytes;
  while (kept > 0 && IsContinuationByte(name[kept])) --kept;
  char mark[kHashMarkBytes + 1];
  // Hashes the whole name, so that long names with the same kept beginning still tend to differ.
  std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(Fnv1a(name)));
  return std::string(name.substr(0, kept)) + mark +
         std::string(kTemporarySuffix);
}

}  // namespace kestrova
