/*
 * Splits the UTF-16 command line and converts each argument to UTF-8, falling back to argv
 * unconverted if the split fails.
 */
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include "text/utf8.h"
#include "tools/mdbdump/command_line.h"

namespace kestrova::dump {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) {
    arguments.push_back(
        Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
  }
  // One block holds the pointers and their strings, so this frees both.
  LocalFree(wide);
  return arguments;
}

}  // namespace kestrova::dump
