#include "run/end_run.h"

#include <cstdlib>

namespace kestrova {

void EndRun(System& system) {
  system.EndProcess(kExitRefused);
  std::abort();  // EndProcess does not return; a call through the seam
                 // is not known to the compiler as one that cannot.
}

}  // namespace kestrova
