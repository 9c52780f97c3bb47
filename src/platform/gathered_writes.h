// Gathered writes: a ReplacementFile that collects what is appended and
// hands it on to the file beneath in blocks of kReplacementBlockSize, and
// whatever remains before Commit(). The platforms' replacement files go
// through it, so that a book written line by line costs one system write
// per block rather than one per line.
//
// The first failure of the file beneath sticks: that Append() or Commit()
// and every later one return it, and the file beneath is dropped at once,
// which removes its temporary file. A later call can thus never put a
// file in place that lacks the bytes of a failed write.

#ifndef KESTROVA_PLATFORM_GATHERED_WRITES_H_
#define KESTROVA_PLATFORM_GATHERED_WRITES_H_

#include <cstddef>
#include <memory>

#include "platform/system.h"

namespace kestrova {

inline constexpr size_t kReplacementBlockSize = 64 * 1024;

std::unique_ptr<ReplacementFile> GatherWrites(
    std::unique_ptr<ReplacementFile> file);

}  // namespace kestrova

#endif  // KESTROVA_PLATFORM_GATHERED_WRITES_H_
