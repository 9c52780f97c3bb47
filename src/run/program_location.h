// ProgramLocation: the folder that holds the running executable (without a
// trailing separator) and the executable's name without its extension,
// both as the platform reports them: nothing is changed in case or
// otherwise normalised.

#ifndef KESTROVA_RUN_PROGRAM_LOCATION_H_
#define KESTROVA_RUN_PROGRAM_LOCATION_H_

#include <string>
#include <string_view>

#include "platform/system.h"

namespace kestrova {

struct ProgramLocation {
  std::string folder;
  std::string name;

  bool operator==(const ProgramLocation&) const = default;
};

// Splits an executable's full path: the folder is everything before the
// last separator ('\' or '/'), the name what follows it, up to its last
// '.' if it has one.
ProgramLocation SplitExecutablePath(std::string_view path);

// The location of the running executable; fails, for the error report,
// when the platform cannot report it.
Result<ProgramLocation> ReadProgramLocation(System& system);

}  // namespace kestrova

#endif  // KESTROVA_RUN_PROGRAM_LOCATION_H_
