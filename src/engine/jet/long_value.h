// Long values: the data of memo and OLE columns. The row holds a 12-byte
// field, followed by the value itself when it is stored inline:
//
//   OFFSET  SIZE  FIELD
//   0       4     bits 0-29: length of the value; bits 30-31: where it is
//                 (kInlineValue, kSingleRowValue, or neither: a chain)
//   4       4     row pointer (data_page.h) to the value, or to its first
//                 link
//   8       4     write stamp
//   12      n     the value, when inline
//
// A value in a single row is that row of a long value ("LVAL") page. A
// chained value is a sequence of such rows, each one
//
//   OFFSET  SIZE  FIELD
//   0       4     row pointer to the next link, 0 at the last
//   4       n     the next piece of the value
//
// Long value rows are read whatever their row flags say.

#ifndef KESTROVA_ENGINE_JET_LONG_VALUE_H_
#define KESTROVA_ENGINE_JET_LONG_VALUE_H_

#include <string>

#include "base/error.h"
#include "engine/jet/byte_view.h"
#include "engine/jet/format.h"
#include "engine/jet/page_file.h"

namespace kestrova::jet {

inline constexpr size_t kLongValueFieldSize = 12;

// The bytes of the long value whose field (and inline data) is `field`.
// A pointer to a page that is not a data page, a chain that loops or ends
// early are 3049. A length or a pointer past the end of the file is what
// PageFile::PastTheEnd() makes of it: 3197 when the file is now of another
// size than at open (another program wrote it), else 3049.
Result<std::string> ReadLongValue(PageFile& pages, const Format& format,
                                  ByteView field);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_LONG_VALUE_H_
