// kestrova-export's command (export_main.cc says what it does).

#include "tools/export/export_command.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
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
  const bool same = fs::equivalent(a, b, error);
  // Not knowing for want of memory is not "another file".
  if (error == std::errc::not_enough_memory) throw std::bad_alloc();
  return same && !error;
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

namespace {

constexpr char kUsage[] =
    "usage: kestrova-export DATABASE OUTPUT\n"
    "Writes the address book of DATABASE (its table ID_TABLE) to OUTPUT,\n"
    "as the program does, without its start-up checks and message boxes.\n"
    "OUTPUT is replaced only once the book is complete; one that is\n"
    "DATABASE under any path or link is refused (75).\n"
    "Exit status: 0 written, 1 a failure (NUMBER: description on stderr),\n"
    "2 wrong arguments.\n";

int ExportCommandWithin(int argc, char** argv, std::FILE* out, std::FILE* err) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, out);
      return 0;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(err, "kestrova-export: unknown option %s\n%s", arg.c_str(),
                   kUsage);
      return 2;
    }
  }
  if (argc != 3) {
    std::fputs(kUsage, err);
    return 2;
  }
  if (OutputIsTheDatabase(argv[1], argv[2])) {
    std::fprintf(
        err,
        "%s\nkestrova-export: OUTPUT is the database itself (or its "
        "temporary file would be); nothing was written\n",
        MakeError(ErrorNumber::kPathFileAccess, argv[2]).ToString().c_str());
    return 1;
  }
  const Status status = Export(argv[1], argv[2]);
  if (!status.ok()) {
    std::fprintf(err, "%s\n", status.error().ToString().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int ExportCommand(int argc, char** argv, std::FILE* out, std::FILE* err) {
  // Memory may run out anywhere, before the export and after it as well
  // as inside it: the command then fails with 7, as the export does.
  try {
    return ExportCommandWithin(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // The table's text as it is, for nothing more can be asked of memory.
  const std::string_view text = ErrorText(ErrorNumber::kOutOfMemory);
  std::fprintf(err, "%d: %.*s\n", static_cast<int>(ErrorNumber::kOutOfMemory),
               static_cast<int>(text.size()), text.data());
  return 1;
}

}  // namespace kestrova
