// How a run ends: the exit status of each way out, and EndRun, which a
// failed start-up check calls after its notice.

#ifndef KESTROVA_RUN_END_RUN_H_
#define KESTROVA_RUN_END_RUN_H_

#include "platform/system.h"

namespace kestrova {

enum ExitStatus : int {
  kExitDone = 0,     // the address book was made and the user told so
  kExitRefused = 1,  // a start-up condition failed; nothing was touched
  kExitFailed = 2,   // the run failed and the error was reported
};

// Ends the process at once, with kExitRefused; no later step runs.
[[noreturn]] void EndRun(System& system);

}  // namespace kestrova

#endif  // KESTROVA_RUN_END_RUN_H_
