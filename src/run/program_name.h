// The program's identity: its built-in name, whatever the executable is
// called. The error report carries it as its title, and the instance
// mutex that keeps a second copy from running is named after it.

#ifndef KESTROVA_RUN_PROGRAM_NAME_H_
#define KESTROVA_RUN_PROGRAM_NAME_H_

#include <string_view>

namespace kestrova {

inline constexpr std::string_view kProgramName = "Kestrova";

}  // namespace kestrova

#endif  // KESTROVA_RUN_PROGRAM_NAME_H_
