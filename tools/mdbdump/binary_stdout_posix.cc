#include "tools/mdbdump/binary_stdout.h"

namespace kestrova::dump {

void SetBinaryStdout() {}  // POSIX streams have no text mode

}  // namespace kestrova::dump
