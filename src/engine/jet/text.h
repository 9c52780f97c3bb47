// Stored text (text and memo values, names) decoded into UTF-8.
//
// Jet3 stores text in the code page named in the header. Jet4 stores it
// in UCS-2 (UTF-16LE), or, for a column with Unicode compression, in a
// compressed form that begins with the bytes FF FE: from there the value
// is a sequence of runs, the first one compressed (one byte per
// character, the character's high byte being 0), and each 0x00 byte
// switches between a compressed run and a run of plain UCS-2 characters.
// Jet never compresses a value that holds a character whose low byte is
// 0, so a 0x00 byte met at a character boundary is always a switch.

#ifndef KESTROVA_ENGINE_JET_TEXT_H_
#define KESTROVA_ENGINE_JET_TEXT_H_

#include <string>

#include "base/error.h"
#include "engine/jet/byte_view.h"
#include "engine/jet/format.h"

namespace kestrova::jet {

// A text or memo value, into `text` (what it held is replaced; its memory
// is kept, so that a text decoded into the same string row after row
// allocates nothing once it is long enough). `code_page` is used for Jet3
// text only. An empty value is "" (a zero-length string, not Null).
Status DecodeText(TextEncoding encoding, int code_page, ByteView bytes,
                  std::string* text);

// A name from a table definition: code page text in Jet3, plain UCS-2
// (never compressed) in Jet4.
Result<std::string> DecodeName(TextEncoding encoding, int code_page,
                               ByteView bytes);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_TEXT_H_
