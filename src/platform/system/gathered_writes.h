// Gathered writes: a ReplacementFile that collects what is appended and
// hands it on to the file beneath in blocks of kReplacementBlockSize, and
// whatever remains before Commit(). The platforms' replacement files go
// through it, so that a book written line by line costs one system write
// per block rather than one per line.

#ifndef KESTROVA_PLATFORM_SYSTEM_GATHERED_WRITES_H_
#define KESTROVA_PLATFORM_SYSTEM_GATHERED_WRITES_H_

#include <memory>

#include "platform/system/system.h"

namespace kestrova {

std::unique_ptr<ReplacementFile> GatherWrites(
    std::unique_ptr<ReplacementFile> file);

}  // namespace kestrova

#endif  // KESTROVA_PLATFORM_SYSTEM_GATHERED_WRITES_H_
