/*
 * Copies the arguments after the program name byte for byte, unconverted.
 */
#include "tools/mdbdump/command_line.h"

namespace kestrova::dump {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace kestrova::dump
