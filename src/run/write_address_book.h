// The export itself, once the database is open and the book created: the
// group pass, the member pass and the closing of the book. The program's
// run and the export command share it, and the run of it again from a
// fresh open when another program changed the table meanwhile.

#ifndef KESTROVA_RUN_WRITE_ADDRESS_BOOK_H_
#define KESTROVA_RUN_WRITE_ADDRESS_BOOK_H_

#include <chrono>
#include <functional>

#include "addressbook/address_book_writer.h"
#include "addressdb/address_database.h"
#include "base/error.h"

namespace kestrova {

// One group record per row of the group pass, then one member record per
// row of the member pass, then the book is put in place. The first failure
// ends it; the book is then not put in place.
Status WriteAddressBook(AddressDatabase& database, AddressBookWriter& book);

// How often an export that found the table changed is made again.
struct RetryPolicy {
  int runs = 3;  // in all
  std::chrono::milliseconds pause{250};
};

// The export from one state of the table: opens the database, creates the
// book, and writes it (WriteAddressBook). Both queries of a run read one
// open file, which checks that they see the same rows; a run that finds
// the table changed by another program (3197) puts no book in place and
// lets go of the database, and after a pause the export is made again
// from a fresh open, `policy.runs` runs in all. The result is the database
// of the run that wrote the book (held until the caller is done), or the
// first failure that is not a change (7 when memory ran out), or the last
// run's 3197 when every run found one. `runs_made`, when given, is set to the
// runs made.
Result<AddressDatabase> ExportFromOneState(
    const std::function<Result<AddressDatabase>()>& open_database,
    const std::function<Result<AddressBookWriter>()>& create_book,
    const RetryPolicy& policy = {}, int* runs_made = nullptr);

}  // namespace kestrova

#endif  // KESTROVA_RUN_WRITE_ADDRESS_BOOK_H_
