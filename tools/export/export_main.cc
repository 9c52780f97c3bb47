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
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "addressbook/address_book_writer.h"
#include "addressdb/address_database.h"
#include "engine/dao/dao.h"
#include "platform/system.h"
#include "platform/temporary_name.h"
#include "run/write_address_book.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

// Whether writing OUTPUT would write over DATABASE: OUTPUT itself is
// replaced, and its temporary file removed before it is made anew.
bool OutputIsTheDatabase(const std::string& database,
                         const std::string& output) {
  const fs::path output_path(output);
  const fs::path temporary = output_path.parent_path() /
                             TemporaryNameFor(output_path.filename().string());
  return SameFile(database, output_path) || SameFile(database, temporary);
}

Status Export(const std::string& database_path, const std::string& output) {
  std::unique_ptr<System> system = NewPlatformSystem("kestrova-export");
  dao::DBEngine engine;
  return ExportFromOneState(
             [&] { return AddressDatabase::Open(engine, database_path); },
             [&] { return AddressBookWriter::Create(*system, output); })
      .status();
}

}  // namespace
}  // namespace kestrova

namespace {

constexpr char kUsage[] =
    "usage: kestrova-export DATABASE OUTPUT\n"
    "Writes the address book of DATABASE (its table ID_TABLE) to OUTPUT,\n"
    "as the program does, without its start-up checks and message boxes.\n"
    "OUTPUT is replaced only once the book is complete; one that is\n"
    "DATABASE under any path or link is refused (75).\n"
    "Exit status: 0 written, 1 a failure (NUMBER: description on stderr),\n"
    "2 wrong arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "kestrova-export: unknown option %s\n%s",
                   arg.c_str(), kUsage);
      return 2;
    }
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (kestrova::OutputIsTheDatabase(argv[1], argv[2])) {
    std::fprintf(
        stderr,
        "%s\nkestrova-export: OUTPUT is the database itself (or its "
        "temporary file would be); nothing was written\n",
        kestrova::MakeError(kestrova::ErrorNumber::kPathFileAccess, argv[2])
            .ToString()
            .c_str());
    return 1;
  }
  const kestrova::Status status = kestrova::Export(argv[1], argv[2]);
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.error().ToString().c_str());
    return 1;
  }
  return 0;
}
