// The JetFile of jet_file.h: a header, a catalog and the tables they
// lead to. OpenJetFile opens a file already reached through a FileSource
// (a file image in memory, for tests and the fuzz target); JetFile::Open
// opens one by its path.

#ifndef KESTROVA_PLATFORM_JET_DATABASE_H_
#define KESTROVA_PLATFORM_JET_DATABASE_H_

#include <memory>

#include "platform/error.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/page_file.h"

namespace kestrova::jet {

// Reads the header and the catalog. Fails as JetFile::Open does, less the
// failures of opening the file itself. A relative link is taken from the
// current folder (the image has no folder of its own).
Result<std::unique_ptr<JetFile>> OpenJetFile(std::unique_ptr<FileSource> source,
                                             OpenOptions options = {});

}  // namespace kestrova::jet

#endif  // KESTROVA_PLATFORM_JET_DATABASE_H_
