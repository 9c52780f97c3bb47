// Puts standard output in binary mode, so that LF is written as LF (the
// Windows C runtime writes CR LF for it in text mode), and gives it a
// buffer whatever it is: a file, a pipe or a device (the Windows C runtime
// writes to a console or NUL unbuffered). Output is flushed at the end.

#ifndef KESTROVA_TOOLS_MDBDUMP_BINARY_STDOUT_H_
#define KESTROVA_TOOLS_MDBDUMP_BINARY_STDOUT_H_

namespace kestrova::dump {

void SetBinaryStdout();

}  // namespace kestrova::dump

#endif  // KESTROVA_TOOLS_MDBDUMP_BINARY_STDOUT_H_
