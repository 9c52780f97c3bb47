/*
 * Cuts the path the system reports into folder and name; a failed report is returned before any
 * cut.
 */
#include "run/program_location.h"

namespace kestrova {

ProgramLocation SplitExecutablePath(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  std::string_view folder;
  std::string_view file = path;
  if (separator != std::string_view::npos) {
    folder = path.substr(0, separator);
    file = path.substr(separator + 1);
  }
  // Searched only after the folder is cut off: in C:\A.D\tool the folder's dot leaves the name
  // whole.
  const size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  return ProgramLocation{std::string(folder), std::string(file)};
}

Result<ProgramLocation> ReadProgramLocation(System& system) {
  KESTROVA_ASSIGN_OR_RETURN(const std::string path, system.ExecutablePath());
  return SplitExecutablePath(path);
}

}  // namespace kestrova
