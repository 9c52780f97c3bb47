// kestrova-export DATABASE OUTPUT: the program's export without its
// start-up checks and message boxes, for measuring and for scripts on the
// native build. It opens DATABASE, runs both passes and writes the address
// book to OUTPUT, replacing it only once the book is complete.
//
// Exit status: 0 written; 1 a failure, with "NUMBER: description" on
// standard error (OUTPUT is then as it was); 2 a bad command line.

#include <cstdio>
#include <memory>
#include <string>

#include "addressbook/address_book_writer.h"
#include "addressdb/address_database.h"
#include "platform/dao/dao.h"
#include "platform/system/system.h"
#include "run/write_address_book.h"

namespace kestrova {
namespace {

Status Export(const std::string& database_path, const std::string& output) {
  std::unique_ptr<System> system = NewPlatformSystem("kestrova-export");
  dao::DBEngine engine;
  KESTROVA_ASSIGN_OR_RETURN(AddressDatabase database,
                            AddressDatabase::Open(engine, database_path));
  KESTROVA_ASSIGN_OR_RETURN(AddressBookWriter book,
                            AddressBookWriter::Create(*system, output));
  return WriteAddressBook(database, book);
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kestrova-export DATABASE OUTPUT\n");
    return 2;
  }
  const kestrova::Status status = kestrova::Export(argv[1], argv[2]);
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.error().ToString().c_str());
    return 1;
  }
  return 0;
}
