#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "tools/mdbdump/binary_stdout.h"

namespace kestrova::dump {

void SetBinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace kestrova::dump
