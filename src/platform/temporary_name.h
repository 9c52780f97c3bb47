// The name under which a replacement file is written, beside its target.
//
// It is the target's name with ".tmp" added ("常用アドレス.adr" gives
// "常用アドレス.adr.tmp"), so that a user who finds one knows what it
// was. A name that leaves no room for the suffix within the file systems'
// limit of kMaxNameBytes for one name is cut, at a UTF-8 character
// boundary, and given "~" and eight hex digits of a hash of the whole
// name before the suffix, so that two long names cut alike still differ.
// The temporary file thus fits wherever its target fits, and stays in the
// target's folder, where the replacing move is one step. (Windows counts
// the limit in UTF-16 units, never more than the UTF-8 bytes counted
// here.)

#ifndef KESTROVA_PLATFORM_TEMPORARY_NAME_H_
#define KESTROVA_PLATFORM_TEMPORARY_NAME_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova {

inline constexpr size_t kMaxNameBytes = 255;
inline constexpr std::string_view kTemporarySuffix = ".tmp";

// `name` is one name, without a folder.
std::string TemporaryNameFor(std::string_view name);

}  // namespace kestrova

#endif  // KESTROVA_PLATFORM_TEMPORARY_NAME_H_
