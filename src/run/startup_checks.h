// The four conditions a run must meet before it opens anything. Each check
// returns when its condition holds; otherwise it shows its notice and
// ends the run (EndRun), so it never returns.

#ifndef KESTROVA_RUN_STARTUP_CHECKS_H_
#define KESTROVA_RUN_STARTUP_CHECKS_H_

#include <string>

#include "platform/system.h"

namespace kestrova {

// The only folder the program may run from, and the marker file that must
// lie in it.
inline constexpr std::string_view kRequiredProgramFolder =
    "C:\\A_NEW\\KESTROVA";
inline constexpr std::string_view kMarkerFileName = "id.txt";

// No other copy of the program is running. Fails, for the error report,
// when the platform cannot tell.
Status CheckSingleInstance(System& system);

// `program_folder`, upper-cased, is exactly kRequiredProgramFolder.
void CheckProgramFolder(System& system, const std::string& program_folder);

// An ordinary file kMarkerFileName is in the current directory.
void CheckMarkerFile(System& system);

// An ordinary file `database_file_name` is in the current directory.
void CheckDatabaseFile(System& system, const std::string& database_file_name);

}  // namespace kestrova

#endif  // KESTROVA_RUN_STARTUP_CHECKS_H_
