// kestrova-export DATABASE OUTPUT: the program's export without its
// start-up checks and message boxes, for measuring and for scripts on the
// native build. It opens DATABASE, runs both passes and writes the address
// book to OUTPUT, replacing it only once the book is complete; a run that
// finds the table changed by another program is made again, as the
// program makes it.
//
// The command never harms its input: an OUTPUT that is DATABASE under any
// spelling (another path to it, a symbolic or a hard link), or whose
// temporary file would be, is refused with 75 before anything is opened
// or written. A DATABASE that is not a regular file (a FIFO, a device)
// fails at once with the engine's error.
//
// Exit status: 0 written; 1 a failure, with "NUMBER: description" on
// standard error (OUTPUT is then as it was); 2 a bad command line (an
// option: the command has none but --help; a path that begins with '-'
// is given as ./-name).

#include <cstdio>

#include "tools/export/export_command.h"

int main(int argc, char** argv) {
  return kestrova::ExportCommand(argc, argv, stdout, stderr);
}
