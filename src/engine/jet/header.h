// The database definition page (page 0): which engine wrote the file, in
// which version, its code page, sort order, database key and password.
//
// From byte 0x18, 126 bytes (Jet3) or 128 bytes (Jet4 and ACE) are masked
// with RC4 under the fixed key C7 DA 39 6B; the fields marked (m) lie in
// that region and are read after unmasking it. Jet4 masks the password a
// second time: each byte is XORed with the bytes of the whole part of the
// creation date, taken as a 32-bit little-endian integer.
//
// clang-format off
//   OFFSET  SIZE   FIELD
//   0x00    4      magic 00 01 00 00
//   0x04    15     engine: "Standard Jet DB" (Jet3, Jet4) or "Standard ACE DB"
//   0x14    1      format: 0 Jet3, 1 Jet4, 2 ACE 2007, 3 ACE 2010, 4 ACE
//                  (read as 3), 5 ACE 2016, 6 ACE 2019 (3 to 6 share one
//                  layout)
//   0x3A    2      (m) Jet3 sort order, a locale id (1033 General,
//                  1041 Japanese)
//   0x3C    2      (m) code page of Jet3 text; 0: the system's ANSI code page
//   0x3E    4      (m) database key; not 0: every later page is RC4-masked
//   0x42    20/40  (m) database password (Jet3 / Jet4 and ACE), zero when none
//   0x6E    2      (m) Jet4 and ACE sort order, a locale id
//   0x72    8      (m) Jet4 and ACE creation date (double), the password mask
//   0x299   2      ACE: length of the Office encryption header; not 0: the
//                  file is encrypted with a password
// clang-format on

#ifndef KESTROVA_ENGINE_JET_HEADER_H_
#define KESTROVA_ENGINE_JET_HEADER_H_

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "engine/jet/byte_view.h"
#include "engine/jet/format.h"

namespace kestrova::jet {

// The code page that a stored 0 stands for.
inline constexpr int kDefaultCodePage = 1252;

struct Header {
  JetVersion version = JetVersion::kJet4;
  int code_page = kDefaultCodePage;  // never 0
  int sort_order = 0;
  uint32_t encoding_key = 0;  // 0: the pages are not masked
};

// Reads the header from the first bytes of the file (its first page, or
// all of a shorter file). Fails with 3343 for a file that is not a Jet
// database or is of an unknown version, 3049 for one that ends inside its
// header, 3031 for a database with a password other than `password` (an
// empty one: none given; letter case counts, as in Jet), or, in ACE,
// encrypted with one (we cannot decrypt it). A password given for a file
// that has none is ignored, as Jet ignores it.
Result<Header> ReadHeader(ByteView first_page, std::string_view password = {});

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_HEADER_H_
