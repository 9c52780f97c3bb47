// Text as Jet stores it: Jet3 in the database's code page, Jet4 in UCS-2
// with or without Unicode compression.
//
// Unicode compression (Jet4): the value starts with the bytes FF FE and
// is then read in "compressed" mode, where each byte is one character
// U+0001..U+00FF. A 0x00 byte switches to plain mode (two bytes per
// character, little endian) and the next 0x00 switches back; the value
// may end in either mode. A character whose low byte is 0x00 cannot be
// written inside a compressed value, so such a value is stored plain.

#ifndef KESTROVA_TOOLS_MDBWRITE_TEXT_ENCODING_H_
#define KESTROVA_TOOLS_MDBWRITE_TEXT_ENCODING_H_

#include <string>
#include <string_view>

#include "base/error.h"
#include "tools/mdbwrite/mdb_writer.h"

namespace kestrova::fixture {

// UTF-8 to the bytes of code page 932 or 1252. Fails (3000) for invalid
// UTF-8, another code page, or a character the code page lacks.
Result<std::string> EncodeJet3Text(int code_page, std::string_view utf8);

// UTF-16 to Jet4 storage. `compress` selects the form (kNone: plain
// UCS-2). Compression is used only where it makes the value shorter.
std::string EncodeJet4Text(std::u16string_view text, Compression compress);

}  // namespace kestrova::fixture

#endif  // KESTROVA_TOOLS_MDBWRITE_TEXT_ENCODING_H_
