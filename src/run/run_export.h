// The whole of one run: the start-up checks, the export of the address
// book, the closing message and the end of the process.

#ifndef KESTROVA_RUN_RUN_EXPORT_H_
#define KESTROVA_RUN_RUN_EXPORT_H_

#include "base/error.h"
#include "platform/system.h"

namespace kestrova {

// One run, in order. A start-up condition that does not hold ends the
// process in its notice (EndRun). Every other failure is returned: a
// platform that cannot answer (the instance check, the program's path,
// entering its folder), then the database's or the book's, after every
// resource of the run has been released; the earlier address book is then
// as it was. Success is returned after the user has dismissed the closing
// message.
Status RunExport(System& system);

// RunExport, then the end of the process: kExitDone after the closing
// message, kExitFailed after showing the ErrorReport of a failure.
[[noreturn]] void RunProgram(System& system);

}  // namespace kestrova

#endif  // KESTROVA_RUN_RUN_EXPORT_H_
