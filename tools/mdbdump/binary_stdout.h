// Puts standard output in binary mode, so that LF is written as LF (the
// Windows C runtime writes CR LF for it in text mode).

#ifndef KESTROVA_TOOLS_MDBDUMP_BINARY_STDOUT_H_
#define KESTROVA_TOOLS_MDBDUMP_BINARY_STDOUT_H_

namespace kestrova::dump {

void SetBinaryStdout();

}  // namespace kestrova::dump

#endif  // KESTROVA_TOOLS_MDBDUMP_BINARY_STDOUT_H_
