#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "tools/mdbdump/binary_stdout.h"

namespace kestrova::dump {

namespace {
// The C runtime leaves standard output without a buffer when it is a
// character device (a console, NUL), so that each character became a
// write call of its own: millions for a large table.
constexpr size_t kBufferBytes = 64 * 1024;
}  // namespace

void SetBinaryStdout() {
  _setmode(_fileno(stdout), _O_BINARY);
  setvbuf(stdout, nullptr, _IOFBF, kBufferBytes);
}

}  // namespace kestrova::dump
