// The code page 932 tables of the POSIX build, complete: iconv's answer
// for every entry, asked once by the build (cp932_table_main.cc makes
// them, in the build's own folder), so that a run neither opens iconv for
// code page 932 nor asks it about a character. Their form is
// Cp932Tables::Preset's.

#ifndef KESTROVA_TEXT_CP932_ICONV_TABLE_H_
#define KESTROVA_TEXT_CP932_ICONV_TABLE_H_

#include <cstdint>

namespace kestrova {

inline constexpr uint32_t kCp932TableEntries = 0x10000;

extern const uint16_t kIconvCp932Encoded[kCp932TableEntries];
extern const uint16_t kIconvCp932Decoded[kCp932TableEntries];

}  // namespace kestrova

#endif  // KESTROVA_TEXT_CP932_ICONV_TABLE_H_
