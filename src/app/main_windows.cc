// The program's entry. It reads no command line and makes no window: all
// it shows are the run's message boxes.

#include <windows.h>

#include "run/program_name.h"
#include "run/run_export.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const auto system = kestrova::NewPlatformSystem(kestrova::kProgramName);
  kestrova::RunProgram(*system);
}
