// The program's arguments as UTF-8 text. On Windows they are read from the
// UTF-16 command line, not from the C runtime's argv, which holds them in
// the ANSI code page and so loses whatever that page cannot hold (a
// Japanese query under a Western code page, say).

#ifndef KESTROVA_TOOLS_MDBDUMP_COMMAND_LINE_H_
#define KESTROVA_TOOLS_MDBDUMP_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace kestrova::dump {

// The arguments after the program name.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace kestrova::dump

#endif  // KESTROVA_TOOLS_MDBDUMP_COMMAND_LINE_H_
