// Page 0 of a Jet file: the database definition page.
//
//   OFFSET  SIZE    FIELD
//   0x00    4       00 01 00 00 (page type 0, then a constant)
//   0x04    16      "Standard Jet DB" and a NUL
//   0x14    1       version: 0x00 Jet3, 0x01 Jet4 (then three zero bytes)
//   0x18    126/128 region masked with RC4, key C7 DA 39 6B; inside it:
//     0x3A  2       Jet3: sort order (a locale id: 1033 General, 1041 Japanese)
//     0x3C  2       code page of Jet3 text (1252, 932)
//     0x3E  4       page encryption key (0: pages are not encrypted)
//     0x42  20/40   database password (Jet3: code page bytes; Jet4: UCS-2),
//                   NUL padded; in Jet4 every byte is also XORed with byte
//                   (i % 4) of the creation date's whole day count as a
//                   little-endian int32
//     0x6E  4       Jet4: sort order (locale id in the first two bytes)
//     0x72  8       Jet4: creation date (a Jet date value)
//
// The remaining bytes of the masked region hold what Access writes there
// in a new file.

#ifndef KESTROVA_TOOLS_MDBWRITE_HEADER_PAGE_H_
#define KESTROVA_TOOLS_MDBWRITE_HEADER_PAGE_H_

#include <string>

#include "base/error.h"
#include "tools/mdbwrite/format.h"
#include "tools/mdbwrite/mdb_writer.h"

namespace kestrova::fixture {

// The creation date written into every file (2001-04-19 12:00), fixed so
// that the same model always gives the same bytes.
inline constexpr double kCreationDate = 37000.5;

Result<std::string> BuildHeaderPage(const FormatLayout& layout,
                                    const DatabaseModel& model);

}  // namespace kestrova::fixture

#endif  // KESTROVA_TOOLS_MDBWRITE_HEADER_PAGE_H_
