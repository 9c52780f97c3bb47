// The export itself, once the database is open and the book created: the
// group pass, the member pass and the closing of the book. The program's
// run and the export command share it.

#ifndef KESTROVA_RUN_WRITE_ADDRESS_BOOK_H_
#define KESTROVA_RUN_WRITE_ADDRESS_BOOK_H_

#include "addressbook/address_book_writer.h"
#include "addressdb/address_database.h"
#include "platform/error.h"

namespace kestrova {

// One group record per row of the group pass, then one member record per
// row of the member pass, then the book is put in place. The first failure
// ends it; the book is then not put in place.
Status WriteAddressBook(AddressDatabase& database, AddressBookWriter& book);

}  // namespace kestrova

#endif  // KESTROVA_RUN_WRITE_ADDRESS_BOOK_H_
