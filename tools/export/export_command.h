// kestrova-export's whole command as a function, so that the command and
// the tests that run it many times in one process share it.

#ifndef KESTROVA_TOOLS_EXPORT_EXPORT_COMMAND_H_
#define KESTROVA_TOOLS_EXPORT_EXPORT_COMMAND_H_

#include <cstdio>

namespace kestrova {

// Runs `kestrova-export argv[1..]` (export_main.cc says what it does),
// writing its usage to `out` and its failures to `err`; returns the exit
// status. Nothing it does ends the process, memory running out included.
int ExportCommand(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace kestrova

#endif  // KESTROVA_TOOLS_EXPORT_EXPORT_COMMAND_H_
